// A fresh, closed channel and the default simulator scenario for every test,
// with every log record captured.
#ifndef OMBRIX_TESTS_CHANNEL_FIXTURE_H
#define OMBRIX_TESTS_CHANNEL_FIXTURE_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "loc_api_channel.h"
#include "loc_sim_control.h"
#include "log_capture.h"
#include "vx_loc_fw/log.h"

class ChannelTest : public ::testing::Test {
 protected:
  // Longer than any answer the default scenario gives.
  static const uint32_t kIdleWaitMs = 3000;

  void SetUp() override {
    ASSERT_EQ(0, loc_sim_wait_idle(kIdleWaitMs));
    loc_sim_reset();
    gLocApiChannel.clientHandle = 0;
    vx_loc_fw::log_set_global_level(vx_loc_fw::EL_VERBOSE);
    test_support::clear_log();
  }

  void TearDown() override {
    EXPECT_EQ(0, loc_sim_wait_idle(kIdleWaitMs));
    vx_loc_fw::log_set_global_level(static_cast<vx_loc_fw::ERROR_LEVEL>(0));
  }

  static int connect() { return Java_com_vantorix_location_ombrix_KelAdaptor_connect(nullptr, nullptr); }

  static std::string line(const std::string& message) { return "[LocAPIChannel] " + message; }

  // Ids of the requests the simulator received, in order.
  static std::vector<uint32_t> request_ids() {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < loc_sim_request_count(); ++i) {
      uint32_t id = 0;
      loc_sim_request(i, &id, nullptr, 0);
      ids.push_back(id);
    }
    return ids;
  }

  static std::vector<uint8_t> request_bytes(uint32_t index) {
    int n = loc_sim_request(index, nullptr, nullptr, 0);
    std::vector<uint8_t> bytes(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0) loc_sim_request(index, nullptr, bytes.data(), static_cast<uint32_t>(n));
    return bytes;
  }
};

#endif  // OMBRIX_TESTS_CHANNEL_FIXTURE_H
