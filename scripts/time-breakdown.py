#!/usr/bin/env python3
"""Where a test run's time went: printed at the end of every `make test`.

Arguments: the run's steps as NAME=SECONDS (setup, each build, each test
run; a NAME that begins with "+" ran beside the others and is shown but
not added to the whole), then --junit FILE (the Windows tests' ctest JUnit file) and --gtest
FILE... (the native executables' GoogleTest XML files). Prints the steps
with their share of the whole, then the groups of tests that took longest:
a Windows test's group is its suite (the part of its name before the first
dot; InOneProcess.<folder> whole), a native one its executable. A group's time is the sum of its tests'
times; the Windows tests run on several displays at once, so their groups
add up to more than the step's own time.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

SHOWN_GROUPS = 15


def fmt(seconds):
    seconds = int(round(seconds))
    return f"{seconds // 60:3d} min {seconds % 60:02d} s"


def junit_groups(path, groups):
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return
    for case in root.iter("testcase"):
        name = case.get("name", "")
        # An entry that runs a folder's quiet suites in one process is a
        # group of its own.
        group = "win64 " + (name if name.startswith("InOneProcess.") else name.split(".", 1)[0])
        groups[group] = groups.get(group, 0.0) + float(case.get("time", "0") or 0)


def gtest_groups(path, groups):
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return
    # The shards of one executable (store_tests.1.xml, ...) are one group.
    group = "native " + re.sub(r"\.[0-9]+$", "", os.path.splitext(os.path.basename(path))[0])
    groups[group] = groups.get(group, 0.0) + float(root.get("time", "0") or 0)


def main(argv):
    steps, junit, gtests = [], [], []
    mode = None
    for arg in argv:
        if arg == "--junit":
            mode = junit
        elif arg == "--gtest":
            mode = gtests
        elif mode is not None:
            mode.append(arg)
        elif "=" in arg:
            name, _, value = arg.partition("=")
            try:
                steps.append((name, float(value)))
            except ValueError:
                pass
    total = sum(s for name, s in steps if not name.startswith("+")) or 1.0
    print("== where the time went")
    for name, seconds in steps:
        if name.startswith("+"):
            print(f"  {fmt(seconds)}  beside  {name[1:]}")
        else:
            print(f"  {fmt(seconds)}  {100 * seconds / total:5.1f} %  {name}")
    print(f"  {fmt(total)}          in all")
    groups = {}
    for path in junit:
        junit_groups(path, groups)
    for path in gtests:
        gtest_groups(path, groups)
    if groups:
        print(f"  the {min(SHOWN_GROUPS, len(groups))} groups of tests that took longest (their tests' times added):")
        for group, seconds in sorted(groups.items(), key=lambda g: -g[1])[:SHOWN_GROUPS]:
            print(f"  {fmt(seconds)}  {group}")


if __name__ == "__main__":
    main(sys.argv[1:])
