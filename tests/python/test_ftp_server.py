"""The FTP server over real sockets, driven by Python's ftplib and by curl.

The server under test is ftp_test_server: the program's FTP server alone, with its root folder in the test's temporary
folder. Certificates are made with the openssl command once per module.
"""

import ftplib
import io
import os
import pathlib
import re
import select
import socket
import ssl
import shutil
import signal
import struct
import subprocess
import time

import pytest
import velmora_job as vj
from server_process import ServerProcess
from tls_certificates import client_context, make_certificates

ROOT = pathlib.Path(__file__).resolve().parents[2]
SERVER = pathlib.Path(
    os.environ.get(
        "VX_FTP_TEST_SERVER",
        ROOT / os.environ.get("VX_BUILD_DIR", "build") / "velmoracnc/services/tests/ftp_test_server",
    )
)

pytestmark = pytest.mark.skipif(not SERVER.exists(), reason=f"{SERVER} is not built")

USER = "cnc"
PASSWORD = "s3cret-Pw"
PASSIVE = range(60000, 65536)


class Server(ServerProcess):
    """One ftp_test_server process with the test account."""

    def __init__(self, root, *args, stderr_file=None):
        env = dict(os.environ, QT_LOGGING_RULES="vx.services.ftp*=true")
        super().__init__([SERVER, "--root", root, "--user", USER, "--password", PASSWORD, *args], stderr_file, env)


@pytest.fixture
def start_server():
    servers = []

    def start(root, *args, **kwargs):
        server = Server(root, *args, **kwargs)
        servers.append(server)
        return server

    yield start
    for server in servers:
        assert server.stop() in (0, 1)


@pytest.fixture(scope="module")
def certificates(tmp_path_factory):
    return make_certificates(tmp_path_factory.mktemp("certificates"))


@pytest.fixture
def root(tmp_path):
    folder = tmp_path / "root"
    folder.mkdir()
    return folder


def plain_client(port, user=USER, password=PASSWORD):
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", port, timeout=10)
    ftp.login(user, password)
    return ftp


def tls_client(port, certs, minimum=None, maximum=None):
    ftp = ftplib.FTP_TLS(context=client_context(certs, minimum, maximum))
    ftp.connect("127.0.0.1", port, timeout=10)
    ftp.auth()
    ftp.login(USER, PASSWORD)
    ftp.prot_p()
    return ftp


def code(error):
    return str(error)[:3]


def files_below(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))


# ---------------------------------------------------------------------------------------------------------------------
# Log-in and TLS


@pytest.mark.parametrize(
    "user, password, accepted",
    [
        (USER, PASSWORD, True),
        ("  " + USER + " ", " " + PASSWORD + "  ", True),  # the client's blanks are trimmed
        (USER.upper(), PASSWORD, False),  # names compare case-sensitively
        (USER, PASSWORD.lower(), False),
        (USER, "", False),
        ("anonymous", "guest@", False),
    ],
)
def test_log_in(start_server, root, user, password, accepted):
    server = start_server(root)
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", server.port, timeout=10)
    assert code(ftp.sendcmd("NOOP")) == "200"
    with pytest.raises(ftplib.error_perm, match="^530"):
        ftp.sendcmd("LIST")  # nothing but the log-in before it
    if accepted:
        assert code(ftp.login(user, password)) == "230"
        assert ftp.pwd() == "/"
    else:
        with pytest.raises(ftplib.error_perm, match="^530"):
            ftp.login(user, password)
        with pytest.raises(ftplib.error_perm, match="^530"):
            ftp.sendcmd("MKD x")
    ftp.close()


def test_password_is_never_logged_and_an_empty_one_warns_at_start(start_server, root, tmp_path):
    stderr = tmp_path / "stderr.txt"
    log = tmp_path / "cnc.log"
    server = start_server(root, "--log", str(log), stderr_file=stderr)
    plain_client(server.port).quit()
    with pytest.raises(ftplib.error_perm):
        plain_client(server.port, password="Wrong-Pa55")
    server.stop()
    written = stderr.read_bytes() + log.read_bytes()
    assert USER.encode() in written  # the log-in was logged...
    assert PASSWORD.encode() not in written and b"Wrong-Pa55" not in written  # ...without the passwords

    empty = start_server(root, "--password", "", "--log", str(log))
    assert b"empty" in log.read_bytes()
    plain_client(empty.port, password="").quit()


@pytest.mark.parametrize("policy", ["1.2", "1.3"])
def test_tls_is_required_before_log_in_and_for_data(start_server, root, certificates, policy):
    server = start_server(root, "--tls", policy, "--certs", str(certificates))
    assert server.ready["ready"] is True

    plain = ftplib.FTP()
    plain.connect("127.0.0.1", server.port, timeout=10)
    with pytest.raises(ftplib.error_perm, match="^530"):
        plain.login(USER, PASSWORD)
    plain.close()

    ftp = ftplib.FTP_TLS(context=client_context(certificates))
    ftp.connect("127.0.0.1", server.port, timeout=10)
    ftp.auth()
    ftp.login(USER, PASSWORD)
    ftp.prot_c()
    with pytest.raises(ftplib.error_perm, match="^521"):
        ftp.storbinary("STOR clear.nc", io.BytesIO(b"G0\n"))
    ftp.prot_p()
    ftp.storbinary("STOR private.nc", io.BytesIO(b"G1\n"))
    assert ftp.nlst() == [".", "..", "private.nc"]
    ftp.quit()
    assert (root / "private.nc").read_bytes() == b"G1\n" and not (root / "clear.nc").exists()

    if policy == "1.3":
        with pytest.raises(ssl.SSLError):
            tls_client(server.port, certificates, maximum=ssl.TLSVersion.TLSv1_2)


def test_tls_start_refuses_missing_certificates(start_server, root, tmp_path):
    server = start_server(root, "--tls", "1.2", "--certs", str(tmp_path / "nothing"))
    assert server.ready["ready"] is False and "server-cert.pem" in server.ready["error"]
    server = start_server(tmp_path / "missing-root")
    assert server.ready["ready"] is False and "root folder" in server.ready["error"]


# ---------------------------------------------------------------------------------------------------------------------
# Commands on the file tree, plain and over TLS


@pytest.fixture(params=["plain", "tls"])
def session(request, start_server, root, certificates):
    if request.param == "plain":
        server = start_server(root)
        ftp = plain_client(server.port)
    else:
        server = start_server(root, "--tls", "1.2", "--certs", str(certificates))
        ftp = tls_client(server.port, certificates)
    yield ftp
    ftp.close()


def test_file_tree_commands(session, root, tmp_path):
    ftp = session
    (root / ".hidden").write_text("secret")
    (root / "old").mkdir()
    (root / "old" / "inner").mkdir()
    (root / "old" / "inner" / "p.nc").write_text("x")
    outside = tmp_path / "kept"
    outside.mkdir()
    (outside / "keep.nc").write_text("keep")
    (root / "old" / "link").symlink_to(outside)  # removing "old" must not follow it

    assert code(ftp.storbinary("STOR a/b/prog.nc", io.BytesIO(b"G0 X1\r\n"))) == "226"
    assert (root / "a" / "b" / "prog.nc").read_bytes() == b"G0 X1\r\n"
    assert code(ftp.storbinary("APPE a/b/prog.nc", io.BytesIO(b"M30\r\n"))) == "226"
    assert (root / "a" / "b" / "prog.nc").read_bytes() == b"G0 X1\r\nM30\r\n"
    assert code(ftp.storbinary("STOR a/b/prog.nc", io.BytesIO(b"new"))) == "226"
    assert (root / "a" / "b" / "prog.nc").read_bytes() == b"new"
    # An append to a file that is not there creates it, as clients expect of APPE.
    assert code(ftp.storbinary("APPE a/b/log.txt", io.BytesIO(b"first\n"))) == "226"
    assert (root / "a" / "b" / "log.txt").read_bytes() == b"first\n"
    assert code(ftp.delete("a/b/log.txt")) == "250"

    lines = []
    ftp.retrlines("LIST", lines.append)
    assert [line.split()[-1] for line in lines] == [".", "..", "a", "old"]
    assert all(re.match(r"^d[rwx-]{9} +1 ftp ftp +\d+ \w{3} [ \d]\d ( \d{4}|\d\d:\d\d) ", line) for line in lines)
    ftp.retrlines("LIST -la a/b", lines.append)
    assert lines[-1].startswith("-") and lines[-1].split()[4] == "3" and lines[-1].endswith(" prog.nc")
    missing = []
    ftp.retrlines("LIST missing", missing.append)
    assert missing == [] and ftp.nlst("missing") == []
    assert ftp.nlst("a/b") == [".", "..", "prog.nc"]

    ftp.cwd("a")
    assert ftp.pwd() == "/a"
    ftp.cwd("..")
    assert ftp.mkd("m/n") == "/m/n" and (root / "m" / "n").is_dir()
    assert code(ftp.rmd("old")) == "250"
    assert not (root / "old").exists() and (outside / "keep.nc").read_text() == "keep"
    assert code(ftp.delete("a/b/prog.nc")) == "250" and not (root / "a" / "b" / "prog.nc").exists()

    for command in ("RMD /", "RMD .", "DELE missing.nc", "DELE a", "RMD missing", "MKD m", "STOR a"):
        with pytest.raises(ftplib.error_perm, match="^550"):
            ftp.sendcmd(command) if not command.startswith("STOR") else ftp.storbinary(command, io.BytesIO(b""))
    assert (root / "a").is_dir()

    for command in ("RETR a/b/prog.nc", "RNFR m", "RNTO z", "SIZE m", "MDTM m", "PORT 127,0,0,1,4,1", "EPRT |1|x|1|"):
        with pytest.raises(ftplib.error_perm, match="^502"):
            ftp.sendcmd(command)

    assert int(ftp.makepasv()[1]) in PASSIVE
    epsv = ftp.sendcmd("EPSV")
    assert int(re.search(r"\(\|\|\|(\d+)\|\)", epsv).group(1)) in PASSIVE
    assert code(ftp.sendcmd("ABOR")) == "225"
    assert files_below(root) == [".hidden", "a", "a/b", "m", "m/n"]


def test_curl_uploads_and_creates_folders(start_server, root, certificates, tmp_path):
    data = tmp_path / "prog.nc"
    data.write_bytes(b"G0 X0\n" * 1000)
    plain = start_server(root)
    tls = start_server(root, "--tls", "1.3", "--certs", str(certificates))
    uploads = [
        (plain.port, "x/y/plain.nc", []),
        (tls.port, "x/z/tls.nc", ["--ssl-reqd", "--cacert", str(certificates / "root-cert.pem")]),
    ]
    for port, name, options in uploads:
        url = f"ftp://{USER}:{PASSWORD}@127.0.0.1:{port}/{name}"
        subprocess.run(["curl", "-sS", "--ftp-create-dirs", "-T", str(data), *options, url], check=True, timeout=30)
        assert (root / name).read_bytes() == data.read_bytes()
        listing = subprocess.run(["curl", "-sS", *options, f"ftp://{USER}:{PASSWORD}@127.0.0.1:{port}/x/"],
                                 check=True, capture_output=True, timeout=30).stdout
        assert pathlib.PurePath(name).parts[1].encode() in listing
    # curl's plain attempt on the TLS server is refused
    result = subprocess.run(["curl", "-sS", "-T", str(data), f"ftp://{USER}:{PASSWORD}@127.0.0.1:{tls.port}/no.nc"],
                            capture_output=True, timeout=30)
    assert result.returncode != 0 and not (root / "no.nc").exists()


# ---------------------------------------------------------------------------------------------------------------------
# Confinement and atomic uploads


@pytest.mark.parametrize("path", ["../x", "..\\..\\x", "/../../x", "sub/../../x", "out/x", "out/new/x", "dangling"])
def test_paths_leading_outside_the_root_are_refused(start_server, tmp_path, path):
    base = tmp_path / "base"
    root = base / "srv" / "root"
    (root / "sub").mkdir(parents=True)
    outside = base / "outside"
    outside.mkdir()
    (outside / "victim.nc").write_text("victim")
    (root / "out").symlink_to(outside)
    (root / "dangling").symlink_to(base / "created-through-link")
    before = files_below(base)

    server = start_server(root)
    ftp = plain_client(server.port)
    for command in ("STOR", "APPE"):
        with pytest.raises(ftplib.error_perm, match="^550"):
            ftp.storbinary(f"{command} {path}", io.BytesIO(b"escape"))
    for command in ("MKD", "RMD", "DELE", "CWD"):
        with pytest.raises(ftplib.error_perm, match="^550"):
            ftp.sendcmd(f"{command} {path}")
    for command in ("RMD out", "DELE out/victim.nc", "CWD out"):
        with pytest.raises(ftplib.error_perm, match="^550"):
            ftp.sendcmd(command)
    assert ftp.nlst(path) == [] and ftp.nlst("out") == []
    listed = []
    ftp.retrlines(f"LIST {path}", listed.append)
    ftp.retrlines("LIST out", listed.append)
    assert listed == []
    ftp.quit()
    assert files_below(base) == before
    assert (outside / "victim.nc").read_text() == "victim"


def start_upload(port, name):
    """Logs in with ftplib, opens a passive upload of name and answers (ftp, data socket)."""
    ftp = plain_client(port)
    ftp.voidcmd("TYPE I")
    conn = ftp.transfercmd(f"STOR {name}")
    return ftp, conn


def reset(sock):
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


@pytest.mark.parametrize("cut", ["reset", "abort", "server stops"])
def test_a_cut_upload_leaves_the_old_file(start_server, root, cut):
    old = bytes(range(256)) * 64
    (root / "prog.nc").write_bytes(old)
    server = start_server(root)
    ftp, conn = start_upload(server.port, "prog.nc")
    conn.sendall(b"partial" * 100000)
    if cut == "reset":
        reset(conn)
        with pytest.raises(ftplib.error_temp, match="^426"):
            ftp.voidresp()
    elif cut == "abort":
        # ftplib sends ABOR as urgent data; the server must still read the whole command.
        assert code(ftp.abort()) == "426"
        assert code(ftp.voidresp()) == "226"
        conn.close()
    else:
        server.stop()
        conn.close()
    assert (root / "prog.nc").read_bytes() == old
    assert files_below(root) == ["prog.nc"]  # no temporary file left behind


def test_a_tls_upload_ended_without_the_tls_close_keeps_the_old_file(start_server, root, certificates):
    (root / "prog.nc").write_bytes(b"old")
    server = start_server(root, "--tls", "1.2", "--certs", str(certificates))
    ftp = tls_client(server.port, certificates)
    ftp.voidcmd("TYPE I")
    conn = ftp.transfercmd("STOR prog.nc")
    conn.sendall(b"frag" * 10000)
    # A FIN alone, as anyone on the path could forge it: no close_notify before it.
    socket.socket.shutdown(conn, socket.SHUT_WR)
    with pytest.raises(ftplib.error_temp, match="^426"):
        ftp.voidresp()
    conn.close()
    assert (root / "prog.nc").read_bytes() == b"old"
    ftp.storbinary("STOR prog.nc", io.BytesIO(b"new"))  # with the TLS close, as ftplib ends an upload
    assert (root / "prog.nc").read_bytes() == b"new"
    ftp.quit()


def test_two_uploads_to_one_file_at_once_never_lose_data(start_server, root):
    (root / "log.nc").write_bytes(b"old;")
    server = start_server(root)
    first, conn = start_upload(server.port, "log.nc")
    conn.sendall(b"first;")
    second = plain_client(server.port)
    for command in ("APPE log.nc", "STOR log.nc"):
        with pytest.raises(ftplib.error_temp, match="^450"):
            second.storbinary(command, io.BytesIO(b"second;"))
    assert (root / "log.nc").read_bytes() == b"old;"
    conn.close()
    assert code(first.voidresp()) == "226"
    second.storbinary("APPE log.nc", io.BytesIO(b"second;"))
    assert (root / "log.nc").read_bytes() == b"first;second;"
    first.quit()
    second.quit()


def test_links_are_removed_themselves_never_what_they_point_to(start_server, root):
    (root / "data").mkdir()
    (root / "data/part.nc").write_text("G0")
    (root / "keep.nc").write_text("G1")
    for link, target in (("folder-link", "data"), ("file-link.nc", "keep.nc"), ("other-link", "data")):
        os.symlink(root / target, root / link)
    ftp = plain_client(start_server(root).port)
    with pytest.raises(ftplib.error_perm, match="^550"):
        ftp.rmd("folder-link")
    assert code(ftp.delete("file-link.nc")) == "250"
    assert code(ftp.delete("other-link")) == "250"
    ftp.quit()
    assert files_below(root) == ["data", "data/part.nc", "folder-link", "keep.nc"]
    assert (root / "folder-link").is_symlink()


def test_failed_log_ins_are_answered_ever_later_for_the_same_peer_and_logged(start_server, root, tmp_path):
    stderr = tmp_path / "stderr.txt"
    server = start_server(root, stderr_file=stderr)
    for _ in range(2):  # two connections of one peer share its count
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", server.port, timeout=30)
        for _ in range(2):
            with pytest.raises(ftplib.error_perm, match="^530"):
                ftp.login(USER, "Wrong-Pa55")
        ftp.close()
    plain_client(server.port).quit()  # a success clears the count
    with pytest.raises(ftplib.error_perm, match="^530"):
        plain_client(server.port, password="Wrong-Pa55")
    server.stop()
    delays = [int(d) for d in re.findall(rb"refused; answered after (\d+) ms", stderr.read_bytes())]
    assert delays == [250, 500, 1000, 2000, 250]


class Control:
    """A bare control connection, read line by line."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.file = self.sock.makefile("rb")
        self.greeting = self.file.readline()

    def send(self, line):
        self.sock.sendall(line.encode() + b"\r\n")

    def answer(self):
        return self.file.readline()

    def answered(self):
        """Whether an answer waits to be read (without waiting for one; nothing must be buffered unread)."""
        return bool(select.select([self.sock], [], [], 0)[0])

    def close(self):
        self.file.close()
        self.sock.close()


def test_sessions_before_log_in_are_bounded_per_address_and_share_its_pace_of_guesses(start_server, root, tmp_path):
    stderr = tmp_path / "stderr.txt"
    server = start_server(root, stderr_file=stderr)
    sessions = []
    try:
        for _ in range(40):
            sessions.append(Control(server.port))
        greetings = [s.greeting[:3] for s in sessions]
        bound = greetings.index(b"421")
        assert 2 <= bound < 40 and greetings == [b"220"] * bound + [b"421"] * (40 - bound)
        assert f"(at most {bound})".encode() in sessions[bound].greeting
        for s in sessions[bound:]:
            assert s.answer() == b""  # closed by the server
            s.close()
        del sessions[bound:]

        def refusals():
            return stderr.read_bytes().count(b"refused; answered after")

        # Three failures of the address make its next refusal wait 2 s. While that one waits, a right password sent
        # on another session of the address is checked only after it was answered.
        first, second = sessions[0], sessions[1]
        for n in range(1, 4):
            first.send("USER " + USER)
            assert first.answer().startswith(b"331")
            first.send("PASS wrong-" + str(n))
            assert first.answer().startswith(b"530")
        first.send("USER " + USER)
        assert first.answer().startswith(b"331")
        first.send("PASS wrong-4")
        deadline = time.monotonic() + 60
        while refusals() < 4:
            assert time.monotonic() < deadline, "the fourth refusal was not logged"
            time.sleep(0.02)
        second.send("USER " + USER)
        assert second.answer().startswith(b"331")
        second.send("PASS " + PASSWORD)
        assert second.answer().startswith(b"230")
        assert first.answered(), "the right password was checked before the wrong one was answered"
        assert first.answer().startswith(b"530")

        # A session that logged in no longer counts: another one of the address is greeted.
        late = Control(server.port)
        sessions.append(late)
        assert late.greeting.startswith(b"220")
    finally:
        for s in sessions:
            s.close()
    server.stop()
    delays = [int(d) for d in re.findall(rb"refused; answered after (\d+) ms", stderr.read_bytes())]
    assert delays == [250, 500, 1000, 2000]


def test_data_connection_from_another_address_is_refused(start_server, root):
    server = start_server(root)
    ftp = plain_client(server.port)
    _, port = ftp.makepasv()
    intruder = socket.socket()
    intruder.bind(("127.0.0.2", 0))
    intruder.settimeout(10)
    intruder.connect(("127.0.0.1", port))
    ftp.putcmd("STOR sneaked.nc")
    intruder.sendall(b"G0 X666\n")
    try:
        assert intruder.recv(10) == b""  # closed by the server unread
    except ConnectionResetError:
        pass
    intruder.close()
    client = socket.create_connection(("127.0.0.1", port), timeout=10)
    assert ftp.getresp().startswith("150")
    client.sendall(b"G0 X1\n")
    client.close()
    assert code(ftp.voidresp()) == "226"
    assert (root / "sneaked.nc").read_bytes() == b"G0 X1\n"


def test_commands_and_lines_that_are_not_understood(start_server, root):
    server = start_server(root)
    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
        f = s.makefile("rb")
        assert f.readline().startswith(b"220 ")
        answers = []
        for line in [b"XYZZY", b"12 x", b"USER " + USER.encode(), b"PASS " + PASSWORD.encode(), b"XYZZY",
                     b"MKD \xc3(", b"MKD", b"TYPE Q", b"MODE B", b"STRU R", b"OPTS UTF8 ON", b"X" * 20000,
                     b"FEAT", b"SYST", b"QUIT"]:
            s.sendall(line + b"\r\n")
            reply = f.readline()
            while reply[3:4] == b"-":  # a multi-line reply ends with its code and a blank
                last = f.readline()
                if last.startswith(reply[:3] + b" "):
                    break
            answers.append(reply[:3])
        assert answers == [b"530", b"500", b"331", b"230", b"500", b"501", b"501", b"504", b"504", b"504", b"200",
                           b"500", b"211", b"215", b"221"]
        assert f.readline() == b""
    assert files_below(root) == []



# ---------------------------------------------------------------------------------------------------------------------
# The program


PROGRAM = ROOT / os.environ.get("VX_BUILD_DIR", "build") / "velmoracnc/app/velmoracnc"


def free_port():
    return vj.free_ports(1)[0]


def run_headless(user_data, api_port, *more_ports):
    """velmoracnc headless (no board answers); answers the process once its API server and every further port
    given listen."""
    proc = subprocess.Popen(
        [str(PROGRAM), "/raapis=", f"/asp={api_port}", f"/user_data_path={user_data}", "/machine=sample",
         f"/cip=127.0.0.1:{free_port()}"],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
    )
    waiting = [api_port, *more_ports]
    for _ in range(500):
        try:
            while waiting:
                socket.create_connection(("127.0.0.1", waiting[0]), timeout=1).close()
                waiting.pop(0)
            return proc
        except OSError:
            assert proc.poll() is None, "velmoracnc ended early"
            time.sleep(0.02)
    proc.kill()
    raise AssertionError("velmoracnc did not start")


def end(proc):
    proc.send_signal(signal.SIGINT)
    assert proc.wait(20) == 0


@pytest.mark.skipif(not PROGRAM.exists(), reason=f"{PROGRAM} is not built")
def test_the_headless_program_serves_ftp_from_its_settings(tmp_path):
    machine = tmp_path / "data" / "VelmoraCNC-1" / "machines" / "sample"
    shutil.copytree(ROOT / "examples" / "machine", machine)
    end(run_headless(tmp_path / "data", free_port()))  # writes the program's settings with their defaults
    desktop = machine / "velmoracnc1.xml"
    ftp_port = free_port()
    folder = tmp_path / "programs"
    folder.mkdir()
    text = desktop.read_text(encoding="utf-8")
    for key, value in (("ftp_server_enabled", "true"), ("ftp_server_listen_port", str(ftp_port)),
                       ("ftp_server_username", USER), ("ftp_root_folder", str(folder))):
        text, count = re.subn(f'{key}="[^"]*"', f'{key}="{value}"', text)
        assert count == 1, key
    desktop.write_text(text, encoding="utf-8")

    proc = run_headless(tmp_path / "data", free_port(), ftp_port)
    try:
        ftp = plain_client(ftp_port, password="")  # an empty password, as configured
        ftp.storbinary("STOR sub/part.nc", io.BytesIO(b"G0 X1\n"))
        ftp.quit()
    finally:
        end(proc)
    assert (folder / "sub" / "part.nc").read_bytes() == b"G0 X1\n"
