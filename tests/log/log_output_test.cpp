// Standard output as a caller of the native methods sees it: the lines of a
// call, and those its callbacks logged meanwhile, are out before it calls into
// Java and before it returns; a modem callback's lines come out while no
// native method runs; and a log call whose write fails leaves errno alone.
//
// Each case runs in a child process of its own, since the fix-type setting and
// the modem client are set up once per process. The child is made to run as a
// process of its own (its lines written by the library's writer thread, as on a
// device), not as a forked child, whose lines its logging threads write.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "etc_overlay.h"
#include "fake_jni.h"
#include "loc_api_channel.h"
#include "loc_sim_control.h"
#include "output_for_tests.h"
#include "vx_loc_fw/log.h"

namespace {

using test_support::FakeJni;

// Exit codes of a child.
enum { kChildPassed = 0, kChildFailed = 1, kChildCannotRun = 2 };

const char kOutputFile[] = "/tmp/ombrix_log_output_XXXXXX";

std::string read_file(const std::string& path) {
  std::string text;
  FILE* file = fopen(path.c_str(), "r");
  if (file == nullptr) return text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  fclose(file);
  return text;
}

std::string output_path;

// What the child's standard output has received so far; what still waits
// in its stdio buffer is not there yet.
std::string output_so_far() { return read_file(output_path); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Runs body in a child whose standard output is a fresh file; the child ends
// with exit(), so that the library's exit-time handlers run. Returns the
// child's exit code and the file's content. Unless as_forked_child, the child
// runs as a process of its own.
int run_child(int (*body)(), std::string* output, bool as_forked_child = false) {
  char path[sizeof kOutputFile];
  memcpy(path, kOutputFile, sizeof path);
  const int fd = mkstemp(path);
  if (fd < 0) return kChildCannotRun;
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    if (!as_forked_child) vx_loc_fw::output::run_as_new_process_for_tests();
    output_path = path;
    if (dup2(fd, STDOUT_FILENO) < 0) _exit(kChildCannotRun);
    // Buffered as when standard output is a pipe, not a terminal.
    setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    exit(body());
  }
  close(fd);
  int status = 0;
  const bool exited = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status);
  *output = read_file(path);
  unlink(path);
  return exited ? WEXITSTATUS(status) : kChildCannotRun;
}

int init_and_connect(FakeJni& jni, vx_loc_fw::ERROR_LEVEL level) {
  if (Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), level) != 0) return 1;
  return Java_com_vantorix_location_ombrix_KelAdaptor_connect(jni.env(), jni.object());
}

// --- The line of the first fix's settings reading, before the listener ----

// The listener of each fix finds the settings line (logged by the first
// call) and the line of every answer so far (logged on the simulator's
// thread just before the answer wakes the call) written.
const int kFixes = 200;
int listener_calls = 0;
bool lines_before_java = true;

jclass JNICALL object_class(JNIEnv*, jobject object) { return reinterpret_cast<jclass>(object); }
jmethodID JNICALL callback_method(JNIEnv*, jclass clazz, const char*, const char*) {
  return reinterpret_cast<jmethodID>(clazz);
}
void JNICALL listener(JNIEnv*, jobject, jmethodID, va_list) {
  const std::string output = output_so_far();
  ++listener_calls;
  if (!contains(output, "ConfigFileImpl: cannot load config file") ||
      count_of(output, "] _vek_resp_callback ") < listener_calls) {
    lines_before_java = false;
  }
}

int lines_then_listener() {
  FakeJni jni;
  if (init_and_connect(jni, vx_loc_fw::EL_VERBOSE) != 0) return kChildCannotRun;
  JNINativeInterface_ table = {};
  table.GetObjectClass = object_class;
  table.GetMethodID = callback_method;
  table.CallVoidMethodV = listener;
  JNIEnv env;
  env.functions = &table;
  for (int i = 0; i < kFixes; ++i) {
    if (Java_com_vantorix_location_ombrix_KelAdaptor_getKelFix(&env, jni.object(), 0) != 0) return kChildCannotRun;
  }
  return listener_calls == kFixes && lines_before_java ? kChildPassed : kChildFailed;
}

TEST(LogOutputTest, LinesComeBeforeTheListener) {
  if (!test_support::can_overlay_etc()) GTEST_SKIP() << "needs root for a private mount namespace";
  // Without a settings file the first fix writes the reader's failure line.
  const int result = test_support::run_with_ombrix_conf(nullptr, [] {
    std::string output;
    const int code = run_child(lines_then_listener, &output);
    if (code != kChildPassed) fprintf(stderr, "the child's standard output:\n%s\n", output.c_str());
    return code;
  });
  EXPECT_EQ(kChildPassed, result);
}

// --- A call's lines and its callbacks' lines, before it returns -------------

int callback_lines_before_return() {
  FakeJni jni;
  if (init_and_connect(jni, vx_loc_fw::EL_VERBOSE) != 0) return kChildCannotRun;
  // The calls' own lines, written by the calls themselves, are out too.
  if (!contains(output_so_far(), "] connect exit\n")) return kChildFailed;
  // Both answers come on the simulator's thread, which only hands its lines
  // over; the injection itself writes nothing when it succeeds.
  if (Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(jni.env(), jni.object(), JNI_TRUE, 47.0, 8.5, 30.0f,
                                                                nullptr, nullptr, nullptr) != 0) {
    return kChildCannotRun;
  }
  const std::string output = output_so_far();
  return contains(output, "] _vek_resp_callback 57\n") && contains(output, "] _vek_resp_callback 71\n")
             ? kChildPassed
             : kChildFailed;
}

TEST(LogOutputTest, CallbackLinesOfACallAreOutBeforeItReturns) {
  std::string output;
  EXPECT_EQ(kChildPassed, run_child(callback_lines_before_return, &output)) << output;
}

// --- Stranded lines: each of 8 concurrent calls finds its lines out -------

const int kCallers = 8;
const int kCallsEach = 100;

// Each call injects a position of its own, whose debug line names it; the
// answers' callback lines cannot be told apart, but every call that has
// returned has had both of its own written.
int lines_out_when_each_call_returns() {
  FakeJni jni;
  if (init_and_connect(jni, vx_loc_fw::EL_VERBOSE) != 0) return kChildCannotRun;
  std::atomic<int> returned(0);
  std::atomic<int> failures(0);
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([c, &returned, &failures] {
      FakeJni own;
      for (int k = 0; k < kCallsEach; ++k) {
        const double latitude = 10.0 * c + 0.0625 * k;
        if (Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(own.env(), own.object(), JNI_TRUE, latitude, 8.5,
                                                                      30.0f, nullptr, nullptr, nullptr) != 0) {
          ++failures;
          return;
        }
        const int done = ++returned;
        const std::string output = output_so_far();
        char own_line[64];
        snprintf(own_line, sizeof own_line, "] latitude = %f ", latitude);
        const bool every_returned_call =
            count_of(output, "] KelAdaptor_sendWiFiFix skip scan result injection\n") >= done &&
            count_of(output, "] _vek_resp_callback 57\n") >= done &&
            count_of(output, "] _vek_resp_callback 71\n") >= done;
        if (!contains(output, own_line) || !every_returned_call) ++failures;
      }
    });
  }
  for (std::thread& t : callers) t.join();
  return failures == 0 ? kChildPassed : kChildFailed;
}

TEST(LogOutputTest, EveryLineOfACallIsOutWhenItReturns) {
  std::string output;
  EXPECT_EQ(kChildPassed, run_child(lines_out_when_each_call_returns, &output)) << output;
}

// --- A modem callback's lines while no native method runs -------------------

const int kErrors = 1000;
const std::chrono::seconds kLinesBound(30);

// The child: after connect, the simulator's thread reports kErrors error
// callbacks, each one line; then the child makes no call until the parent,
// which reads its standard output, has seen them all (or gives up) and says
// so on go_fd.
int callback_lines_while_idle(int go_fd) {
  FakeJni jni;
  if (init_and_connect(jni, vx_loc_fw::EL_ERROR) != 0) return kChildCannotRun;
  for (int i = 0; i < kErrors; ++i) {
    if (loc_sim_emit_error(1000 + i) != 0) return kChildCannotRun;
  }
  char go;
  return read(go_fd, &go, 1) == 1 ? kChildPassed : kChildCannotRun;
}

TEST(LogOutputTest, CallbackLinesComeOutWhileNoNativeMethodRuns) {
  int out[2], go[2];
  ASSERT_EQ(0, pipe(out));
  ASSERT_EQ(0, pipe(go));
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    vx_loc_fw::output::run_as_new_process_for_tests();
    close(out[0]);
    close(go[1]);
    if (dup2(out[1], STDOUT_FILENO) < 0) _exit(kChildCannotRun);
    _exit(callback_lines_while_idle(go[0]));
  }
  close(out[1]);
  close(go[0]);
  ASSERT_GT(child, 0);

  // Reads until every error line is there, the child ends or the bound
  // passes; lines only come from the writer thread, as the child calls
  // nothing meanwhile.
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + kLinesBound;
  while (count_of(output, "] _vek_error_callback ") < kErrors) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable = {out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) != 1) break;
    char chunk[4096];
    const ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    output.append(chunk, static_cast<size_t>(n));
  }
  const int seen = count_of(output, "] _vek_error_callback ");
  ASSERT_EQ(1, write(go[1], "G", 1));
  close(go[1]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  close(out[0]);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(kChildPassed, WEXITSTATUS(status));
  EXPECT_EQ(kErrors, seen);
  for (int i = 0; i < kErrors; i += 111) {
    EXPECT_TRUE(contains(output, "[OmbrixLP-KEL-LocAPIChannel] _vek_error_callback " + std::to_string(1000 + i) + "\n"))
        << i;
  }
}

// --- errno ---------------------------------------------------------------------

// Standard output is a descriptor open for reading only, so every write the
// log makes fails (with EBADF); the caller's errno must not show it. In a
// forked child the thread that logs makes those writes itself.
int errno_across_failed_writes() {
  const int read_only = open("/dev/null", O_RDONLY);
  if (read_only < 0 || dup2(read_only, STDOUT_FILENO) < 0) return kChildCannotRun;
  if (write(STDOUT_FILENO, "x", 1) >= 0 || errno != EBADF) return kChildCannotRun;
  vx_loc_fw::log_set_global_level(vx_loc_fw::EL_INFO);
  const int kMarker = 4242;
  for (int i = 0; i < 20; ++i) {
    errno = kMarker;
    vx_loc_fw::log_info("T", "line %d", i);
    if (errno != kMarker) return kChildFailed;
  }
  return kChildPassed;
}

TEST(LogOutputTest, ErrnoIsKeptWhenTheWriteFails) {
  std::string output;
  EXPECT_EQ(kChildPassed, run_child(errno_across_failed_writes, &output, true));
}

}  // namespace
