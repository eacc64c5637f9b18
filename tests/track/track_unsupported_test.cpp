// A build without track support (the 32-bit ARM cross build): every track,
// read directly or named in a scenario, is refused with the reason.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "loc_sim_control.h"
#include "reference_track.h"

using ombrix_track::ReferenceTrack;

TEST(TrackSupport, EveryTrackIsRefusedWithTheReason) {
  EXPECT_FALSE(ReferenceTrack::supported());
  const std::string reason = ReferenceTrack::kUnavailableReason;
  ReferenceTrack track;
  std::string error, warning = "stale";
  EXPECT_FALSE(track.load(OMBRIX_DRIVE_TRACK, &error, &warning));
  EXPECT_EQ(std::string(OMBRIX_DRIVE_TRACK) + ": " + reason, error);
  EXPECT_EQ("", warning);
  EXPECT_FALSE(track.parse("inline", "0,1,1\n1,2,2\n", 12, &error, &warning));
  EXPECT_EQ("inline: " + reason, error);

  testing::internal::CaptureStderr();
  EXPECT_EQ(2, loc_sim_set("track.file", OMBRIX_DRIVE_TRACK));
  EXPECT_EQ(std::string("ombrix_modem_sim: track.file: ") + OMBRIX_DRIVE_TRACK + ": " + reason + "\n",
            testing::internal::GetCapturedStderr());

  const std::string scenario = testing::TempDir() + "ombrix_track_scenario_" + std::to_string(getpid());
  FILE* f = fopen(scenario.c_str(), "w");
  ASSERT_NE(nullptr, f);
  fprintf(f, "track.sigma_m = 5\ntrack.file = %s\n", OMBRIX_DRIVE_TRACK);
  fclose(f);
  testing::internal::CaptureStderr();
  EXPECT_EQ(2, loc_sim_load_scenario(scenario.c_str()));
  EXPECT_EQ("ombrix_modem_sim: " + scenario + ":2: track.file: " + OMBRIX_DRIVE_TRACK + ": " + reason +
                ", expected a GPX 1.1 or CSV time,lat,lon track file\n",
            testing::internal::GetCapturedStderr());
  unlink(scenario.c_str());
  loc_sim_reset();
}
