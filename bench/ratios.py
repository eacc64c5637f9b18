#!/usr/bin/env python3
"""Prints the table of ratios ours / peer from benchmark runs (JSON output
of the benchmark program, one file or more). With repetitions, the fastest repetition of each
benchmark is compared: on a shared machine a disturbance only ever adds time."""
import json
import sys

# (what is measured, our benchmark, the peer's, goal ratio or None). Rows
# without a goal are floors and context.
PAIRS = [
    ("postcard write + finalize, 10 fields", "BM_PostcardWrite_Ours", "BM_PostcardWrite_Msgpack", 1.0),
    ("postcard write vs memcpy of its bytes", "BM_PostcardWrite_Ours", "BM_PostcardBytes_Memcpy", None),
    ("postcard read of every field, by name", "BM_PostcardRead_Ours", "BM_PostcardRead_MsgpackByName", 1.0),
    ("postcard read vs memcpy of its bytes", "BM_PostcardRead_Ours", "BM_PostcardBytes_Memcpy", None),
    ("postcard get of the 10th field vs the 1st", "BM_PostcardGetTenth_Ours", "BM_PostcardGetFirst_Ours", 1.5),
    ("log call filtered out, vs mutex pair", "BM_LogFiltered_Ours", "BM_MutexLockUnlock_Floor", 1.0),
    ("log call filtered out, vs spdlog", "BM_LogFiltered_Ours", "BM_LogFiltered_Spdlog", None),
    ("log call passing, vs spdlog whole line to memory", "BM_LogPassing_Ours", "BM_LogPassing_SpdlogLine", 1.2),
    ("log call passing, vs spdlog null sink", "BM_LogPassing_Ours", "BM_LogPassing_Spdlog", None),
    ("queue ping-pong, vs std deque queue", "BM_QueuePingPong_Ours", "BM_QueuePingPong_StdDeque", 1.0),
    ("queue ping-pong, vs moodycamel", "BM_QueuePingPong_Ours", "BM_QueuePingPong_Moodycamel", None),
    ("queue 4 producers / 4 consumers, vs std deque", "BM_Queue4P4C_Ours", "BM_Queue4P4C_StdDeque", 1.0),
    ("queue 4 producers / 4 consumers, vs moodycamel", "BM_Queue4P4C_Ours", "BM_Queue4P4C_Moodycamel", 3.0),
    ("queue push + pop, 100,000 held vs 10", "BM_QueueBacklog100000_Ours", "BM_QueueBacklog10_Ours", 1.5),
    ("config load, 1000 lines, vs inih", "BM_ConfigLoad_Ours", "BM_ConfigLoad_Inih", 1.0),
    ("getKelFix vs bare loc_sync_send_req", "BM_KelFix_GetKelFix_CaptureOff", "BM_KelFix_BareRequest", 1.05),
    ("getKelFix, capture on vs off", "BM_KelFix_GetKelFix_CaptureOn", "BM_KelFix_GetKelFix_CaptureOff", None),
]

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def times(run):
    """Real time in ns per benchmark: the fastest of its repetitions."""
    best = {}
    for b in run["benchmarks"]:
        if b.get("error_occurred") or b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"]).split("/")[0]
        t = b["real_time"] * UNIT_NS[b.get("time_unit", "ns")]
        best[name] = min(t, best.get(name, t))
    return best


def fmt_time(ns):
    for unit, scale in (("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.1f %s" % (ns / scale, unit)
    return "%.1f ns" % ns


def goal(target):
    return "-" if target is None else "<= %gx" % target


def main():
    # One file per run of the program; a benchmark appears in one of them.
    t = {}
    for path in sys.argv[1:]:
        t.update(times(json.load(open(path))))
    rows = []
    failed = 0
    for what, ours, peer, target in PAIRS:
        if ours not in t or peer not in t:
            rows.append((what, "-", "-", "no result", goal(target), "" if target is None else "missed"))
            failed += 1
            continue
        ratio = t[ours] / t[peer]
        if target is None:
            verdict = ""
        elif ratio <= target:
            verdict = "met"
        else:
            verdict = "missed"
        rows.append((what, fmt_time(t[ours]), fmt_time(t[peer]), "%.2fx" % ratio,
                     goal(target), verdict))
    header = ("measurement", "ours", "peer", "ours/peer", "goal", "")
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
