// What the platform's log settings change: liblog's threshold for the global
// tag (on a device the log.tag.<TAG> property, here the process's minimum
// priority) decides alone which records reach the Android log, above or below
// the log's own threshold; standard output follows the log's own threshold
// only, and can be turned off when the library loads.
#include <android/log.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <string>

#include "captured_stdout.h"
#include "log_capture.h"
#include "output_for_tests.h"
#include "vx_loc_fw/log.h"

using namespace vx_loc_fw;
using test_support::clear_log;
using test_support::log_texts;

using test_support::CapturedStdout;

namespace {

class LogPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, log_set_global_tag("P")); }
  void TearDown() override {
    __android_log_set_minimum_priority(ANDROID_LOG_DEFAULT);
    log_set_global_level(static_cast<ERROR_LEVEL>(0));
  }
};

TEST_F(LogPlatformTest, PlatformThresholdDecidesTheAndroidLogAlone) {
  struct Case {
    int minimum_priority;  // the platform's setting
    int level;             // the log's own global level
    const char* android;   // records written, of an info and a warning line
    const char* stdout_lines;
  } cases[] = {
      {ANDROID_LOG_DEFAULT, EL_WARNING, "w", "w"},  // no setting: the log's own level
      {ANDROID_LOG_WARN, EL_VERBOSE, "w", "iw"},    // lowered
      {ANDROID_LOG_INFO, 0, "iw", ""},              // raised
      {ANDROID_LOG_SILENT, EL_VERBOSE, "", "iw"},   // closed
  };
  for (const Case& c : cases) {
    CapturedStdout out;
    __android_log_set_minimum_priority(c.minimum_priority);
    ASSERT_EQ(0, log_set_global_level(static_cast<ERROR_LEVEL>(c.level)));  // reads the setting
    clear_log();
    log_info("T", "i");
    log_warning("T", "w");
    std::string android;
    for (const std::string& text : log_texts()) android += text.substr(text.size() - 1);
    std::string lines;
    for (char line : {'i', 'w'}) {
      if (out.text().find(std::string("[P-T] ") + line + "\n") != std::string::npos) lines += line;
    }
    EXPECT_EQ(c.android, android) << "minimum priority " << c.minimum_priority << ", level " << c.level;
    EXPECT_EQ(c.stdout_lines, lines) << "minimum priority " << c.minimum_priority << ", level " << c.level;
  }
}

// Whether a thread of this process is the library's writer, by its name.
bool writer_thread_runs() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  bool found = false;
  for (dirent* task; !found && (task = readdir(tasks)) != nullptr;) {
    std::string name;
    std::getline(std::ifstream(std::string("/proc/self/task/") + task->d_name + "/comm"), name);
    found = name == "ombrix-writer";
  }
  closedir(tasks);
  return found;
}

// Turned off, lines are neither written nor handed over: no writer thread
// starts for them.
TEST_F(LogPlatformTest, StdoutLinesCanBeTurnedOffAtLoad) {
  ASSERT_EQ(0, log_set_global_level(EL_INFO));
  CapturedStdout out;
  ASSERT_TRUE(output::stop_writer_for_tests());
  for (const char* setting : {"off", "0", "on"}) {
    setenv("OMBRIX_LOG_STDOUT", setting, 1);
    staticLogSetup.~StaticLogSetup();  // as an unload and a load again
    new (&staticLogSetup) StaticLogSetup();
    clear_log();
    log_info("T", "%s", setting);
    EXPECT_EQ(1u, log_texts().size()) << setting;  // the Android log is not affected
    EXPECT_EQ(std::string(setting) == "on", writer_thread_runs()) << setting;
  }
  unsetenv("OMBRIX_LOG_STDOUT");
  EXPECT_EQ("[P-T] on\n", out.text());
}

}  // namespace
