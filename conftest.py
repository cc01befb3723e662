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

# The tests at the head of the run, the slow ones among them (13 today), go out in their order to whichever worker
# asks first.
HEAD_OF_THE_RUN = 16

if LoadScheduling is not None:

    class DealtFirstScheduling(LoadScheduling):
        """xdist's load scheduling, with the tests dealt out one at a time and a worker kept on its module.

        The plain scheduler hands every worker blocks of consecutive tests (at the start a quarter of its share, later
        up to half of what is left over the workers): the slow tests at the head of the run all went to the first
        worker, and at the end one worker ran its block alone. Here a worker holds two tests at the most (the one it
        runs and the next, which it needs to know). The head of the run goes out in its order, round-robin at the start,
        so the slow ones run side by side; after it each next one is the first waiting test of the module the worker
        is on (its module's shared fixture, such as a live job, then serves on), else of a module no worker is on, else
        the first waiting one.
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
            self.modules = [nodeid.split("::", 1)[0] for nodeid in self.collection]
            self.node2module = {}
            if not self.collection:
                return
            for _ in range(2):
                for node in self.nodes:
                    if self.pending:
                        self._send_next(node)
            if not self.pending:
                for node in self.nodes:
                    node.shutdown()

        def check_schedule(self, node, duration=0):
            if node.shutting_down:
                return
            if not self.pending:
                node.shutdown()
                return
            while len(self.node2pending[node]) < 2 and self.pending:
                self._send_next(node)

        def remove_node(self, node):
            self.node2module.pop(node, None)
            return super().remove_node(node)

        def _send_next(self, node):
            if self.pending[0] < HEAD_OF_THE_RUN:
                self._send(node, 0)
                return
            own = self.node2module.get(node)
            others = {module for other, module in self.node2module.items() if other is not node}
            modules = [self.modules[index] for index in self.pending]
            position = next((i for i, module in enumerate(modules) if module == own), None)
            if position is None:
                position = next((i for i, module in enumerate(modules) if module not in others), 0)
            self._send(node, position)

        def _send(self, node, position):
            index = self.pending.pop(position)
            self.node2module[node] = self.modules[index]
            self.node2pending[node].append(index)
            node.send_runtest_some([index])

    def pytest_xdist_make_scheduler(config, log):
        if config.getvalue("dist") != "load":
            return None
        return DealtFirstScheduling(config, log)
