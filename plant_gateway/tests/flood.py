"""Hostile clients of an OPC UA server, in a process of their own: idle TCP connections that never open a session, and
loops of log-ins with wrong passwords (known and unknown user names in turn), each kind from the source address given
for it.

    python flood.py URL --idle N [--source ADDRESS] [--reopen] --loops N [--loops-source ADDRESS] [--user NAME]

prints "ready" once the idle connections are made, then one JSON line of counts (idle connections made and closed by
the server, log-ins tried, refused and granted) for each line of its standard input, and ends when that closes."""

import argparse
import asyncio
import json
import socket
import sys
import urllib.parse

from asyncua import Client


async def hold_idle(host, port, count, source, reopen, counts):
    """Keeps count connections open that send nothing; with reopen, one the server closes is made again."""
    loop = asyncio.get_running_loop()

    async def one():
        while True:
            s = socket.socket()
            s.setblocking(False)
            try:
                if source:
                    s.bind((source, 0))
                await loop.sock_connect(s, (host, port))
                counts["opened"] += 1
                while await loop.sock_recv(s, 4096):
                    pass
                counts["closed_by_server"] += 1
            except OSError:
                counts["failed"] += 1
            finally:
                s.close()
            if not reopen:
                return
            await asyncio.sleep(0.1)

    tasks = []
    for n in range(count):
        tasks.append(asyncio.create_task(one()))
        # In batches, so that the server's accept queue takes them all rather than leaving some half open.
        if n % 20 == 19:
            await asyncio.sleep(0.02)
    while counts["opened"] + counts["failed"] < count:
        await asyncio.sleep(0.05)
    return tasks


async def wrong_passwords(url, user, counts):
    while True:
        c = Client(url, timeout=30)
        c.set_user(user)
        c.set_password("not the password")
        counts["tried"] += 1
        try:
            await c.connect()
        except Exception:
            counts["refused"] += 1
        else:
            counts["granted"] += 1
            await c.disconnect()


def connect_from(source):
    """Makes the OPC UA client library's connections from the source address (it names none of its own)."""
    loop = asyncio.get_running_loop()
    create_connection = loop.create_connection

    def from_source(*args, **kwargs):
        return create_connection(*args, local_addr=(source, 0), **kwargs)

    loop.create_connection = from_source


async def main(args):
    parts = urllib.parse.urlsplit(args.url)
    if args.loops_source:
        connect_from(args.loops_source)
    counts = {"opened": 0, "closed_by_server": 0, "failed": 0, "tried": 0, "refused": 0, "granted": 0}
    tasks = await hold_idle(parts.hostname, parts.port, args.idle, args.source, args.reopen, counts)
    users = [args.user, "nobody"]
    tasks += [asyncio.create_task(wrong_passwords(args.url, users[n % 2], counts)) for n in range(args.loops)]
    print("ready", flush=True)
    while await asyncio.get_running_loop().run_in_executor(None, sys.stdin.readline):
        print(json.dumps(counts), flush=True)
    for task in tasks:
        task.cancel()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("url")
    parser.add_argument("--idle", type=int, default=0)
    parser.add_argument("--source", default="")
    parser.add_argument("--reopen", action="store_true")
    parser.add_argument("--loops", type=int, default=0)
    parser.add_argument("--loops-source", default="")
    parser.add_argument("--user", default="operator")
    asyncio.run(main(parser.parse_args()))
