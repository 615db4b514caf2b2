"""Prints the id of every test method of bundle_test.py, one a line, for
tests/host/CMakeLists.txt (one CTest test each)."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))


def ids(suite):
    for test in suite:
        yield from ids(test) if isinstance(test, unittest.TestSuite) else [test.id()]


print("\n".join(ids(unittest.defaultTestLoader.loadTestsFromName("bundle_test"))))
