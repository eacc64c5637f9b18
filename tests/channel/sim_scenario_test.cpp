/*
 * Steers a simulated modem through settings and checks what a client then sees. Settings arrive
 * one by one through loc_sim_set, from a file given to loc_sim_load_scenario, or from a file named
 * in the environment. Their effect is read back as the status in the answer to a request, which
 * needs a connected client handle first, or as the stored fix. Refused lines are compared with the
 * whole text on standard error. Settings are reached through free functions rather than an object,
 * so they can outlast the test that made them.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "channel_fixture.h"
#include "loc_service_messages.h"

namespace {

const uint32_t kTimeoutMs = LocAPIChannel::kRequestTimeoutMs;

// The ASSERT ends only this helper, not the calling test. Mode "w" drops the earlier content, so
// one path serves several contents in turn, and the explicit size lets text with NUL bytes through
// whole.
void write_file(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, f) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// Status starts at 0xFFFFFFFF, which no test expects, so an answer that was not filled in cannot
// pass for a real status. A failed send is recorded, but the function still returns a value.
// Connect first: the request uses the global client handle.
uint32_t status_of(uint32_t id) {
  StatusInd status = {0xFFFFFFFFu};
  uint8_t req[2520] = {0};
  EXPECT_EQ(0, loc_sync_send_req(gLocApiChannel.clientHandle, id, req, kTimeoutMs, id, &status));
  return status.status;
}

}  // namespace

TEST(SimScenarioKeys, SettingsAreParsedStrictly) {
  struct Case {
    const char* key;
    const char* value;
    // 0 for an accepted setting, 1 for a key that is not known, 2 for a known key whose value is
    // refused. So "timeout.131x" gives 1, while "status.57" with an empty value gives 2. Numbers
    // are refused just past their width: 4294967296 is 2^32 and 18446744073709551616 is 2^64.
    int rc;
  } cases[] = {
      {"open", "fail", 0},
      {"open", "nohandle", 0},
      {"open", "maybe", 2},
      {"delay_ms", "20", 0},
      {"delay_ms", "-1", 2},
      {"delay_ms", "4294967296", 2},
      {"null_cookie", "2", 2},
      {"timeout.131", "1", 0},
      {"timeout.131x", "1", 1},
      {"fail.57", "1", 0},
      {"status.57", "5", 0},
      {"status.57", "", 2},
      {"status.", "5", 1},
      {"fix.103.timestampValid", "0", 0},
      {"fix.103.techValid", "256", 2},
      {"fix.131.timestampMs", "now", 0},
      {"fix.131.latitude", "48.5x", 2},
      {"fix.131.altitude", "1", 1},
      {"fix.57.latitude", "1", 1},
      {"bogus", "1", 1},
      {"track.end", "loop", 0},
      {"track.end", "sometimes", 2},
      {"track.step_ms", "1000", 0},
      {"track.step_ms", "-1", 2},
      {"track.seed", "18446744073709551615", 0},
      {"track.seed", "18446744073709551616", 2},
      {"track.sigma_m", "5.5", 0},
      {"track.sigma_m", "nan", 2},
      {"track.outlier_m", "1000001", 2},
      {"track.outlier_share", "1.5", 2},
      {"track.uncertainty_m", "-1", 2},
      {"track.uncertainty_factor", "0.5", 0},
      {"track.uncertainty_factor", "1001", 2},
      {"track.file", "/nonexistent/track.gpx", 2},
      {"track.colour", "1", 1},
  };
  testing::internal::CaptureStderr();  // the refused track file's reason
  for (const Case& c : cases) {
    EXPECT_EQ(c.rc, loc_sim_set(c.key, c.value)) << c.key << " = " << c.value;
  }
  // The text is dropped, but the capture has to be closed: gtest allows one capture of standard
  // error at a time.
  testing::internal::GetCapturedStderr();
  // Accepted rows such as fail.57 are in force by now and would otherwise reach later tests in
  // this process.
  loc_sim_reset();
}

// A scenario file: comments and blank lines are skipped, a refused line is
// reported by number, and every other line still takes effect.
TEST_F(ChannelTest, ScenarioFileSteersTheAnswers) {
  ASSERT_EQ(0, connect());
  // The process id keeps test programs running side by side from overwriting each other's file.
  std::string path = testing::TempDir() + "ombrix_sim_scenario_" + std::to_string(getpid()) + ".txt";
  write_file(path,
             "# answers for one run\n"
             "\n"
             "  status.57 = 5  \n"
             "fix.103.timestampValid = 0\n"
             "fix.103.timestampMs = 42\n"
             "colour = blue\n"
             "fix.103.tech=9\n");
  EXPECT_EQ(6, loc_sim_load_scenario(path.c_str()));
  EXPECT_EQ(5u, status_of(kMsgCoarsePosition));
  EXPECT_EQ(0u, status_of(kMsgWifiApInfo));
  LocSimFix best;
  ASSERT_EQ(0, loc_sim_get_fix(kMsgBestPosition, &best));
  EXPECT_EQ(0, best.timestampValid);
  // A number for timestampMs, unlike "now", leaves the clock flag off, and the fix holds the 42
  // itself.
  EXPECT_EQ(0, best.timestampFromClock);
  EXPECT_EQ(42u, best.timestampMs);
  // This setting stands after the refused line and has no blanks around its equal sign.
  EXPECT_EQ(9u, best.tech);
  EXPECT_EQ(1, best.latitudeValid) << "an unnamed field lost its default";

  // A line longer than any setting is refused as a whole, not split.
  write_file(path, "status.71 = 3\n" + std::string(300, ' ') + "status.57 = 7\n");
  // The second line has 313 characters. Cut at the limit of 255, its remainder would be 45 blanks
  // and a valid "status.57 = 7", and the next check would see 7 instead of 0.
  EXPECT_EQ(2, loc_sim_load_scenario(path.c_str()));
  EXPECT_EQ(0u, status_of(kMsgCoarsePosition)) << "loading did not start from the defaults";
  EXPECT_EQ(3u, status_of(kMsgWifiApInfo));

  EXPECT_EQ(-1, loc_sim_load_scenario((path + ".missing").c_str()));
  unlink(path.c_str());
}

// Every refused line is reported with the file, the line, the key and what
// was expected; the other lines still apply.
TEST_F(ChannelTest, ScenarioFileErrorsNameLineKeyAndExpectation) {
  const std::string path = testing::TempDir() + "ombrix_sim_errors_" + std::to_string(getpid()) + ".txt";
  const std::string at = "ombrix_modem_sim: " + path + ":";
  std::string ids;
  for (int id = 1; id <= 33; ++id) ids += "status." + std::to_string(id) + " = 1\n";
  struct Case {
    const char* what;
    // A std::string, because one row holds NUL bytes and passes its length, 9, explicitly. The
    // lengths in the reports follow from the rows: "status.71 = " is 12 characters, and 250 digits
    // make 262.
    std::string content;
    // The first refused line again, even when later lines are refused too.
    int rc;
    std::string report;  // all of standard error
  } cases[] = {
      {"lines over the limit",
       "status.71 = " + std::string(250, '3') + "\n" + std::string(323, ' ') + "\nfix.103.latitude = " +
           std::string(581, '1') + "\nstatus.71 = 3\n",
       1,
       at + "1: status.71: line of 262 characters, expected at most 255 characters\n" + at +
           "2: (no key): line of 323 characters, expected at most 255 characters\n" + at +
           "3: fix.103.latitude: line of 600 characters, expected at most 255 characters\n"},
      {"binary data", "status.71 = 3\n" + std::string("\x7f" "ELF\x01\0\0\0\n", 9) + "status.57 = 2\n", 2,
       at + "2: (no key): binary data (a NUL byte); the rest of the file is skipped, expected a text file\n"},
      {"the 33rd id", ids, 33,
       at + "33: status.33: too many ids, expected at most 32 ids with timeout, fail or status settings\n"},
      {"NaN uncertainty", "fix.103.uncertainty = nan\nfix.131.uncertainty = 1e39\n", 1,
       at + "1: fix.103.uncertainty: bad value \"nan\", expected a finite decimal number within the range of a "
            "float\n" +
           at + "2: fix.131.uncertainty: bad value \"1e39\", expected a finite decimal number within the range "
                "of a float\n"},
      {"terminal escapes", "\x1b[2Jcolour = \x1b]0;owned\x07\n" "delay_ms = \x1b[31m\"1\\\n", 1,
       at + "1: \\x1b[2Jcolour: unknown setting, expected open, delay_ms, null_cookie, timeout.<id>, fail.<id>, "
            "status.<id>, fix.<103|131>.<field> or track.<setting>\n" +
           at + "2: delay_ms: bad value \"\\x1b[31m\\\"1\\\\\", expected a decimal from 0 to 4294967295\n"},
      {"unknown keys and bad values", "colour = blue\nfix.131.altitude = 1\ndelay_ms = -1\nnoequal\n", 1,
       at + "1: colour: unknown setting, expected open, delay_ms, null_cookie, timeout.<id>, fail.<id>, "
            "status.<id>, fix.<103|131>.<field> or track.<setting>\n" +
           at + "2: fix.131.altitude: unknown setting, expected a field latitudeValid, longitudeValid, "
                "uncertaintyValid, timestampValid, techValid, latitude, longitude, uncertainty, tech or "
                "timestampMs\n" +
           at + "3: delay_ms: bad value \"-1\", expected a decimal from 0 to 4294967295\n" + at +
           "4: noequal: no \"=\", expected key = value\n"},
      {"track settings", "track.end = sometimes\ntrack.colour = 1\ntrack.sigma_m = 1e7\n", 1,
       at + "1: track.end: bad value \"sometimes\", expected hold or loop\n" + at +
           "2: track.colour: unknown setting, expected a setting file, end, step_ms, seed, sigma_m, outlier_share, "
           "outlier_m, uncertainty_m or uncertainty_factor\n" +
           at + "3: track.sigma_m: bad value \"1e7\", expected a decimal number of metres from 0 to 1000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path, c.content);
    // Capturing starts right before the load, so the comparison also fails on any additional
    // output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.rc, loc_sim_load_scenario(path.c_str()));
    EXPECT_EQ(c.report, testing::internal::GetCapturedStderr());
  }
  // The lines before the binary data still applied; the 33rd id did not.
  write_file(path, cases[1].content);
  testing::internal::CaptureStderr();
  loc_sim_load_scenario(path.c_str());
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(0, connect());
  EXPECT_EQ(3u, status_of(kMsgWifiApInfo));
  // "status.57 = 2" comes after the NUL byte, in the part that is skipped, so the answer stays 0.
  EXPECT_EQ(0u, status_of(kMsgCoarsePosition));

  const std::string dir = testing::TempDir() + "ombrix_sim_dir_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, loc_sim_load_scenario(dir.c_str()));
  EXPECT_EQ("ombrix_modem_sim: " + dir + ":1: cannot read (" + strerror(EISDIR) + "), expected a scenario file\n",
            testing::internal::GetCapturedStderr());
  rmdir(dir.c_str());
  // The same bad value gives 2 here, the code for a refused value, where the loader returned its
  // line number, 1.
  EXPECT_EQ(2, loc_sim_set("fix.103.uncertainty", "nan"));
  unlink(path.c_str());
}

// Runs only in the test entry that names a scenario file in the environment
// (the file need not exist yet): the simulator reads it at first use and again
// whenever it changes.
TEST(SimScenarioEnv, FileNamedInTheEnvironmentIsReadAndReread) {
  const char* path = getenv("OMBRIX_SIM_SCENARIO");
  if (path == nullptr) GTEST_SKIP() << "OMBRIX_SIM_SCENARIO not set";
  write_file(path, "open = fail\n");
  // Without a handle left over, the 2 below has to come from "open = fail".
  gLocApiChannel.clientHandle = 0;
  EXPECT_EQ(2, Java_com_vantorix_location_ombrix_KelAdaptor_connect(nullptr, nullptr));

  // No load function is called after this rewrite; the next connect has to notice the new content
  // by itself.
  write_file(path, "open = ok\nstatus.57 = 5\n");
  EXPECT_EQ(0, Java_com_vantorix_location_ombrix_KelAdaptor_connect(nullptr, nullptr));
  EXPECT_EQ(5u, status_of(kMsgCoarsePosition));
  // The name must be free before a directory can take it.
  unlink(path);

  // A directory in its place is reported, and the defaults apply.
  ASSERT_EQ(0, mkdir(path, 0700));
  // Drops the handle of the successful connect, so the next one opens again and meets the
  // directory.
  gLocApiChannel.clientHandle = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, Java_com_vantorix_location_ombrix_KelAdaptor_connect(nullptr, nullptr));
  EXPECT_EQ(std::string("ombrix_modem_sim: ") + path + ":1: cannot read (" + strerror(EISDIR) +
                "), expected a scenario file\n",
            testing::internal::GetCapturedStderr());
  // The 5 from the deleted file must not survive the failed read.
  EXPECT_EQ(0u, status_of(kMsgCoarsePosition));
  rmdir(path);
}
