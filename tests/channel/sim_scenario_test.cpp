#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "channel_fixture.h"
#include "loc_service_messages.h"

namespace {

const uint32_t kTimeoutMs = LocAPIChannel::kRequestTimeoutMs;

void write_file(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(nullptr, f) << path;
  fputs(text.c_str(), f);
  fclose(f);
}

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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rc, loc_sim_set(c.key, c.value)) << c.key << " = " << c.value;
  }
  loc_sim_reset();
}

// A scenario file: comments and blank lines are skipped, a refused line is
// reported by number, and every other line still takes effect.
TEST_F(ChannelTest, ScenarioFileSteersTheAnswers) {
  ASSERT_EQ(0, connect());
  std::string path = testing::TempDir() + "ombrix_sim_scenario.txt";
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
  EXPECT_EQ(0, best.timestampFromClock);
  EXPECT_EQ(42u, best.timestampMs);
  EXPECT_EQ(9u, best.tech);
  EXPECT_EQ(1, best.latitudeValid) << "an unnamed field lost its default";

  // A line longer than any setting is refused as a whole, not split.
  write_file(path, "status.71 = 3\n" + std::string(300, ' ') + "status.57 = 7\n");
  EXPECT_EQ(2, loc_sim_load_scenario(path.c_str()));
  EXPECT_EQ(0u, status_of(kMsgCoarsePosition)) << "loading did not start from the defaults";
  EXPECT_EQ(3u, status_of(kMsgWifiApInfo));

  EXPECT_EQ(-1, loc_sim_load_scenario((path + ".missing").c_str()));
  unlink(path.c_str());
}

// Runs only in the test entry that names a scenario file in the environment
// (the file need not exist yet): the simulator reads it at first use and again
// whenever it changes.
TEST(SimScenarioEnv, FileNamedInTheEnvironmentIsReadAndReread) {
  const char* path = getenv("OMBRIX_SIM_SCENARIO");
  if (path == nullptr) GTEST_SKIP() << "OMBRIX_SIM_SCENARIO not set";
  write_file(path, "open = fail\n");
  gLocApiChannel.clientHandle = 0;
  EXPECT_EQ(2, Java_com_vantorix_location_ombrix_KelAdaptor_connect(nullptr, nullptr));

  write_file(path, "open = ok\nstatus.57 = 5\n");
  EXPECT_EQ(0, Java_com_vantorix_location_ombrix_KelAdaptor_connect(nullptr, nullptr));
  EXPECT_EQ(5u, status_of(kMsgCoarsePosition));
  unlink(path);
}
