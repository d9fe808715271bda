#!/usr/bin/env python3
"""Compares a ctest run with the run of its failed tests once more.

Arguments: the JUnit file of the first run, then the JUnit file of the
second run (which may be missing when nothing failed). Prints two numbers on
the first line: the tests that failed the first time and passed the second
(retried), and the tests that failed both times or were not run again
(failed). Then, for each retried test, its name and the first lines of its
first failure, and the names of the failed ones.

With --run-again and one JUnit file: the tests that passed in a process
their first process started once more (Wine's desktop closed under it),
counted on the first line, then each with the reason.
"""
import re
import sys
import xml.etree.ElementTree as ET

# Lines of a first failure shown under a retried test.
SHOWN_LINES = 8


def results(path):
    """Test name -> (passed, output) of a ctest JUnit file; {} when unreadable."""
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return {}
    found = {}
    for case in root.iter("testcase"):
        failed = case.find("failure") is not None or case.find("error") is not None or \
            case.get("status") in ("fail", "failed")
        out = case.find("system-out")
        found[case.get("name", "?")] = (not failed, out.text if out is not None and out.text else "")
    return found


def first_failure(output):
    """The lines of a test's output around its first failure, shortened. An
    entry that runs many test cases in one process (InOneProcess.*) names
    the case that failed first."""
    lines = [line.rstrip() for line in output.splitlines()]
    start = next((i for i, line in enumerate(lines)
                  if re.search(r": Failure$|: error:|Timeout|Exception|FAILED", line)), None)
    if start is None:
        shown = [line for line in lines if line.strip()][-SHOWN_LINES:]
    else:
        shown = lines[max(start - 1, 0):start + SHOWN_LINES - 1]
        case = next((m.group(1) for line in lines[start:]
                     for m in [re.match(r"\[  FAILED  \] (\S+) \(\d+ ms\)", line)] if m), None)
        if case and not any(case in line for line in shown):
            shown.insert(0, f"[  FAILED  ] {case}:")
    return [line[:200] for line in shown] or ["(no output)"]


def main(first_path, second_path):
    first = results(first_path)
    second = results(second_path) if second_path else {}
    retried, failed = [], []
    for name, (passed, output) in first.items():
        if passed:
            continue
        again = second.get(name)
        if again is not None and again[0]:
            retried.append((name, output))
        else:
            failed.append(name)
    print(len(retried), len(failed))
    for name, output in retried:
        print(f"    {name}, first failure:")
        for line in first_failure(output):
            print(f"        | {line}")
    for name in failed:
        print(f"    {name} failed twice")


# The line a Windows test process prints when it ran its tests once more
# in a new process (tests/support/win32/win32_main.cpp).
RUN_AGAIN = "the tests run again in a new process:"


def run_again(path):
    """The tests of a JUnit file that passed in a process started once more:
    their count, then each with the reason its first process gave."""
    passed = [(name, output) for name, (ok, output) in sorted(results(path).items()) if ok and RUN_AGAIN in output]
    print(len(passed))
    for name, output in passed:
        line = next(line for line in output.splitlines() if RUN_AGAIN in line)
        print(f"    {name}, first process:")
        print(f"        | {line.strip()[:200]}")


if __name__ == "__main__":
    if sys.argv[1] == "--run-again":
        run_again(sys.argv[2])
    else:
        main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "")
