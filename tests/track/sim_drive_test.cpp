// The simulator's drive along a reference track: fixes at the track's
// position and time as its clock steps, the seeded error model, and the
// track keys' reports.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "loc_service_messages.h"
#include "sim_drive.h"
#include "track_files.h"
#include "track_geodesic.h"

namespace {

const uint64_t kStart = 1772359200000;  // 2026-03-01T10:00:00Z

using track_test::scratch;
using track_test::write_file;

// The fix the simulator answers to request id (103 or 131).
BestPositionInd fix_of(uint32_t id) {
  BestPositionInd ind = {};
  PositionReq req = {0};
  EXPECT_EQ(0, loc_sync_send_req(gLocApiChannel.clientHandle, id, &req, LocAPIChannel::kRequestTimeoutMs, id, &ind));
  return ind;
}

void set(const char* key, const std::string& value) { ASSERT_EQ(0, loc_sim_set(key, value.c_str())) << key; }

}  // namespace

// An open channel to the simulator, in its default scenario.
class SimDriveTest : public ChannelTest {};

// The radius that holds 68 % of the model's errors, computed by hand: of the
// Gaussian alone, below, at and beyond the outliers.
TEST(SimDrive, ModelRadiusHolds68Percent) {
  struct Case {
    double sigma, share, outlier, radius;
  } cases[] = {
      {1, 0, 0, 1.509592},    // sqrt(-2 ln 0.32)
      {10, 0, 0, 15.09592},
      {1, 0.1, 50, 1.678551},  // sqrt(-2 ln(1 - 0.68 / 0.9))
      {10, 0.5, 100, 100},     // half the fixes are outliers
      {10, 0.2, 1, 13.53729},  // beyond small outliers: sqrt(-2 ln(0.32 / 0.8))
      {2, 1, 7, 7},
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.radius, sim_error_radius_68(c.sigma, c.share, c.outlier), 1e-5)
        << c.sigma << " " << c.share << " " << c.outlier;
  }
}

// Without error each fix is the track's position at the track's clock, which
// steps per fix request (103 and 131 alike); at the end the drive holds (the
// time goes on) or loops.
TEST_F(SimDriveTest, DriveFollowsTheTrackClock) {
  ASSERT_EQ(0, connect());
  const std::string track = scratch("track.csv");
  write_file(track, "1772359200,48.000,11.0\n1772359210,48.001,11.0\n1772359220,48.002,11.0\n");
  struct Case {
    const char* end;
    uint64_t last_time_ms;
    double last_latitude;
  } cases[] = {{"hold", kStart + 22500, 48.002}, {"loop", kStart + 2500, 48.00025}};
  // The ninth fix is at the track's last point, or back at its first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    loc_sim_reset();
    set("track.end", c.end);
    set("track.step_ms", "2500");
    set("track.uncertainty_m", "12");
    set("fix.103.tech", "9");
    set("track.file", track);
    for (int k = 0; k < 8; ++k) {
      const BestPositionInd ind = fix_of(k % 4 == 3 ? kMsgBestPosition : kMsgWwanPosition);
      EXPECT_EQ(kStart + 2500u * k, ind.fix.timestampMs) << k;
      EXPECT_NEAR(48.0 + 0.00025 * k, ind.fix.latitude, 1e-9) << k;
      EXPECT_DOUBLE_EQ(11.0, ind.fix.longitude);
      EXPECT_FLOAT_EQ(12.0f, ind.fix.uncertainty);
      EXPECT_EQ(1, ind.fix.latitudeValid);
      if (k % 4 == 3) {
        EXPECT_EQ(9u, ind.tech);
      }
    }
    const bool loops = c.end[0] == 'l';
    const BestPositionInd ninth = fix_of(kMsgWwanPosition);
    EXPECT_EQ(kStart + (loops ? 0 : 20000), ninth.fix.timestampMs);
    EXPECT_NEAR(loops ? 48.0 : 48.002, ninth.fix.latitude, 1e-9);
    const BestPositionInd last = fix_of(kMsgWwanPosition);
    EXPECT_EQ(c.last_time_ms, last.fix.timestampMs);
    EXPECT_NEAR(c.last_latitude, last.fix.latitude, 1e-9);
  }

  // Without a step the clock is the real time since the first fix request;
  // the honest uncertainty is the model's 68 % radius.
  loc_sim_reset();
  set("track.sigma_m", "3");
  set("track.uncertainty_factor", "2");
  set("track.file", track);
  const BestPositionInd first = fix_of(kMsgWwanPosition), second = fix_of(kMsgWwanPosition);
  EXPECT_EQ(kStart, first.fix.timestampMs);
  EXPECT_GE(second.fix.timestampMs, kStart);
  EXPECT_LT(second.fix.timestampMs, kStart + 5000);
  EXPECT_NEAR(2 * 3 * 1.509592, first.fix.uncertainty, 1e-4);
  unlink(track.c_str());
}

// The errors come from the seed; an outlier is exactly its size away, in
// every direction.
TEST_F(SimDriveTest, DriveErrorsFollowTheSeed) {
  ASSERT_EQ(0, connect());
  const std::string track = scratch("still.csv");
  write_file(track, "0,48.1,11.5\n100000,48.1,11.5\n");
  auto drive = [&](const char* seed) {
    loc_sim_reset();
    set("track.sigma_m", "4");
    set("track.outlier_share", "0.5");
    set("track.outlier_m", "30");
    set("track.step_ms", "10");
    set("track.seed", seed);
    set("track.file", track);
    std::vector<std::pair<double, double>> fixes;
    for (int k = 0; k < 64; ++k) {
      const BestPositionInd ind = fix_of(kMsgWwanPosition);
      fixes.emplace_back(ind.fix.latitude, ind.fix.longitude);
    }
    return fixes;
  };
  const auto a = drive("7"), b = drive("7"), c = drive("8");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  int outliers = 0, north = 0, east = 0;
  for (const auto& f : a) {
    const double error = ombrix_track::geodesic_distance_m(48.1, 11.5, f.first, f.second);
    if (std::fabs(error - 30.0) < 1e-6) ++outliers;
    north += f.first > 48.1;
    east += f.second > 11.5;
  }
  // 64 fixes with half of them outliers: 32 expected, 16 to 48 is eight
  // standard deviations wide; every quarter of the directions is met.
  EXPECT_GT(outliers, 16);
  EXPECT_LT(outliers, 48);
  EXPECT_GT(north, 8);
  EXPECT_LT(north, 56);
  EXPECT_GT(east, 8);
  EXPECT_LT(east, 56);
  unlink(track.c_str());
}

// A refused track file is reported with the reader's words and the other
// lines still apply; a sorted track with its one warning.
TEST_F(SimDriveTest, TrackFileReportsAndWarnings) {
  const std::string scenario = scratch("scenario"), track = scratch("late.csv"), missing = scratch("missing");
  write_file(track, "10,1,1\n0,2,2\n20,3,3\n");
  write_file(scenario, "track.file = " + missing + "\ntrack.file = " + track + "\nstatus.57 = 5\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(1, loc_sim_load_scenario(scenario.c_str()));
  EXPECT_EQ("ombrix_modem_sim: " + scenario + ":1: track.file: " + missing +
                ": cannot open: No such file or directory, expected a GPX 1.1 or CSV time,lat,lon track file\n"
                "ombrix_modem_sim: " +
                track + ": 1 point is earlier than the point before (the first: point 2 (line 2) at "
                "1970-01-01T00:00:00.000Z, after 1970-01-01T00:00:10.000Z); the track is used sorted by time, as "
                "one segment\n",
            testing::internal::GetCapturedStderr());
  ASSERT_EQ(0, connect());
  EXPECT_DOUBLE_EQ(2.0, fix_of(kMsgWwanPosition).fix.latitude);
  testing::internal::CaptureStderr();
  EXPECT_EQ(2, loc_sim_set("track.file", missing.c_str()));
  EXPECT_EQ("ombrix_modem_sim: track.file: " + missing + ": cannot open: No such file or directory\n",
            testing::internal::GetCapturedStderr());
  unlink(scenario.c_str());
  unlink(track.c_str());
}
