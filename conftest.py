"""The order of a run and the signals the started programs get, shared by every test folder."""

import signal


def pytest_configure(config):
    # A shell that starts the tests in the background passes SIGINT on as ignored, and every program a test starts
    # would inherit that: a SIGINT sent before the program takes the signal itself (early in its start) would then be
    # lost, and the program would never end. Each test process (every xdist worker too) takes SIGINT as Python does by
    # default, so that the programs it starts begin with the default action.
    if signal.getsignal(signal.SIGINT) is signal.SIG_IGN:
        signal.signal(signal.SIGINT, signal.default_int_handler)


def pytest_collection_modifyitems(config, items):
    # Tests marked slow start first: in a parallel run they then run beside the many short ones instead of ending the
    # run alone. The sort is stable, so the rest keep their order.
    items.sort(key=lambda item: item.get_closest_marker("slow") is None)
