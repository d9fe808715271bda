#!/usr/bin/env python3
"""Writes tests/win32_durations.txt from the JUnit file of a run of the
Windows tests (build/win64/test-results.xml, written by scripts/test.sh).

    scripts/win32-durations.py build/win64/test-results.xml > tests/win32_durations.txt

Only the tests that took at least MIN_SECONDS are listed; ctest starts the
listed ones longest first and the others after them.
"""
import sys
import xml.etree.ElementTree as ET

MIN_SECONDS = 3.0

HEADER = """\
# Seconds the slow Windows tests took in a full run, compared only with
# each other (scripts/win32-durations.py writes this file from a run).
# ctest starts them longest first, so that the X displays the run shares
# out (scripts/with-wine.sh --displays) end together instead of one of them
# starting a long test last. Tests not listed count as quick.
"""


def main(path):
    root = ET.parse(path).getroot()
    seconds = {}
    for case in root.iter("testcase"):
        try:
            seconds[case.get("name")] = float(case.get("time", "0"))
        except ValueError:
            continue
    sys.stdout.write(HEADER)
    for name, took in sorted(seconds.items(), key=lambda item: (-item[1], item[0])):
        if took >= MIN_SECONDS and name:
            sys.stdout.write(f"{took:.1f} {name}\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
