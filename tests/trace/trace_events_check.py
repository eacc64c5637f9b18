#!/usr/bin/env python3
"""trace_events_check.py POSTCARD_DUMP FIELD_TRACE_WRITER SCRATCH_DIR

Checks postcard_dump --trace-events against the rules of the Trace Event
JSON format that Perfetto and Chrome's trace viewer import: one object with
a traceEvents array; every event has ph, ts, pid and tid of the right types;
complete events have a duration of at least 0; B and E events nest per
thread; flows are paired (each id once out and once in, never backwards);
flow ids are unique. The checker first proves itself on documents that break
each rule, then checks the field test trace, whose calls it also compares
with --json: one complete event per call at its request time on its thread,
a flow for each answer, an instant for each time-out and late answer.
"""
import copy
import json
import subprocess
import sys
from collections import defaultdict

PHASES = set("BEXiIbenSTpFsftPOND(M)CRcv") - set("()")


def problems(doc):
    """Every rule the document breaks, as text; empty when it keeps them all."""
    found = []
    if not isinstance(doc, dict) or not isinstance(doc.get("traceEvents"), list):
        return ["not an object with a traceEvents array"]
    stacks = defaultdict(list)
    flows_out, flows_in = {}, {}
    v1 = defaultdict(lambda: {"s": [], "f": []})

    def number(v):
        return isinstance(v, (int, float)) and not isinstance(v, bool)

    for n, e in enumerate(doc["traceEvents"]):
        where = "event %d" % n
        if not isinstance(e, dict):
            found.append(where + " is not an object")
            continue
        missing = [k for k in ("ph", "ts", "pid", "tid") if k not in e]
        if missing:
            found.append("%s lacks %s" % (where, ", ".join(missing)))
            continue
        ph = e["ph"]
        if not isinstance(ph, str) or ph not in PHASES:
            found.append("%s has an unknown phase %r" % (where, ph))
            continue
        if not number(e["ts"]) or not all(isinstance(e[k], int) and not isinstance(e[k], bool) for k in ("pid", "tid")):
            found.append(where + ": ts must be a number, pid and tid integers")
            continue
        track = (e["pid"], e["tid"])
        if ph == "X" and not (number(e.get("dur")) and e["dur"] >= 0):
            found.append(where + ": a complete event needs a duration of at least 0")
        if ph == "i" and e.get("s", "t") not in ("g", "p", "t"):
            found.append(where + ": an instant's scope is g, p or t")
        if ph == "M" and not isinstance(e.get("args", {}).get("name"), str):
            found.append(where + ": a metadata event names its track in args.name")
        if ph == "B":
            stacks[track].append(e)
        elif ph == "E":
            if not stacks[track]:
                found.append(where + ": E without its B on %r" % (track,))
            elif stacks[track].pop()["ts"] > e["ts"]:
                found.append(where + ": E before its B")
        if ph in ("s", "f"):
            if "id" not in e:
                found.append(where + ": a flow event needs an id")
            else:
                v1[(e.get("cat"), e.get("name"), json.dumps(e["id"]))][ph].append(e)
        if "bind_id" in e:
            key = json.dumps(e["bind_id"])
            for flag, seen in (("flow_out", flows_out), ("flow_in", flows_in)):
                if e.get(flag) is True:
                    if key in seen:
                        found.append("%s: flow id %s used twice for %s" % (where, key, flag))
                    seen[key] = e
            if e.get("flow_out") is not True and e.get("flow_in") is not True:
                found.append(where + ": bind_id without flow_in or flow_out")
    for track, open_events in stacks.items():
        if open_events:
            found.append("%d B events never ended on %r" % (len(open_events), track))
    for key in set(flows_out) | set(flows_in):
        if key not in flows_out or key not in flows_in:
            found.append("flow %s is not paired" % key)
        elif flows_in[key]["ts"] < flows_out[key]["ts"]:
            found.append("flow %s ends before it starts" % key)
    for key, ends in v1.items():
        if len(ends["s"]) != 1 or len(ends["f"]) != 1:
            found.append("flow %r has %d starts and %d ends" % (key, len(ends["s"]), len(ends["f"])))
        elif ends["f"][0]["ts"] < ends["s"][0]["ts"]:
            found.append("flow %r ends before it starts" % (key,))
    return found


def proves_itself():
    """Each rule, broken on its own, is found."""
    good = {"traceEvents": [
        {"ph": "M", "pid": 1, "tid": 2, "ts": 0, "name": "thread_name", "args": {"name": "t"}},
        {"ph": "B", "pid": 1, "tid": 2, "ts": 1, "name": "a"},
        {"ph": "E", "pid": 1, "tid": 2, "ts": 2},
        {"ph": "X", "pid": 1, "tid": 2, "ts": 3, "dur": 1, "name": "c", "bind_id": 7, "flow_out": True},
        {"ph": "X", "pid": 1, "tid": 3, "ts": 4, "dur": 0, "name": "a", "bind_id": 7, "flow_in": True},
        {"ph": "s", "pid": 1, "tid": 2, "ts": 3, "id": 1, "cat": "f", "name": "f"},
        {"ph": "f", "pid": 1, "tid": 3, "ts": 4, "id": 1, "cat": "f", "name": "f", "bp": "e"},
        {"ph": "i", "pid": 1, "tid": 2, "ts": 5, "s": "t", "name": "i"},
    ]}
    assert problems(good) == [], problems(good)

    def broken(change):
        doc = copy.deepcopy(good)
        change(doc["traceEvents"])
        return doc

    cases = {
        "no tid": lambda ev: ev[7].pop("tid"),
        "no ts": lambda ev: ev[0].pop("ts"),
        "string pid": lambda ev: ev[1].__setitem__("pid", "1"),
        "unbalanced B": lambda ev: ev.pop(2),
        "E before B": lambda ev: ev[2].__setitem__("ts", 0),
        "negative duration": lambda ev: ev[3].__setitem__("dur", -1),
        "unpaired flow": lambda ev: ev.pop(4),
        "flow backwards": lambda ev: ev[4].__setitem__("ts", 2),
        "flow id twice": lambda ev: ev.append(dict(ev[3], ts=6)),
        "v1 flow without end": lambda ev: ev.pop(6),
        "unknown phase": lambda ev: ev[7].__setitem__("ph", "Q"),
    }
    for name, change in cases.items():
        assert problems(broken(change)), "the checker accepts a document with " + name


def export(dump, trace):
    doc = json.loads(subprocess.run([dump, "--trace-events", trace], check=True, capture_output=True).stdout)
    lines = [json.loads(l) for l in subprocess.run([dump, "--json", trace], check=True,
                                                       capture_output=True).stdout.splitlines()]
    return doc, lines


def calls_in_place(doc, lines):
    """Each call's complete event at its request's boot time, to the nanosecond, on its thread."""
    found = []
    calls = [l for l in lines if l["type"] == "exchange"]
    slices = {e["args"]["call"]: e for e in doc["traceEvents"] if e["ph"] == "X" and e.get("cat") == "call"}
    if sorted(slices) != sorted(c["call"] for c in calls):
        found.append("the calls' complete events are not one per call")
    for c in calls:
        e = slices.get(c["call"], {})
        if e.get("ts") != round(c["request_ns"] / 1000, 3) or e.get("tid") != c["thread"] or \
                e.get("pid") != lines[0]["pid"]:
            found.append("call %d is not at its boot time on its thread: %r" % (c["call"], e))
        elif e["args"].get("round_trip_ms") != c["round_trip_ms"] or e["args"].get("result") != c["result"]:
            found.append("call %d's arguments differ from --json" % c["call"])
    return found


def main():
    dump, writer, scratch = sys.argv[1:4]
    proves_itself()
    trace, edges = scratch + "/field.trace", scratch + "/edges.trace"
    subprocess.run(["mkdir", "-p", scratch], check=True)
    subprocess.run([writer, trace], check=True)
    subprocess.run([writer, "--edges", edges], check=True)
    # The edge trace: a time between two microseconds, sequence numbers past
    # 2^53, a method with quotes, an outcome missing.
    edge_doc, edge_lines = export(dump, edges)
    found = ["edge trace: " + p for p in problems(edge_doc) + calls_in_place(edge_doc, edge_lines)]
    doc, lines = export(dump, trace)
    found += problems(doc) + calls_in_place(doc, lines)
    calls = [l for l in lines if l["type"] == "exchange"]
    events = doc["traceEvents"]
    counted = {
        "flows": (sum(1 for e in events if e.get("flow_in")), sum(1 for c in calls if c["answered"])),
        "time-outs": (sum(1 for e in events if e.get("name") == "time-out"), sum(1 for c in calls if c["timed_out"])),
        "late answers": (sum(1 for e in events if e.get("cat") == "late answer"),
                         sum(1 for l in lines if l["type"] == "late_answer")),
        "callbacks": (sum(1 for e in events if e.get("cat") == "callback"),
                      sum(1 for l in lines if l["type"] in ("event", "error"))),
    }
    for what, (have, want) in counted.items():
        if have != want or want == 0:
            found.append("%d %s, the trace holds %d" % (have, what, want))
    for f in found:
        print("FAIL:", f)
    if not found:
        print("trace events: %d events keep the format's rules; every call, answer, time-out and late answer is there"
              % len(events))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
