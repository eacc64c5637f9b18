// Standard-output lines of threads that log as fast as they can, with the
// whole process on one CPU, where the library's writer thread competes with
// them for it: while the output takes bytes no line is lost, and each thread's
// lines keep their order; while it is stalled the threads are not held up, and
// the notice counts exactly the lines lost.
//
// The test pins its thread to one CPU, then ends the writer thread, which the
// next line starts again from a thread started here: it inherits the CPU.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "captured_stdout.h"
#include "output_for_tests.h"
#include "stalled_stdout.h"
#include "vx_loc_fw/log.h"

using namespace vx_loc_fw;

namespace {

const std::chrono::seconds kBound(60);
const char kPadding[] = "--------------------------------------------------------------------------------";

class OneCpuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cpu_set_t allowed;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof allowed, &allowed));
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
    ASSERT_TRUE(output::stop_writer_for_tests());
  }
  void SetUp() override {
    ASSERT_EQ(0, log_set_global_tag("C"));
    ASSERT_EQ(0, log_set_global_level(EL_INFO));
  }
  void TearDown() override { log_set_global_level(static_cast<ERROR_LEVEL>(0)); }
};

// Starts threads that each log lines_each numbered lines, and waits, at most
// kBound, until all are done; false when some thread was held up.
bool log_from_threads(int threads, int lines_each) {
  std::mutex mutex;
  std::condition_variable changed;
  int done = 0;
  std::vector<std::thread> loggers;
  for (int t = 0; t < threads; ++t) {
    loggers.emplace_back([t, lines_each, &mutex, &changed, &done] {
      const std::string tag = "W" + std::to_string(t);
      for (int i = 0; i < lines_each; ++i) log_info(tag.c_str(), "line %d %s", i, kPadding);
      std::lock_guard<std::mutex> lock(mutex);
      ++done;
      changed.notify_all();
    });
  }
  std::unique_lock<std::mutex> lock(mutex);
  const bool all = changed.wait_for(lock, kBound, [&] { return done == threads; });
  lock.unlock();
  if (!all) {
    for (std::thread& t : loggers) t.detach();
    return false;
  }
  for (std::thread& t : loggers) t.join();
  return true;
}

// The number of a logger's line, -1 for its writer, or false for any other
// line.
bool parse(const std::string& line, int* writer, int* number) {
  return sscanf(line.c_str(), "[C-W%d] line %d ", writer, number) == 2 &&
         line == "[C-W" + std::to_string(*writer) + "] line " + std::to_string(*number) + ' ' + kPadding;
}

TEST_F(OneCpuTest, AStalledOutputHoldsUpNoThreadAndTheDropCountIsExact) {
  const int kThreads = 8, kLinesEach = 5000;
  const std::string notice = "[C-LOG_UTIL] ";
  const std::string reason = " log lines dropped: the output queue was full";
  std::vector<int> next(kThreads, 0);
  long seen = 0, dropped = 0;
  int strange = 0, out_of_order = 0;
  bool held_up, all;
  {
    test_support::StalledStdout out;
    ASSERT_TRUE(out.ok());
    held_up = !log_from_threads(kThreads, kLinesEach);
    all = !held_up && out.read_until(
                          [&](const std::string& line) {
                            int writer = -1, number = -1;
                            if (line.rfind(notice, 0) == 0) {
                              dropped += std::stol(line.substr(notice.size()));
                              if (line.substr(line.find(' ', notice.size())) != reason) ++strange;
                            } else if (!parse(line, &writer, &number) || writer >= kThreads) {
                              ++strange;
                            } else {
                              if (number < next[writer]) ++out_of_order;
                              next[writer] = number + 1;
                              ++seen;
                            }
                            return seen + dropped >= kThreads * kLinesEach;
                          },
                          kBound);
  }
  ASSERT_FALSE(held_up) << "the threads were held up by the stalled output";
  ASSERT_TRUE(all) << seen << " lines and " << dropped << " counted dropped";
  EXPECT_EQ(0, strange);
  EXPECT_EQ(0, out_of_order);
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(kThreads * kLinesEach, seen + dropped);
}

// After the stall above: once the output takes bytes again, threads wait for
// room again.
TEST_F(OneCpuTest, NoLineIsLostWhileTheOutputTakesBytes) {
  const int kLinesEach = 20000;
  for (int threads : {2, 8}) {
    std::string text;
    bool held_up;
    {
      test_support::CapturedStdout out;
      held_up = !log_from_threads(threads, kLinesEach);
      text = out.text();
    }
    ASSERT_FALSE(held_up) << threads << " threads were held up";
    std::vector<int> next(threads, 0);
    int lines = 0;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = text.substr(at, end - at);
      int writer = -1, number = -1;
      ASSERT_TRUE(parse(line, &writer, &number) && writer < threads) << line;
      ASSERT_EQ(next[writer], number) << "thread " << writer << " of " << threads << ": lines lost";
      ++next[writer];
      ++lines;
    }
    EXPECT_EQ(threads * kLinesEach, lines) << threads << " threads";
  }
}

}  // namespace
