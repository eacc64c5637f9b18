// The hand-over to the background writer against writing the same bytes
// with one write(2) on the same thread: a line (standard output is
// /dev/null, bench_main.cpp), and a card of capture's through capture's own
// hand-over point, with capture on, its writer appending to a trace file.
// The peers write the same bytes to /dev/null and at the start of a regular
// file (pwrite at offset 0, so the file stays one page). The writer thread's
// own work runs on another CPU and is not counted; the hand-over's cost
// includes the wait for room when the queue is full (a line waits in the
// hand-over; a card is handed over again).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "capture_cards.h"
#include "capture_output.h"
#include "exchange_trace.h"
#include "output/output_internal.h"
#include "output_for_tests.h"
#include "trace_card_encoder.h"
#include "trace_format.h"

namespace {

// A typical passing line, as the log builds it (without its newline).
const char kLine[] = "[OmbrixLP-KEL-LocAPIChannel] request 131 answered with status 0 by modem";
// The answer card of a fix of request 131, with its 160-byte record.
const uint32_t kFixRequest = 131;
const uint32_t kFixRecordSize = 160;

std::string line_with_newline() { return std::string(kLine) + "\n"; }

bool fix_answer_card(ombrix_trace::EncodedTraceCard* card) {
  const std::string record(kFixRecordSize, '\x11');
  return exchange_trace::answer_card(kFixRequest, 1, exchange_trace::event_time_ns(), record.data(), kFixRecordSize,
                                     card);
}

std::string card_bytes() {
  ombrix_trace::EncodedTraceCard card;
  if (!fix_answer_card(&card)) return std::string();
  return std::string(reinterpret_cast<const char*>(card.bytes()), card.size());
}

void BM_LineHandOver_Ours(benchmark::State& state) {
  for (auto _ : state) vx_loc_fw::output::hand_over_line(kLine, sizeof kLine - 1);
  vx_loc_fw::output::wait_until_lines_written();
}
BENCHMARK(BM_LineHandOver_Ours);

void write_to(benchmark::State& state, int fd, const std::string& bytes, bool at_start) {
  if (fd < 0) {
    state.SkipWithError("cannot open the peer's output");
    return;
  }
  for (auto _ : state) {
    const ssize_t n = at_start ? pwrite(fd, bytes.data(), bytes.size(), 0) : write(fd, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(n);
  }
  close(fd);
}

int scratch_file() {
  char path[] = "/tmp/ombrix_bench_output_XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) unlink(path);
  return fd;
}

void BM_LineWrite_DevNull(benchmark::State& state) {
  write_to(state, open("/dev/null", O_WRONLY | O_CLOEXEC), line_with_newline(), false);
}
BENCHMARK(BM_LineWrite_DevNull);

void BM_LineWrite_File(benchmark::State& state) { write_to(state, scratch_file(), line_with_newline(), true); }
BENCHMARK(BM_LineWrite_File);

// Capture on for the rest of the program, into a scratch trace at the
// default cap, as a process that captures has it: started as connect starts
// it, with the file opened on the writer's thread.
bool capture_started() {
  static const bool started = [] {
    char dir[] = "/tmp/ombrix_bench_capture_XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    const std::string path = std::string(dir) + "/bench.trace";
    setenv(kTraceFileVariable, path.c_str(), 1);
    exchange_trace::start();
    return exchange_trace::capturing();
  }();
  return started;
}

// One card handed over to a writer that has written every card before it,
// as capture hands its few cards a second to a writer that waits for them:
// the caller's cost is the copy into the queue and the waking of the writer.
// Each iteration first lets the writer finish (outside the time measured),
// then times the hand-over alone; a card the queue refused would be handed
// over again within the time, and the counter "refused" says how often.
void BM_CardHandOver_Ours(benchmark::State& state) {
  ombrix_trace::EncodedTraceCard card;
  if (!capture_started() || !fix_answer_card(&card)) {
    state.SkipWithError("capture did not start");
    return;
  }
  int64_t refused = 0;
  for (auto _ : state) {
    vx_loc_fw::output::wait_until_written_for_tests();
    const auto start = std::chrono::steady_clock::now();
    while (!exchange_trace::append_card(card)) ++refused;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["refused"] = benchmark::Counter(static_cast<double>(refused), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CardHandOver_Ours)->UseManualTime();

void BM_CardWrite_DevNull(benchmark::State& state) {
  write_to(state, open("/dev/null", O_WRONLY | O_CLOEXEC), card_bytes(), false);
}
BENCHMARK(BM_CardWrite_DevNull);

void BM_CardWrite_File(benchmark::State& state) { write_to(state, scratch_file(), card_bytes(), true); }
BENCHMARK(BM_CardWrite_File);

}  // namespace
