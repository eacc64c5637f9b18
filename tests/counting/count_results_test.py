#!/usr/bin/env python3
"""The closing count of the test command: every case of a report is one
result, a program that fails around passing cases is one failure, skips keep
their reasons, a CTest entry that never ran is a failure, not a skip, and a
program that dies is named with how it ended while every case it was to run
and did not finish counts as failed."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else str(pathlib.Path(__file__).parents[2] / "scripts/count_results.py")


def ctest_junit(*entries):
    cases = []
    for name, status, skipped, out in entries:
        inner = f'<skipped message="{skipped}"/>' if skipped else ("<failure message=\"\"/>" if status == "fail" else "")
        cases.append(f'<testcase name="{name}" classname="{name}" status="{status}">{inner}'
                     f'<system-out>{out}</system-out></testcase>')
    return '<?xml version="1.0"?><testsuite name="x">' + "".join(cases) + "</testsuite>"


GTEST_REPORT = """<?xml version="1.0"?><testsuites><testsuite name="S">
<testcase name="Passes" status="run" result="completed" classname="S"/>
<testcase name="Fails" status="run" result="completed" classname="S"><failure message="a.cpp:3&#x0A;Expected equality"/></testcase>
<testcase name="Skips" status="run" result="skipped" classname="S"><skipped message="a.cpp:9&#x0A;Skipped&#x0A;needs root"/></testcase>
</testsuite></testsuites>"""

JUNIT_REPORT = """<?xml version="1.0"?><testsuite name="JUnit Jupiter">
<testcase name="works()" classname="p.T"/>
<testcase name="assumes()" classname="p.T"><skipped><![CDATA[org.opentest4j.TestAbortedException: Assumption failed: needs a file
\tat org.junit.Assumptions.assumeTrue(Assumptions.java:1)]]></skipped></testcase>
</testsuite>"""

PASSING_REPORT = """<?xml version="1.0"?><testsuites><testsuite name="S">
<testcase name="Passes" status="run" result="completed" classname="S"/></testsuite></testsuites>"""


class CountResultsTest(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp())
        self.reports = self.dir / "reports"
        self.reports.mkdir()

    def count(self, junit):
        (self.dir / "junit.xml").write_text(junit)
        out = subprocess.run([sys.executable, SCRIPT, "ctest", "L", str(self.dir / "junit.xml"), str(self.reports)],
                             check=True, capture_output=True, text=True).stdout
        return [tuple(line.split("\t")) for line in out.splitlines()]

    def test_cases_of_reports_and_entries_without_one(self):
        (self.reports / "prog.xml").write_text(GTEST_REPORT)
        (self.reports / "java").mkdir()
        (self.reports / "java" / "TEST-junit-jupiter.xml").write_text(JUNIT_REPORT)
        results = self.count(ctest_junit(("prog", "fail", "", ""), ("java", "run", "", ""),
                                         ("script", "run", "", ""), ("gone", "notrun", "Unable to find executable", ""),
                                         ("skips", "notrun", "SKIP_RETURN_CODE=77", "first\nneeds root")))
        self.assertEqual([
            ("passed", "L: prog: S.Passes", ""),
            ("failed", "L: prog: S.Fails", "a.cpp:3 Expected equality"),
            ("skipped", "L: prog: S.Skips", "needs root"),
            ("passed", "L: java: p.T.works()", ""),
            ("skipped", "L: java: p.T.assumes()", "Assumption failed: needs a file"),
            ("passed", "L: script", ""),
            ("failed", "L: gone", "Unable to find executable"),
            ("skipped", "L: skips", "needs root"),
        ], results)

    def test_program_failing_after_passing_cases_is_one_failure(self):
        (self.reports / "prog.xml").write_text(PASSING_REPORT)
        results = self.count(ctest_junit(("prog", "fail", "", "LeakSanitizer: detected memory leaks")))
        self.assertEqual(["passed", "failed"], [r[0] for r in results])
        self.assertEqual("L: prog", results[1][1])

    def test_programs_that_end_before_their_report(self):
        listing = "Running main() from gtest_main.cc\nS.\n  One\n  Two\n  DISABLED_Off\nP/T.\n  Case/0  # GetParam() = 1\n"
        out = "[ RUN      ] S.One\n[       OK ] S.One (1 ms)\n[ RUN      ] S.Two\nlast words\n"
        plan = ("discovered\tp.T\tdone()\t\ndiscovered\tp.T\tnext()\t\npassed\tp.T\tdone()\t\n")
        left = {
            "died.fate": "signal 6\n", "died.list": listing, "died.out": out,
            "slow.fate": "running\n", "slow.list": listing, "slow.out": out,
            "early.fate": "exit 0\n", "early.list": listing, "early.out": out,
            "jvm.fate": "signal 6\n", "jvm.plan": plan, "jvm.out": "FATAL ERROR in native method: x\n",
            "after.fate": "exit 3\n", "after.out": "[  PASSED  ] 1 test.\n",
        }
        for name, text in left.items():
            (self.reports / name).write_text(text)
        (self.reports / "after.xml").write_text(PASSING_REPORT)
        results = self.count(ctest_junit(("died", "fail", "", ""), ("slow", "fail", "", ""), ("early", "run", "", ""),
                                         ("jvm", "fail", "", ""), ("after", "fail", "", "")))
        by_name = {name: (status, reason) for status, name, reason in results}
        died = "not run: the program ended first (signal 6 (SIGABRT))"
        self.assertEqual({
            "L: died: S.One": ("passed", ""),
            "L: died: S.Two": ("failed", died),
            "L: died: S.DISABLED_Off": ("skipped", "disabled"),
            "L: died: P/T.Case/0": ("failed", died),
            "L: died": ("failed", "the program ended before its report: signal 6 (SIGABRT); last output: "
                                  "[ OK ] S.One (1 ms) | [ RUN ] S.Two | last words"),
            "L: jvm: p.T.done()": ("passed", ""),
            "L: jvm: p.T.next()": ("failed", died),
            "L: jvm": ("failed", "the program ended before its report: signal 6 (SIGABRT); "
                                 "last output: FATAL ERROR in native method: x"),
            "L: after: S.Passes": ("passed", ""),
            "L: after": ("failed", "the program failed after its cases: exit status 3; last output: [ PASSED ] 1 test."),
        }, {k: v for k, v in by_name.items() if k.split(":")[1].strip() in ("died", "jvm", "after")})
        self.assertEqual(("failed", "not run: the program ended first (stopped from outside while it ran (a time-out?))"),
                         by_name["L: slow: S.Two"])
        # CTest saw exit status 0, yet the cases after the exit never ran.
        self.assertEqual("failed", by_name["L: early: S.Two"][0])
        self.assertIn("ended before its report: exit status 0", by_name["L: early"][1])

    def test_summary_names_skips_and_failures_and_fails_on_a_failure(self):
        results = self.dir / "results.txt"
        results.write_text("passed\ta\t\nskipped\tb\twhy\nfailed\tc\tbroke\n")
        run = subprocess.run([sys.executable, SCRIPT, "summary", str(results)], capture_output=True, text=True)
        self.assertEqual(1, run.returncode)
        self.assertEqual(["skipped: b (why)", "failed: c (broke)", "total: 1 passed, 1 failed, 1 skipped"],
                         run.stdout.splitlines())
        results.write_text("passed\ta\t\n")
        self.assertEqual(0, subprocess.run([sys.executable, SCRIPT, "summary", str(results)],
                                           capture_output=True).returncode)


if __name__ == "__main__":
    unittest.main()
