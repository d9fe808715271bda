#!/usr/bin/env python3
"""Lists the tests a run skipped, grouped by the reason each one gave.

Arguments: GoogleTest XML files of the native executables and ctest JUnit
files of the Windows tests, in any order. Prints the number of skipped tests
on its first line, then one block per reason.
"""
import re
import sys
import xml.etree.ElementTree as ET


def gtest_reason(text):
    """The reason GoogleTest printed after "file:line: Skipped"."""
    lines = (text or "").splitlines()
    for i, line in enumerate(lines):
        if re.search(r":\d+: Skipped$", line) or line == "Skipped":
            reason = []
            for follow in lines[i + 1:]:
                if follow.startswith("[  SKIPPED ]") or follow.startswith("[       OK ]"):
                    break
                reason.append(follow.strip())
            return " ".join(r for r in reason if r) or "no reason given"
    return "no reason given"


def skipped_cases(path):
    root = ET.parse(path).getroot()
    for case in root.iter("testcase"):
        skipped = case.find("skipped")
        if skipped is None and case.get("result") != "skipped":
            continue
        name = case.get("name", "?")
        if case.get("classname") and case.get("classname") != name and "." not in name:
            name = case.get("classname") + "." + name
        out = case.find("system-out")
        if out is not None and out.text and "Skipped" in out.text:
            # ctest's record of a whole test process.
            yield name, gtest_reason(out.text)
        else:
            # GoogleTest's own record: "file:line\nreason".
            message = (skipped.get("message") if skipped is not None else "") or ""
            yield name, " ".join(message.splitlines()[1:]).strip() or message.strip() or "no reason given"


def main(paths):
    reasons = {}
    for path in paths:
        try:
            for name, reason in skipped_cases(path):
                reasons.setdefault(reason, []).append(name)
        except (OSError, ET.ParseError) as error:
            print(f"cannot read {path}: {error}", file=sys.stderr)
    print(sum(len(names) for names in reasons.values()))
    for reason, names in sorted(reasons.items(), key=lambda item: -len(item[1])):
        print(f"{len(names)} skipped: {reason}")
        for name in names:
            print(f"    {name}")


if __name__ == "__main__":
    main(sys.argv[1:])
