// Logging from many threads while the settings change and while standard
// output is stalled. Built without the mutex-fault interposer, so that it
// also runs under ThreadSanitizer.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "stalled_child.h"
#include "stdout_lines.h"
#include "vx_loc_fw/log.h"

using namespace vx_loc_fw;
using test_support::clear_log;
using test_support::count_logged_containing;

namespace {

class LogConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, log_set_global_tag("G"));
    ASSERT_EQ(0, log_flush_all_local_level());
    clear_log();
  }
  void TearDown() override {
    log_set_global_level(static_cast<ERROR_LEVEL>(0));
    log_flush_all_local_level();
  }
};

// Messages look their tag up while another thread adds and removes entries
// around it: the entry they use is never missed, and none is read after it
// was freed (the sanitizer builds check the latter).
TEST_F(LogConcurrencyTest, TableChangesDoNotDisturbLookups) {
  ASSERT_EQ(0, log_set_global_level(EL_ERROR));
  ASSERT_EQ(0, log_set_local_level_for_tag("Kept", EL_VERBOSE));
  const int kReaders = 4, kEach = 2000;
  std::atomic<bool> stop(false);
  std::thread churn([&stop] {
    for (int i = 0; !stop.load(); ++i) {
      std::string tag = "Churn" + std::to_string(i % 7);
      EXPECT_EQ(0, log_set_local_level_for_tag(tag.c_str(), static_cast<ERROR_LEVEL>(i % 6)));
      if (i % 3 == 0) {
        EXPECT_EQ(0, log_flush_local_level_for_tag(("Churn" + std::to_string(i % 5)).c_str()));
      }
      EXPECT_EQ(0, log_set_local_level_for_tag("Kept", EL_VERBOSE));
    }
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([] {
      for (int i = 0; i < kEach; ++i) {
        log_verbose("Kept", "kept %d", i);
        log_verbose("Other", "other %d", i);
        log_debug(nullptr, "untagged %d", i);
      }
    });
  }
  for (std::thread& t : readers) t.join();
  stop = true;
  churn.join();
  EXPECT_EQ(kReaders * kEach, count_logged_containing("[Kept] kept "));
  EXPECT_EQ(0, count_logged_containing("other "));
  EXPECT_EQ(0, count_logged_containing("untagged "));
}

// The state is torn down and set up again while other threads log with a
// per-tag entry in place: a message sees the table or none, never a freed one.
TEST_F(LogConcurrencyTest, TeardownWhileMessagesLookUp) {
  ASSERT_EQ(0, log_set_global_level(EL_ERROR));
  std::atomic<bool> stop(false);
  std::vector<std::thread> writers;
  for (int w = 0; w < 3; ++w) {
    writers.emplace_back([&stop] {
      while (!stop.load()) log_verbose("Kept", "kept");
    });
  }
  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(0, log_set_local_level_for_tag("Kept", (round & 1) != 0 ? EL_VERBOSE : EL_ERROR));
    staticLogSetup.~StaticLogSetup();
    new (&staticLogSetup) StaticLogSetup();
  }
  stop = true;
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(0, log_set_local_level_for_tag("Kept", EL_VERBOSE));
  clear_log();
  log_verbose("Kept", "after");
  EXPECT_EQ(1, count_logged_containing("[Kept] after"));
}

// --- Standard output that nobody reads -------------------------------------

const int kWriters = 4;
const int kLinesEach = 1000;
const char kDroppedPrefix[] = "[G-LOG_UTIL] standard output was blocked: ";
const std::chrono::seconds kBound(120);

std::string padded_line(int writer, int line) {
  std::ostringstream text;
  text << "line " << line << ' ' << std::string(80, static_cast<char>('a' + writer));
  return text.str();
}

// Runs in a child whose standard output is a full pipe that the parent reads
// only after the child wrote to done_fd. Writers log passing lines; another
// thread, standing for a modem callback, logs only filtered ones. All but the
// one writer that is stuck in the stalled write must finish before the pipe
// is read. Returns the child's exit status.
int run_with_stalled_output(int out_fd, int done_fd) {
  // Lines an earlier case left waiting (a writer busy when they came) go to
  // this program's own output, not into the pipe whose lines this case counts.
  vx_loc_fw::stdout_lines.close();
  vx_loc_fw::stdout_lines.reopen();
  if (fcntl(out_fd, F_SETFL, O_NONBLOCK) != 0) return 20;
  while (write(out_fd, "#\n", 2) == 2) {
  }
  if (errno != EAGAIN || fcntl(out_fd, F_SETFL, 0) != 0) return 21;
  if (dup2(out_fd, STDOUT_FILENO) < 0) return 22;
  close(out_fd);
  // Every line goes to the pipe at once instead of gathering in the buffer.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  log_set_global_level(EL_INFO);

  std::mutex mutex;
  std::condition_variable changed;
  int finished = 0;
  auto finish = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    ++finished;
    changed.notify_all();
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([w, &finish] {
      std::string tag = "W" + std::to_string(w);
      for (int i = 0; i < kLinesEach; ++i) {
        log_info(tag.c_str(), "%s", padded_line(w, i).c_str());
        log_debug(tag.c_str(), "filtered %d", i);
      }
      finish();
    });
  }
  threads.emplace_back([&finish] {
    for (int i = 0; i < 20000; ++i) log_verbose("Callback", "indication %d", i);
    finish();
  });

  std::unique_lock<std::mutex> lock(mutex);
  if (!changed.wait_for(lock, kBound, [&] { return finished >= kWriters; })) return 23;
  if (write(done_fd, "R", 1) != 1) return 24;
  if (!changed.wait_for(lock, kBound, [&] { return finished == kWriters + 1; })) return 25;
  lock.unlock();
  for (std::thread& t : threads) t.join();
  // The Android log got every record, whether or not its line was dropped.
  if (count_logged_containing(" line ") != kWriters * kLinesEach) return 26;
  // Lines still waiting are written at exit, which the count below needs.
  exit(0);
}

TEST_F(LogConcurrencyTest, StalledOutputHoldsUpOnlyTheWritingThread) {
  const test_support::StalledChild child = test_support::run_stalled_child(run_with_stalled_output, kBound);
  ASSERT_TRUE(child.reported) << "the other threads were held up by the stalled output";
  ASSERT_TRUE(child.exited);
  ASSERT_EQ(0, child.exit_code);
  const std::string& output = child.output;

  // Every line is whole, each writer's lines keep their order, and the lines
  // dropped while the output was stalled are counted by the notice.
  std::istringstream lines(output);
  std::string line;
  int next[kWriters] = {};
  int seen = 0;
  long dropped = 0;
  while (std::getline(lines, line)) {
    if (line == "#") continue;
    if (line.rfind(kDroppedPrefix, 0) == 0) {
      dropped += std::stol(line.substr(sizeof kDroppedPrefix - 1));
      EXPECT_EQ(" log lines dropped", line.substr(line.find(' ', sizeof kDroppedPrefix - 1)));
      continue;
    }
    int writer = -1, number = -1;
    ASSERT_EQ(2, sscanf(line.c_str(), "[G-W%d] line %d ", &writer, &number)) << line;
    ASSERT_TRUE(writer >= 0 && writer < kWriters) << line;
    EXPECT_EQ("[G-W" + std::to_string(writer) + "] " + padded_line(writer, number), line);
    EXPECT_LE(next[writer], number) << line;
    next[writer] = number + 1;
    ++seen;
  }
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(kWriters * kLinesEach, seen + dropped);
}

}  // namespace
