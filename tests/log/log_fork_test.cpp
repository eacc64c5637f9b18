// fork while another thread logs: no child hangs on a lock that thread held
// at the fork, each child's lines are written exactly once, and no line the
// parent had handed over is written by a child: those are the parent's to
// write, and it writes each once too.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "captured_stdout.h"
#include "vx_loc_fw/log.h"

using namespace vx_loc_fw;

namespace {

const int kChildren = 100;
const int kChildLines = 5;
const int kChildBoundMs = 10000;
const int kBurst = 200;

TEST(LogForkTest, ChildrenOfALoggingProcessNeitherHangNorRepeatLines) {
  ASSERT_EQ(0, log_set_global_tag("F"));
  ASSERT_EQ(0, log_set_global_level(EL_INFO));
  std::string text;
  auto out = std::make_unique<test_support::CapturedStdout>();
  // The logger logs a burst of lines for every child, and the child is
  // forked while the burst goes on.
  std::mutex mutex;
  std::condition_variable changed;
  int allowed = 0;
  bool stop = false;
  int parent_lines = 0;
  std::thread logger([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (int i = 0;; ++i) {
      changed.wait(lock, [&] { return stop || i < allowed; });
      if (i >= allowed) return;
      lock.unlock();
      log_info("P", "parent %d", i);
      lock.lock();
      parent_lines = i + 1;
    }
  });
  int hung = 0;
  for (int c = 0; c < kChildren && hung == 0; ++c) {
    // The child holds the write end until it ends: the read end sees the
    // end of the pipe then.
    int alive[2];
    ASSERT_EQ(0, pipe(alive));
    {
      std::lock_guard<std::mutex> lock(mutex);
      allowed += kBurst;
      changed.notify_all();
    }
    const pid_t child = fork();
    if (child == 0) {
      close(alive[0]);
      for (int j = 0; j < kChildLines; ++j) log_info("K", "child %d line %d", c, j);
      exit(0);
    }
    ASSERT_GT(child, 0);
    close(alive[1]);
    pollfd ended = {alive[0], POLLIN, 0};
    if (poll(&ended, 1, kChildBoundMs) != 1) {
      ++hung;
      kill(child, SIGKILL);
    }
    close(alive[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(hung != 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "child " << c;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    changed.notify_all();
  }
  logger.join();
  text = out->text();
  out.reset();
  ASSERT_EQ(0, hung) << "a child hung";

  std::map<std::string, int> times;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    ++times[text.substr(at, end - at)];
  }
  // Every line expected, and how many are not there exactly once.
  std::vector<std::string> expected;
  for (int c = 0; c < kChildren; ++c) {
    for (int j = 0; j < kChildLines; ++j) {
      expected.push_back("[F-K] child " + std::to_string(c) + " line " + std::to_string(j));
    }
  }
  for (int i = 0; i < parent_lines; ++i) expected.push_back("[F-P] parent " + std::to_string(i));
  int wrong = 0;
  std::string first_wrong;
  for (const std::string& line : expected) {
    const int n = times[line];
    if (n != 1 && wrong++ == 0) first_wrong = line + " written " + std::to_string(n) + " times";
  }
  EXPECT_EQ(0, wrong) << "of " << expected.size() << " lines; the first: " << first_wrong;
  log_set_global_level(static_cast<ERROR_LEVEL>(0));
}

}  // namespace
