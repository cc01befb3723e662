"""`python -m plant_gateway` against hostile peers, while a client that logged in before them reads on: a flood of
idle connections and loops of wrong passwords from other processes, and a remote API that answers a byte at a time;
the log-in checks and their delays on their own."""

import asyncio
import socket
import threading

import plant_gateway_guard as guard
import plant_gateway_helpers as helpers
import velmora_job as vj
from gateway_support import Flood, Gateway, client, run, wait_until

HAS_DATA = "ns=2;s=VelmoraCNC.cnc_info.has_data"
# The health probe of the clients under the idle flood may wait this long: taking and refusing a thousand connections
# costs the server's loop real work, which a loaded test host can stretch past the library's default of one second.
WATCHDOG = 10.0


async def reads(c, count):
    """count reads of a variable, each of which must be answered."""
    for _ in range(count):
        assert await c.get_node(HAS_DATA).read_value() is False
        await asyncio.sleep(0.02)


def test_idle_connections_are_bounded_per_peer_and_time_out(certificates):
    gateway = Gateway(certificates)

    async def check():
        async with client(gateway.url, watchdog=WATCHDOG) as c:
            # A thousand connections from one address that never open a session.
            flood = await asyncio.to_thread(Flood, gateway.url, "--idle", "1000", "--source", "127.0.0.2")
            try:
                counts = await asyncio.to_thread(flood.counts)
                assert counts["opened"] == 1000
                # Another address still gets a session, and the logged-in client is served.
                async with client(gateway.url, watchdog=WATCHDOG) as late:
                    await reads(late, 3)
                await reads(c, 20)

                async def all_closed():
                    return (await asyncio.to_thread(flood.counts))["closed_by_server"] == 1000
                # All but a few were refused at once; the few are closed once their time to log in has passed.
                await wait_until(all_closed, timeout=guard.PENDING_TIMEOUT + 50, what="every idle connection closed")
                await reads(c, 3)
            finally:
                await asyncio.to_thread(flood.stop)

    try:
        run(check())
    finally:
        gateway.stop()


def test_wrong_password_loops_leave_a_logged_in_client_served(certificates):
    gateway = Gateway(certificates)

    async def check():
        async with client(gateway.url) as c:
            flood = await asyncio.to_thread(Flood, gateway.url, "--loops", "40")
            try:
                await reads(c, 100)
                counts = await asyncio.to_thread(flood.counts)
            finally:
                await asyncio.to_thread(flood.stop)
            await reads(c, 3)
            return counts

    try:
        counts = run(check())
    finally:
        log = gateway.finish_after_stop()
    assert counts["refused"] > 0 and counts["granted"] == 0, counts
    assert "not the password" not in log


class Users:
    """The users file's check, standing in: one right password, and the thread of every check kept."""

    def __init__(self):
        self.threads = []

    def check(self, username, password):
        self.threads.append(threading.get_ident())
        return "operator" if (username, password) == ("operator", "right") else None


def test_log_in_checks_run_off_the_loop_and_each_refusal_waits_longer():
    delays = []

    async def sleep(seconds):
        delays.append(seconds)

    users = Users()
    login = guard.LoginGuard(users, sleep=sleep)

    async def attempts():
        results = [await login.check("10.0.0.1", "operator", "wrong") for _ in range(7)]
        results.append(await login.check("10.0.0.2", "nobody", "wrong"))  # another address starts afresh
        results.append(await login.check("10.0.0.1", "operator", "right"))  # a success ends the run of failures
        results.append(await login.check("10.0.0.1", "operator", "wrong"))
        return threading.get_ident(), results

    try:
        loop_thread, results = asyncio.run(attempts())
    finally:
        login.close()
    assert results == [None] * 8 + ["operator", None]
    assert delays == [0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 8.0, 0.25, 0.25]
    assert len(users.threads) == 10 and loop_thread not in users.threads


def test_a_refused_log_in_costs_one_hash_for_known_and_unknown_names(tmp_path, monkeypatch):
    helpers.add_user(tmp_path, "anna", "pw one")
    hashed = []
    real = helpers._hash

    def counted(password, salt, n, r, p):
        hashed.append((len(salt), n, r, p))
        return real(password, salt, n, r, p)

    monkeypatch.setattr(helpers, "_hash", counted)
    manager = helpers.UserManager(str(tmp_path / "gw_node_users.json"))
    for name in ("anna", "bert"):
        assert manager.get_user(None, name, "wrong") is None
    assert manager.get_user(None, "anna", "pw one").name == "anna"
    assert hashed == [(16, 2 ** 14, 8, 1)] * 3


class TricklingAPI:
    """A remote API that answers each request with a blank every 1.5 s, each inside the client's wait for the next
    part of a reply, and never ends the line."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.requests = 0
        self.stopped = threading.Event()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.stopped.is_set():
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._trickle, args=(connection,), daemon=True).start()

    def _trickle(self, connection):
        with connection:
            try:
                while not self.stopped.is_set():
                    if b"\n" in connection.recv(65536):
                        self.requests += 1
                        while not self.stopped.wait(1.5):
                            connection.sendall(b" ")
            except OSError:
                return

    def stop(self):
        self.stopped.set()
        self.listener.close()


def test_a_remote_api_that_trickles_leaves_the_service_answering(certificates):
    api = TricklingAPI()
    gateway = Gateway(certificates, api_port=api.port)

    async def check():
        async with client(gateway.url) as c:
            # Once the gateway's read of the remote API waits for its never-ending reply, the service answers on.
            await asyncio.to_thread(vj.wait_for, lambda: api.requests >= 1, what="the first read of the remote API")
            await reads(c, 50)

    try:
        run(check())
    finally:
        gateway.stop()
        api.stop()
