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


try:
    from xdist.scheduler import LoadScheduling
except ImportError:  # a run without pytest-xdist schedules nothing
    LoadScheduling = None

if LoadScheduling is not None:

    class DealtFirstScheduling(LoadScheduling):
        """xdist's load scheduling, except that the first tests are dealt out one at a time.

        The plain scheduler starts every worker with a block of consecutive tests (a quarter of its share), so all the
        slow tests at the head of the run went to the first worker, one after the other, and the run waited minutes
        for it alone. Here each worker gets the first tests round-robin, two each (a worker needs the test after the
        one it runs), so the slow ones run side by side; after that the plain scheduler's refills take over, in blocks
        of consecutive tests, so a module's shared fixture (a live job) still serves most of its tests on one worker.
        """

        def schedule(self):
            if self.collection is not None:  # a node added later: the plain rescheduling
                super().schedule()
                return
            if not self._check_nodes_have_same_collection():
                self.log("**Different tests collected, aborting run**")
                return
            self.collection = list(self.node2collection.values())[0]
            self.pending[:] = range(len(self.collection))
            if not self.collection:
                return
            for _ in range(2):
                for node in self.nodes:
                    self._send_tests(node, 1)
            if not self.pending:
                for node in self.nodes:
                    node.shutdown()

    def pytest_xdist_make_scheduler(config, log):
        if config.getvalue("dist") != "load":
            return None
        return DealtFirstScheduling(config, log)
