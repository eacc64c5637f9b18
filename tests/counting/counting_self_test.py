#!/usr/bin/env python3
"""The counting self-test: programs that end badly on purpose, run and
counted by the test command's own machinery, must show in the count as named
failures, with every case they never ran counted as failed.

  counting_self_test.py SCRIPTS_DIR FIXTURES_DIR CTEST

FIXTURES_DIR holds CTest projects written by the build (tests/counting and
java/CMakeLists.txt): gtest/ always, junit/ where the Java tests are built.
Each is run with CTest and counted with scripts/count_results.py, as
scripts/lib.sh's run_ctest does; the checks run side by side are counted
through lib.sh's run_in_parallel, as the fuzz part counts its targets."""
import os
import pathlib
import resource
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS, FIXTURES, CTEST = (pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3])
del sys.argv[1:]


def no_core_files():
    # The fixtures abort on purpose; they must not leave core files.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def count(project):
    """The results the test command records for a run of the CTest project."""
    reports = project / "reports"
    shutil.rmtree(reports, ignore_errors=True)
    reports.mkdir()
    junit = project / "ctest-junit.xml"
    subprocess.run([CTEST, "--output-junit", str(junit), "--timeout", "120"], cwd=project,
                   capture_output=True, preexec_fn=no_core_files)
    out = subprocess.run([sys.executable, str(SCRIPTS / "count_results.py"), "ctest", "L", str(junit), str(reports)],
                         check=True, capture_output=True, text=True).stdout
    return {name: (status, reason) for status, name, reason in (l.split("\t") for l in out.splitlines())}


class CountingSelfTest(unittest.TestCase):
    def assertCounted(self, results, expected):
        for name, (status, reason_part) in expected.items():
            self.assertIn(name, results, f"{name} is not counted; the count holds {sorted(results)}")
            self.assertEqual(status, results[name][0], f"{name}: {results[name]}")
            self.assertIn(reason_part, results[name][1], name)

    def test_googletest_programs_that_end_badly(self):
        results = count(FIXTURES / "gtest")
        died = "not run: the program ended first"
        self.assertCounted(results, {
            "L: gtest_whole: Fixture.Third": ("passed", ""),
            # Killed by a signal in its second case: named with the signal
            # and its last output; the cases it never finished are failures.
            "L: gtest_die: Fixture.First": ("passed", ""),
            "L: gtest_die: Fixture.Second": ("failed", died + " (signal 6 (SIGABRT))"),
            "L: gtest_die: Fixture.Third": ("failed", died),
            "L: gtest_die": ("failed", "signal 6 (SIGABRT); last output: "),
            # Exit status 0 in the middle: CTest says passed, the count does not.
            "L: gtest_end_early: Fixture.Third": ("failed", died + " (exit status 0)"),
            "L: gtest_end_early": ("failed", "the program ended before its report: exit status 0"),
            # Every case passed, then the program failed.
            "L: gtest_fail_at_exit: Fixture.Third": ("passed", ""),
            "L: gtest_fail_at_exit": ("failed", "the program failed after its cases: exit status 3"),
        })
        self.assertIn("[ RUN ] Fixture.Second", results["L: gtest_die"][1])
        self.assertNotIn("L: gtest_whole", results)

    @unittest.skipUnless((FIXTURES / "junit").is_dir(), "the Java tests are not built here")
    def test_a_jvm_that_dies_in_a_junit_run(self):
        results = count(FIXTURES / "junit")
        self.assertCounted(results, {
            "L: junit_whole: CountingFixtureTest.third()": ("passed", ""),
            "L: junit_die: CountingFixtureTest.first()": ("passed", ""),
            "L: junit_die: CountingFixtureTest.second()": ("failed", "not run: the program ended first (signal 6"),
            "L: junit_die: CountingFixtureTest.third()": ("failed", "not run"),
            "L: junit_die": ("failed", "signal 6 (SIGABRT); last output: fixture: the JVM aborts now"),
        })
        # The shell's job message is not what names the death.
        self.assertNotIn("Done", results["L: junit_die"][1].split("last output:")[0])

    def test_checks_side_by_side_all_run_and_are_counted(self):
        work = pathlib.Path(tempfile.mkdtemp(prefix=f"counting-{os.getpid()}-"))
        self.addCleanup(shutil.rmtree, work)
        results = work / "results.txt"
        script = f"""
            source {SCRIPTS / 'lib.sh'}
            jobs=2
            check() {{ echo "ran $1" >>{work}/ran; [ "$1" != broken ]; }}
            run_in_parallel fuzz check {work}/logs first broken second third
        """
        run = subprocess.run(["bash", "-c", script], env=dict(os.environ, OMBRIX_RESULTS=str(results)),
                             capture_output=True, text=True)
        self.assertEqual(1, run.returncode, run.stdout + run.stderr)
        self.assertEqual(sorted(["first", "broken", "second", "third"]),
                         sorted(l.split()[1] for l in (work / "ran").read_text().splitlines()))
        recorded = [l.split("\t")[:2] for l in results.read_text().splitlines()]
        self.assertEqual([["passed", "fuzz: first"], ["failed", "fuzz: broken"], ["passed", "fuzz: second"],
                          ["passed", "fuzz: third"]], recorded)


if __name__ == "__main__":
    unittest.main()
