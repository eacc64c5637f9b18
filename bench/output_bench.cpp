// The hand-over to the background writer against writing the same bytes
// with one write(2) on the same thread: a line (standard output is
// /dev/null, bench_main.cpp), and a card-sized item to the card output with
// a sink that does nothing. The peers write the same bytes to /dev/null and
// at the start of a regular file (pwrite at offset 0, so the file stays one
// page). The writer thread's own work runs on another CPU and is not counted;
// the hand-over's cost includes the wait for room when the queue is full (a
// line waits in the hand-over; a card is handed over again).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "output/output_internal.h"

namespace {

// A typical passing line, as the log builds it (without its newline).
const char kLine[] = "[OmbrixLP-KEL-LocAPIChannel] request 131 answered with status 0 by modem";
// A request card of a fix: a little more than its indication record.
const size_t kCardSize = 480;

std::string line_with_newline() { return std::string(kLine) + "\n"; }

std::string card_bytes() {
  std::string card(kCardSize, '\0');
  for (size_t i = 0; i < card.size(); ++i) card[i] = static_cast<char>(i * 31);
  return card;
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

class NullSink : public vx_loc_fw::output::CardSink {
 public:
  void open() override {}
  void append(const char*, size_t) override {}
  void close() override {}
};
NullSink null_sink;

size_t no_notice(unsigned, char*, size_t) { return 0; }

// Each iteration delivers its card, as the peer's write(2) does: a card that
// finds the card output full (the writer, on another CPU, has not caught up
// yet) is handed over again until it is taken, and the counter "refused"
// says how often that happened per card.
void BM_CardHandOver_Ours(benchmark::State& state) {
  // Open for the rest of the program, as capture is once started.
  static const bool started = vx_loc_fw::output::start_cards(&null_sink, no_notice);
  if (!started) {
    state.SkipWithError("the card output did not start");
    return;
  }
  const std::string card = card_bytes();
  int64_t refused = 0;
  for (auto _ : state) {
    while (!vx_loc_fw::output::hand_over_card(card.data(), card.size())) ++refused;
  }
  state.counters["refused"] = benchmark::Counter(static_cast<double>(refused), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CardHandOver_Ours);

void BM_CardWrite_DevNull(benchmark::State& state) {
  write_to(state, open("/dev/null", O_WRONLY | O_CLOEXEC), card_bytes(), false);
}
BENCHMARK(BM_CardWrite_DevNull);

void BM_CardWrite_File(benchmark::State& state) { write_to(state, scratch_file(), card_bytes(), true); }
BENCHMARK(BM_CardWrite_File);

}  // namespace
