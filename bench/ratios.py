#!/usr/bin/env python3
"""Prints the table of ratios from one benchmark run (JSON output of the
benchmark program, with repetitions). Each row divides one benchmark by
another, repetition by repetition, and prints the range of those ratios
beside the range of both times; a row with a goal is "met" only when every
repetition meets it. The repetitions run in random order, so none of one
benchmark belongs with a particular one of the other: they are paired in
order of speed (fastest with fastest), and a disturbance of the machine,
which only ever adds time, widens the range instead of deciding it. Rows
whose benchmarks are not in the run are left out.

Given several runs' files it prints, instead, one column per run with the
range of its ratios, and "met" only when every repetition of every run meets
the goal:
  bench/ratios.py run1.json run2.json run3.json"""
import json
import sys

# (what is measured, benchmark, divided by, goal ratio or None, kind). Kinds:
# "time" compares wall-clock time per iteration, "cpu" the CPU time per
# element (the cpu_per_item counter), "per_item" the time per element, for
# benchmarks whose names end in the element count (..._Fields1000_Ours),
# "peak_rss" the largest resident set of a benchmark's child process (the
# peak_rss counter, in bytes). Rows without a goal are floors and context.
PAIRS = [
    ("postcard write + finalize, 10 fields", "BM_PostcardWrite_Ours", "BM_PostcardWrite_Msgpack", 1.0, "time"),
    ("postcard write vs memcpy of its bytes", "BM_PostcardWrite_Ours", "BM_PostcardBytes_Memcpy", None, "time"),
    ("postcard read of every field, by name", "BM_PostcardRead_Ours", "BM_PostcardRead_MsgpackByName", 1.0, "time"),
    ("postcard read vs memcpy of its bytes", "BM_PostcardRead_Ours", "BM_PostcardBytes_Memcpy", None, "time"),
    ("postcard get of the 10th field vs the 1st", "BM_PostcardGetTenth_Ours", "BM_PostcardGetFirst_Ours", 1.1, "time"),
    ("postcard read all, per field, 100 fields vs 10", "BM_PostcardReadAll_Fields100_Ours",
     "BM_PostcardReadAll_Fields10_Ours", 1.5, "per_item"),
    ("postcard read all, per field, 1000 fields vs 10", "BM_PostcardReadAll_Fields1000_Ours",
     "BM_PostcardReadAll_Fields10_Ours", 1.5, "per_item"),
    ("log call filtered out, vs mutex pair", "BM_LogFiltered_Ours", "BM_MutexLockUnlock_Floor", 1.0, "time"),
    ("log call filtered out, vs spdlog", "BM_LogFiltered_Ours", "BM_LogFiltered_Spdlog", None, "time"),
    ("log filtered, 10 per-tag entries vs none", "BM_LogFiltered_Entries10_Ours", "BM_LogFiltered_Entries0_Ours",
     1.1, "time"),
    ("log filtered, 100 per-tag entries vs none", "BM_LogFiltered_Entries100_Ours", "BM_LogFiltered_Entries0_Ours",
     1.1, "time"),
    # Ours hands the line to a writer thread: the fair peer is spdlog's
    # asynchronous logger writing the same line to the same output; its
    # synchronous logger formats the line on the caller's thread and writes
    # nothing.
    ("log call passing, vs spdlog async, whole line to stdout", "BM_LogPassing_Ours",
     "BM_LogPassing_SpdlogAsyncLine", 1.0, "time"),
    ("log call passing, vs spdlog synchronous, line to memory", "BM_LogPassing_Ours", "BM_LogPassing_SpdlogLine",
     1.0, "time"),
    ("log call passing, vs spdlog null sink", "BM_LogPassing_Ours", "BM_LogPassing_Spdlog", None, "time"),
    ("log passing, 10 per-tag entries vs none", "BM_LogPassing_Entries10_Ours", "BM_LogPassing_Entries0_Ours",
     None, "time"),
    ("log passing, 100 per-tag entries vs none", "BM_LogPassing_Entries100_Ours", "BM_LogPassing_Entries0_Ours",
     1.5, "time"),
    ("log filtered, a tag at verbose, 1000 entries vs none", "BM_LogFilteredVerboseTag_Entries1000_Ours",
     "BM_LogFilteredVerboseTag_Entries0_Ours", 1.1, "time"),
    ("log set + flush of a tag, 1000 entries vs none", "BM_LogSetFlush_Entries1000_Ours",
     "BM_LogSetFlush_Entries0_Ours", 1.1, "time"),
    ("log set + flush all, 1000 tags set before vs none", "BM_LogSetFlushAll_Tags1000_Ours",
     "BM_LogSetFlushAll_Tags0_Ours", 1.1, "time"),
    # The std queue's consumers watch before sleeping exactly as ours do; it
    # notifies after the unlock, or, where named, under the lock as ours does.
    ("queue ping-pong, vs std queue", "BM_QueuePingPong_Ours", "BM_QueuePingPong_StdDeque", 1.0, "time"),
    ("queue ping-pong, vs moodycamel", "BM_QueuePingPong_Ours", "BM_QueuePingPong_Moodycamel", None, "time"),
    ("queue ping-pong on one CPU, vs std queue", "BM_QueuePingPongOneCpu_Ours", "BM_QueuePingPongOneCpu_StdDeque",
     1.2, "time"),
    ("queue ping-pong on one CPU, vs std under the lock", "BM_QueuePingPongOneCpu_Ours",
     "BM_QueuePingPongOneCpu_StdDequeNotifyUnderLock", None, "time"),
    ("queue ping-pong on one CPU, vs moodycamel", "BM_QueuePingPongOneCpu_Ours",
     "BM_QueuePingPongOneCpu_Moodycamel", None, "time"),
    ("queue 1 producer / 1 consumer, vs std queue", "BM_Queue1P1C_Ours", "BM_Queue1P1C_StdDeque", None, "time"),
    ("queue 1 producer / 1 consumer, vs moodycamel", "BM_Queue1P1C_Ours", "BM_Queue1P1C_Moodycamel", None, "time"),
    ("queue 4 producers / 4 consumers, vs std queue", "BM_Queue4P4C_Ours", "BM_Queue4P4C_StdDeque", 1.0, "time"),
    ("queue 4 producers / 4 consumers, vs moodycamel", "BM_Queue4P4C_Ours", "BM_Queue4P4C_Moodycamel", 3.0, "time"),
    ("queue 4P/4C, CPU per element, vs std queue", "BM_Queue4P4C_Ours", "BM_Queue4P4C_StdDeque", 1.0, "cpu"),
    ("queue 4P/4C, CPU per element, vs moodycamel", "BM_Queue4P4C_Ours", "BM_Queue4P4C_Moodycamel", None, "cpu"),
    ("queue 16 a side, vs std queue notifying under the lock", "BM_Queue16P16C_Ours",
     "BM_Queue16P16C_StdDequeNotifyUnderLock", 1.0, "time"),
    ("queue 16 a side, vs std queue", "BM_Queue16P16C_Ours", "BM_Queue16P16C_StdDeque", None, "time"),
    ("queue 16 a side, vs moodycamel", "BM_Queue16P16C_Ours", "BM_Queue16P16C_Moodycamel", None, "time"),
    ("queue 64 a side, vs std queue notifying under the lock", "BM_Queue64P64C_Ours",
     "BM_Queue64P64C_StdDequeNotifyUnderLock", 1.0, "time"),
    ("queue 64 a side, vs std queue", "BM_Queue64P64C_Ours", "BM_Queue64P64C_StdDeque", None, "time"),
    ("queue 64 a side, vs moodycamel", "BM_Queue64P64C_Ours", "BM_Queue64P64C_Moodycamel", None, "time"),
    ("queue 4P/4C on one CPU, vs std queue", "BM_Queue4P4COneCpu_Ours", "BM_Queue4P4COneCpu_StdDeque", 1.2, "time"),
    ("queue 4P/4C on one CPU, vs std under the lock", "BM_Queue4P4COneCpu_Ours",
     "BM_Queue4P4COneCpu_StdDequeNotifyUnderLock", None, "time"),
    ("queue 4P/4C on one CPU, vs moodycamel", "BM_Queue4P4COneCpu_Ours", "BM_Queue4P4COneCpu_Moodycamel", None,
     "time"),
    ("queue push + pop, 100,000 held vs 10", "BM_QueueBacklog100000_Ours", "BM_QueueBacklog10_Ours", 1.5, "time"),
    ("config load, 1000 lines, vs inih", "BM_ConfigLoad_Ours", "BM_ConfigLoad_Inih", 1.0, "time"),
    ("config get of the first line, 1,000 lines vs 10", "BM_ConfigGetFirstLine_Lines1000_Ours",
     "BM_ConfigGetFirstLine_Lines10_Ours", 1.5, "time"),
    ("config get of the first line, 100,000 lines vs 10", "BM_ConfigGetFirstLine_Lines100000_Ours",
     "BM_ConfigGetFirstLine_Lines10_Ours", 1.5, "time"),
    ("getKelFix vs bare loc_sync_send_req", "BM_KelFix_GetKelFix_CaptureOff", "BM_KelFix_BareRequest", 1.05, "time"),
    ("getKelFix, capture on vs off", "BM_KelFix_GetKelFix_CaptureOn", "BM_KelFix_GetKelFix_CaptureOff", 1.1, "time"),
    ("line hand-over to the writer, vs write(2) to /dev/null", "BM_LineHandOver_Ours", "BM_LineWrite_DevNull", 2.0,
     "time"),
    ("line hand-over to the writer, vs write(2) to a file", "BM_LineHandOver_Ours", "BM_LineWrite_File", 2.0, "time"),
    ("card hand-over to the writer, vs write(2) to /dev/null", "BM_CardHandOver_Ours", "BM_CardWrite_DevNull", 2.0,
     "time"),
    ("card hand-over to the writer, vs write(2) to a file", "BM_CardHandOver_Ours", "BM_CardWrite_File", 2.0, "time"),
    ("fleet export, 200 x 10,000 calls, -j all CPUs, vs cat", "BM_FleetExport_Ours", "BM_FleetExport_CatFloor", 10.0,
     "time"),
    ("fleet export peak memory, vs cat", "BM_FleetExport_Ours", "BM_FleetExport_CatFloor", None, "peak_rss"),
]

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def repetitions(run):
    """Per benchmark, its repetitions in order: (wall ns per iteration, CPU
    ns per element or None, peak resident bytes of its child or None)."""
    found = {}
    for b in run["benchmarks"]:
        if b.get("error_occurred") or b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"]).split("/")[0]
        wall = b["real_time"] * UNIT_NS[b.get("time_unit", "ns")]
        found.setdefault(name, []).append((b.get("repetition_index", 0), wall, b.get("cpu_per_item"),
                                           b.get("peak_rss")))
    return {name: [(w, c, m) for _, w, c, m in sorted(reps, key=lambda r: r[0])] for name, reps in found.items()}


def trailing_count(name):
    """The element count a name ends in before its side: 1000 in ..._Fields1000_Ours."""
    stem = name.rsplit("_", 1)[0]
    digits = ""
    while stem and stem[-1].isdigit():
        digits = stem[-1] + digits
        stem = stem[:-1]
    return int(digits) if digits else 1


def fmt_time(ns):
    for unit, scale in (("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.1f %s" % (ns / scale, unit)
    return "%.1f ns" % ns


def fmt_range(values, fmt):
    low, high = min(values), max(values)
    return fmt(low) if fmt(low) == fmt(high) else "%s-%s" % (fmt(low), fmt(high))


def fmt_ratio(r):
    return "%.2fx" % r


def fmt_bytes(n):
    return "%.1f MB" % (n / 1e6)


def cpu_column(reps):
    cpus = [c for _, c, _ in reps if c is not None]
    return fmt_range(cpus, fmt_time) if cpus else ""


def compare(reps, ours, peer, kind):
    """The two sides' values per repetition and the ratios, fastest paired
    with fastest; None when the run lacks a side."""
    if ours not in reps or peer not in reps:
        return None
    n = min(len(reps[ours]), len(reps[peer]))
    a, b = reps[ours][:n], reps[peer][:n]
    if kind == "cpu":
        if any(c is None for _, c, _ in a + b):
            return None
        ta, tb = [c for _, c, _ in a], [c for _, c, _ in b]
    elif kind == "peak_rss":
        if any(m is None for _, _, m in a + b):
            return None
        ta, tb = [m for _, _, m in a], [m for _, _, m in b]
    elif kind == "per_item":
        ta = [w / trailing_count(ours) for w, _, _ in a]
        tb = [w / trailing_count(peer) for w, _, _ in b]
    else:
        ta, tb = [w for w, _, _ in a], [w for w, _, _ in b]
    return a, b, ta, tb, [x / y for x, y in zip(sorted(ta), sorted(tb))]


def verdict(target, ratios):
    if target is None:
        return "", True
    met = sum(1 for r in ratios if r <= target)
    if met == len(ratios):
        return "met", True
    return "missed (%d of %d met)" % (met, len(ratios)), False


def print_table(header, rows):
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def one_run(path):
    reps = repetitions(json.load(open(path)))
    rows = []
    missed = 0
    for what, ours, peer, target, kind in PAIRS:
        found = compare(reps, ours, peer, kind)
        if found is None:
            continue
        a, b, ta, tb, ratios = found
        text, ok = verdict(target, ratios)
        missed += 0 if ok else 1
        cpu_ours = cpu_column(a) if kind == "time" else ""
        cpu_peer = cpu_column(b) if kind == "time" else ""
        fmt = fmt_bytes if kind == "peak_rss" else fmt_time
        rows.append((what, fmt_range(ta, fmt), fmt_range(tb, fmt), cpu_ours, cpu_peer,
                     fmt_range(ratios, fmt_ratio), "-" if target is None else "<= %gx" % target, text))
    print_table(("measurement", "ours", "peer", "ours CPU/elem", "peer CPU/elem", "ours/peer", "goal", ""), rows)
    return missed


def several_runs(paths):
    runs = [repetitions(json.load(open(p))) for p in paths]
    rows = []
    missed = 0
    for what, ours, peer, target, kind in PAIRS:
        found = [compare(reps, ours, peer, kind) for reps in runs]
        if any(f is None for f in found):
            continue
        ratios = [f[4] for f in found]
        text, ok = verdict(target, [r for run in ratios for r in run])
        missed += 0 if ok else 1
        rows.append((what,) + tuple(fmt_range(r, fmt_ratio) for r in ratios) +
                    ("-" if target is None else "<= %gx" % target, text))
    print_table(("ours/peer",) + tuple("run %d" % (i + 1) for i in range(len(paths))) + ("goal", ""), rows)
    return missed


def print_build_flags(paths):
    """The flags both sides of every pair were compiled with, as the program
    recorded them; one line per run where runs differ."""
    flags = [json.load(open(p)).get("context", {}).get("ombrix_build_flags", "not recorded") for p in paths]
    if len(set(flags)) == 1:
        print("both sides of every pair built with: %s" % flags[0])
    else:
        for i, f in enumerate(flags):
            print("run %d: both sides of every pair built with: %s" % (i + 1, f))


def main():
    paths = sys.argv[1:]
    print_build_flags(paths)
    missed = one_run(paths[0]) if len(paths) == 1 else several_runs(paths)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
