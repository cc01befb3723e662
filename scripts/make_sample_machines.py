#!/usr/bin/env python3
"""Writes the sample virtual machines that the project ships in examples/machines/.

Two machines, each a folder with vm.xml and its mesh files beside it:

- gantry_xyz: a three-axis gantry router (kinematics model 0). The bridge moves along Y, the carriage along X on the
  bridge (it follows X and Y), the Z slide with the spindle on the carriage (it follows X, Y and Z).
- table_table_ac: a five-axis machine with an A-C trunnion table (kinematics model 32). The spindle head moves along X
  and Z, the table along Y carrying the trunnion: the A cradle (master group, follows Y) tilts about the X axis through
  the origin and carries the C rotary table (slave group), which turns about the Z axis; the C table top lies at z = 0.
  Every part stands at its own machine position at rest, so the head and table offsets H and J of the machine's
  kinematics settings are zero.

Meshes are binary STL files, except one part per machine, which is a VMGC file (a VMG mesh compressed as one zlib
stream): the program reads VMG and VMGC but never writes them, so this script is where they come from. vm.xml is
written byte for byte as the program's own save writes it (UTF-8 mark, CR LF, two-space indentation), so that loading
and saving a sample gives the same file.

The gantry is also the model of the example machine (examples/machine/vm, the folder the program loads its machine
model from), so that the example machine shows a machine in the 3D view.

Usage: make_sample_machines.py [output folder [example machine's vm folder]]
  (default: examples/machines and examples/machine/vm beside this script's folder; with only an output folder given,
  only the sample machines are written)
"""

import math
import os
import struct
import sys
import zlib

SEGMENTS = 48  # facets around a cylinder: 7.5 degrees apart, well below the 25-degree sharp-edge angle


# ---------------------------------------------------------------------------------------------------------------------
# Geometry: triangles as (corners, normals), corners counter-clockwise seen from outside.

def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalised(v):
    n = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    return (0.0, 0.0, 0.0) if n == 0 else (v[0] / n, v[1] / n, v[2] / n)


def facet_normal(a, b, c):
    return normalised(cross(sub(b, a), sub(c, a)))


def flat(a, b, c):
    n = facet_normal(a, b, c)
    return ((a, b, c), (n, n, n))


def box(x0, x1, y0, y1, z0, z1):
    p = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0),
         (x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]
    quads = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (2, 3, 7, 6), (1, 2, 6, 5), (0, 4, 7, 3)]
    out = []
    for q in quads:
        out.append(flat(p[q[0]], p[q[1]], p[q[2]]))
        out.append(flat(p[q[0]], p[q[2]], p[q[3]]))
    return out


def cylinder(axis, centre, radius, a0, a1, segments=SEGMENTS):
    """A closed cylinder along axis 'x', 'y' or 'z' from a0 to a1, its axis through centre (the other two coordinates
    in the order of the remaining axes); sides with radial normals, flat caps."""
    def point(u, v, a):
        # u, v: the two other coordinates in cyclic order after the axis (x: y, z; y: z, x; z: x, y).
        if axis == 'x':
            return (a, u, v)
        if axis == 'y':
            return (v, a, u)
        return (u, v, a)

    def direction(u, v):
        return point(u, v, 0.0)

    ring = []
    for i in range(segments):
        t = 2 * math.pi * i / segments
        ring.append((round(math.cos(t), 12), round(math.sin(t), 12)))
    cu, cv = centre
    out = []
    bottom_c, top_c = point(cu, cv, a0), point(cu, cv, a1)
    down, up = point(0.0, 0.0, -1.0), point(0.0, 0.0, 1.0)
    for i in range(segments):
        c0, s0 = ring[i]
        c1, s1 = ring[(i + 1) % segments]
        b0 = point(cu + radius * c0, cv + radius * s0, a0)
        b1 = point(cu + radius * c1, cv + radius * s1, a0)
        t0 = point(cu + radius * c0, cv + radius * s0, a1)
        t1 = point(cu + radius * c1, cv + radius * s1, a1)
        n0, n1 = direction(c0, s0), direction(c1, s1)
        out.append(((b0, b1, t1), (n0, n1, n1)))
        out.append(((b0, t1, t0), (n0, n1, n0)))
        out.append(((bottom_c, b1, b0), (down, down, down)))
        out.append(((top_c, t0, t1), (up, up, up)))
    return out


# ---------------------------------------------------------------------------------------------------------------------
# Files

def f32(v):
    """The single-precision value of v (what the files store)."""
    return struct.unpack('<f', struct.pack('<f', v))[0]


def stl_bytes(triangles, title):
    header = title.encode('ascii')[:80].ljust(80, b' ')
    out = bytearray(header)
    out += struct.pack('<I', len(triangles))
    for corners, _ in triangles:
        n = facet_normal(*[tuple(f32(c) for c in v) for v in corners])
        out += struct.pack('<3f', *n)
        for v in corners:
            out += struct.pack('<3f', *v)
        out += b'\0\0'
    return bytes(out)


def vmg_bytes(triangles):
    """One mesh object of face groups: corners that share position and normal share one vertex index."""
    index = {}
    vertices, normals, indices = [], [], []
    for corners, corner_normals in triangles:
        for v, n in zip(corners, corner_normals):
            key = (tuple(f32(c) for c in v), tuple(f32(c) for c in n))
            if key not in index:
                index[key] = len(vertices)
                vertices.append(key[0])
                normals.append(key[1])
            indices.append(index[key])
    out = bytearray(b'GLFF')
    out += struct.pack('<Hi', 1, 1)
    out += struct.pack('<4iB', len(vertices), len(normals), 0, 1, 2)
    for v in vertices:
        out += struct.pack('<3f', *v)
    for n in normals:
        out += struct.pack('<3f', *n)
    out += struct.pack('<i', len(indices))
    out += struct.pack('<%di' % len(indices), *indices)
    return bytes(out)


def number_text(v):
    """A number as the program's memento writes it (15 significant digits, no exponent for these sizes)."""
    return '0' if v == 0 else '%.15g' % v


def escape(text):
    return (text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('"', '&quot;'))


class Part:
    def __init__(self, name, file, color, triangles, x=0.0, y=0.0, z=0.0, edges_visible=True):
        self.name, self.file, self.color, self.triangles = name, file, color, triangles
        self.x, self.y, self.z = x, y, z
        self.edges_visible = edges_visible


GROUPS = ['fixed', 'axis_x', 'axis_y', 'axis_z', 'master', 'slave']
HAS_SLAVE_OF = {'axis_x', 'axis_y', 'axis_z', 'master'}


def vm_xml(groups):
    """groups: element name -> (slave_of text, [Part]). Attributes in the order the program writes them."""
    lines = ['\ufeff<?xml version="1.0" encoding="utf-8"?>', '<virtual_machine version="1">']
    for g in GROUPS:
        slave_of, parts = groups.get(g, ('', []))
        attrs = ''
        if g in HAS_SLAVE_OF:
            attrs += ' slave_of="%s"' % slave_of
        attrs += ' x="0" y="0" z="0"'
        if not parts:
            lines.append('  <%s%s/>' % (g, attrs))
            continue
        lines.append('  <%s%s>' % (g, attrs))
        for p in parts:
            lines.append(
                '    <part file="%s" name="%s" x="%s" y="%s" z="%s" color="%s" scale="1" visible="true" '
                'edges_angle="25" edges_visible="%s"/>' %
                (escape(p.file), escape(p.name), number_text(p.x), number_text(p.y), number_text(p.z), p.color,
                 'true' if p.edges_visible else 'false'))
        lines.append('  </%s>' % g)
    lines.append('</virtual_machine>')
    return '\r\n'.join(lines).encode('utf-8')


def write_machine(folder, groups):
    os.makedirs(folder, exist_ok=True)
    for _, parts in groups.values():
        for p in parts:
            path = os.path.join(folder, p.file)
            if p.file.lower().endswith('.vmgc'):
                data = zlib.compress(vmg_bytes(p.triangles), 9)
            else:
                data = stl_bytes(p.triangles, 'VelmoraCNC sample part: ' + p.name)
            with open(path, 'wb') as f:
                f.write(data)
    with open(os.path.join(folder, 'vm.xml'), 'wb') as f:
        f.write(vm_xml(groups))


# ---------------------------------------------------------------------------------------------------------------------
# The machines (millimetres; the tool tip at rest sits at the origin)

GREY_DARK, GREY, GREY_LIGHT = '6E7681', '8A939E', 'B4BAC2'
SLATE, AMBER, BLUE, BLUE_LIGHT = '3C4450', 'D9A441', '4A7FC1', '5D9BD5'
STEEL, BLACK = 'C8CDD3', '2F2F2F'


def gantry():
    fixed = [
        Part('Bed', 'bed.stl', GREY_DARK, box(-100, 700, -80, 480, -230, -170)),
        Part('Table', 'table.stl', GREY_LIGHT, box(-40, 640, -30, 430, -170, -150)),
        Part('Rail left', 'rail_left.stl', SLATE, box(-100, -70, -80, 480, -170, -140)),
        Part('Rail right', 'rail_right.stl', SLATE, box(670, 700, -80, 480, -170, -140)),
    ]
    bridge = [
        Part('Upright left', 'upright_left.stl', AMBER, box(-100, -70, 55, 105, -140, 200)),
        Part('Upright right', 'upright_right.stl', AMBER, box(670, 700, 55, 105, -140, 200)),
        Part('Beam', 'beam.stl', AMBER, box(-100, 700, 55, 105, 120, 200)),
    ]
    carriage = [Part('Carriage', 'carriage.stl', BLUE, box(-60, 60, 40, 55, 90, 230))]
    # The spindle motor is modelled about its own axis and placed by its position.
    slide = [
        Part('Z slide', 'z_slide.stl', BLUE_LIGHT, box(-40, 40, 30, 40, 20, 260)),
        Part('Spindle motor', 'spindle_motor.vmgc', STEEL, cylinder('z', (0, 0), 32, 0, 160), z=60),
        Part('Spindle nose', 'spindle_nose.stl', BLACK, cylinder('z', (0, 0), 18, 20, 60)),
    ]
    return {
        'fixed': ('', fixed),
        'axis_x': ('xy', carriage),
        'axis_y': ('y', bridge),
        'axis_z': ('xyz', slide),
    }


def table_table_ac():
    fixed = [
        Part('Base', 'base.stl', GREY_DARK, box(-450, 450, -400, 400, -520, -440)),
        Part('Column', 'column.stl', GREY, box(-200, 200, 430, 560, -520, 650)),
    ]
    y_table = [
        Part('Y table', 'y_table.stl', SLATE, box(-360, 360, -300, 300, -440, -400)),
        Part('Trunnion left', 'trunnion_left.stl', AMBER,
             box(-360, -290, -90, 90, -400, 0) + cylinder('x', (0, 0), 90, -360, -290)),
        Part('Trunnion right', 'trunnion_right.stl', AMBER,
             box(290, 360, -90, 90, -400, 0) + cylinder('x', (0, 0), 90, 290, 360)),
    ]
    cradle = [
        Part('Cradle', 'cradle.stl', BLUE,
             box(-270, 270, -130, 130, -230, -180) + box(-290, -250, -130, 130, -230, 40) +
             box(250, 290, -130, 130, -230, 40)),
    ]
    rotary = [
        Part('C base', 'c_base.stl', SLATE, cylinder('z', (0, 0), 120, -180, -40)),
        Part('C table', 'c_table.vmgc', STEEL, cylinder('z', (0, 0), 170, -40, 0)),
    ]
    saddle = [Part('Saddle', 'saddle.stl', AMBER, box(-160, 160, 380, 430, 250, 600))]
    head = [
        Part('Ram', 'ram.stl', BLUE_LIGHT, box(-70, 70, 60, 380, 200, 560)),
        Part('Spindle', 'spindle.stl', BLACK, cylinder('z', (0, 0), 55, 130, 480) + cylinder('z', (0, 0), 25, 90, 130)),
    ]
    return {
        'fixed': ('', fixed),
        'axis_x': ('x', saddle),
        'axis_y': ('y', y_table),
        'axis_z': ('xz', head),
        'master': ('y', cradle),
        'slave': ('', rotary),
    }


MACHINES = {'gantry_xyz': gantry, 'table_table_ac': table_table_ac}
EXAMPLE_MACHINE = gantry


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out = argv[1] if len(argv) > 1 else os.path.join(here, '..', 'examples', 'machines')
    for name, build in MACHINES.items():
        write_machine(os.path.join(out, name), build())
        print(os.path.normpath(os.path.join(out, name)))
    example_vm = argv[2] if len(argv) > 2 else None if len(argv) > 1 else os.path.join(here, '..', 'examples',
                                                                                        'machine', 'vm')
    if example_vm:
        write_machine(example_vm, EXAMPLE_MACHINE())
        print(os.path.normpath(example_vm))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
