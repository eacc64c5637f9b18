// sendCoarsePosition is internal to the library; this program holds the
// library's objects and drives the channel against the simulator.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "channel_fixture.h"
#include "loc_service_messages.h"

using test_support::log_texts;
using test_support::logged;

namespace {

const size_t kCoarseSize = 144;
const size_t kApInfoSize = 2520;
const uint32_t k57 = kMsgCoarsePosition;
const uint32_t k71 = kMsgWifiApInfo;

// Request records as raw bytes: the channel reads only the two validity
// bytes of the coarse position and passes both records on unchanged.
struct Records {
  alignas(8) uint8_t coarse[kCoarseSize];
  alignas(8) uint8_t apInfo[kApInfoSize];

  Records(uint8_t latitudeValid, uint8_t longitudeValid) {
    for (size_t i = 0; i < kCoarseSize; ++i) coarse[i] = static_cast<uint8_t>(0x40 + i);
    for (size_t i = 0; i < kApInfoSize; ++i) apInfo[i] = static_cast<uint8_t>(i * 7);
    coarse[0] = latitudeValid;
    coarse[16] = longitudeValid;
  }
  const CoarsePositionReq* c() const { return reinterpret_cast<const CoarsePositionReq*>(coarse); }
  const WifiApInfoReq* a() const { return reinterpret_cast<const WifiApInfoReq*>(apInfo); }
};

std::string failed(int code) { return "[LocAPIChannel] sendCoarsePosition failed " + std::to_string(code); }

}  // namespace

TEST_F(ChannelTest, SendCoarsePositionBeforeConnectSendsNothing) {
  Records r(1, 1);
  EXPECT_EQ(2, gLocApiChannel.sendCoarsePosition(r.c(), r.a()));
  EXPECT_EQ(0u, loc_sim_request_count());
  EXPECT_EQ(std::vector<std::string>{failed(2)}, log_texts());
}

TEST_F(ChannelTest, CoarsePositionIsSentOnlyWhenBothValidityBytesAreOne) {
  ASSERT_EQ(0, connect());
  struct Case {
    uint8_t latitudeValid, longitudeValid;
    std::vector<uint32_t> sent;
  } cases[] = {
      {1, 1, {k57, k71}}, {1, 0, {k71}}, {0, 1, {k71}}, {2, 1, {k71}}, {1, 255, {k71}}, {0, 0, {k71}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.latitudeValid) << "/" << int(c.longitudeValid));
    loc_sim_clear_requests();
    test_support::clear_log();
    Records r(c.latitudeValid, c.longitudeValid);
    EXPECT_EQ(0, gLocApiChannel.sendCoarsePosition(r.c(), r.a()));
    ASSERT_EQ(c.sent, request_ids());
    // Both records reach the service byte for byte.
    size_t ap = c.sent.size() - 1;
    if (ap == 1) {
      EXPECT_EQ(std::vector<uint8_t>(r.coarse, r.coarse + kCoarseSize), request_bytes(0));
    }
    EXPECT_EQ(std::vector<uint8_t>(r.apInfo, r.apInfo + kApInfoSize), request_bytes(ap));
    EXPECT_EQ(0, test_support::count_logged_containing("sendCoarsePosition"));
  }
}

TEST_F(ChannelTest, SendCoarsePositionFailuresStopAtTheirStep) {
  ASSERT_EQ(0, connect());
  // Above the callbacks' verbose traces: only the channel's own lines.
  vx_loc_fw::log_set_global_level(vx_loc_fw::EL_DEBUG);
  struct Case {
    const char* what;
    const char* key;
    const char* value;
    bool nullApInfo;
    int code;
    std::vector<uint32_t> sent;
    const char* debugLine;
  } cases[] = {
      {"57 fails", "fail.57", "1", false, 3, {k57}, nullptr},
      {"57 status", "status.57", "4", false, 4, {k57}, nullptr},
      {"71 fails", "fail.71", "1", false, 5, {k57, k71}, nullptr},
      {"71 status", "status.71", "9", false, 0, {k57, k71},
       "[LocAPIChannel] sendCoarsePosition injection of plix info failed 9"},
      {"no access-point record", "status.57", "0", true, 5, {k57}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loc_sim_reset();
    test_support::clear_log();
    ASSERT_EQ(0, loc_sim_set(c.key, c.value));
    Records r(1, 1);
    EXPECT_EQ(c.code, gLocApiChannel.sendCoarsePosition(r.c(), c.nullApInfo ? nullptr : r.a()));
    EXPECT_EQ(c.sent, request_ids());
    std::vector<std::string> lines;
    if (c.debugLine != nullptr) lines.push_back(c.debugLine);
    if (c.code != 0) lines.push_back(failed(c.code));
    EXPECT_EQ(lines, log_texts());
  }
}

TEST_F(ChannelTest, CoarsePositionTimingOutGivesThreeAndSkipsTheAccessPoints) {
  ASSERT_EQ(0, connect());
  ASSERT_EQ(0, loc_sim_set_timeout(k57, 1));
  Records r(1, 1);
  EXPECT_EQ(3, gLocApiChannel.sendCoarsePosition(r.c(), r.a()));
  EXPECT_EQ(std::vector<uint32_t>{k57}, request_ids());
  EXPECT_TRUE(logged(failed(3)));
}
