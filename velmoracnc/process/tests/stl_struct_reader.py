"""Reads a binary STL file with the struct module alone and prints it as JSON, so that the scan mesh tests check
the files against a reader that shares nothing with ours: {"count": n, "facets": [[nx, ny, nz, x1, y1, z1, x2, y2,
z2, x3, y3, z3, attribute], ...]}. Exits with 1 and a message when the file is not a binary STL file."""

import json
import struct
import sys

HEADER = 80
FACET = struct.Struct("<12fH")


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER + 4:
        raise ValueError("shorter than the header and the count")
    (count,) = struct.unpack_from("<I", data, HEADER)
    if len(data) != HEADER + 4 + FACET.size * count:
        raise ValueError("%d bytes do not hold %d facets" % (len(data), count))
    facets = [list(FACET.unpack_from(data, HEADER + 4 + FACET.size * i)) for i in range(count)]
    return {"count": count, "facets": facets}


def main():
    try:
        print(json.dumps(read(sys.argv[1])))
    except (OSError, ValueError, IndexError) as e:
        print("stl_struct_reader: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
