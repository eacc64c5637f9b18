#!/usr/bin/env python3
"""Turns test runs into counted results, and results into the closing lines.

A result is one line "STATUS<TAB>NAME<TAB>REASON", STATUS being passed,
failed or skipped (the protocol scripts/test.sh describes).

  count_results.py ctest LABEL JUNIT REPORT_DIR
      One result per case of a CTest run: CTest's JUnit file names the
      entries; an entry whose program left a case report in REPORT_DIR
      (NAME.xml from GoogleTest, NAME/*.xml from the JUnit launcher) counts
      its cases, any other entry counts as one.
  count_results.py summary RESULTS_FILE
      Prints every skipped and failed result by name and the closing line.
"""
import pathlib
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
        if status == "skipped" or not cases:
            results.append((status, f"{label}: {entry}", reason))
            continue
        results += [(s, f"{label}: {entry}: {name}", why) for s, name, why in cases]
        if status == "failed" and not any(s == "failed" for s, _, _ in cases):
            # Every case passed, yet the program failed: a sanitizer's report
            # at exit, a crash after the cases, a checker around the program.
            results.append(("failed", f"{label}: {entry}", "the program failed after its cases: " + reason))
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
