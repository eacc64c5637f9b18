/*
 * Runs a test body against the library in a forked child and turns the outcome into an exit code
 * for the parent. in_child() forks and sets the environment, run_library() initialises, connects,
 * calls the body and drains pending output, and the parent waits for the status. The remaining
 * helpers make single library calls, handle trace files, or count warnings in the captured log,
 * which belongs to the process that calls them.
 */
#include "capture_child.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "trace_format.h"
#include "loc_api_channel.h"
#include "loc_sim_control.h"
#include "log_capture.h"
#include "output_for_tests.h"

namespace trace_test {

namespace {

const unsigned kChildAlarmSeconds = 20;

int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

// The name depends on the calling process, so a case must build it before forking and hand it to
// the child; the child would get another name.
std::string scratch_path(const char* name) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/ombrix_trace_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int get_fix(test_support::FakeJni& jni, int word) {
  return Java_com_vantorix_location_ombrix_KelAdaptor_getKelFix(jni.env(), jni.object(), word);
}

int send_wifi(test_support::FakeJni& jni) {
  jintArray macs = jni.new_int_array({1, 2, 3, 4, 5, 6});
  jintArray rssis = jni.new_int_array({-50});
  jintArray channels = jni.new_int_array({6});
  return Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(jni.env(), jni.object(), JNI_TRUE, 48.1, 11.5,
                                                                  30.0f, macs, rssis, channels);
}

int fix_and_inject_on_threads(int threads, int rounds) {
  std::vector<std::thread> running;
  std::atomic<int> failures{0};
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&failures, t, rounds] {
      test_support::FakeJni own;
      for (int r = 0; r < rounds; ++r) {
        if (get_fix(own, t) != 0) ++failures;
        if (send_wifi(own) != 0) ++failures;
        // Keeps the thread's list of reports short however many rounds are run.
        if (own.reports.size() > 8) own.reports.clear();
      }
    });
  }
  for (std::thread& t : running) t.join();
  return failures;
}

bool flush_cards() { return vx_loc_fw::output::wait_until_written_for_tests(); }

int run_library(const std::function<int(test_support::FakeJni&)>& body) {
  alarm(kChildAlarmSeconds);
  vx_loc_fw::output::run_as_new_process_for_tests();
  test_support::FakeJni jni;
  int code = Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), 2);
  if (code == 0) code = Java_com_vantorix_location_ombrix_KelAdaptor_connect(jni.env(), jni.object());
  if (code == 0) code = body(jni);
  // Lets late events from the simulation arrive before the flush, so that their cards are written
  // as well. A failed flush gives 9 only if nothing failed earlier, so the first error is kept.
  loc_sim_wait_idle(3000);
  if (!flush_cards() && code == 0) code = 9;
  return code;
}

int in_child(const std::string& trace, const char* max_bytes, const std::function<int(test_support::FakeJni&)>& body,
             const std::function<void()>& before) {
  // Output still buffered at the fork would be copied into the child, which could then print it a
  // second time.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!trace.empty()) setenv(kTraceFileVariable, trace.c_str(), 1);
    if (max_bytes != nullptr) setenv(kTraceMaxBytesVariable, max_bytes, 1);
    before();
    // Leaves without running exit handlers or static destructors, which were set up for the
    // parent's test program.
    _exit(run_library(body));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return exit_status(status);
}

// The flush comes first because warnings can be logged while the cards are being written.
int capture_warnings() {
  flush_cards();
  return test_support::count_logged_containing("exchange trace: ") -
         test_support::count_logged_containing("exchange trace: capturing to");
}

// Returns 11 to 13 for the fix that failed, 14 for a wrong number of reports, 15 for a wrong
// number of warnings and 16 when the text does not match.
int fixes_with_one_warning(test_support::FakeJni& jni, const std::string& part) {
  for (int i = 0; i < 3; ++i) {
    if (get_fix(jni, i) != 0) return 11 + i;
  }
  if (jni.reports.size() != 3) return 14;
  if (capture_warnings() != 1) return 15;
  return test_support::count_logged_containing(part) == 1 ? 0 : 16;
}

}  // namespace trace_test
