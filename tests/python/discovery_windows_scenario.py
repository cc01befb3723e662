"""Run by test_discovery_windows.py inside a private network namespace (scripts/in-netns.sh), never on its own: the
real program headless on the board emulator, its windows on an Xvfb display with the xcb platform. Not connected,
"show.ui.dialog" 8 opens " Change Board IP"; connected with three EtherCAT slaves, "show.ui.dialog" 3 opens the
EtherCAT monitor. Each window is looked for in the display's window tree (xwininfo). Exits 0 when both appeared.
"""

import sys

import velmora_job as vj

DISCOVERY = 8
ETHERCAT_MONITOR = 3


def connected(api):
    return api.ask({"get": "enabled.commands"})["cnc.connection.close"]


def explain(job, display):
    """What the program said and which windows the display has, for a failure's report."""
    sys.stderr.write("".join(job.output[-60:]))
    sys.stderr.write("\n".join(line for line in vj.window_tree(display).splitlines() if '"' in line) + "\n")


def run(run_dir):
    display_server = vj.display_server("xwininfo")
    display = next(display_server)
    try:
        # Not connected: the window opens without asking about an open connection.
        machine = vj.prepare_machine(run_dir / "discovery")
        job = vj.Job(run_dir / "discovery", env={"QT_QPA_PLATFORM": "xcb"}, display=display)
        try:
            api = job.api()
            assert api.ask({"get": "cnc.info"})["connection.state"] == 0, "the program starts without a connection"
            assert vj.show_dialog(api, DISCOVERY) is True
            vj.wait_for(lambda: '" Change Board IP"' in vj.window_tree(display), timeout=30,
                        what="the discovery window on the display")
            api.close()
        except AssertionError:
            explain(job, display)
            raise
        finally:
            job.stop()
        print("discovery window shown for", machine.name)

        # Connected, with a field bus: the monitor opens and reads the emulator's slaves.
        vj.prepare_machine(run_dir / "ethercat")
        job = vj.Job(run_dir / "ethercat", env={"QT_QPA_PLATFORM": "xcb"}, display=display)
        try:
            control = job.control()
            control(cmd="ethercat", scenario="operational")
            api = job.api()
            assert api.ask({"cmd": "cnc.connection.open"}) is True
            vj.wait_for(lambda: connected(api), timeout=30, what="the connection to the board")
            since = control(cmd="records", kind="none")["last_seq"]
            assert vj.show_dialog(api, ETHERCAT_MONITOR) is True
            vj.wait_for(lambda: '" EtherCAT Monitor"' in vj.window_tree(display), timeout=30,
                        what="the EtherCAT monitor on the display")

            def slave_tables_read():
                nonlocal since
                records = control(cmd="records", kind="request", since=since)["records"]
                if any(r.get("symbol") == "EC_FUN.aSlavePhyAdd" for r in records):
                    return True
                since = max([since] + [r["seq"] for r in records])
                return False

            vj.wait_for(slave_tables_read, timeout=30, what="the monitor's reads of the slave tables")
            api.close()
        except AssertionError:
            explain(job, display)
            raise
        finally:
            job.stop()
        print("EtherCAT monitor shown and read")
    finally:
        next(display_server, None)


if __name__ == "__main__":
    import pathlib

    run(pathlib.Path(sys.argv[1]))
