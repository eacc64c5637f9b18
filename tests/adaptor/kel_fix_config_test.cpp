#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "etc_overlay.h"
#include "fake_jni.h"
#include "kel_fix_support.h"
#include "loc_api_channel.h"
#include "loc_sim_control.h"
#include "log_capture.h"
#include "run_together.h"
#include "unix_clock.h"
#include "vx_loc_fw/config.h"
#include "vx_loc_fw/log.h"

using test_support::FakeJni;
using test_support::ReportedFix;

// This program never asks for a fix or opens the channel itself: every case
// forks a child that starts from the state of a freshly loaded library.

// Each case runs in a child process with its own /etc/ombrix.conf, so the
// process-wide setting starts unread. The child reports what it saw as bits:
// 1 the first request was 103, 2 the second was 103, 4 * the number of
// "kel_fix_type" debug lines, 16 * the number of conversion failures logged.
class KelFixConfigTest : public ::testing::Test {};

namespace {

int two_fixes_in_child() {
  FakeJni jni;
  if (Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), vx_loc_fw::EL_VERBOSE) != 0) return 200;
  if (Java_com_vantorix_location_ombrix_KelAdaptor_connect(jni.env(), jni.object()) != 0) return 201;
  test_support::clear_log();
  if (get_fix(jni, 0) != 0 || get_fix(jni, 0) != 0) return 202;
  uint32_t first = 0, second = 0;
  loc_sim_request(0, &first, nullptr, 0);
  loc_sim_request(1, &second, nullptr, 0);
  return (first == 103 ? 1 : 0) | (second == 103 ? 2 : 0) |
         4 * test_support::count_logged_containing("kel_fix_type: ") |
         16 * test_support::count_logged_containing("getInt32 failed [USE_KEL_FIX_WITH_GPS_CONTENT] 104");
}

}  // namespace

// The example settings file the tree ships (etc/ombrix.conf): it parses,
// and every setting in it is a commented example, so a device that installs
// it keeps every default.
TEST_F(KelFixConfigTest, ShippedExampleKeepsEveryDefault) {
  vx_loc_fw::ConfigFile* config = vx_loc_fw::ConfigFile::createInstance(OMBRIX_EXAMPLE_SETTINGS, 1023, false);
  ASSERT_NE(nullptr, config);
  EXPECT_TRUE(config->isLoaded());
  for (const char* key : {"USE_KEL_FIX_WITH_GPS_CONTENT", "OMBRIX_TRACE", "OMBRIX_TRACE_MAX_BYTES"}) {
    const char* value = nullptr;
    EXPECT_EQ(vx_loc_fw::CONFIG_ABSENT, config->getString(key, &value)) << key << " = " << (value ? value : "");
  }
  delete config;
}

TEST_F(KelFixConfigTest, TheFileSettlesTheRequestOnce) {
  if (!test_support::can_overlay_etc()) GTEST_SKIP() << "needs root for a private mount namespace";
  std::ifstream example(OMBRIX_EXAMPLE_SETTINGS);
  const std::string shipped((std::istreambuf_iterator<char>(example)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(shipped.empty());
  struct Case {
    const char* contents;  // null: no file
    int seen;
  } cases[] = {
      {nullptr, 0},
      {"USE_KEL_FIX_WITH_GPS_CONTENT = 1\n", 1 | 2 | 4},
      {"# only other keys\nOTHER_KEY = 1\n", 4},
      {"USE_KEL_FIX_WITH_GPS_CONTENT = -1\n", 0},
      {"USE_KEL_FIX_WITH_GPS_CONTENT = yes\n", 2 * 16},  // unread: read again at the next fix
      {"USE_KEL_FIX_WITH_GPS_CONTENT = 2\n", 2 * 4},     // 2 leaves it unread as well
      {"USE_KEL_FIX_WITH_GPS_CONTENT = 0\nUSE_KEL_FIX_WITH_GPS_CONTENT = 1\n", 1 | 2 | 4},
      {shipped.c_str(), 4},  // the example: loaded, the key absent, request 131
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents ? c.contents : "(no file)");
    EXPECT_EQ(c.seen, test_support::run_with_ombrix_conf(c.contents, two_fixes_in_child));
  }
}

namespace {

int best_fix_without_timestamp_in_child() {
  FakeJni jni;
  if (Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), vx_loc_fw::EL_VERBOSE) != 0) return 200;
  if (Java_com_vantorix_location_ombrix_KelAdaptor_connect(jni.env(), jni.object()) != 0) return 201;
  LocSimFix fix = sample_fix(0);
  fix.techValid = 1;
  loc_sim_set_fix(103, &fix);
  int64_t before = unix_time_ms();
  if (get_fix(jni, 0) != 0) return 202;
  int64_t after = unix_time_ms();
  if (jni.reports.size() != 1) return 203;
  const ReportedFix& r = jni.reports[0];
  if (!r.techValid || r.tech != 0x24) return 204;
  if (!r.timestampValid || r.timestampMs < before || r.timestampMs > after) return 205;
  if (r.latitude != 47.3769 || r.uncertainty != 42.5f || r.uncertaintyValid) return 206;
  if (test_support::count_logged_containing(
          "best avaialble kel fix has no timestamp, timestamp on AProc to ") != 1) return 207;
  if (!test_support::logged("[LocAPIChannel] location validity (lat:1, lon:1, timestamp:0, tech:1) from best "
                            "available position")) return 208;
  if (!test_support::logged("[LocAPIChannel] (47.3769000, 8.5417000), timestamp 1767052800123, tech 36")) return 209;

  // With a timestamp the service's own reaches Java.
  fix.timestampValid = 1;
  loc_sim_set_fix(103, &fix);
  if (get_fix(jni, 0) != 0 || jni.reports.size() != 2) return 210;
  if (jni.reports[1].timestampMs != 1767052800123LL || !jni.reports[1].timestampValid) return 211;
  return 0;
}

}  // namespace

TEST_F(KelFixConfigTest, BestFixWithoutTimestampGetsTheClockTime) {
  if (!test_support::can_overlay_etc()) GTEST_SKIP() << "needs root for a private mount namespace";
  EXPECT_EQ(0, test_support::run_with_ombrix_conf("USE_KEL_FIX_WITH_GPS_CONTENT=1\n",
                                                  best_fix_without_timestamp_in_child));
}

namespace {

// Eight first fixes at once, then one more. Returns how many lines containing
// part were logged by the eight, plus 16 times the number after the ninth.
int concurrent_first_fixes_in_child(const char* part) {
  FakeJni jni;
  if (Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), vx_loc_fw::EL_VERBOSE) != 0) return 250;
  if (Java_com_vantorix_location_ombrix_KelAdaptor_connect(jni.env(), jni.object()) != 0) return 251;
  test_support::clear_log();
  for (int code : run_together(8, [](int) {
         FakeJni own;
         return get_fix(own, 0);
       })) {
    if (code != 0) return 252;
  }
  const int together = test_support::count_logged_containing(part);
  if (get_fix(jni, 0) != 0) return 253;
  return together + 16 * (test_support::count_logged_containing(part) - together);
}

}  // namespace

TEST_F(KelFixConfigTest, ConcurrentFirstFixesReadTheFileOnce) {
  if (!test_support::can_overlay_etc()) GTEST_SKIP() << "needs root for a private mount namespace";
  struct Case {
    const char* contents;  // null: no file
    const char* part;      // what one reading logs
    bool settles;
  } cases[] = {
      {nullptr, "cannot load config file", true},
      {"USE_KEL_FIX_WITH_GPS_CONTENT = 1\n", "kel_fix_type: 1", true},
      {"USE_KEL_FIX_WITH_GPS_CONTENT = yes\n", "getInt32 failed [USE_KEL_FIX_WITH_GPS_CONTENT] 104", false},
      {"USE_KEL_FIX_WITH_GPS_CONTENT = 2\n", "kel_fix_type: 2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents ? c.contents : "(no file)");
    const int seen =
        test_support::run_with_ombrix_conf(c.contents, [&c] { return concurrent_first_fixes_in_child(c.part); });
    if (c.settles) {
      // One reading however the eight overlap, and none after it.
      EXPECT_EQ(1, seen);
    } else {
      // Calls that overlap a reading share it, but one that starts after a
      // reading left the setting unread reads again: one reading or more
      // for the eight, however they were scheduled, and one for the ninth.
      EXPECT_LE(1, seen % 16) << seen;
      EXPECT_GE(8, seen % 16) << seen;
      EXPECT_EQ(1, seen / 16) << seen;
    }
  }
}

// Something other than a file at /etc/ombrix.conf (a FIFO no one writes, a
// directory, a device) is the reader's load error, at once: connect and the
// first fix go on with the defaults instead of waiting on an open that
// never returns.
TEST_F(KelFixConfigTest, SettingsPathThatIsNoFileIsRefusedAtOnce) {
  if (!test_support::can_overlay_etc()) GTEST_SKIP() << "needs root for a private mount namespace";
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;
  } cases[] = {
      {"FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }},
      {"directory", [](const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }},
      {"device", [](const std::string& path) { return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(0, test_support::run_with_ombrix_conf_made(c.make, [] {
                // An open that waits ends the child here instead of the run.
                alarm(20);
                FakeJni jni;
                if (Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), 2) != 0) return 11;
                if (Java_com_vantorix_location_ombrix_KelAdaptor_connect(jni.env(), jni.object()) != 0) return 12;
                if (get_fix(jni, 0) != 0) return 13;
                uint32_t id = 0;
                if (loc_sim_request(0, &id, nullptr, 0) < 0 || id != 131) return 14;
                return test_support::count_logged_containing("cannot load config file result [3]") >= 1 ? 0 : 15;
              }));
  }
}
