#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Runs a Python test script when the modules it needs are installed.

Usage: python_test.py MODULE[,MODULE...] SCRIPT [ARG...]
Exits 77, which CTest reads as "skipped", naming the missing module and the
Debian package that brings it; otherwise runs SCRIPT as __main__ with ARGs.
"""
import importlib.util
import os
import runpy
import sys


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    modules = [m for m in sys.argv[1].split(",") if m]
    missing = [m for m in modules if importlib.util.find_spec(m) is None]
    if missing:
        packages = " ".join(f"python3-{m}" for m in missing)
        print(f"SKIPPED: needs the Python modules {', '.join(missing)} (Debian: apt-get install {packages})")
        return 77
    script = sys.argv[2]
    sys.argv = sys.argv[2:]
    sys.path[0] = os.path.dirname(os.path.abspath(script))  # as when run directly
    runpy.run_path(script, run_name="__main__")
    return 0


if __name__ == "__main__":
    sys.exit(main())
