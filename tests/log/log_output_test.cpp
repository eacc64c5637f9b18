// Standard output as a caller of the native methods sees it: lines that
// threads which never write themselves handed over are out before a native
// method calls into Java and before it returns, and at the latest when the
// process exits; and a log call whose write fails leaves errno alone.
//
// Each case runs in a child process of its own, with its standard output in
// a file, since the fix-type setting and the modem client are set up once per
// process and the last lines come out only at exit.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "etc_overlay.h"
#include "fake_jni.h"
#include "loc_api_channel.h"
#include "loc_sim_control.h"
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

// Runs body in a child whose standard output is a fresh file; the child ends
// with exit(), so that the library's exit-time handlers run. Returns the
// child's exit code and the file's content.
int run_child(int (*body)(), std::string* output) {
  char path[sizeof kOutputFile];
  memcpy(path, kOutputFile, sizeof path);
  const int fd = mkstemp(path);
  if (fd < 0) return kChildCannotRun;
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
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

bool config_line_before_java = false;

jclass JNICALL object_class(JNIEnv*, jobject object) { return reinterpret_cast<jclass>(object); }
jmethodID JNICALL callback_method(JNIEnv*, jclass clazz, const char*, const char*) {
  return reinterpret_cast<jmethodID>(clazz);
}
void JNICALL listener(JNIEnv*, jobject, jmethodID, va_list) {
  config_line_before_java = contains(output_so_far(), "ConfigFileImpl: cannot load config file");
}

int settings_line_then_fix() {
  FakeJni jni;
  if (init_and_connect(jni, vx_loc_fw::EL_ERROR) != 0) return kChildCannotRun;
  JNINativeInterface_ table = {};
  table.GetObjectClass = object_class;
  table.GetMethodID = callback_method;
  table.CallVoidMethodV = listener;
  JNIEnv env;
  env.functions = &table;
  if (Java_com_vantorix_location_ombrix_KelAdaptor_getKelFix(&env, jni.object(), 0) != 0) return kChildCannotRun;
  return config_line_before_java ? kChildPassed : kChildFailed;
}

TEST(LogOutputTest, SettingsLineComesBeforeTheListener) {
  if (!test_support::can_overlay_etc()) GTEST_SKIP() << "needs root for a private mount namespace";
  // Without a settings file the first fix writes the reader's failure line.
  const int result = test_support::run_with_ombrix_conf(nullptr, [] {
    std::string output;
    const int code = run_child(settings_line_then_fix, &output);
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

// --- A late callback line with no native method after it --------------------

int late_callback_line() {
  FakeJni jni;
  if (init_and_connect(jni, vx_loc_fw::EL_WARNING) != 0) return kChildCannotRun;
  if (loc_sim_emit_error(7) != 0 || loc_sim_wait_idle(10000) != 0) return kChildCannotRun;
  return contains(output_so_far(), "_vek_error_callback") ? kChildFailed : kChildPassed;
}

TEST(LogOutputTest, LateCallbackLineIsWrittenAtExit) {
  std::string output;
  ASSERT_EQ(kChildPassed, run_child(late_callback_line, &output)) << output;
  EXPECT_TRUE(contains(output, "[OmbrixLP-KEL-LocAPIChannel] _vek_error_callback 7\n")) << output;
}

// --- errno ---------------------------------------------------------------------

// Standard output is a descriptor open for reading only, so every write the
// log makes fails (with EBADF); the caller's errno must not show it.
int errno_across_failed_writes() {
  const int read_only = open("/dev/null", O_RDONLY);
  if (read_only < 0 || dup2(read_only, STDOUT_FILENO) < 0) return kChildCannotRun;
  setvbuf(stdout, nullptr, _IONBF, 0);
  vx_loc_fw::log_set_global_level(vx_loc_fw::EL_INFO);
  const int kMarker = 4242;
  for (int i = 0; i < 20; ++i) {
    errno = kMarker;
    vx_loc_fw::log_info("T", "line %d", i);
    if (errno != kMarker) return kChildFailed;
  }
  return ferror(stdout) ? kChildPassed : kChildCannotRun;  // the writes did fail
}

TEST(LogOutputTest, ErrnoIsKeptWhenTheWriteFails) {
  std::string output;
  EXPECT_EQ(kChildPassed, run_child(errno_across_failed_writes, &output));
}

}  // namespace
