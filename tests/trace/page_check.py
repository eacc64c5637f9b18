#!/usr/bin/env python3
"""page_check.py MODE POSTCARD_DUMP INPUT SCRATCH_DIR

The page of postcard_dump --html in headless Chromium, through the browser's
DevTools protocol on a pipe (chromium_pipe.py). Every mode checks that the
page loads nothing from outside, raises no error and logs nothing to its
console, and that it drew as many marks of each sort as --json counts.

  field FIELD_TRACE_WRITER  the field test trace: also each sort's count as
                            the trace was built, a hover of a call and of a
                            late answer, and a screenshot; and a trace of 70
                            threads, drawn in 64 rows and one for the others
  demo TRACE                the demo's capture: hovering the mark of every
                            call and late answer (reached through its row of
                            the table) shows --explain's paragraph, word for
                            word; the wheel zooms, a drag pans, the reset
                            button restores the whole trace; each filter of
                            the table shows exactly its calls; a screenshot
  edges FIELD_TRACE_WRITER  the writer's edge, first-version and late-answer traces: every
                            hover shows --explain's paragraph (numbers that
                            printf rounds half to even, NaN, huge and
                            negative-zero values, a method that tries to end
                            the script, times 300 days apart, answers that
                            may be an earlier call's, a request given up on)
  million FIELD_TRACE_WRITER  a capture of 1,000,000 calls on 8 threads, piped
                            from the writer into the tool: drawn within the
                            bounds below, every mark counted, and a zoomed
                            view visits only the marks it shows

Exits 77 (skipped) without Chromium, except under CI, where it fails.
"""
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium_pipe import Chromium, ChromiumError, find_chromium  # noqa: E402

# The million-call page, measured: 38 MB written in 4 s to 6 s, drawn in
# 1.1 s to 1.6 s, the renderer's peak resident size 410 MB (the page before
# this one failed after 29 s and 915 MB). The time bound leaves room for a
# loaded 2-core machine; memory does not depend on the load.
MILLION_CALLS = 1000000
MILLION_DRAW_SECONDS = 20
MILLION_RENDERER_MB = 800
MILLION_PAGE_MB = 60

failures = []


def fail(text):
    print("FAIL:", text)
    failures.append(text)


def run(*command, **kw):
    return subprocess.run(command, check=True, capture_output=True, **kw).stdout.decode()


def json_lines(dump, trace):
    return [json.loads(l) for l in run(dump, "--json", trace).splitlines()]


def expected_counts(lines):
    calls = [l for l in lines if l["type"] == "exchange"]
    return {
        "requests": len(calls),
        "answers": sum(1 for c in calls if c["answered"]),
        "timeouts": sum(1 for c in calls if not c["answered"]),
        "late": sum(1 for l in lines if l["type"] == "late_answer"),
        "callbacks": sum(1 for l in lines if l["type"] in ("event", "error")),
        "fixes": sum(1 for c in calls if c["fix"] and c["fix"]["position_valid"]),
        "injections": sum(1 for c in calls if c["injection"] and c["injection"]["position_valid"]),
    }


def is_failure(c):
    """A call that ended in a failure other than a time-out, as the table's filter says."""
    return not c["timed_out"] and ((c["answered"] and c["status"] != 0) or c["result"] == "failed" or
                                   (c["code"] is not None and c["code"] != 0))


def self_contained(page):
    with open(page, "rb") as f:
        text = f.read().decode("latin-1")
    if re.search(r"<(script|img|link|iframe|object|embed)[^>]*\s(src|href|data)=", text, re.I):
        fail("the page loads something from outside")
    if "default-src 'none'" not in text:
        fail("the page lost its content security policy")


def load(page_obj, page, timeout):
    start = time.monotonic()
    page_obj.navigate("file://" + os.path.abspath(page), timeout=timeout)
    state = page_obj.wait_for("document.body&&(document.body.dataset.drawn||document.body.dataset.errors)", timeout)
    seconds = time.monotonic() - start
    data = page_obj.evaluate("JSON.stringify(Object.assign({},document.body.dataset))")
    data = json.loads(data) if data else {}
    if data.get("drawn") != "yes":
        fail("the page's script did not finish drawing (%r)" % state)
    if data.get("errors"):
        fail("the page raised %s errors" % data["errors"])
    return data, seconds


def compare_counts(data, want, what):
    for sort, count in want.items():
        if data.get(sort) != str(count):
            fail("the page drew %s marks of %s, %s holds %d" % (data.get(sort), sort, what, count))


def paragraphs(explain):
    """--explain's paragraphs of calls and of late answers, in its order."""
    parts = [p for p in explain.split("\n\n") if p]
    return [p for p in parts if p.startswith("call ")], [p for p in parts if p.startswith("answer ")]


def center(page_obj, selector):
    return page_obj.evaluate("(function(){var e=document.querySelector(%s);if(!e)return null;e.scrollIntoView({block:'center'});"
                             "var r=e.getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()"
                             % json.dumps(selector))


def hover_entry(page_obj, entry):
    """Clicks the table's row of entry (brought into its view), then hovers the mark the timeline
    zoomed to; returns the tooltip's text."""
    page_obj.evaluate("(function(){var b=document.querySelector('#filters button');b.click();"
                      "var t=document.getElementById('tbody'),rows=[].slice.call(t.querySelectorAll('.row'));"
                      "for(var n=0;n<200;n++){var hit=t.querySelector('.row[data-entry=\"%d\"]');"
                      "if(hit&&hit.style.display!=='none'){hit.scrollIntoView({block:'center'});return;}"
                      "t.scrollTop+=t.clientHeight/2;t.dispatchEvent(new Event('scroll'));}})()" % entry)
    spot = center(page_obj, '#tbody .row[data-entry="%d"]' % entry)
    if spot is None:
        return None
    page_obj.click(*spot)
    point = page_obj.evaluate("(function(){var c=document.getElementById('timeline'),r=c.getBoundingClientRect();"
                              "return [r.left+Number(c.dataset.focusX),r.top+Number(c.dataset.focusY)];})()")
    page_obj.mouse("mouseMoved", point[0], point[1])
    return page_obj.evaluate("document.getElementById('tip').style.display==='block'?"
                             "document.getElementById('tip').textContent:null")


def view(page_obj):
    return page_obj.evaluate("(function(){var d=document.getElementById('timeline').dataset;"
                             "return [Number(d.viewStart),Number(d.viewEnd)];})()")


def check_zoom(page_obj):
    page_obj.evaluate("document.getElementById('reset').click()")
    whole = view(page_obj)
    x, y = center(page_obj, "#timeline")
    page_obj.mouse("mouseWheel", x, y, deltaX=0, deltaY=-600)
    zoomed = view(page_obj)
    if not (zoomed[1] - zoomed[0] < (whole[1] - whole[0]) / 2 and whole[0] <= zoomed[0] and zoomed[1] <= whole[1]):
        fail("the wheel did not zoom into the timeline: %r, then %r" % (whole, zoomed))
    page_obj.mouse("mousePressed", x, y, button="left", buttons=1, clickCount=1)
    page_obj.mouse("mouseMoved", x + 200, y, button="left", buttons=1)
    page_obj.mouse("mouseReleased", x + 200, y, button="left", buttons=0, clickCount=1)
    panned = view(page_obj)
    span = zoomed[1] - zoomed[0]
    if not (panned[0] < zoomed[0] - span / 20 and abs((panned[1] - panned[0]) - span) < span * 1e-6):
        fail("a drag to the right did not pan to earlier times: %r, then %r" % (zoomed, panned))
    page_obj.evaluate("document.getElementById('reset').click()")
    if view(page_obj) != whole:
        fail("the reset button did not bring back the whole trace")


def check_filters(page_obj, lines):
    calls = [l for l in lines if l["type"] == "exchange"]
    lates = [l for l in lines if l["type"] == "late_answer"]
    expected = {
        "All": sorted([str(c["call"]) for c in calls] + [""] * len(lates)),
        "Failures": sorted(str(c["call"]) for c in calls if is_failure(c)),
        "Time-outs": sorted(str(c["call"]) for c in calls if c["timed_out"]),
        "Late answers": [""] * len(lates),
    }
    for name, want in expected.items():
        spot = center(page_obj, '#filters button[data-filter="%s"]' % name)
        page_obj.click(*spot)
        shown = page_obj.evaluate("(function(){var t=document.getElementById('tbody'),out=[];t.scrollTop=0;"
                                  "t.dispatchEvent(new Event('scroll'));var seen={};"
                                  "for(var n=0;n<400;n++){[].forEach.call(t.querySelectorAll('.row'),function(r){"
                                  "if(r.style.display!=='none'&&!(r.dataset.entry in seen)){seen[r.dataset.entry]=1;"
                                  "out.push(r.dataset.call);}});if(t.scrollTop+t.clientHeight>=t.scrollHeight)break;"
                                  "t.scrollTop+=t.clientHeight/2;t.dispatchEvent(new Event('scroll'));}"
                                  "return [document.getElementById('table').dataset.rows,out];})()")
        if shown[0] != str(len(want)) or sorted(shown[1]) != want:
            fail("the filter %s shows %s rows, calls %r; the trace holds %d: %r" % (name, shown[0], sorted(shown[1]),
                                                                                   len(want), want))
        if name == "All":
            # In time order: each call at its request, each late answer when it came.
            timed = sorted([(c["request_ns"], str(c["call"])) for c in calls] + [(l["time_ns"], "") for l in lates])
            if shown[1] != [entry for _, entry in timed]:
                fail("the table is not in time order: %r" % shown[1])
    page_obj.click(*center(page_obj, '#filters button[data-filter="All"]'))


def compare_hovers(p, dump, trace):
    """Hovering the mark of every call and late answer shows its paragraph of --explain."""
    call_texts, late_texts = paragraphs(run(dump, "--explain", trace))
    entries = [(n, text) for n, text in enumerate(call_texts)] + [(-1 - n, text) for n, text in enumerate(late_texts)]
    if not call_texts or not late_texts:
        fail("%s has no call or no late answer to hover" % trace)
    for entry, want in entries:
        got = hover_entry(p, entry)
        if got != want:
            fail("hovering %s of %s shows\n%s\n--explain says\n%s" % (
                "call #%d" % entry if entry >= 0 else "late answer #%d" % (-1 - entry), trace, got, want))


def open_trace(dump, trace, page, browser):
    run(dump, "--html", page, trace)
    self_contained(page)
    lines = json_lines(dump, trace)
    p = browser.open_page(1200, 1000)
    data, _ = load(p, page, 60)
    compare_counts(data, expected_counts(lines), trace)
    if data.get("failures") != str(sum(1 for l in lines if l["type"] == "exchange" and is_failure(l))):
        fail("the page counts %s failures" % data.get("failures"))
    return p, lines


def check_demo(dump, trace, scratch, browser):
    p, lines = open_trace(dump, trace, os.path.join(scratch, "demo.html"), browser)
    compare_hovers(p, dump, trace)
    check_zoom(p)
    check_filters(p, lines)
    p.evaluate("document.getElementById('reset').click();window.scrollTo(0,0)")
    p.screenshot(os.path.join(scratch, "demo.png"))
    # The README's picture (docs/field_page.png): the first time-out, chosen
    # in the table, with its mark hovered.
    calls = [l for l in lines if l["type"] == "exchange"]
    timed_out = next((n for n, c in enumerate(calls) if c["timed_out"]), 0)
    hover_entry(p, timed_out)
    p.evaluate("window.scrollTo(0,0)")
    point = p.evaluate("(function(){var c=document.getElementById('timeline'),r=c.getBoundingClientRect();"
                       "return [r.left+Number(c.dataset.focusX),r.top+Number(c.dataset.focusY)];})()")
    p.mouse("mouseMoved", point[0], point[1])
    p.send("Page.captureScreenshot", {"format": "png"})
    data = p.send("Page.captureScreenshot", {"format": "png", "clip": {"x": 0, "y": 0, "width": 1200, "height": 1040,
                                                                         "scale": 0.75}})["data"]
    with open(os.path.join(scratch, "readme.png"), "wb") as f:
        f.write(__import__("base64").b64decode(data))
    return p


def check_edges(dump, writer, scratch, browser):
    pages = []
    for kind in ("--edges", "--first-version", "--late-answers"):
        trace = os.path.join(scratch, kind[2:] + ".trace")
        run(writer, kind, trace)
        p, _ = open_trace(dump, trace, os.path.join(scratch, kind[2:] + ".html"), browser)
        compare_hovers(p, dump, trace)
        pages.append(p)
    for p in pages[:-1]:
        for problem in p.console_problems():
            fail("the page's console: " + problem)
    return pages[-1]


def check_field(dump, writer, scratch, browser):
    trace, page = os.path.join(scratch, "field.trace"), os.path.join(scratch, "field.html")
    run(writer, trace)
    run(dump, "--html", page, trace)
    self_contained(page)
    lines = json_lines(dump, trace)
    want = expected_counts(lines)
    # As field_trace.h builds the trace.
    built = {"requests": 7, "answers": 6, "timeouts": 1, "late": 1, "callbacks": 1, "fixes": 3, "injections": 1}
    if want != built:
        fail("--json counts %r, the trace holds %r" % (want, built))
    p = browser.open_page(1200, 1000)
    data, _ = load(p, page, 60)
    compare_counts(data, want, "the trace")
    call_texts, late_texts = paragraphs(run(dump, "--explain", trace))
    for entry, text in [(0, call_texts[0]), (-1, late_texts[0])]:
        got = hover_entry(p, entry)
        if got != text:
            fail("hovering entry %d shows %r, --explain says %r" % (entry, got, text))
    p.screenshot(os.path.join(scratch, "field.png"))
    # 70 callers: the first 64 have a row each, the other six share one.
    many, many_page = os.path.join(scratch, "many.trace"), os.path.join(scratch, "many.html")
    run(writer, "--threads", "70", "--calls", "2", many)
    run(dump, "--html", many_page, many)
    q = browser.open_page(1200, 1000)
    data, _ = load(q, many_page, 60)
    compare_counts(data, expected_counts(json_lines(dump, many)), many)
    if data.get("rows") != "65":
        fail("70 threads are drawn in %s rows, not 64 and one for the others" % data.get("rows"))
    for problem in q.console_problems():
        fail("the page's console: " + problem)
    return p


def check_million(dump, writer, scratch, browser):
    page = os.path.join(scratch, "million.html")
    threads, per_thread = 8, MILLION_CALLS // 8
    started = time.monotonic()
    # No trace on disk: the writer's 645 MB go through a pipe.
    w = subprocess.Popen([writer, "--threads", str(threads), "--calls", str(per_thread), "/dev/stdout"],
                         stdout=subprocess.PIPE)
    subprocess.run([dump, "--html", page, "-"], stdin=w.stdout, check=True)
    w.stdout.close()
    if w.wait() != 0:
        fail("the trace writer failed")
    written = time.monotonic() - started
    size_mb = os.path.getsize(page) / 1e6
    self_contained(page)
    # threaded_round in field_trace.h: every call answered, with a valid
    # position; every tenth (by call and thread) with status 3.
    want = {"requests": MILLION_CALLS, "answers": MILLION_CALLS, "timeouts": 0, "late": 0, "callbacks": 0,
            "fixes": MILLION_CALLS, "injections": 0, "failures": MILLION_CALLS // 10}
    p = browser.open_page(1200, 1000)
    data, seconds = load(p, page, MILLION_DRAW_SECONDS + 30)
    renderer_mb = browser.renderer_peak_kb() / 1024
    compare_counts(data, want, "the trace")
    print("million: page %.1f MB written in %.1f s; drawn in %.1f s (page's own clock %s ms); renderer peak %.0f MB, "
          "JavaScript heap %.0f MB" % (size_mb, written, seconds, data.get("renderMs"), renderer_mb,
                                       p.heap_used_bytes() / 1e6))
    if seconds > MILLION_DRAW_SECONDS:
        fail("the page took %.1f s to draw, above %d s" % (seconds, MILLION_DRAW_SECONDS))
    if renderer_mb > MILLION_RENDERER_MB:
        fail("the renderer peaked at %.0f MB, above %d MB" % (renderer_mb, MILLION_RENDERER_MB))
    if size_mb > MILLION_PAGE_MB:
        fail("the page holds %.1f MB, above %d MB" % (size_mb, MILLION_PAGE_MB))
    # A view of a thousandth of the trace visits about a thousandth of the
    # marks: the cost of a frame follows what is on screen.
    whole = view(p)
    x, y = center(p, "#timeline")
    for _ in range(6):
        p.mouse("mouseWheel", x, y, deltaX=0, deltaY=-600)
    drawn = p.wait_for("(function(d){return d.drawnView===d.viewStart+' '+d.viewEnd&&d.visited;})"
                       "(document.getElementById('timeline').dataset)", 10)
    visited = drawn
    zoomed = view(p)
    share = (zoomed[1] - zoomed[0]) / (whole[1] - whole[0])
    if visited is None or not share < 0.01 or int(visited) > 3 * MILLION_CALLS * share * 2 + 100:
        fail("a view of %.5f of the trace visited %s marks" % (share, visited))
    p.screenshot(os.path.join(scratch, "million.png"))
    return p


def main():
    mode, dump, source, scratch = sys.argv[1:5]
    os.makedirs(scratch, exist_ok=True)
    if find_chromium() is None:
        print("skipped: chromium is not installed (scripts/install-deps.sh installs it)")
        return 1 if os.environ.get("CI") else 77
    try:
        with Chromium(scratch) as browser:
            check = {"field": check_field, "demo": check_demo, "edges": check_edges, "million": check_million}[mode]
            p = check(dump, source, scratch, browser)
            for problem in p.console_problems():
                fail("the page's console: " + problem)
    except (ChromiumError, subprocess.CalledProcessError) as e:
        fail(str(e))
    if not failures:
        print("page (%s): every mark drawn, no error, what was asked of it held; screenshot in %s" % (mode, scratch))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
