#!/usr/bin/env python3
"""scripts/retried.py lists the Windows tests that passed only when run again,
each with its first failure, and counts those that failed twice. An entry
that runs many test cases in one process (InOneProcess.*, whose GoogleTest
output shows only the failed cases) names the case that failed."""
import os
import subprocess
import sys
import tempfile

ROOT = sys.argv[1]

GROUP_OUTPUT = """\
/src/tests/services/win32/translator_win32_test.cpp:33: Failure
Value of: t.Loaded()
  Actual: false
Expected: true
/src/tests/services/win32/translator_win32_test.cpp:35: Failure
Expected equality of these values:
  t.LanguageNames()
    Which is: {}
  (std::vector<std::u16string>{u"English"})
    Which is: { u"English" }
[  FAILED  ] LanguageLibrary.ListsItsLanguagesAndGivesTheEnglishTexts (12 ms)
[==========] 23 tests from 8 test suites ran. (2310 ms total)
[  PASSED  ] 22 tests.
"""
SINGLE_OUTPUT = """\
[ RUN      ] KeyboardTest.TabAndShiftTabFollowTheTabOrder
/src/tests/controls/unicode/win32/keyboard_win32_test.cpp:43: Failure
a Tab never moved the focus
[  FAILED  ] KeyboardTest.TabAndShiftTabFollowTheTabOrder (5003 ms)
"""


def junit(cases):
    rows = []
    for name, passed, output in cases:
        verdict = "" if passed else '<failure message="Failed"/>'
        rows.append(f'<testcase name="{name}" classname="{name}" time="1" status="{"run" if passed else "fail"}">'
                    f'{verdict}<system-out><![CDATA[{output}]]></system-out></testcase>')
    return '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="Windows" tests="%d">%s</testsuite>\n' % (
        len(cases), "".join(rows))


def main():
    with tempfile.TemporaryDirectory() as work:
        first, again = os.path.join(work, "first.xml"), os.path.join(work, "again.xml")
        with open(first, "w", encoding="utf-8") as f:
            f.write(junit([("InOneProcess.services", False, GROUP_OUTPUT),
                           ("KeyboardTest.TabAndShiftTabFollowTheTabOrder", False, SINGLE_OUTPUT),
                           ("PanelsTest.TheArrowKeysMoveARadioGroupsChoice", False, "boom\n"),
                           ("ZipWin32.DrivesAndTheirFreeSpace", True, "")]))
        with open(again, "w", encoding="utf-8") as f:
            f.write(junit([("InOneProcess.services", True, ""),
                           ("KeyboardTest.TabAndShiftTabFollowTheTabOrder", True, ""),
                           ("PanelsTest.TheArrowKeysMoveARadioGroupsChoice", False, "boom\n")]))
        report = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "retried.py"), first, again],
                                capture_output=True, text=True, check=True).stdout
    lines = report.splitlines()
    problems = []
    if lines[0] != "2 1":
        problems.append(f"counted {lines[0]!r} instead of 2 retried and 1 failed twice")
    group = report[report.find("InOneProcess.services, first failure:"):]
    if "InOneProcess.services, first failure:" not in report or \
            "LanguageLibrary.ListsItsLanguagesAndGivesTheEnglishTexts" not in group.split("first failure:")[1].split(
                ", first failure:")[0] or "translator_win32_test.cpp:33: Failure" not in group:
        problems.append("the retried entry of many cases does not name its failed case with its failure")
    if "| [ RUN      ] KeyboardTest.TabAndShiftTabFollowTheTabOrder" not in report or \
            "keyboard_win32_test.cpp:43: Failure" not in report:
        problems.append("the retried single test does not show its failure")
    if "PanelsTest.TheArrowKeysMoveARadioGroupsChoice failed twice" not in report:
        problems.append("the test that failed twice is not listed so")
    # A test whose process ran it once more passed there: listed with the
    # reason; one that failed there is a failure, not listed.
    again_line = ("the tests run again in a new process: Wine's desktop closed as this one joined it "
                  "(a window could not be made: invalid window handle)")
    with tempfile.TemporaryDirectory() as work:
        run = os.path.join(work, "run.xml")
        with open(run, "w", encoding="utf-8") as f:
            f.write(junit([("SampleFormTest.SelectionIsCountedInUtf16Characters", True,
                            again_line + "\n[  PASSED  ] 1 test.\n"),
                           ("SampleFormTest.MemoLinesFollowTheSystemsEdit", False, again_line + "\nboom\n"),
                           ("ZipWin32.DrivesAndTheirFreeSpace", True, "[  PASSED  ] 1 test.\n")]))
        listed = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "retried.py"), "--run-again", run],
                                capture_output=True, text=True, check=True).stdout
    expected = ["1", "    SampleFormTest.SelectionIsCountedInUtf16Characters, first process:", "        | " + again_line]
    if listed.splitlines() != expected:
        problems.append(f"the tests run again in a new process were listed as {listed!r}")
        report += listed
    if problems:
        print("FAILED:", "; ".join(problems))
        print(report)
        return 1
    print("retried.py: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
