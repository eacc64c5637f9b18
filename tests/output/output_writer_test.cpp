// The background writer's card output, through sinks of the test's own that
// record what the writer thread gives them, and its lines' budget while
// standard output is stalled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "captured_stdout.h"
#include "output_for_tests.h"
#include "output/output_internal.h"
#include "stalled_stdout.h"
#include "vx_loc_fw/log.h"

using namespace vx_loc_fw::output;

namespace {

const std::chrono::seconds kBound(30);

// Records every call the writer thread makes, with the number of lines of
// standard output (captured by lines) written before each card; while held,
// append waits, as on a disk that stalls.
class RecordingSink {
 public:
  void open() { note("open"); }
  void append(const char* card, size_t size) {
    std::string event(card, size);
    if (lines != nullptr) {
      const std::string text = lines->text();
      event += " after " + std::to_string(std::count(text.begin(), text.end(), '\n'));
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (holding) {
      in_append = true;
      changed.notify_all();
      changed.wait(lock, [this] { return !holding; });
    }
    events.push_back(event);
    changed.notify_all();
  }
  void close() { note("close"); }

  void hold() {
    std::lock_guard<std::mutex> lock(mutex);
    holding = true;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    holding = false;
    changed.notify_all();
  }
  bool wait_until_held() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kBound, [this] { return in_append; });
  }
  // The events so far, once there are at least count of them.
  std::vector<std::string> wait_for(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, kBound, [&] { return events.size() >= count; });
    return events;
  }

  test_support::CapturedStdout* lines = nullptr;

 private:
  void note(const char* event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool in_append = false;
  std::vector<std::string> events;
};

// The writer may call a sink until the process ends.
RecordingSink in_order_sink, second_sink, held_sink, lingering_sink;

// The functions the writer calls for a sink.
template <RecordingSink* sink>
const CardSink card_sink = {[] { sink->open(); }, [](const char* card, size_t size) { sink->append(card, size); },
                            [] { sink->close(); }};

size_t notice_of_dropped(unsigned dropped, char* out, size_t capacity) {
  return static_cast<size_t>(snprintf(out, capacity, "dropped %u", dropped));
}

bool put_card(const std::string& card) { return hand_over_card(card.data(), card.size()); }

// One thread's lines and cards come out in the order it handed them over:
// each card reaches the sink after the lines before it are written. The sink
// is opened first and closed last, on the writer thread, and one card output
// is open at a time.
TEST(OutputWriterTest, CardsReachTheSinkInOrderBehindTheLinesBeforeThem) {
  const int kCards = 50;
  std::vector<std::string> expected = {"open"};
  bool started, second_refused, all_taken = true, late_refused, stopped, stop_refused;
  std::vector<std::string> events;
  {
    test_support::CapturedStdout out;
    in_order_sink.lines = &out;
    started = start_cards(&card_sink<&in_order_sink>, notice_of_dropped);
    second_refused = !start_cards(&card_sink<&second_sink>, notice_of_dropped);
    for (int i = 0; i < kCards; ++i) {
      const std::string line = "line " + std::to_string(i);
      hand_over_line(line.data(), line.size());
      all_taken = put_card("card " + std::to_string(i)) && all_taken;
      expected.push_back("card " + std::to_string(i) + " after " + std::to_string(i + 1));
    }
    stopped = stop_cards();
    late_refused = !put_card("late");
    stop_refused = !stop_cards();
    expected.push_back("close");
    events = in_order_sink.wait_for(expected.size());
    in_order_sink.lines = nullptr;
  }
  EXPECT_TRUE(started && second_refused && all_taken && stopped && late_refused && stop_refused);
  EXPECT_EQ(expected, events);

  // Once closed, a card output may start again.
  ASSERT_TRUE(start_cards(&card_sink<&second_sink>, notice_of_dropped));
  ASSERT_TRUE(put_card("again"));
  ASSERT_TRUE(stop_cards());
  EXPECT_EQ((std::vector<std::string>{"open", "again", "close"}), second_sink.wait_for(3));
}

// While the sink is stuck, cards fill their budget and the rest are dropped
// at once; when the sink goes on, the cards kept come out in order, then a
// notice card counting exactly the dropped ones, before any later card.
TEST(OutputWriterTest, AFullCardOutputDropsAtOnceAndCountsInANoticeCard) {
  held_sink.hold();
  ASSERT_TRUE(start_cards(&card_sink<&held_sink>, notice_of_dropped));
  ASSERT_TRUE(put_card("first"));
  ASSERT_TRUE(held_sink.wait_until_held());
  std::vector<std::string> expected = {"open", "first"};
  const std::string filler(1000, 'c');
  int dropped = 0;
  for (int i = 0; dropped < 5; ++i) {
    const std::string card = std::to_string(i) + filler;
    if (put_card(card)) {
      ASSERT_EQ(0, dropped) << "a card was taken after one was dropped, before the notice";
      expected.push_back(card);
    } else {
      ++dropped;
    }
  }
  EXPECT_GT(expected.size(), 100u);
  held_sink.release();
  held_sink.wait_for(expected.size());
  ASSERT_TRUE(put_card("after"));
  expected.push_back("dropped 5");
  expected.push_back("after");
  ASSERT_TRUE(stop_cards());
  expected.push_back("close");
  EXPECT_EQ(expected, held_sink.wait_for(expected.size()));
}

// Waits, at most ten seconds, until the writer sleeps.
bool writer_sleeps() {
  for (int i = 0; i < 10000 && !writer_asleep_for_tests(); ++i) usleep(1000);
  return writer_asleep_for_tests();
}

// Right after a write, a card does not wake the writer, which spares the
// caller waking another thread; cards that reach 64 KiB do. Left alone, a
// card that did not wake it is written all the same, within a second.
TEST(OutputWriterTest, CardsWakeTheWriterOnlyPastABoundAndAreWrittenAnyway) {
  ASSERT_TRUE(start_cards(&card_sink<&lingering_sink>, notice_of_dropped));
  ASSERT_EQ(std::vector<std::string>{"open"}, lingering_sink.wait_for(1));
  ASSERT_TRUE(writer_sleeps());
  const uint64_t wakes = wake_requests_for_tests();
  ASSERT_TRUE(put_card("alone"));
  EXPECT_EQ(wakes, wake_requests_for_tests());
  EXPECT_EQ((std::vector<std::string>{"open", "alone"}), lingering_sink.wait_for(2));
  // Until a hand-over wakes it; tried again should the writer's pause run
  // out first on a loaded machine.
  const std::string card(1000, 'k');
  std::vector<std::string> expected = {"open", "alone"};
  bool woke_at_bound = false;
  size_t bytes = 0;
  for (int attempt = 0; attempt < 5 && !woke_at_bound; ++attempt) {
    ASSERT_TRUE(writer_sleeps());
    const uint64_t wakes = wake_requests_for_tests();
    for (bytes = 0; bytes < 128 * 1024 && wake_requests_for_tests() == wakes; bytes += card.size()) {
      ASSERT_TRUE(put_card(card));
      expected.push_back(card);
    }
    woke_at_bound = bytes >= 60 * 1024 && bytes <= 66 * 1024;
  }
  EXPECT_TRUE(woke_at_bound) << bytes;
  ASSERT_TRUE(stop_cards());
  expected.push_back("close");
  EXPECT_EQ(expected, lingering_sink.wait_for(expected.size()));
}

// The size of what fd holds, waiting at most kBound until it reaches size.
off_t wait_for_size(int fd, off_t size) {
  struct stat info = {};
  const auto until = std::chrono::steady_clock::now() + kBound;
  while (fstat(fd, &info) == 0 && info.st_size < size && std::chrono::steady_clock::now() < until) usleep(1000);
  return info.st_size;
}

// Right after a write, with no card output open, a line does not wake the
// writer, which spares the logging thread the waking of another one; lines
// that reach 64 KiB do. A line that did not wake it is written all the same
// soon after, with nobody waiting for it. The writer's pause is short, so
// each step may be tried again when a loaded machine let it run out first.
TEST(OutputWriterTest, LinesWakeTheWriterOnlyPastABoundAndAreWrittenAnyway) {
  char path[] = "/tmp/ombrix_lines_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  wait_until_lines_written();
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(dup2(fd, STDOUT_FILENO), 0);
  std::string expected;
  const auto put_line = [&expected](const std::string& line) {
    hand_over_line(line.data(), line.size());
    expected += line + "\n";
  };
  bool stayed_asleep = false;
  for (int attempt = 0; attempt < 20 && !stayed_asleep; ++attempt) {
    put_line("wakes " + std::to_string(attempt));
    ASSERT_TRUE(writer_sleeps());
    const uint64_t wakes = wake_requests_for_tests();
    put_line("alone " + std::to_string(attempt));
    stayed_asleep = wake_requests_for_tests() == wakes;
    EXPECT_EQ(static_cast<off_t>(expected.size()), wait_for_size(fd, expected.size()));
  }
  EXPECT_TRUE(stayed_asleep);
  bool woke_at_bound = false;
  size_t bytes = 0;
  const std::string line(999, 'l');
  for (int attempt = 0; attempt < 5 && !woke_at_bound; ++attempt) {
    ASSERT_TRUE(writer_sleeps());
    const uint64_t wakes = wake_requests_for_tests();
    for (bytes = 0; bytes < 128 * 1024 && wake_requests_for_tests() == wakes; bytes += line.size() + 1) {
      put_line(line);
    }
    woke_at_bound = bytes >= 60 * 1024 && bytes <= 66 * 1024;
  }
  EXPECT_TRUE(woke_at_bound) << bytes;
  wait_until_lines_written();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string written(expected.size() + 1, '\0');
  EXPECT_EQ(static_cast<ssize_t>(expected.size()), pread(fd, &written[0], written.size(), 0));
  written.resize(expected.size());
  EXPECT_TRUE(expected == written) << "the lines came out otherwise than handed over";
  close(fd);
}

// A thread that never waits for the writer (a modem callback) loses lines
// only once the lines' budget is full, while the writer is stuck in a stalled
// output, and does not wait for room; then every line kept comes out whole
// and in order, and the notice line counts exactly the others.
TEST(OutputWriterTest, LinesOfAThreadThatNeverWaitsAreDroppedOnlyPastTheBudget) {
  ASSERT_EQ(0, vx_loc_fw::log_set_global_tag("W"));
  const int kLines = 5000;
  const std::string padding(100, 'x');
  const std::string notice = "[W-LOG_UTIL] ";
  const std::string reason = " log lines dropped: the output queue was full";
  bool stalled, all;
  int next = 0, out_of_order = 0;
  long dropped = -1;
  std::string notice_reason;
  {
    test_support::StalledStdout out;
    ASSERT_TRUE(out.ok());
    {
      HandOverOnly callback;
      for (int i = 0; i < kLines; ++i) {
        const std::string line = std::to_string(i) + ' ' + padding;
        hand_over_line(line.data(), line.size());
      }
    }
    stalled = output_stalled_for_tests();
    all = out.read_until(
        [&](const std::string& line) {
          if (line.rfind(notice, 0) == 0) {
            dropped = std::stol(line.substr(notice.size()));
            notice_reason = line.substr(line.find(' ', notice.size()));
            return true;
          }
          if (line != std::to_string(next) + ' ' + padding) ++out_of_order;
          ++next;
          return false;
        },
        kBound);
  }
  // It dropped without waiting, so no wait ran out.
  EXPECT_FALSE(stalled);
  ASSERT_TRUE(all) << next << " lines, no notice";
  EXPECT_EQ(0, out_of_order);
  EXPECT_EQ(reason, notice_reason);
  EXPECT_GT(next, 1000);
  EXPECT_EQ(kLines, next + dropped);
}

// Standard output whose reader has gone: the writer's writes fail and the
// process goes on. Signals are not for the writer thread, so its write to the
// pipe gets EPIPE instead of raising a SIGPIPE that would end the process.
TEST(OutputWriterTest, AStandardOutputWithoutReaderDoesNotEndTheProcess) {
  // The child starts the writer thread: no thread of the library's may run
  // at the fork (ThreadSanitizer).
  ASSERT_TRUE(stop_writer_for_tests());
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    run_as_new_process_for_tests();
    signal(SIGPIPE, SIG_DFL);
    close(ends[0]);
    if (dup2(ends[1], STDOUT_FILENO) < 0) _exit(2);
    for (const char* line : {"nobody reads this", "nor this"}) {
      hand_over_line(line, strlen(line));
      wait_until_lines_written();
    }
    _exit(0);
  }
  ASSERT_GT(child, 0);
  close(ends[0]);
  close(ends[1]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit status " + std::to_string(WEXITSTATUS(status)));
}

// What waits when the process ends is written before it ends: here far more
// than the pipe holds (made as small as a pipe gets), so the writer is still
// at it when exit() begins.
TEST(OutputWriterTest, WhatWaitsAtExitIsWritten) {
  ASSERT_TRUE(stop_writer_for_tests());  // the child starts the writer thread
  const int kLines = 2000;
  const std::string text(100, 'e');
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  fcntl(ends[1], F_SETPIPE_SZ, 4096);
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    run_as_new_process_for_tests();
    close(ends[0]);
    if (dup2(ends[1], STDOUT_FILENO) < 0) _exit(2);
    close(ends[1]);
    HandOverOnly never_waits;
    for (int i = 0; i < kLines; ++i) hand_over_line(text.data(), text.size());
    exit(0);
  }
  ASSERT_GT(child, 0);
  close(ends[1]);
  std::string output;
  char chunk[65536];
  for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) output.append(chunk, static_cast<size_t>(n));
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(kLines, std::count(output.begin(), output.end(), '\n'));
}

}  // namespace
