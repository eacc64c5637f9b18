// A fleet's traces exported for engines: postcard_dump -j <every CPU this
// run may use> --json-split over 200 traces of 10,000 calls each (1.6 GB),
// against cat of the same files into one file (the floor: every byte read
// once and written once). Both are child processes that write into a scratch
// directory beside the traces, timed from their start to their exit; the
// counter peak_rss is each child's largest resident set, which includes the
// benchmark process's own pages at the spawn (the child runs in the parent's
// memory until it starts the program): run the fleet rows alone to read it.
//
// The traces are made once, by the trace module's encoder, in the shape
// capture writes for a fix (a request, the answer's 160-byte record, an
// outcome carrying it: 818 bytes), labelled with five devices; the fifth
// times out on one call in a hundred, each followed by its late answer. They
// are kept in OMBRIX_FLEET_BENCH_DIR (scripts/bench.sh names one in its
// build) and made again only when missing; without it the benchmarks skip.
#include <benchmark/benchmark.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "loc_service_messages.h"
#include "trace_card_encoder.h"
#include "trace_format.h"

extern char** environ;

namespace {

const int kTraces = 200;
const int kCallsPerTrace = 10000;
const int kDevices = 5;
const int64_t kNsPerMs = 1000000;

std::string bench_dir() {
  const char* dir = getenv("OMBRIX_FLEET_BENCH_DIR");
  return dir != nullptr ? dir : "";
}

bool put(FILE* out, const ombrix_trace::EncodedTraceCard& card) {
  return card.size() > 0 && fwrite(card.bytes(), 1, card.size(), out) == card.size();
}

bool write_trace(const std::string& path, int trace) {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const int device = trace % kDevices + 1;
  char label[16];
  snprintf(label, sizeof label, "phone-%02d", device);
  uint8_t id[kTraceIdBytes] = {0x0f, 0x1e, 0xe7};
  const int number = trace + 1;
  memcpy(id + 4, &number, sizeof number);
  ombrix_trace::TraceHeaderFields h;
  h.time_ns = 1000 * kNsPerMs;
  h.thread = 100;
  h.library = "1.0.0";
  h.pid = 1000 + static_cast<uint32_t>(trace);
  h.wall_ns = 1798632000000 * kNsPerMs;
  h.boot_ns = h.time_ns;
  h.max_bytes = kTraceLargestMaxBytes;
  h.reason = kTraceStartFirstConnect;
  h.trace_id = id;
  h.boot_id = "6c1a9d52-3f1e-4b7a-9e0c-2d8f4a6b1c3e";
  h.process = "com.example.location";
  h.label = label;
  ombrix_trace::EncodedTraceCard card;
  bool ok = ombrix_trace::encode_trace_header(h, &card) && put(out, card);
  WwanPositionInd ind = {};
  ind.fix.latitudeValid = ind.fix.longitudeValid = ind.fix.uncertaintyValid = ind.fix.timestampValid = 1;
  const PositionReq word = {0};
  // One caller, a call every 20 ms or so: the next starts after the last
  // returned.
  int64_t at = h.time_ns + kNsPerMs;
  for (int call = 0; ok && call < kCallsPerTrace; ++call, at += 18 * kNsPerMs) {
    const uint64_t seq = static_cast<uint64_t>(call) + 1;
    const bool times_out = device == kDevices && call % 100 == 99;
    const int64_t done = at + (times_out ? 1000 * kNsPerMs : 2 * kNsPerMs + (call * 37 % 1000) * 1000);
    ind.fix.latitude = 48.1 + call * 1e-6;
    ind.fix.longitude = 11.5 + trace * 1e-4;
    ind.fix.uncertainty = 10.0f + static_cast<float>(call % 20);
    ind.fix.timestampMs = 1798632000000ULL + static_cast<uint64_t>(at / kNsPerMs);
    ombrix_trace::TraceCardFields request;
    request.kind = kTraceRequest;
    request.time_ns = at;
    request.has_id = request.has_thread = request.has_seq = true;
    request.id = kMsgWwanPosition;
    request.thread = 100;
    request.seq = seq;
    request.bytes = &word;
    request.size = sizeof word;
    ombrix_trace::TraceCardFields answer;
    answer.kind = kTraceAnswer;
    answer.time_ns = times_out ? done + 5 * kNsPerMs : done;
    answer.has_id = answer.has_thread = answer.has_status = answer.has_waiting = true;
    answer.id = kMsgWwanPosition;
    answer.thread = 200;
    answer.bytes = &ind;
    answer.size = sizeof ind;
    answer.waiting = answer.has_seq = !times_out;
    answer.seq = seq;
    ombrix_trace::TraceCardFields outcome;
    outcome.kind = kTraceOutcome;
    outcome.time_ns = done;
    outcome.has_thread = outcome.has_seq = outcome.has_result = outcome.has_send_rc = outcome.has_code = true;
    outcome.thread = 100;
    outcome.seq = seq;
    outcome.result = times_out ? kTraceResultTimedOut : kTraceResultAnswered;
    outcome.send_rc = times_out ? 1 : 0;
    outcome.method = "getKelFix";
    outcome.code = times_out ? 2 : 0;
    if (!times_out) {
      outcome.bytes = &ind;
      outcome.size = sizeof ind;
    }
    // A late answer comes after the outcome of the call it was meant for.
    const ombrix_trace::TraceCardFields* order[] = {&request, times_out ? &outcome : &answer,
                                                    times_out ? &answer : &outcome};
    for (const ombrix_trace::TraceCardFields* fields : order) {
      ok = ok && ombrix_trace::encode_trace_card(*fields, &card) && put(out, card);
    }
    at = done;
  }
  return fclose(out) == 0 && ok;
}

// The traces' directory, made once; empty when there is none.
const std::string& traces_dir() {
  static const std::string dir = [] {
    const std::string base = bench_dir();
    if (base.empty()) return std::string();
    const std::string traces = base + "/traces", done = base + "/traces.done";
    if (access(done.c_str(), F_OK) == 0) return traces;
    mkdir(base.c_str(), 0777);
    mkdir(traces.c_str(), 0777);
    for (int t = 0; t < kTraces; ++t) {
      char name[32];
      snprintf(name, sizeof name, "/phone-%02d-%03d.trace", t % kDevices + 1, t);
      if (!write_trace(traces + name, t)) return std::string();
    }
    FILE* stamp = fopen(done.c_str(), "w");
    if (stamp == nullptr || fclose(stamp) != 0) return std::string();
    return traces;
  }();
  return dir;
}

std::vector<std::string> trace_files() {
  std::vector<std::string> files;
  for (int t = 0; t < kTraces; ++t) {
    char name[32];
    snprintf(name, sizeof name, "/phone-%02d-%03d.trace", t % kDevices + 1, t);
    files.push_back(traces_dir() + name);
  }
  return files;
}

double seconds_now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs argv with standard output into out (or left as it is when empty);
// false unless it exits 0. Its wall time and peak resident set.
bool run_child(const std::vector<std::string>& args, const std::string& out, double* seconds, long* peak_kb) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const double start = seconds_now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  *seconds = seconds_now() - start;
  *peak_kb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

unsigned cpus() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1;
}

void fleet_run(benchmark::State& state, bool ours) {
  if (traces_dir().empty()) {
    state.SkipWithError("no OMBRIX_FLEET_BENCH_DIR, or its traces could not be written");
    return;
  }
  const std::string out = bench_dir() + (ours ? "/export" : "/cat.out");
  std::vector<std::string> args;
  if (ours) {
    args = {POSTCARD_DUMP, "-j", std::to_string(cpus()), "--json-split", out, traces_dir()};
  } else {
    args = {"cat"};
    for (const std::string& f : trace_files()) args.push_back(f);
  }
  long peak_kb = 0;
  for (auto _ : state) {
    // The last run's output goes before the clock starts.
    system(("rm -rf " + out).c_str());
    double seconds = 0;
    if (!run_child(args, ours ? std::string() : out, &seconds, &peak_kb)) {
      state.SkipWithError("the child failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["peak_rss"] = benchmark::Counter(static_cast<double>(peak_kb) * 1024, benchmark::Counter::kDefaults,
                                                  benchmark::Counter::kIs1024);
  state.counters["cpus"] = cpus();
}

void BM_FleetExport_Ours(benchmark::State& state) { fleet_run(state, true); }
void BM_FleetExport_CatFloor(benchmark::State& state) { fleet_run(state, false); }

BENCHMARK(BM_FleetExport_Ours)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FleetExport_CatFloor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
