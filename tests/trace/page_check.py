#!/usr/bin/env python3
"""page_check.py MODE POSTCARD_DUMP INPUT SCRATCH_DIR [MORE]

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
  drive TRACE TRACK FIELD_TRACE_WRITER  the demo's drive along the test track,
                            drawn with --reference TRACK: the track's points,
                            the compared fixes, the points of the error's
                            distribution and of the error over uncertainty as
                            --json --reference counts them, the percentiles
                            and the report as --reference prints them; every
                            hover as --explain --reference says it, on the
                            timeline and, zoomed in, on the map; and the
                            writer's trace of every way a fix compares, with
                            its track (two segments), hovered the same way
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


def compare_hovers(p, dump, trace, reference=()):
    """Hovering the mark of every call and late answer shows its paragraph of --explain."""
    call_texts, late_texts = paragraphs(run(dump, "--explain", *reference, trace))
    entries = [(n, text) for n, text in enumerate(call_texts)] + [(-1 - n, text) for n, text in enumerate(late_texts)]
    if not call_texts or (not late_texts and not reference):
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


def map_view(p):
    """The map's view (its centre, pixels per degree, the longitude factor) and the canvas's corner."""
    return p.evaluate("(function(){var e=document.getElementById('map'),r=e.getBoundingClientRect();"
                      "return [r.left,r.top,JSON.parse(e.dataset.view)];})()")


def map_point(p, latitude, longitude):
    left, top, v = map_view(p)
    return (left + v["w"] / 2 + (longitude - v["lon"]) * v["kx"] * v["s"],
            top + v["h"] / 2 - (latitude - v["lat"]) * v["s"])


def map_place(p, x, y):
    """The latitude and longitude at a point of the window on the map."""
    left, top, v = map_view(p)
    return v["lat"] - (y - top - v["h"] / 2) / v["s"], v["lon"] + (x - left - v["w"] / 2) / (v["kx"] * v["s"])


def open_reference(dump, trace, track, page, browser):
    """The page of trace drawn with track: every count as --json --reference gives it, and the
    drive test's figures as --reference prints them."""
    reference = ("--reference", track)
    run(dump, "--html", page, *reference, trace)
    self_contained(page)
    lines = [json.loads(l) for l in run(dump, "--json", *reference, trace).splitlines()]
    p = browser.open_page(1200, 1000)
    data, _ = load(p, page, 60)
    compare_counts(data, expected_counts(lines), trace)
    ref = next(l for l in lines if l["type"] == "reference")
    compare_counts(data, {"compared": ref["compared"], "trackPoints": ref["points_drawn"], "cdfPoints": ref["compared"],
                          "ratioFixes": ref["with_uncertainty"], "within": ref["within_uncertainty"],
                          "ratioLeft": ref["within_uncertainty"]}, "--json")
    report = run(dump, *reference, trace)
    shown = p.evaluate("document.getElementById('refreport').textContent")
    if shown + "\n" != report:
        fail("the page shows the report\n%s\n--reference prints\n%s" % (shown, report))
    figures = re.search(r"^horizontal error: 50 % (\S+) m, 68 % (\S+) m, 95 % (\S+) m, max (\S+) m$", report, re.M)
    if ref["compared"] and figures:
        drawn = json.loads(data.get("percentiles", "{}"))
        want = dict(zip(("p50", "p68", "p95", "max"), figures.groups()))
        if drawn != want:
            fail("the distribution drawn has the percentiles %r, the report %r" % (drawn, want))
    elif ref["compared"]:
        fail("the report has no percentiles")
    return p, lines, ref


def check_drive(dump, trace, scratch, browser, track, writer):
    p, lines, ref = open_reference(dump, trace, track, os.path.join(scratch, "drive.html"), browser)
    compare_hovers(p, dump, trace, ("--reference", track))
    # The largest error, zoomed in on the map until its fix stands alone:
    # its hover says that call's paragraph.
    worst = ref["largest"][0]["call"]
    fix = next(l for l in lines if l["type"] == "exchange" and l["call"] == worst)["fix"]
    want = paragraphs(run(dump, "--explain", str(worst), "--reference", track, trace))[0][0]
    p.evaluate("document.getElementById('map').scrollIntoView({block:'center'})")
    whole = map_view(p)[2]["s"]
    # Mouse events carry whole pixels: the place under the pointer is where
    # the fix's pixel begins.
    pointer = tuple(round(v) for v in map_point(p, fix["latitude"], fix["longitude"]))
    under = map_place(p, *pointer)
    for _ in range(4):
        p.mouse("mouseWheel", *pointer, deltaX=0, deltaY=-300)
    zoomed = p.wait_for("(function(v){return v.s>%r&&JSON.stringify(v);})"
                        "(JSON.parse(document.getElementById('map').dataset.view))" % (whole * 4), 10)
    if not zoomed:
        fail("the wheel did not zoom into the map")
    spot = map_point(p, *under)
    if abs(spot[0] - pointer[0]) > 0.5 or abs(spot[1] - pointer[1]) > 0.5:
        fail("zooming moved the place under the pointer from %r to %r" % (pointer, spot))
    p.mouse("mouseMoved", *map_point(p, fix["latitude"], fix["longitude"]))
    got = p.evaluate("document.getElementById('tip').style.display==='block'?document.getElementById('tip').textContent:null")
    if got != want:
        fail("hovering call %d's fix on the zoomed map shows\n%s\n--explain says\n%s" % (worst, got, want))
    # Halfway to its reference position, off the track, the map shows the
    # join's grey line (the canvas is clear elsewhere, the circles green).
    truth = [float(v) for v in re.search(r"reference position (\S+) (\S+) at its time", want).groups()]
    a, b = map_point(p, fix["latitude"], fix["longitude"]), map_point(p, *truth)
    left, top, _ = map_view(p)
    x, y = (a[0] + b[0]) / 2 - left, (a[1] + b[1]) / 2 - top
    grey = p.evaluate("(function(){var d=document.getElementById('map').getContext('2d').getImageData(%d,%d,5,5).data,"
                      "n=0;for(var k=0;k<d.length;k+=4){var hi=Math.max(d[k],d[k+1],d[k+2]),lo=Math.min(d[k],d[k+1],d[k+2]);"
                      "if(d[k+3]>100&&hi<200&&hi-lo<16)n++;}return n;})()" % (round(x) - 2, round(y) - 2))
    if not grey:
        fail("halfway along call %d's join the map shows no line" % worst)
    # A drag carries the map with the pointer.
    start = (pointer[0], pointer[1] - 60)
    held = map_place(p, *start)
    p.mouse("mousePressed", *start, button="left", buttons=1, clickCount=1)
    p.mouse("mouseMoved", start[0] + 100, start[1] + 30, button="left", buttons=1)
    p.mouse("mouseReleased", start[0] + 100, start[1] + 30, button="left", buttons=0, clickCount=1)
    p.wait_for("new Promise(function(done){requestAnimationFrame(function(){done(true);});})", 10)
    spot = map_point(p, *held)
    if abs(spot[0] - start[0] - 100) > 0.5 or abs(spot[1] - start[1] - 30) > 0.5:
        fail("a drag from %r by (100, 30) carried the map to %r" % (start, spot))
    # The README's picture (docs/drive_page.png): the map zoomed to the
    # drive, the distribution and the ratio.
    p.evaluate("document.getElementById('mapreset').click()")
    if map_view(p)[2]["s"] != whole:
        fail("the map's reset did not bring back the whole view")
    first = next(l for l in lines if l["type"] == "exchange" and l["fix"])["fix"]
    for _ in range(4):
        p.mouse("mouseWheel", *map_point(p, first["latitude"], first["longitude"] + 0.0022), deltaX=0, deltaY=-300)
    p.wait_for("(function(v){return v.s>%r;})(JSON.parse(document.getElementById('map').dataset.view))" % whole, 10)
    p.evaluate("new Promise(function(done){requestAnimationFrame(function(){requestAnimationFrame(done);});})")
    top, bottom = p.evaluate("(function(){var a=document.getElementById('map').getBoundingClientRect(),"
                             "b=document.getElementById('ratio').getBoundingClientRect();"
                             "return [a.top+window.scrollY-30,b.bottom+window.scrollY+8];})()")
    data = p.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True,
                                             "clip": {"x": 0, "y": top, "width": 1200, "height": bottom - top,
                                                      "scale": 0.75}})["data"]
    with open(os.path.join(scratch, "drive_readme.png"), "wb") as f:
        f.write(__import__("base64").b64decode(data))
    for problem in p.console_problems():
        fail("the page's console: " + problem)

    cases = os.path.join(scratch, "reference.trace")
    run(writer, "--reference", cases)
    q, _, ref = open_reference(dump, cases, cases + ".gpx", os.path.join(scratch, "reference.html"), browser)
    wanted = {"compared": 7, "before_track": 1, "after_track": 1, "in_gap": 1, "no_fix_time": 1, "with_uncertainty": 5}
    if any(ref[k] != v for k, v in wanted.items()):
        fail("the reference cases compare as %r, field_trace.h builds %r" % (ref, wanted))
    compare_hovers(q, dump, cases, ("--reference", cases + ".gpx"))
    # At this scale (centimetres a pixel) each pair of a fix and its
    # reference position is one line: a repeated pair is drawn once.
    explain = run(dump, "--explain", "--reference", cases + ".gpx", cases)
    pairs = set(re.findall(r": fix (\S+) (\S+), uncertainty .*\n  Against the reference track: the fix lies \S+ m from "
                           r"the reference position (\S+) (\S+) at its time", explain))
    lines = q.evaluate("document.getElementById('map').dataset.joinLines")
    if lines != str(len(pairs)):
        fail("the map draws %s joins for %d pairs of a fix and its reference position" % (lines, len(pairs)))
    return q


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
    extra = sys.argv[5:]
    os.makedirs(scratch, exist_ok=True)
    if find_chromium() is None:
        print("skipped: chromium is not installed (scripts/install-deps.sh installs it)")
        return 1 if os.environ.get("CI") else 77
    try:
        with Chromium(scratch) as browser:
            check = {"field": check_field, "demo": check_demo, "edges": check_edges, "drive": check_drive,
                     "million": check_million}[mode]
            p = check(dump, source, scratch, browser, *extra)
            for problem in p.console_problems():
                fail("the page's console: " + problem)
    except (ChromiumError, subprocess.CalledProcessError) as e:
        fail(str(e))
    if not failures:
        print("page (%s): every mark drawn, no error, what was asked of it held; screenshot in %s" % (mode, scratch))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
