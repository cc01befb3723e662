"""The order of a run, shared by every test folder."""


def pytest_collection_modifyitems(config, items):
    # Tests marked slow start first: in a parallel run they then run beside the many short ones instead of ending the
    # run alone. The sort is stable, so the rest keep their order.
    items.sort(key=lambda item: item.get_closest_marker("slow") is None)
