"""The gateway's guard of its OPC UA service against clients that have no session yet.

- Connections that have not activated a session are bounded per peer address and closed after a time: idle sockets
  cannot fill the server's connection table and keep every user out. A connection over the bound is held unread for
  that time rather than closed at once (up to a number that the process's file limit allows), so that a client which
  makes again each connection it loses cannot keep the server busy taking and closing connections.
- Log-ins are checked on a worker thread (a scrypt hash costs tens of milliseconds), one at a time per peer address,
  and each refusal is followed by a delay that doubles with the peer's failures: the event loop keeps serving the
  sessions it has, and guessing passwords from one address gets slower and slower.

The guard sits in front of the OPC UA library's connection objects (GuardedServer) and reaches the library only
through its protocol factory, the processor's message entry and the user manager's get_user."""

import asyncio
import concurrent.futures
import logging
import resource
import time

from asyncua import Server, ua
from asyncua.server.binary_server_asyncio import BinaryServer
from asyncua.ua.ua_binary import nodeid_from_binary, struct_from_binary

__all__ = ["LoginGuard", "GuardedServer", "PENDING_PER_PEER", "PENDING_TIMEOUT", "FAILURE_DELAY_FIRST",
           "FAILURE_DELAY_MAX"]

# Connections of one peer address that may wait for their session at a time, and how long each may wait.
PENDING_PER_PEER = 8
PENDING_TIMEOUT = 10.0
# The delay after a refused log-in: FAILURE_DELAY_FIRST after the first failure of a peer, doubled after each
# further one up to FAILURE_DELAY_MAX; a success, or FAILURES_FORGOTTEN_AFTER seconds without a failure, starts over.
FAILURE_DELAY_FIRST = 0.25
FAILURE_DELAY_MAX = 8.0
FAILURES_FORGOTTEN_AFTER = 600.0
# Log-ins checked at the same time, by as many worker threads; a peer has one at a time.
CHECKERS = 2


def _parking_places():
    """Connections over the bound held unread at most, all peers together: a quarter of the process's file limit, so
    that the server itself never runs out of files, and no more than 1024."""
    try:
        files = resource.getrlimit(resource.RLIMIT_NOFILE)[0]
    except (OSError, ValueError):
        files = 1024
    if files == resource.RLIM_INFINITY:
        files = 4096
    return max(0, min(1024, files // 4))


PARKING_PLACES = _parking_places()

_ACTIVATE_SESSION = ua.NodeId(ua.ObjectIds.ActivateSessionRequest_Encoding_DefaultBinary)
_log = logging.getLogger("plant_gateway.guard")


def failure_delay(failures):
    """The delay after a peer's failures-th refused log-in in a row."""
    if failures <= 0:
        return 0.0
    return min(FAILURE_DELAY_FIRST * 2 ** min(failures - 1, 32), FAILURE_DELAY_MAX)


class _Peer:
    __slots__ = ("connections", "lock", "failures", "last_failure", "refusing")

    def __init__(self):
        self.connections = set()
        self.lock = asyncio.Lock()
        self.failures = 0
        self.last_failure = 0.0
        self.refusing = False

    def idle(self, now):
        return (not self.connections and not self.lock.locked()
                and (self.failures == 0 or now - self.last_failure > FAILURES_FORGOTTEN_AFTER))


class LoginGuard:
    """Admission of connections and checks of log-ins, by peer address. users is the gateway's UserManager; log
    takes one line of text for the gateway's trace."""

    def __init__(self, users, log=None, clock=time.monotonic, sleep=asyncio.sleep):
        self.users = users
        self._log = log or (lambda text: None)
        self._clock = clock
        self._sleep = sleep
        self._peers = {}
        self._sweep_at = 64
        self._checkers = None
        self.parked = 0
        # Called on the event loop after each log-in that succeeded, before the server answers it.
        self.on_login = None

    def _peer(self, host):
        peer = self._peers.get(host)
        if peer is None:
            if len(self._peers) >= self._sweep_at:
                # Addresses with nothing to remember are dropped as others come, in sweeps whose spacing grows with
                # the table, so that many addresses cost no more than a few.
                now = self._clock()
                for other in [h for h, p in self._peers.items() if p.idle(now)]:
                    del self._peers[other]
                self._sweep_at = 2 * len(self._peers) + 64
            peer = self._peers[host] = _Peer()
        return peer

    def admit(self, host, connection):
        """True when the peer may open one more connection; the connection is then counted until released."""
        peer = self._peer(host)
        if sum(1 for c in peer.connections if not c.activated()) >= PENDING_PER_PEER:
            if not peer.refusing:
                peer.refusing = True
                self._log(f"- SERVER     : REFUSING CONNECTIONS FROM {host}: {PENDING_PER_PEER} WITHOUT A SESSION")
            return False
        peer.refusing = False
        peer.connections.add(connection)
        return True

    def park(self):
        """True when one more connection over the bound may be held unread; it is then counted until unparked."""
        if self.parked >= PARKING_PLACES:
            return False
        self.parked += 1
        return True

    def unpark(self):
        self.parked -= 1

    def release(self, host, connection):
        peer = self._peers.get(host)
        if peer is not None:
            peer.connections.discard(connection)

    async def check(self, host, username, password):
        """The user of a log-in from host, or None. Checks run one at a time per peer, on a worker thread; a refusal
        returns after the peer's failure delay."""
        peer = self._peer(host)
        async with peer.lock:
            if peer.failures and self._clock() - peer.last_failure > FAILURES_FORGOTTEN_AFTER:
                peer.failures = 0
            if self._checkers is None:
                self._checkers = concurrent.futures.ThreadPoolExecutor(CHECKERS, thread_name_prefix="log-in")
            user = await asyncio.get_running_loop().run_in_executor(self._checkers, self.users.check, username,
                                                                    password)
            if user is not None:
                peer.failures = 0
                if self.on_login is not None:
                    self.on_login()
                return user
            peer.failures += 1
            peer.last_failure = self._clock()
            await self._sleep(failure_delay(peer.failures))
            return None

    def close(self):
        if self._checkers is not None:
            self._checkers.shutdown(wait=False, cancel_futures=True)
            self._checkers = None

    async def before_message(self, host, processor, body):
        """Checks the log-in of an ActivateSession request before the library handles it, and hands the verdict to
        the user manager for the library's own call of get_user, which then only looks it up. Any other message, or
        one this cannot read, is left to the library; so is every log-in of a server without users."""
        if self.users is None:
            return None
        try:
            peek = body.copy()
            if nodeid_from_binary(peek) != _ACTIVATE_SESSION:
                return None
            header = struct_from_binary(ua.RequestHeader, peek)
            params = struct_from_binary(ua.ActivateSessionParameters, peek)
            token = params.UserIdentityToken
            if not isinstance(token, ua.UserNameIdentityToken):
                return None
            iserver = processor.iserver
            session = processor.session or iserver.lookup_external_session(header.AuthenticationToken)
            if session is None:
                return None
            username, password = iserver.decrypt_user_token(session, token)
        except Exception as error:  # the library answers what it cannot read with its own fault
            _log.debug("log-in left to the server library: %s", error)
            return None
        user = await self.check(host, username, password)
        return self.users.checked_ahead(username, password, user)


class _GuardedConnection:
    """One accepted connection: admitted by the guard, passed on to the library's connection object, closed when it
    has no activated session PENDING_TIMEOUT seconds after it was made; or, over its peer's bound, held unread for that
    time (closed at once when no place is left) and never seen by the library."""

    def __init__(self, guard, make_inner):
        self._guard = guard
        self._make_inner = make_inner
        self._inner = None
        self._host = None
        self._admitted = False
        self._parked = False
        self._timer = None

    def activated(self):
        session = getattr(getattr(self._inner, "processor", None), "session", None)
        return session is not None and session.is_activated()

    def connection_made(self, transport):
        peer = transport.get_extra_info("peername")
        self._host = peer[0] if peer else ""
        if not self._guard.admit(self._host, self):
            if self._guard.park():
                self._parked = True
                transport.pause_reading()
                self._timer = asyncio.get_running_loop().call_later(PENDING_TIMEOUT, transport.abort)
            else:
                transport.abort()
            return
        self._admitted = True
        self._transport = transport
        self._inner = self._make_inner()
        self._inner.connection_made(transport)
        processor = getattr(self._inner, "processor", None)
        if processor is not None:
            self._guard_messages(processor)
        self._timer = asyncio.get_running_loop().call_later(PENDING_TIMEOUT, self._expire)

    def _guard_messages(self, processor):
        handle = processor.process_message
        guard, host = self._guard, self._host

        async def process_message(seqhdr, body):
            verdict = await guard.before_message(host, processor, body)
            if verdict is None:
                return await handle(seqhdr, body)
            with verdict:
                return await handle(seqhdr, body)

        processor.process_message = process_message

    def _expire(self):
        if not self.activated():
            self._transport.close()

    def data_received(self, data):
        if self._admitted:
            self._inner.data_received(data)

    def eof_received(self):
        return self._inner.eof_received() if self._admitted else None

    def pause_writing(self):
        if self._admitted:
            self._inner.pause_writing()

    def resume_writing(self):
        if self._admitted:
            self._inner.resume_writing()

    def connection_lost(self, exc):
        if self._parked:
            self._parked = False
            self._timer.cancel()
            self._guard.unpark()
        if not self._admitted:
            return
        if self._timer is not None:
            self._timer.cancel()
        self._guard.release(self._host, self)
        self._inner.connection_lost(exc)


class _GuardedBinaryServer(BinaryServer):
    guard = None

    def _make_protocol(self):
        return _GuardedConnection(self.guard, super()._make_protocol)


class GuardedServer(Server):
    """The OPC UA server with the guard in front of its connections."""

    def __init__(self, guard, **kwargs):
        self._guard = guard
        self._bserver = None
        super().__init__(**kwargs)

    @property
    def bserver(self):
        return self._bserver

    @bserver.setter
    def bserver(self, value):
        # The library makes its socket server when it starts; it serves through the guard from the first connection.
        if value is not None and not isinstance(value, _GuardedBinaryServer):
            value.__class__ = _GuardedBinaryServer
            value.guard = self._guard
        self._bserver = value

    async def stop(self):
        try:
            await super().stop()
        finally:
            self._guard.close()
