// The adaptor with a standard output that nobody reads, at the verbose level:
// the library's writer thread is stuck in the write, and holds up neither the
// callers' fixes nor the modem's callbacks; once the output is read again
// every line comes out whole.
//
// The work runs in a child process whose standard output is a full pipe; the
// parent reads it only after the child reported. This program holds this one
// test, so that the parent has no thread of its own when it forks (which
// ThreadSanitizer needs).
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_jni.h"
#include "kel_fix_support.h"
#include "loc_sim_control.h"
#include "log_capture.h"
#include "output_for_tests.h"
#include "stalled_child.h"
#include "vx_loc_fw/log.h"

using test_support::count_logged_containing;
using test_support::FakeJni;

namespace {

const int kCallers = 4;
const int kFixesEach = 25;
const int32_t kEmittedError = 7;
const uint32_t kEmittedEvent = 9;
// Far longer than the fixes need, and than the channel's request time-out:
// a callback held up by the output makes the fixes fail, not this wait.
const std::chrono::seconds kBound(60);

// Exit codes of the child.
enum {
  kChildDone = 0,
  kNoInit = 10,
  kNoConnect,
  kCannotFill,
  kCallersHeldUp,
  kFixFailed,
  kCallbacksHeldUp,
  kRecordsMissing,
  kCannotReport,
};

// The child: fills the pipe out_fd, makes it its standard output, and calls
// getKelFix on kCallers threads. The writer thread is stuck in its write for
// good; every caller must get every fix, and the simulator's callbacks (an
// error and an event besides the answers) must run, before the child writes
// to done_fd and the parent reads the pipe.
int run_with_stalled_output(int out_fd, int done_fd) {
  // A process of its own, as on a device, not a child whose lines are
  // written by the threads that log them.
  vx_loc_fw::output::run_as_new_process_for_tests();
  if (dup2(out_fd, STDOUT_FILENO) < 0) return kCannotFill;
  close(out_fd);
  setvbuf(stdout, nullptr, _IOLBF, 0);  // each line goes to the pipe at once
  FakeJni main_jni;
  if (Java_com_vantorix_location_ombrix_KelAdaptor_init(main_jni.env(), main_jni.object(), vx_loc_fw::EL_VERBOSE) !=
      0) {
    return kNoInit;
  }
  if (Java_com_vantorix_location_ombrix_KelAdaptor_connect(nullptr, nullptr) != 0) return kNoConnect;
  fflush(stdout);
  if (fcntl(STDOUT_FILENO, F_SETFL, O_NONBLOCK) != 0) return kCannotFill;
  while (write(STDOUT_FILENO, "#\n", 2) == 2) {
  }
  if (errno != EAGAIN || fcntl(STDOUT_FILENO, F_SETFL, 0) != 0) return kCannotFill;
  test_support::clear_log();

  std::mutex mutex;
  std::condition_variable changed;
  int finished = 0;
  std::vector<int> failures(kCallers, 0);
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([c, &mutex, &changed, &finished, &failures] {
      FakeJni jni;
      int failed = 0;
      for (int i = 0; i < kFixesEach; ++i) {
        if (get_fix(jni, c * kFixesEach + i) != 0) ++failed;
      }
      if (jni.reports.size() != static_cast<size_t>(kFixesEach)) ++failed;
      std::lock_guard<std::mutex> lock(mutex);
      failures[c] = failed;
      ++finished;
      changed.notify_all();
    });
  }
  auto all_fixes_good = [&] {
    int failed = 0;
    for (int f : failures) failed += f;
    return failed == 0;
  };

  int code = kChildDone;
  std::unique_lock<std::mutex> lock(mutex);
  if (!changed.wait_for(lock, kBound, [&] { return finished == kCallers; })) {
    code = kCallersHeldUp;
  } else if (!all_fixes_good()) {
    code = kFixFailed;
  }
  lock.unlock();
  if (code == kChildDone) {
    const uint32_t bound_ms = static_cast<uint32_t>(std::chrono::milliseconds(kBound).count());
    if (loc_sim_emit_error(kEmittedError) != 0 || loc_sim_emit_event(kEmittedEvent) != 0 ||
        loc_sim_wait_idle(bound_ms) != 0) {
      code = kCallbacksHeldUp;
    } else if (count_logged_containing("] _vek_resp_callback ") != kCallers * kFixesEach ||
               count_logged_containing("] _vek_error_callback 7") != 1 ||
               count_logged_containing("] _vek_event_ind_callback 9") != 1) {
      // The Android records do not wait for the output.
      code = kRecordsMissing;
    }
  }
  // The parent reads the pipe from now on, which frees the writer.
  if (write(done_fd, code == kChildDone ? "R" : "F", 1) != 1 && code == kChildDone) code = kCannotReport;
  if (code != kChildDone) {
    // A held-up caller cannot be joined; the parent sees the code.
    _exit(code);
  }
  for (std::thread& t : callers) t.join();
  // The lines still waiting are written at exit.
  exit(code);
}

TEST(StalledOutputTest, FixesAndCallbacksKeepFlowing) {
  // Until the child reports, nobody reads the pipe.
  const test_support::StalledChild child = test_support::run_stalled_child(run_with_stalled_output, 2 * kBound);
  ASSERT_TRUE(child.reported) << "the child was held up by the stalled output";
  ASSERT_TRUE(child.exited);
  ASSERT_EQ(kChildDone, child.exit_code) << "report " << child.report;
  const std::string& output = child.output;

  // Every line is one of the adaptor's, whole.
  const std::string channel = "\\[OmbrixLP-KEL-LocAPIChannel\\] ";
  const std::regex whole(
      "#|"
      "\\[OmbrixLP-KEL-LOG_UTIL\\] [1-9][0-9]* log lines dropped: the output queue was full|" +
      channel + "_vek_resp_callback [0-9]+|" + channel + "_vek_error_callback 7|" + channel +
      "_vek_event_ind_callback 9|" + channel +
      "location validity \\(lat:1, lon:1, timestamp:[01](, tech:[01])?\\) from (best available|available wwan) "
      "position|" +
      channel + "\\(-?[0-9]+\\.[0-9]{7}, -?[0-9]+\\.[0-9]{7}\\), timestamp [0-9]+(, tech [0-9]+)?|" + channel +
      "(KelAdaptor_init enter: kelAdaptorClass 0x0|KelAdaptor_init exit, return kelAdaptorClass 0x[0-9a-f]+|"
      "connect enter|connect exit)|" + channel +
      "best avaialble kel fix has no timestamp, .*|" + channel + "kel_fix_type: -?[0-9]+|"
      "\\[OmbrixLP-KEL-ConfigFile\\] ConfigFileImpl: cannot load config file result \\[[0-9]+\\] "
      "\\[/etc/ombrix\\.conf\\], error \\[[0-9]+\\]\\[[^\\]]*\\], line\\[[0-9]+\\]");
  std::istringstream lines(output);
  std::string line;
  int fix_lines = 0;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(std::regex_match(line, whole)) << line;
    if (line.find("location validity") != std::string::npos) ++fix_lines;
  }
  EXPECT_TRUE(output.empty() || output.back() == '\n');
  EXPECT_GT(fix_lines, 0);
}

}  // namespace
