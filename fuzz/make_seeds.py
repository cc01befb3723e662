#!/usr/bin/env python3
"""Writes the seed corpus of every harness into fuzz/corpus/<harness>/ (run from anywhere; needs msgfmt).

Seeds are small valid inputs of each parser, plus the inputs of faults found and fixed (files named repro-*), so that
every run of a harness starts by running them again."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OUT = os.path.join(HERE, 'corpus')


def put(harness, name, data):
    d = os.path.join(OUT, harness)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def src(*parts):
    with open(os.path.join(ROOT, *parts), 'rb') as f:
        return f.read()


# ---- board frames: the frame layout of the board link ---------------------------------------------------------------
def checksum(raw):
    s = sum(b << (i % 8) for i, b in enumerate(raw)) & 0xFFFFFFFF
    return (s & 0xFF) + ((s >> 8) & 0xFF) + ((s >> 16) & 0xFF) + ((s >> 24) & 0xFF) & 0xFF


def frame(payload, more=False):
    raw = bytearray([0xAA])
    n = 0xFF if more and len(payload) == 200 else len(payload)
    raw.append(n)
    if n == 0xAA:
        raw.append(n)
    for b in payload:
        raw.append(b)
        if b == 0xAA:
            raw.append(b)
    raw.append(checksum(raw))
    return bytes(raw)


def pieces(*answers):
    """A board_frames input: each answer as a length byte and its bytes (answers longer than 255 are split)."""
    out = bytearray()
    for a in answers:
        while len(a) > 255:
            out += bytes([255]) + a[:255]
            a = a[255:]
        out += bytes([len(a)]) + a
    return bytes(out)


GS = '\x1D'
TABLE = ('$01' + GS + '00080001S.Word' + GS + '000600020001S.Flag' + GS + '00090003S.Long' + GS + '000B0004S.Double'
         + GS + '000A0005S.Single' + GS + '00070006S.Byte' + GS + '$03' + GS + '000D001001F4A.Bytes' + GS
         + '000F0011000AA.Longs' + GS + '001100120040A.Doubles' + GS + '000E00130004A.Words' + GS
         + '001000140004A.Singles').encode()


def chain(letters, data):
    whole = letters + data
    frames = []
    while len(whole) > 200:
        frames.append(frame(whole[:200], True))
        whole = whole[200:]
    frames.append(frame(whole))
    return frames


def board_frames():
    yr = frame(b'yr')
    ua = chain(b'ua', TABLE)
    ia = frame(b'ia' + bytes(16))
    is_ = frame(b'is' + bytes(18))
    ii = frame(b'ii' + b'VelmoraCNC-1')
    reads = [frame(b'r' + bytes(w)) for w in (2, 1, 4, 8, 4, 1)] + [frame(b'r' + bytes(n)) for n in (3, 12, 24, 6, 12)]
    put('fuzz_board_frames', 'connection', pieces(yr, *ua, ia, is_, ii, *reads))
    put('fuzz_board_frames', 'refusals', pieces(frame(b'?y'), frame(b'?p# unknown'), frame(b'ia'), frame(b'is')))
    put('fuzz_board_frames', 'bad-checksum-and-split', pieces(yr[:-1] + b'\x00', yr[:2], yr[2:]))
    # An answer that announces more after every full frame, without end.
    put('fuzz_board_frames', 'repro-endless-continuation', pieces(yr, *([frame(bytes(200), True)] * 300)))
    put('fuzz_board_symbols', 'answer', b'ua' + TABLE.hex().upper().encode())
    put('fuzz_board_symbols', 'cache-text', TABLE)
    put('fuzz_board_symbols', 'frames', b''.join([yr, *ua, ia, frame(b'?p#'), frame(bytes(170))]))
    put('fuzz_board_symbols', 'reference', b'INTFMON.MonitorO[1, 49]')


# ---- the emulator's board port and control channel ------------------------------------------------------------------
def emu():
    for name, mode, reqs in [
        ('application', 3, [b'TC', b'YR\x00\x00', b'UA', b'IA', b'IS', b'II', b'R\x00\x03\x00\x01']),
        ('bootloader', 2, [b'TC', b'IB', b'IL', b'MF00']),
    ]:
        put('fuzz_emu_board', name, bytes([mode]) + b''.join(frame(r) for r in reqs))
    # File header packets shorter than their header, in the boot loader.
    put('fuzz_emu_board', 'repro-short-file-header', bytes([2]) + b''.join(frame(p) for p in (b'MS12', b'MS12x', b'MS12xyz')))
    lines = [
        '{"cmd":"status"}', '{"cmd":"mode","value":3}', '{"cmd":"get","symbol":"INTFMON.MonitorO","index":1,"count":4}',
        '{"cmd":"set","symbol":"INTFMON.MonitorI","index":1,"values":[1,2]}', '{"cmd":"records","since":0}',
        '{"cmd":"fault","name":"late","after_ms":10}', '{"cmd":"time","step_ms":5}', '{"cmd":"alarm","code":12}',
    ]
    put('fuzz_emu_control', 'requests', '\n'.join(lines) + '\n')
    repro = [
        '{"cmd":"time","step_ms":9223372036854775807}', '{"cmd":"time","scale":1e300}',
        '{"cmd":"get","symbol":"INTFMON.MonitorO","index":2147483647,"count":2147483647}',
        '{"cmd":"set","symbol":"INTFMON.MonitorI","index":2147483647,"values":[1]}',
        '{"cmd":"settings","op":"set","array":"PLCParameters","index":2147483647,"values":[1]}',
        '{"cmd":"fault","name":"late","after_ms":1e300}', '{"cmd":"fault","name":"late","index":[2147483647,2147483647]}',
        '{"cmd":"fault","name":"table","variant":"type","symbol":"INTFMON.StartJob","value":-1}',
        '{"cmd":"fault","name":"ia_length","bytes":2000000000}', '{"cmd":"mode","value":3.5}',
        '{"cmd":"fault","name":"late","x":' + '[' * 5000 + ']' * 5000 + '}',
    ]
    put('fuzz_emu_control', 'repro-out-of-range', '\n'.join(repro) + '\n')


# ---- G-code and canon streams ---------------------------------------------------------------------------------------
def gcode():
    put('fuzz_gcode', 'moves', 'G21 G90 G17\nG0 X0 Y0 Z0\nS1000 M3\nF3000\nG1 X100\nG2 X110 Y10 I0 J10\nM5\nM30\n')
    put('fuzz_gcode', 'cycles', 'G21 G90\nG0 Z5\nG81 X10 Y10 Z-3 R2 F100\nG83 X20 Z-10 R2 Q2 F100\nG80\nM30\n')
    put('fuzz_gcode', 'parameters', '#1=3\n#<len>=[#1*2+SIN[30]]\nO100 WHILE [#1 GT 0]\n#1=[#1-1]\nG1 X#1 F100\n'
        'O100 ENDWHILE\nG10 L2 P1 X1\nM30\n')
    put('fuzz_gcode', 'repro-backward-goto', 'N10 #1=[#1+1]\nG1 X[#1] F100\nGOTO 10\nM30\n')
    put('fuzz_gcode', 'repro-subprogram-repeats', 'M98 P100 L2000000000\nM30\nO100\nG1 X1 F100\nM99\n')
    put('fuzz_gcode', 'repro-g10-l-overflow', 'G10 L9223372036854775807 P1 X1\nM30\n')
    put('fuzz_gcode', 'repro-goto-line-zero', 'N0 GOTO 0\nM30\n')
    # Bytes that are no text: a NUL once cut the rest of its line off unseen.
    put('fuzz_gcode', 'repro-control-bytes', b'G0 X3\nG1 X1\x00Y2 F100\nG1 X2 (a\x01b\x7f)\n%\x00\nG0\tX1 (\x0c)\r\nM30\n')


def words(*ws):
    return b''.join(struct.pack('<I', w & 0xFFFFFFFF) for w in ws)


class Stream:
    def __init__(self):
        self.w = []
        self.id = 1

    def cmd(self, code, args, line=0):
        self.w += [line << 8 | code, self.id] + list(args)
        self.id += 1
        return self

    def bytes(self):
        return words(*self.w)


def canon():
    s = Stream().cmd(1, [1, 9]).cmd(6, [3000000]).cmd(5, [0, 0, 0, 0, 0, 0]).cmd(23, [1000000, 0, 0, 0, 0, 0], 5)
    put('fuzz_canon_stream', 'line', s.cmd(23, [1000000, 500000, 0, 0, 0, 0], 6).cmd(45, [], 7).bytes())
    put('fuzz_canon_stream', 'repro-empty', b'')
    put('fuzz_canon_stream', 'repro-end-only', Stream().cmd(45, []).bytes())
    put('fuzz_canon_stream', 'repro-grouped-axes-unknown', Stream().cmd(1, [1, 9]).cmd(68, [8], 4).cmd(45, []).bytes())
    # a version-0 stream whose feed reference is refused in the run
    put('fuzz_canon_stream', 'repro-feed-reference', words(1, 1, 0, 0xF800, 0x89898907, 1))
    # a move of 400 mm at the least feed (1 mm/min): millions of samples, reported a bounded number per call
    put('fuzz_canon_stream', 'repro-slow-move', words(1, 1, 1, 0, 0xFF00, 0x25, 0x517, 4, 1000000, 0x3E0000, 0, 0, 0,
                                                      0x100, 0x60000, 5, 1000000, 500000, 0, 0, 0, 0, 0x100, 0x60000,
                                                      5, 1000000, 500000, 0, 0, 0, 0, 0x72D, 6))


# ---- settings files, mementos, catalogues ---------------------------------------------------------------------------
def settings():
    fx = ('velmoracnc', 'settings', 'tests')
    put('fuzz_settings_files', 'board-v13', b'\x00' + src(*fx, 'fixtures', 'settings_v13.xml'))
    put('fuzz_settings_files', 'board-v1', b'\x00' + src(*fx, 'fixtures', 'settings_v1.xml'))
    put('fuzz_settings_files', 'program-v13', b'\x01' + src(*fx, 'program', 'fixtures', 'program_settings_v13.xml'))
    put('fuzz_settings_files', 'program-legacy', b'\x01' + src(*fx, 'program', 'fixtures', 'program_settings_legacy.xml'))
    put('fuzz_settings_files', 'tools-v4', b'\x02' + src(*fx, 'machinedata', 'fixtures', 'tools_v4.xml'))
    put('fuzz_settings_files', 'parameters-v3', b'\x03' + src(*fx, 'machinedata', 'fixtures', 'parameters_v3.xml'))
    # The edges of a double, as a file of fifteen digits held them (above the range) and as it holds them now.
    edges = src(*fx, 'machinedata', 'fixtures', 'tools_v4.xml').replace(b'diameter="6"', b'diameter="1.7976931348623157E308"', 1)
    edges = edges.replace(b'offset_z="50.5"', b'offset_z="1.79769313486232E308" offset_y="4.9406564584124654E-324"', 1)
    put('fuzz_settings_files', 'repro-edge-doubles', b'\x02' + edges)
    put('fuzz_settings_files', 'tool-table', b'\x04Slot\tToolId\tZOffset\tDiameter\n\n1\t1\t10.5\t6\n2\t7\t0\t3\n')
    put('fuzz_settings_files', 'parameter-file', b'\x055220 1.000000\r\n5221 0.500000\r\n5106 21\r\n')
    put('fuzz_settings_files', 'motion-settings-v5', b'\x06' + src('motionkernel', 'tests', 'planner', 'fixtures',
                                                                   'settings_v5.xml'))
    put('fuzz_settings_files', 'installation-file', b'\x07\xef\xbb\xbf; site values\r\n[access_levels]\r\n'
        b'l2_factory_password = "a$b$c"\r\n[update]\npublic_key=AAAA\n[General]\ntop=1\n=no key\n[api_server]\n'
        b'max_request_buffer_bytes=1024\n')


def memento():
    put('fuzz_memento', 'golden', src('velmoracnc', 'foundation', 'tests', 'core', 'fixtures', 'golden_memento.xml'))
    put('fuzz_memento', 'typed', '<r version="3" name="a&amp;b&#233;" value="1.5" id="{00000000-0000-0000-0000-000000000001}">'
        '<c data="true" v="-7"/><c>text</c></r>')
    put('fuzz_memento', 'repro-mixed-content', '<r><a/>x</r>')
    put('fuzz_memento', 'repro-deep-nesting', '<a>' * 9000 + '</a>' * 9000)  # as deep as the input size allows


def mo():
    with tempfile.TemporaryDirectory() as tmp:
        for po in ('de.po', 'it.po'):
            out = os.path.join(tmp, po + '.mo')
            subprocess.run(['msgfmt', '-o', out, os.path.join(ROOT, 'velmoracnc', 'foundation', 'tests', 'services',
                                                              'data', po)], check=True)
            with open(out, 'rb') as f:
                data = f.read()
            put('fuzz_mo', po.replace('.po', ''), data)
            # The same catalogue with the other byte order of its header and tables.
            n = struct.unpack_from('<I', data, 8)[0]
            o, t = struct.unpack_from('<II', data, 12)
            swapped = bytearray(data)
            for off in [0, 4, 8, 12, 16, 20, 24] + [o + 4 * i for i in range(2 * n)] + [t + 4 * i for i in range(2 * n)]:
                struct.pack_into('>I', swapped, off, struct.unpack_from('<I', data, off)[0])
            put('fuzz_mo', po.replace('.po', '') + '-big-endian', bytes(swapped))


# ---- the FTP server's control text ----------------------------------------------------------------------------------
def ftp():
    # The first byte picks the size of the pieces the text arrives in.
    put('fuzz_ftp_commands', 'session', b'\x07USER cnc\r\nPASS secret\r\nCWD sub\r\nSTOR a/b/prog.nc\r\n'
        b'LIST -la ..\r\nNLST\r\nMKD new\\dir\r\nRMD /\r\nQUIT\r\n')
    put('fuzz_ftp_commands', 'escapes', b'\x3fSTOR ../x\r\nSTOR ..\\..\\x\r\nSTOR /../../x\r\n'
        b'STOR sub/../../x\r\nSTOR out/x\r\nDELE in/../out/x\r\nCWD C:\\Windows\r\n')
    put('fuzz_ftp_commands', 'telnet-abort', b'\x01\xff\xf4\xff\xf2ABOR\r\nMKD caf\xc3\xa9\r\nMKD \xc3(\r\n')


# ---- the remote API's request lines --------------------------------------------------------------------------------
def api():
    # The first byte switches the groups: 1 "cmd", 2 "set", 4 the request log.
    def lines(flags, *ls):
        return bytes([flags]) + b''.join(l.encode() + b'\n' for l in ls)
    put('fuzz_api_requests', 'queries', lines(0, '{"get":"cnc.info"}', '{"get":"axes.info"}',
        '{"get":"cnc.parameters","address":5221,"elements":6}', '{"get":"digital.inputs"}',
        '{"get":"enabled.commands"}', '{"get":"program.info"}', '{"get":"alarms.history.list"}',
        '{"get":"toolpath.data","offset":0,"size":64}', '{"get":"system.info"}', '{"get":"no.such.query"}'))
    put('fuzz_api_requests', 'sets', lines(7, '{"set":"override","name":"feed","value":120}',
        '{"set":"cnc.parameters","address":5221,"values":[1.5,-2,3e2],"descriptions":["a","b"]}',
        '{"set":"server.settings","unicode.escaped.sequence":true}', '{"get":"alarms.current.list"}',
        '{"set":"localization","units.mode":1,"locale.name":"de"}', '{"set":"kinematics","h.x":1.5,"j.z":-2}',
        '{"set":"wcs.info","wcs":1,"data":{"x":1,"y":2,"c":-0.5},"activate":0}', '{"set":"program.position","line":3}',
        '{"set":"operator.response","id":"caf\\u00e9","type":0,"data":{"elements":2,"d00":1,"d01":"t"}}\r'))
    put('fuzz_api_requests', 'commands', lines(1, '{"cmd":"cnc.homing","axes.mask":7}',
        '{"cmd":"cnc.jog.command","command":1}', '{"cmd":"cnc.mdi.command","command":"G0 X10"}',
        '{"cmd":"cnc.start"}', '{"cmd":"cnc.pause"}', '{"cmd":"cnc.stop"}', '{"cmd":"cnc.resume.from.line","line":4}',
        '{"cmd":"program.gcode.set.text","text":"G1 X1 F100\\nM30"}', '{"cmd":"log.add","text":"a\\tb"}',
        '{"cmd":"tools.lib.add","id":3,"slot":1,"diameter":6,"description":"end mill"}', '{"get":"tools.lib.count"}',
        '{"cmd":"work.order.add","order.code":"WO-7","data":{"order.priority":2,"item.code":"x"}}',
        '{"cmd":"program.save.as","file.name":"/tmp/x.nc"}', '{"cmd":"reset.alarms"}', '{"cmd":"simulator.start"}'))
    put('fuzz_api_requests', 'malformed', lines(3, '{"get":', '{"cmd":"cnc.start"', '[]', 'null', '"get"',
        '{"get":"cnc.info",}', "{'get':'cnc.info'}", '{"get":"cnc.info"}{"get":"cnc.info"}', '', '\x00',
        '{"get":"cnc.info"} trailing') + b'{"get":"\xc3("}\n\xff\xfe\n')
    put('fuzz_api_requests', 'nesting', lines(3, '{"set":"cnc.parameters","values":' + '[' * 600 + ']' * 600 + '}',
        '{"get":"cnc.info","x":' + '{"a":' * 200 + '1' + '}' * 200 + '}', '[' * 5000))
    put('fuzz_api_requests', 'numbers', lines(7, '{"cmd":"cnc.homing","axes.mask":4294967297}',
        '{"cmd":"cnc.homing","axes.mask":-2147483649}', '{"cmd":"cnc.homing","axes.mask":1e400}',
        '{"get":"cnc.parameters","address":-1,"elements":2147483647}',
        '{"set":"override","name":"feed","value":1.7976931348623157e308}',
        '{"set":"simulator.current.time.ms","value":18446744073709551616}',
        '{"get":"toolpath.data","offset":9223372036854775807,"size":2147483647}'))
    put('fuzz_api_requests', 'wrong-types', lines(7, '{"cmd":7}', '{"get":["cnc.info"]}', '{"set":null}',
        '{"cmd":"cnc.homing","axes.mask":"7"}', '{"cmd":"cnc.mdi.command","command":42}',
        '{"set":"override","name":{"x":1},"value":"fast"}', '{"set":"cnc.parameters","values":"1,2"}',
        '{"cmd":"program.load","name":true}', '{"cmd":"cnc.homing","axes.mask":7,"axes.mask":8}',
        '{"get":"cnc.info","cmd":"cnc.start"}'))
    # Numbers the libraries must store so that they load again, and file names that must reach only G-code files.
    put('fuzz_api_requests', 'repro-edge-doubles-and-file-names', lines(7,
        '{"cmd":"tools.lib.add","id":91,"diameter":1.7976931348623157e308,"offset.z":-5e-324}',
        '{"cmd":"tools.lib.add","id":0.5}', '{"cmd":"tools.lib.add","id":"1"}', '{"cmd":"tools.lib.add","id":null}',
        '{"set":"wcs.info","wcs":5,"data":{"x":1.7976931348623157e308,"y":2.2250738585072014e-308}}',
        '{"set":"kinematics","h.x":-1.7976931348623157e308,"j.y":5e-324}',
        '{"cmd":"program.save.as","file.name":"/tmp/start.sh"}', '{"cmd":"program.save.as","file.name":"/tmp/.profile"}',
        '{"cmd":"program.load","name":"/dev/zero"}', '{"cmd":"program.gcode.set.text","text":"G1 X1\\u0000Y2"}'))


# ---- mesh files: STL, OBJ, VMG, VMGC (the first byte picks the reader) ----------------------------------------------
def mesh():
    import zlib
    cube = [(0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0), (0, 0, 10), (10, 0, 10), (10, 10, 10), (0, 10, 10)]
    quads = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (2, 3, 7, 6), (1, 2, 6, 5), (0, 4, 7, 3)]
    tris = []
    for a, b, c, d in quads:
        tris += [(cube[a], cube[b], cube[c]), (cube[a], cube[c], cube[d])]
    stl = bytearray(b'solid but binary'.ljust(80, b' ')) + struct.pack('<I', len(tris))
    for t in tris:
        stl += struct.pack('<3f', 0, 0, 0) + b''.join(struct.pack('<3f', *v) for v in t) + b'\0\0'
    put('fuzz_mesh_files', 'stl-binary', b'\0' + bytes(stl))
    text = 'solid part\n' + ''.join('facet normal 0 0 0\nouter loop\n' + ''.join('vertex %g %g %g\n' % v for v in t) +
                                   'endloop\nendfacet\n' for t in tris[:2]) + 'endsolid part\n'
    put('fuzz_mesh_files', 'stl-ascii', b'\0' + text.encode())
    obj = 'v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\ng a\nf 1 2 3\ng b\nf 1/1/1 2/1/1 3/1/1 4/1/1\n'
    put('fuzz_mesh_files', 'obj-groups', b'\1' + obj.encode())

    def vmg_object(mode, vertices, normals, texcoords, groups):
        out = struct.pack('<4iB', len(vertices), len(normals), len(texcoords), len(groups), mode)
        out += b''.join(struct.pack('<3f', *v) for v in vertices) + b''.join(struct.pack('<3f', *n) for n in normals)
        out += b''.join(struct.pack('<2f', *t) for t in texcoords)
        out += b''.join(struct.pack('<i', len(g)) + b''.join(struct.pack('<i', i) for i in g) for g in groups)
        return out
    quad = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    vmg = b'GLFF' + struct.pack('<Hi', 1, 2)
    vmg += vmg_object(0, quad[:3], [(0, 0, 1)] * 3, [], [])
    vmg += vmg_object(2, quad, [(0, 0, 1)] * 4, [(0, 0), (1, 0), (1, 1), (0, 1)], [[0, 1, 2], [0, 2, 3, 1]])
    put('fuzz_mesh_files', 'vmg', b'\2' + vmg)
    put('fuzz_mesh_files', 'vmgc', b'\3' + zlib.compress(vmg, 9))


# ---- point-cloud files of the 3D scan: the test fixture, and a small scan whose lines make a mesh -------------------
def scan():
    golden = src('velmoracnc', 'process', 'tests', 'fixtures', 'small_scan.txt')
    put('fuzz_scan_files', 'small-scan', golden)
    head = golden[:golden.index(b'#scan_acquired_data[')].replace(b'#scan_size_x=10000', b'#scan_size_x=2000')
    head = head.replace(b'#scan_origin_x=100001', b'#scan_origin_x=-40000')
    head = head.replace(b'#scan_origin_y=-200002', b'#scan_origin_y=-15000')
    points = b''.join(b'%d.000;%d.500;%d.%03d\r\n' % (x, y, x + y, 7 * x) for y in range(3) for x in range(3))
    put('fuzz_scan_files', 'mesh-lines', head + b'#scan_acquired_data[\r\n' + points + b'#]\r\n')


if __name__ == '__main__':
    if os.path.isdir(OUT) and '--keep' not in sys.argv:
        shutil.rmtree(OUT)
    board_frames()
    emu()
    gcode()
    canon()
    settings()
    memento()
    mo()
    ftp()
    api()
    mesh()
    scan()
