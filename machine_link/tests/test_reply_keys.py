"""machine_link's table of reply keys against the server's own replies: for every "get" reply that the real program
wrote into the golden files of the API tests (metric and inch, disconnected, connecting, idle, running, with an active
order, the libraries and orders), each key the client reads for that request is where the server put it, inside every
element of a list of objects too."""

import json

import machine_link as ml
from scripted import GOLDEN

# Requests the client reads that no golden file records.
UNRECORDED = {"toolpath.data", "vm.geometry.info", "work.order.file.list"}
ABSENT = object()


def recorded_replies():
    """(file, line, request name, parsed reply) of every "get" request with its reply."""
    for path in sorted(GOLDEN.glob("*.txt")):
        lines = path.read_text(encoding="utf-8").splitlines()
        for number, (asked, answered) in enumerate(zip(lines, lines[1:]), start=1):
            if asked.startswith("> ") and answered.startswith("< "):
                request = json.loads(asked[2:])
                if "get" in request:
                    yield path.name, number + 1, request["get"], json.loads(answered[2:])


def missing_keys(res, rows, where=()):
    """The key paths of the rows that res does not hold."""
    missing = []
    for _, path, _, conversion in rows:
        value = res
        for key in path:
            if not isinstance(value, dict) or key not in value:
                value = ABSENT
                break
            value = value[key]
        optional = isinstance(conversion, ml._Items) and conversion.optional
        if value is ABSENT and not optional:
            missing.append(where + path)
        elif isinstance(conversion, ml._Items) and value and value is not ABSENT:
            for index, element in enumerate(value):
                if not isinstance(element, dict):
                    missing.append(where + path + (index,))
                else:
                    missing += missing_keys(element, conversion.rows, where + path + (index,))
    return missing


def test_every_key_the_client_reads_is_in_the_servers_replies():
    checked = set()
    for name, line, request, reply in recorded_replies():
        rows = ml._REPLY_KEYS.get(request)
        # A refused request ({"res":false}) has no keys to read.
        if rows is None or not isinstance(reply["res"], (dict, list)):
            continue
        assert missing_keys(reply["res"], rows) == [], f"{name}, line {line}: {request}"
        checked.add(request)
    assert set(ml._REPLY_KEYS) - checked == UNRECORDED
