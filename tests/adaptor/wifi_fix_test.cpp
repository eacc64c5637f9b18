#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "fake_jni.h"
#include "record_bytes.h"
#include "unix_clock.h"

using test_support::FakeJni;

namespace {

const size_t kCoarseSize = 144, kApInfoSize = 2520;

struct Scan {
  std::vector<jint> macs, rssis, channels;
};

// A scan of n access points: MAC i:i+1:..., RSSI -40 - i, channel 1 + i.
Scan make_scan(int n) {
  Scan s;
  for (int i = 0; i < n; ++i) {
    for (int o = 0; o < 6; ++o) s.macs.push_back((i + o) & 0xFF);
    s.rssis.push_back(-40 - i);
    s.channels.push_back(1 + i);
  }
  return s;
}

RecordBytes expected_coarse(double lat, double lon, float hepe, uint64_t timestampMs) {
  RecordBytes r(kCoarseSize);
  r.u8(0, 1).f64(8, lat).u8(16, 1).f64(24, lon).u8(32, 1).f32(36, hepe < 1000.0f ? 1000.0f : hepe);
  r.u8(40, 1).u8(41, 68).u8(42, 1).u32(44, 2).u8(96, 1).u64(104, timestampMs).u8(112, 1).u8(120, 1);
  r.u32(124, 3).u8(128, 1).f32(132, hepe).u8(136, 1).u8(137, 68);
  return r;
}

RecordBytes expected_ap_info(bool position, double latScaled, double lonScaled, uint16_t hepe, uint16_t rawHepe,
                             const Scan& scan) {
  RecordBytes r(kApInfoSize);
  r.u8(0, 1).i32(4, -1).u8(40, 1);
  if (position) {
    r.u8(8, 1).f64(16, latScaled).f64(24, lonScaled).u16(32, hepe).u8(34, 4).i32(36, 0).u8(856, 1).u16(858, rawHepe);
  } else {
    r.i32(36, 5);
  }
  size_t n = scan.rssis.size();
  if (n == 0) {
    r.i32(44, 4);
    for (int i = 0; i < 4; ++i) {
      for (int o = 0; o < 6; ++o) r.u8(48 + 16 * i + o, static_cast<uint8_t>(i));
      r.i32(48 + 16 * i + 8, -80).u16(48 + 16 * i + 12, 6);
    }
  } else {
    if (n > 50) n = 50;
    r.i32(44, static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i) {
      for (int o = 0; o < 6; ++o) r.u8(48 + 16 * i + o, static_cast<uint8_t>(scan.macs[6 * i + o] & 0xFF));
      r.i32(48 + 16 * i + 8, scan.rssis[i]).u16(48 + 16 * i + 12, static_cast<uint16_t>(scan.channels[i] & 0xFFFF));
    }
  }
  return r;
}

class WifiFixTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    ASSERT_EQ(0, connect());
    loc_sim_clear_requests();
    test_support::clear_log();
  }

  jint send(bool position, double lat, double lon, float hepe, const Scan* scan) {
    jintArray macs = scan ? jni.new_int_array(scan->macs) : nullptr;
    jintArray rssis = scan ? jni.new_int_array(scan->rssis) : nullptr;
    jintArray channels = scan ? jni.new_int_array(scan->channels) : nullptr;
    return send_arrays(position, lat, lon, hepe, macs, rssis, channels);
  }

  jint send_arrays(bool position, double lat, double lon, float hepe, jintArray macs, jintArray rssis,
                   jintArray channels) {
    before_ms = static_cast<uint64_t>(unix_time_ms());
    jint code = Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(
        jni.env(), jni.object(), position ? JNI_TRUE : JNI_FALSE, lat, lon, hepe, macs, rssis, channels);
    after_ms = static_cast<uint64_t>(unix_time_ms());
    return code;
  }

  // The coarse record received, with its clock-dependent timestamp checked
  // and replaced by 0 so the rest compares byte for byte.
  std::vector<uint8_t> received_coarse(size_t index) {
    std::vector<uint8_t> bytes = request_bytes(index);
    EXPECT_EQ(kCoarseSize, bytes.size());
    uint64_t ts = RecordBytes::read<uint64_t>(bytes, 104);
    EXPECT_LE(before_ms, ts);
    EXPECT_GE(after_ms, ts);
    uint64_t zero = 0;
    memcpy(&bytes[104], &zero, sizeof zero);
    return bytes;
  }

  FakeJni jni;
  uint64_t before_ms = 0, after_ms = 0;
};

}  // namespace

TEST_F(WifiFixTest, RecordsMatchTheServiceLayoutByteForByte) {
  const Scan none, two = make_scan(2), sixty = make_scan(60);
  Scan big_mac = make_scan(1);
  big_mac.macs[0] = 0x1AB;
  big_mac.macs[5] = -1;
  big_mac.channels[0] = -2;  // low 16 bits: 0xFFFE

  struct Case {
    const char* name;
    bool position;
    double lat, lon;
    float hepe;
    const Scan* scan;
    double latScaled, lonScaled;
    uint16_t hepe16, rawHepe16;
  } cases[] = {
      {"no position, no scan", false, 0, 0, 0, nullptr, 0, 0, 0, 0},
      {"hepe below the floor", true, 48.1, 11.5, 300.5f, &two, 1147710705.0, 137200344.0, 1000, 300},
      {"hepe above the floor", true, -33.9, 151.2, 1500.75f, &two, -808885507.0, 1803886264.0, 1500, 1500},
      {"the extremes", true, 90.0, -180.0, 20.0f, &none, 2147483647.0, -2147483647.0, 1000, 20},
      {"sixty access points", true, 1.0, 1.0, 1000.0f, &sixty, 23860929.0, 11930464.0, 1000, 1000},
      {"wide ints", false, 0, 0, 0, &big_mac, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loc_sim_clear_requests();
    ASSERT_EQ(0, send(c.position, c.lat, c.lon, c.hepe, c.scan));
    ASSERT_EQ((c.position ? std::vector<uint32_t>{57, 71} : std::vector<uint32_t>{71}), request_ids());
    size_t ap_index = 0;
    if (c.position) {
      EXPECT_EQ(expected_coarse(c.lat, c.lon, c.hepe, 0).bytes(), received_coarse(0));
      ap_index = 1;
    }
    EXPECT_EQ(expected_ap_info(c.position, c.latScaled, c.lonScaled, c.hepe16, c.rawHepe16, c.scan ? *c.scan : none)
                  .bytes(),
              request_bytes(ap_index));
  }
  EXPECT_EQ(0, jni.unreleased_arrays());
}

TEST_F(WifiFixTest, HepeBeyondTheSixteenBitFieldsSaturates) {
  struct Case {
    double lat, lon;
    float hepe;
    uint16_t hepe16, rawHepe16;
  } cases[] = {
      {0.0, 0.0, 1e9f, 65535, 65535},
      {-90.0, 180.0, std::numeric_limits<float>::max(), 65535, 65535},
      {0.0, 0.0, 65534.9f, 65534, 65534},
      {0.0, 0.0, 0.0f, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hepe);
    loc_sim_clear_requests();
    ASSERT_EQ(0, send(true, c.lat, c.lon, c.hepe, nullptr));
    std::vector<uint8_t> ap = request_bytes(1);
    EXPECT_EQ(c.hepe16, RecordBytes::read<uint16_t>(ap, 32));
    EXPECT_EQ(c.rawHepe16, RecordBytes::read<uint16_t>(ap, 858));
    EXPECT_EQ(c.hepe, RecordBytes::read<float>(request_bytes(0), 132)) << "the raw HEPE goes out unchanged";
  }
}

TEST_F(WifiFixTest, PositionsOffTheGlobeAreRefusedWithCode5) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  const float finf = std::numeric_limits<float>::infinity();
  struct Case {
    double lat, lon;
    float hepe;
  } cases[] = {
      {nan, nan, 10.0f},    {nan, 0.0, 10.0f},        {0.0, nan, 10.0f},     {inf, 0.0, 10.0f},
      {0.0, -inf, 10.0f},   {95.0, 0.0, 10.0f},       {0.0, 200.0, 10.0f},   {-90.000001, 0.0, 10.0f},
      {0.0, 0.0, fnan},     {0.0, 180.000001, 10.0f}, {0.0, 0.0, finf},      {0.0, 0.0, -finf},
      {0.0, 0.0, -5.0f},
  };
  const Scan one = make_scan(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon << " " << c.hepe);
    FakeJni fresh;
    loc_sim_clear_requests();
    test_support::clear_log();
    jint code = Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(
        fresh.env(), fresh.object(), JNI_TRUE, c.lat, c.lon, c.hepe, fresh.new_int_array(one.macs),
        fresh.new_int_array(one.rssis), fresh.new_int_array(one.channels));
    EXPECT_EQ(5, code);
    EXPECT_EQ(0u, loc_sim_request_count()) << "nothing sent";
    EXPECT_EQ(0, fresh.unreleased_arrays());
    EXPECT_EQ(1, test_support::count_logged_containing("KelAdaptor_sendWiFiFix failed: 5"));
  }

  // Without a position the values are not looked at; a malformed scan is
  // reported before the position.
  loc_sim_clear_requests();
  EXPECT_EQ(0, send(false, nan, inf, fnan, &one));
  EXPECT_EQ((std::vector<uint32_t>{71}), request_ids());
  Scan short_macs = one;
  short_macs.macs.pop_back();
  EXPECT_EQ(2, send(true, nan, 0.0, 10.0f, &short_macs));
  Scan no_channel = one;
  no_channel.channels.clear();
  EXPECT_EQ(3, send(true, nan, 0.0, 10.0f, &no_channel));
}

TEST_F(WifiFixTest, MalformedScansAreRefusedAndEveryArrayIsReleased) {
  struct Case {
    const char* name;
    size_t macs, rssis, channels;  // lengths; SIZE_MAX: null array
    int fail_elements_call;        // 0: none
    int code;
    size_t released;
  } cases[] = {
      {"macs not a multiple of six", 7, 1, 1, 0, 2, 3},
      {"fewer rssis", 12, 1, 2, 0, 3, 3},
      {"fewer channels", 12, 2, 3, 0, 3, 3},
      {"rssis missing", 6, SIZE_MAX, 1, 0, 3, 2},
      {"channels missing", 6, 1, SIZE_MAX, 0, 3, 2},
      {"macs unreadable", 6, 1, 1, 1, 4, 0},
      {"rssis unreadable", 6, 1, 1, 2, 4, 1},
      {"channels unreadable", 6, 1, 1, 3, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeJni fresh;
    auto array = [&](size_t n) { return n == SIZE_MAX ? nullptr : fresh.new_int_array(std::vector<jint>(n, 1)); };
    fresh.fail_get_int_array_elements_call = c.fail_elements_call;
    loc_sim_clear_requests();
    jint code = Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(
        fresh.env(), fresh.object(), JNI_TRUE, 1.0, 2.0, 10.0f, array(c.macs), array(c.rssis), array(c.channels));
    EXPECT_EQ(c.code, code);
    EXPECT_EQ(0u, loc_sim_request_count());
    EXPECT_EQ(c.released, fresh.arrays_released.size());
    EXPECT_EQ(0, fresh.unreleased_arrays());
    EXPECT_EQ(fresh.arrays_obtained, fresh.arrays_released) << "released in the order obtained";
    EXPECT_EQ(std::vector<jint>(c.released, JNI_ABORT), fresh.release_modes) << "read only: nothing copied back";
    EXPECT_FALSE(fresh.exception_pending);
    if (c.fail_elements_call != 0) {
      // After the refusal only releases and the exception check may follow.
      auto refusal = std::find(fresh.calls.rbegin(), fresh.calls.rend(), "GetIntArrayElements");
      for (auto it = fresh.calls.rbegin(); it != refusal; ++it) {
        EXPECT_TRUE(*it == "ReleaseIntArrayElements" || *it == "ExceptionCheck" || *it == "ExceptionClear") << *it;
      }
    }
  }
}

TEST_F(WifiFixTest, ChannelFailuresGiveCode10) {
  Scan one = make_scan(1);
  gLocApiChannel.clientHandle = 0;
  EXPECT_EQ(10, send(true, 1.0, 2.0, 10.0f, &one));
  EXPECT_TRUE(test_support::logged(line("sendCoarsePosition failed 2")));
  EXPECT_EQ(0u, loc_sim_request_count());
  ASSERT_EQ(0, connect());

  loc_sim_set_status(57, 9);
  EXPECT_EQ(10, send(true, 1.0, 2.0, 10.0f, &one));
  EXPECT_EQ((std::vector<uint32_t>{57}), request_ids());
  EXPECT_EQ(0, jni.unreleased_arrays());

  // A failed access-point injection without a position.
  loc_sim_reset();
  loc_sim_set_fail(71, 1);
  test_support::clear_log();
  EXPECT_EQ(10, send(false, 0, 0, 0, nullptr));
  EXPECT_TRUE(test_support::logged(line("sendCoarsePosition failed 5")));
  EXPECT_TRUE(test_support::logged(line("KelAdaptor_sendWiFiFix skip position injection")));
  EXPECT_TRUE(test_support::logged(line("KelAdaptor_sendWiFiFix skip scan result injection")));
}

TEST_F(WifiFixTest, LogsTheScanAndThePosition) {
  Scan scan = make_scan(1);
  scan.macs = {0xAB, 0x01, 0x02, 0x03, 0x04, 0xFF};
  ASSERT_EQ(0, send(true, 1.5, -2.25, 300.5f, &scan));
  std::vector<std::string> texts = test_support::log_texts();
  EXPECT_TRUE(test_support::logged(line("latitude = 1.500000 longitude = -2.250000 PUNC = 1000.000000 rawPUNC = 300.500000")));
  EXPECT_TRUE(test_support::logged(line("hepe = 1000 rawHepe = 300")));
  EXPECT_TRUE(test_support::logged(line("KelAdaptor_sendWiFiFix scan result: ")));
  EXPECT_TRUE(test_support::logged(line("KelAdaptor_sendWiFiFix [ 0]: AB0102 0304FF, rssi -40, channel 1")));
  EXPECT_EQ(1, test_support::count_logged_containing("timestamp for CPI is "));
}
