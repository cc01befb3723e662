import sys


def test_python_is_debian_311():
    # The embedded interpreter of the program is Debian's CPython 3.11;
    # the helper modules must run on that same version.
    assert sys.version_info[:2] == (3, 11)
