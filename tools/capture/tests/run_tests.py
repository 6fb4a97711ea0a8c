#!/usr/bin/python3
"""Runs the capture tool's tests; exits 77 (CTest's skip) when NumPy or SciPy is missing."""
import os
import sys
import unittest

SKIPPED = 77

try:
    import numpy  # noqa: F401
    import scipy  # noqa: F401
except ImportError as error:
    print("skipped: the capture tests need NumPy and SciPy (%s); `make test` and `make tools-deps` install them" % error)
    sys.exit(SKIPPED)

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(here))
suite = unittest.defaultTestLoader.discover(here, top_level_dir=here)
result = unittest.TextTestRunner(verbosity=2).run(suite)
sys.exit(0 if result.wasSuccessful() else 1)
