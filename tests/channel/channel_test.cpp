#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <thread>
#include <vector>

#include "channel_fixture.h"
#include "loc_service_messages.h"

using test_support::logged;
using test_support::log_texts;

namespace {

const uint32_t kTimeoutMs = LocAPIChannel::kRequestTimeoutMs;

}  // namespace

TEST_F(ChannelTest, ConnectOpensOnceAndRegistersTheCallbacks) {
  ASSERT_EQ(0, connect());
  EXPECT_NE(0u, gLocApiChannel.clientHandle);
  EXPECT_EQ(sizeof(LocClientCallbacks), gLocApiChannel.callbacks.size);
  EXPECT_NE(nullptr, gLocApiChannel.callbacks.eventIndCallback);
  EXPECT_NE(nullptr, gLocApiChannel.callbacks.respCallback);
  EXPECT_NE(nullptr, gLocApiChannel.callbacks.errorCallback);
  EXPECT_EQ(1u, loc_sim_open_count());
  EXPECT_EQ(1u, loc_sim_req_init_count());
  EXPECT_EQ((std::vector<std::string>{line("connect enter"), line("connect exit")}), log_texts());

  uint32_t handle = gLocApiChannel.clientHandle;
  test_support::clear_log();
  ASSERT_EQ(0, connect());
  EXPECT_EQ(handle, gLocApiChannel.clientHandle);
  EXPECT_EQ(1u, loc_sim_open_count());
  EXPECT_EQ(1u, loc_sim_req_init_count());
  EXPECT_EQ((std::vector<std::string>{line("connect enter"),
                                      line("LOC_CLIENT handle is already valid, no need to re open"),
                                      line("connect exit")}),
            log_texts());
}

TEST_F(ChannelTest, FailedConnectLeavesTheChannelClosedAndIsRepeatedInFull) {
  struct Case {
    LocSimOpenMode mode;
    int code;
  } cases[] = {
      {LOC_SIM_OPEN_FAIL, 2},
      {LOC_SIM_OPEN_NO_HANDLE, 3},
      // A failed open that still wrote a handle must not pass for open.
      {LOC_SIM_OPEN_FAIL_WITH_HANDLE, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    loc_sim_reset();
    gLocApiChannel.clientHandle = 0;
    gLocApiChannel.callbacks = LocClientCallbacks();
    test_support::clear_log();
    loc_sim_set_open_mode(c.mode);
    EXPECT_EQ(c.code, connect());
    EXPECT_EQ(0u, gLocApiChannel.clientHandle);
    EXPECT_EQ((std::vector<std::string>{line("connect enter"),
                                        line("connect failed " + std::to_string(c.code)),
                                        line("connect exit")}),
              log_texts());

    gLocApiChannel.callbacks = LocClientCallbacks();
    loc_sim_set_open_mode(LOC_SIM_OPEN_OK);
    EXPECT_EQ(0, connect());
    EXPECT_NE(0u, gLocApiChannel.clientHandle);
    EXPECT_NE(nullptr, gLocApiChannel.callbacks.respCallback);
    EXPECT_EQ(2u, loc_sim_open_count());
    EXPECT_EQ(2u, loc_sim_req_init_count());
  }
}

TEST_F(ChannelTest, CallbacksWithANullCookieOnlyLog) {
  ASSERT_EQ(0, connect());
  uint32_t handle = gLocApiChannel.clientHandle;
  loc_sim_set_null_cookie(1);
  test_support::clear_log();
  ASSERT_EQ(0, loc_sim_emit_event(7));
  ASSERT_EQ(0, loc_sim_emit_error(-3));
  ASSERT_EQ(0, loc_sim_emit_response(kMsgWifiApInfo));
  ASSERT_EQ(0, loc_sim_wait_idle(kIdleWaitMs));
  EXPECT_EQ((std::vector<std::string>{line("vek_event_ind_callback: null cookie"),
                                      line("vek_error_callback: null cookie"),
                                      line("vek_resp_callback: null cookie")}),
            log_texts());
  EXPECT_EQ(0u, loc_sim_dropped_count()) << "a response without cookie reached the client library";

  loc_sim_set_null_cookie(0);
  test_support::clear_log();
  ASSERT_EQ(0, loc_sim_emit_event(7));
  ASSERT_EQ(0, loc_sim_emit_error(-3));
  ASSERT_EQ(0, loc_sim_emit_response(kMsgWifiApInfo));
  ASSERT_EQ(0, loc_sim_wait_idle(kIdleWaitMs));
  EXPECT_EQ((std::vector<std::string>{line("_vek_event_ind_callback 7"), line("_vek_error_callback -3"),
                                      line("_vek_resp_callback 71")}),
            log_texts());
  // The unrequested response went on to the client library, which dropped it.
  EXPECT_EQ(1u, loc_sim_dropped_count());
  EXPECT_EQ(handle, gLocApiChannel.clientHandle) << "an error callback closed the channel";
}

// Requests from several threads at once are each completed with their own
// indication, delivered by the simulator's thread through the channel.
TEST_F(ChannelTest, ConcurrentRequestsEachReceiveTheirIndication) {
  ASSERT_EQ(0, connect());
  loc_sim_set_delay_ms(20);
  ASSERT_EQ(0, loc_sim_set_status(kMsgCoarsePosition, 5));
  LocSimFix wwan;
  ASSERT_EQ(0, loc_sim_get_fix(kMsgWwanPosition, &wwan));
  wwan.timestampValid = 0;
  wwan.timestampFromClock = 0;
  wwan.timestampMs = 1234567890123ull;
  wwan.latitude = -33.8688;
  ASSERT_EQ(0, loc_sim_set_fix(kMsgWwanPosition, &wwan));
  LocSimFix best;
  ASSERT_EQ(0, loc_sim_get_fix(kMsgBestPosition, &best));

  struct Request {
    uint32_t id;
    size_t reqSize;
    size_t indSize;
    std::unique_ptr<uint8_t[]> req;
    std::unique_ptr<uint8_t[]> ind;  // exactly the indication's size
    int rc;
  } requests[] = {
      {kMsgCoarsePosition, 144, kStatusIndSize, nullptr, nullptr, -100},
      {kMsgWifiApInfo, 2520, kStatusIndSize, nullptr, nullptr, -100},
      {kMsgBestPosition, 4, kBestPositionIndSize, nullptr, nullptr, -100},
      {kMsgWwanPosition, 4, kWwanPositionIndSize, nullptr, nullptr, -100},
  };
  for (Request& r : requests) {
    r.req.reset(new uint8_t[r.reqSize]);
    for (size_t i = 0; i < r.reqSize; ++i) r.req[i] = static_cast<uint8_t>(r.id + i);
    r.ind.reset(new uint8_t[r.indSize]);
    memset(r.ind.get(), 0xA5, r.indSize);
  }
  uint32_t handle = gLocApiChannel.clientHandle;
  std::vector<std::thread> threads;
  for (Request& r : requests) {
    threads.emplace_back([&r, handle] {
      r.rc = loc_sync_send_req(handle, r.id, r.req.get(), kTimeoutMs, r.id, r.ind.get());
    });
  }
  for (std::thread& t : threads) t.join();

  for (const Request& r : requests) EXPECT_EQ(0, r.rc) << r.id;
  StatusInd status57;
  memcpy(&status57, requests[0].ind.get(), sizeof status57);
  EXPECT_EQ(5u, status57.status);
  StatusInd status71;
  memcpy(&status71, requests[1].ind.get(), sizeof status71);
  EXPECT_EQ(0u, status71.status);

  BestPositionInd b;
  memcpy(&b, requests[2].ind.get(), sizeof b);
  EXPECT_EQ(0u, b.fix.status);
  EXPECT_EQ(1, b.fix.latitudeValid);
  EXPECT_EQ(1, b.fix.longitudeValid);
  EXPECT_EQ(1, b.fix.uncertaintyValid);
  EXPECT_EQ(1, b.fix.timestampValid);
  EXPECT_EQ(1, b.techValid);
  EXPECT_EQ(best.tech, b.tech);
  EXPECT_EQ(best.latitude, b.fix.latitude);
  EXPECT_EQ(best.longitude, b.fix.longitude);
  EXPECT_EQ(best.uncertainty, b.fix.uncertainty);
  EXPECT_GT(b.fix.timestampMs, 1600000000000ull) << "not the time of the answer";

  WwanPositionInd w;
  memcpy(&w, requests[3].ind.get(), sizeof w);
  EXPECT_EQ(0u, w.fix.status);
  EXPECT_EQ(0, w.fix.timestampValid);
  EXPECT_EQ(1234567890123ull, w.fix.timestampMs);
  EXPECT_EQ(-33.8688, w.fix.latitude);
  EXPECT_EQ(1, w.fix.latitudeValid);

  // Every request was recorded with exactly its payload bytes.
  ASSERT_EQ(4u, loc_sim_request_count());
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t id = 0;
    loc_sim_request(i, &id, nullptr, 0);
    for (const Request& r : requests) {
      if (r.id == id) {
        EXPECT_EQ(std::vector<uint8_t>(r.req.get(), r.req.get() + r.reqSize), request_bytes(i)) << id;
      }
    }
  }
  EXPECT_EQ(0u, loc_sim_dropped_count());
}

// An answer that comes after its request timed out is dropped: it writes
// neither into the buffer the returned call left behind nor into freed memory
// (AddressSanitizer reports the latter).
TEST_F(ChannelTest, LateAnswerAfterTimeOutLeavesTheReturnedBufferAlone) {
  ASSERT_EQ(0, connect());
  loc_sim_set_delay_ms(kTimeoutMs + 300);
  uint32_t handle = gLocApiChannel.clientHandle;
  const uint32_t word = 0;

  std::unique_ptr<uint8_t[]> kept(new uint8_t[kWwanPositionIndSize]);
  memset(kept.get(), 0xA5, kWwanPositionIndSize);
  uint8_t* freed = new uint8_t[kBestPositionIndSize];
  int keptRc = 0;
  int freedRc = 0;
  std::thread other([&] {
    freedRc = loc_sync_send_req(handle, kMsgBestPosition, &word, kTimeoutMs, kMsgBestPosition, freed);
    delete[] freed;
  });
  keptRc = loc_sync_send_req(handle, kMsgWwanPosition, &word, kTimeoutMs, kMsgWwanPosition, kept.get());
  other.join();
  EXPECT_EQ(LOC_SIM_ERR_TIMEOUT, keptRc);
  EXPECT_EQ(LOC_SIM_ERR_TIMEOUT, freedRc);

  ASSERT_EQ(0, loc_sim_wait_idle(kIdleWaitMs));
  EXPECT_TRUE(logged(line("_vek_resp_callback 131")));
  EXPECT_TRUE(logged(line("_vek_resp_callback 103")));
  EXPECT_EQ(2u, loc_sim_dropped_count());
  for (size_t i = 0; i < kWwanPositionIndSize; ++i) ASSERT_EQ(0xA5, kept[i]) << "byte " << i;
}

TEST_F(ChannelTest, SimulatorRefusesBadRequestsAtOnce) {
  ASSERT_EQ(0, connect());
  uint32_t handle = gLocApiChannel.clientHandle;
  const uint32_t word = 0;
  WwanPositionInd wwan;
  BestPositionInd best;
  ASSERT_EQ(0, loc_sim_set_fail(kMsgBestPosition, 1));
  struct Case {
    uint32_t handle;
    uint32_t id;
    const void* req;
    void* ind;
    int rc;
    bool recorded;
  } cases[] = {
      {handle + 1, kMsgWwanPosition, &word, &wwan, LOC_SIM_ERR_BAD_HANDLE, true},
      {handle, kMsgWwanPosition, &word, nullptr, LOC_SIM_ERR_BAD_ARGUMENT, false},
      {handle, kMsgWwanPosition, nullptr, &wwan, LOC_SIM_ERR_BAD_ARGUMENT, false},
      {handle, kMsgBestPosition, &word, &best, LOC_SIM_ERR_REFUSED, true},
  };
  for (const Case& c : cases) {
    loc_sim_clear_requests();
    EXPECT_EQ(c.rc, loc_sync_send_req(c.handle, c.id, c.req, kTimeoutMs, c.id, c.ind)) << c.id;
    EXPECT_EQ(c.recorded ? 1u : 0u, loc_sim_request_count()) << c.id;
  }
}
