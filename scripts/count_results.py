#!/usr/bin/env python3
"""Turns test runs into counted results, and results into the closing lines.

A result is one line "STATUS<TAB>NAME<TAB>REASON", STATUS being passed,
failed or skipped (the protocol scripts/test.sh describes).

  count_results.py ctest LABEL JUNIT REPORT_DIR
      One result per case of a CTest run: CTest's JUnit file names the
      entries; an entry whose program left a case report in REPORT_DIR
      (NAME.xml from GoogleTest, NAME/*.xml from the JUnit launcher) counts
      its cases, any other entry counts as one. A program run through
      tests/support/run_counted.sh also leaves how it ended (NAME.fate), what
      it printed (NAME.out) and the cases it was to run: NAME.list, its
      --gtest_list_tests, or NAME.plan, the JUnit run's discovered tests and
      their results as they came (java/counting). A case the list names that
      no report holds is taken from what the program printed of it, and
      otherwise counts as failed, not run; a program that died, or failed
      with every case passed, is one failure more, naming its signal or exit
      status and its last lines of output.
  count_results.py summary RESULTS_FILE
      Prints every skipped and failed result by name and the closing line.
"""
import pathlib
import re
import signal
import sys
import xml.etree.ElementTree as ET


def one_line(text):
    return " ".join((text or "").split())


def gtest_skip_reason(text):
    # GoogleTest's message is "file:line", "Skipped", then the streamed reason.
    lines = [l.strip() for l in (text or "").splitlines()]
    kept = [l for l in lines[1:] if l and l != "Skipped"] if len(lines) > 1 else lines
    return one_line(" ".join(kept)) or "skipped"


def junit_reason(text):
    # The JUnit launcher writes the exception and its stack: keep its message.
    lines = (text or "").strip().splitlines()
    first = lines[0] if lines else ""
    kind, colon, message = first.partition(": ")
    return message if colon and kind.endswith(("Exception", "Error")) else first


def report_cases(path):
    """(status, case name, reason) of every case in one report file."""
    cases = []
    root = ET.parse(path).getroot()
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        classname = case.get("classname")
        full = f"{classname}.{name}" if classname else name
        failure = case.find("failure")
        if failure is None:
            failure = case.find("error")
        skipped = case.find("skipped")
        if failure is not None:
            reason = failure.get("message") or junit_reason(failure.text)
            cases.append(("failed", full, one_line(reason)[:300]))
        elif skipped is not None or case.get("result") in ("skipped", "suppressed") or \
                case.get("status") == "notrun":
            reason = "disabled"
            if skipped is not None and skipped.get("message"):
                reason = gtest_skip_reason(skipped.get("message"))
            elif skipped is not None and skipped.text:
                reason = one_line(junit_reason(skipped.text))
            cases.append(("skipped", full, reason))
        else:
            cases.append(("passed", full, ""))
    return cases


def ctest_entries(junit):
    """(status, entry name, reason) of every CTest entry."""
    entries = []
    for case in ET.parse(junit).getroot().iter("testcase"):
        name = case.get("name", "?")
        out = (case.findtext("system-out") or "").strip().splitlines()
        last = one_line(out[-1]) if out else ""
        skipped = case.find("skipped")
        status = case.get("status")
        if status == "run":
            entries.append(("passed", name, ""))
        elif status in ("notrun", "disabled") and skipped is not None and \
                (skipped.get("message") or "").startswith(("SKIP_RETURN_CODE", "SKIP_REGULAR_EXPRESSION", "Disabled")):
            entries.append(("skipped", name, last or skipped.get("message")))
        else:
            message = skipped.get("message") if skipped is not None else ""
            entries.append(("failed", name, one_line(message) or last))
    return entries


def read(path):
    return path.read_text(errors="replace") if path.is_file() else None


def how_it_ended(fate):
    """The text of a .fate file: "exit status 3", "signal 6 (SIGABRT)"."""
    words = (fate or "").split()
    if len(words) == 2 and words[0] == "exit" and words[1].isdigit():
        return f"exit status {words[1]}"
    if len(words) == 2 and words[0] == "signal" and words[1].isdigit():
        try:
            return f"signal {words[1]} ({signal.Signals(int(words[1])).name})"
        except ValueError:
            return f"signal {words[1]}"
    if words == ["running"]:
        return "stopped from outside while it ran (a time-out?)"
    return None


def last_lines(output, count=3):
    lines = [one_line(l) for l in (output or "").splitlines() if l.strip()]
    lines = [l for l in lines if not l.startswith("run_counted: ")]
    return " | ".join(lines[-count:])[-300:]


def gtest_listing(text):
    """(case, disabled) of every case a --gtest_list_tests output names."""
    cases, suite = [], None
    for line in (text or "").splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            # A suite line ends with its dot; other lines are the program's own.
            name = line.split("#")[0].strip()
            suite = name[:-1] if name.endswith(".") else None
        elif suite is not None:
            case = line.split("#")[0].strip()
            cases.append((f"{suite}.{case}", suite.startswith("DISABLED_") or case.startswith("DISABLED_")))
    return cases


GTEST_DONE = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+) \(")


def gtest_printed(output):
    """case -> (status, reason) of the cases a GoogleTest program printed as done."""
    statuses = {"OK": "passed", "FAILED": "failed", "SKIPPED": "skipped"}
    done = {}
    for line in (output or "").splitlines():
        match = GTEST_DONE.match(line)
        if match:
            status = statuses[match.group(1)]
            done[match.group(2)] = (status, "failed, as the program printed before it ended" if status == "failed" else "")
    return done


def junit_plan(text):
    """(discovered cases, case -> (status, reason)) of a JUnit run's plan."""
    discovered, done = [], {}
    for line in (text or "").splitlines():
        fields = line.split("\t")
        if len(fields) < 3:
            continue
        case = f"{fields[1]}.{fields[2]}"
        if fields[0] == "discovered":
            discovered.append((case, False))
        elif fields[0] in ("passed", "failed", "skipped"):
            done[case] = (fields[0], one_line(fields[3] if len(fields) > 3 else "")[:300])
    return discovered, done


def count_ctest(label, junit, report_dir):
    report_dir = pathlib.Path(report_dir)
    results = []
    for status, entry, reason in ctest_entries(junit):
        reports = []
        if (report_dir / f"{entry}.xml").is_file():
            reports = [report_dir / f"{entry}.xml"]
        elif (report_dir / entry).is_dir():
            reports = sorted((report_dir / entry).rglob("*.xml"))
        cases = []
        for report in reports:
            try:
                cases += report_cases(report)
            except ET.ParseError as error:
                cases.append(("failed", report.name, f"unreadable case report: {error}"))
        # What the entry was to run, and what it printed of it, when it ran
        # through run_counted.sh.
        left = {suffix: read(report_dir / f"{entry}.{suffix}") for suffix in ("fate", "out", "list", "plan")}
        expected, printed = gtest_listing(left["list"]), gtest_printed(left["out"])
        if not expected:
            expected, printed = junit_plan(left["plan"])
        ended = how_it_ended(left["fate"])
        output = last_lines(left["out"]) if left["out"] is not None else reason
        death = f"{ended or 'it failed'}; last output: {output or 'none'}"
        if status == "skipped" or (not cases and not expected):
            results.append((status, f"{label}: {entry}", death if status == "failed" and ended else reason))
            continue
        reported = {name for _, name, _ in cases}
        missing = [(case, disabled) for case, disabled in expected if case not in reported]
        for case, disabled in missing:
            if case in printed:
                found_status, why = printed[case]
            elif disabled:
                found_status, why = "skipped", "disabled"
            else:
                found_status, why = "failed", f"not run: the program ended first ({ended or 'no report'})"
            cases.append((found_status, case, why))
        results += [(s, f"{label}: {entry}: {name}", why) for s, name, why in cases]
        if missing:
            # The program ended before it could report all its cases.
            results.append(("failed", f"{label}: {entry}", "the program ended before its report: " + death))
        elif status == "failed" and not any(s == "failed" for s, _, _ in cases):
            # Every case passed, yet the program failed: a sanitizer's report
            # at exit, a crash after the cases, a checker around the program.
            results.append(("failed", f"{label}: {entry}", "the program failed after its cases: " + death))
    for status, name, reason in results:
        print(f"{status}\t{name}\t{reason}")


def summary(results_file):
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    listed = {"failed": [], "skipped": []}
    for line in pathlib.Path(results_file).read_text(errors="replace").splitlines():
        if not line.strip():
            continue
        status, _, rest = line.partition("\t")
        name, _, reason = rest.partition("\t")
        if status not in counts:
            status, reason = "failed", f"unknown status in result line: {line!r}"
        counts[status] += 1
        if status in listed:
            listed[status].append((name, reason))
    for status in ("skipped", "failed"):
        for name, reason in listed[status]:
            print(f"{status}: {name}" + (f" ({reason})" if reason else ""))
    print(f"total: {counts['passed']} passed, {counts['failed']} failed, {counts['skipped']} skipped")
    return 1 if counts["failed"] else 0


def main(argv):
    if len(argv) == 5 and argv[1] == "ctest":
        count_ctest(argv[2], argv[3], argv[4])
        return 0
    if len(argv) == 3 and argv[1] == "summary":
        return summary(argv[2])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
