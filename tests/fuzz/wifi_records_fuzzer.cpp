// WiFi injection from arbitrary Java arguments. The input gives the position,
// the HEPE and three int arrays of any lengths (some of them null). They go
// through the record builder directly, with buffers of exactly the scan's
// size, and through sendWiFiFix on the fake JNIEnv, with the modem client
// functions defined here so every record sent can be checked:
// - the records keep their fixed values and never describe more access
//   points than they hold;
// - every array obtained is released, and an error code means nothing sent;
// - a position off the globe or with an unusable HEPE is never sent.
#include <fuzzer/FuzzedDataProvider.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fake_jni.h"
#include "loc_api_channel.h"
#include "loc_client.h"
#include "loc_service_messages.h"
#include "wifi_record_builder.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

int g_sent = 0;
uint32_t g_status = 0;

void check_coarse(const CoarsePositionReq& r, bool hasPosition) {
  if (!hasPosition) {
    static const CoarsePositionReq zero = {};
    check(memcmp(&r, &zero, sizeof r) == 0);
    return;
  }
  check(r.latitudeValid == 1 && r.longitudeValid == 1 && r.confidence == wifi_injection::kConfidence);
  check(r.code44 == wifi_injection::kCoarseCode44 && r.code124 == wifi_injection::kCoarseCode124);
}

void check_ap_info(const WifiApInfoReq& r, bool hasPosition, int accessPoints, const int32_t* rssis) {
  check(r.flag0 == 1 && r.word4 == wifi_injection::kApInfoWord4 && r.apListValid == 1);
  check(r.apCount >= 0 && r.apCount <= WifiApInfoReq::kMaxAccessPoints);
  if (accessPoints > 0) {
    const int expected = accessPoints < WifiApInfoReq::kMaxAccessPoints ? accessPoints : WifiApInfoReq::kMaxAccessPoints;
    check(r.apCount == expected);
    for (int i = 0; i < expected; ++i) check(r.apList[i].rssi == rssis[i]);
  } else {
    check(r.apCount == wifi_injection::kPlaceholderCount);
  }
  check(r.positionValid == (hasPosition ? 1 : 0));
  if (hasPosition) {
    check(r.hepe >= wifi_injection::kMinHepe && r.hepe >= r.rawHepe);
    check(!isnan(r.latitudeScaled) && fabs(r.latitudeScaled) <= 2147483648.0);
    check(!isnan(r.longitudeScaled) && fabs(r.longitudeScaled) <= 2147483648.0);
  } else {
    check(r.code36 == wifi_injection::kApInfoCodeWithoutPosition && r.hepe == 0);
  }
}

// One array argument: null, or ints from the input.
struct ArrayArg {
  bool present;
  std::vector<jint> values;
};

ArrayArg consume_array(FuzzedDataProvider& input, size_t maxLength) {
  ArrayArg a;
  a.present = input.ConsumeIntegralInRange<int>(0, 7) != 0;
  if (a.present) {
    const size_t n = input.ConsumeIntegralInRange<size_t>(0, maxLength);
    for (size_t i = 0; i < n && input.remaining_bytes() > 0; ++i) a.values.push_back(input.ConsumeIntegral<jint>());
  }
  return a;
}

// Copies into a heap block of exactly n ints, so a read past the scan is caught.
int32_t* exact_copy(const std::vector<jint>& v, size_t n) {
  int32_t* block = new int32_t[n > 0 ? n : 1];
  for (size_t i = 0; i < n; ++i) block[i] = v[i];
  return block;
}

}  // namespace

// The modem client as this target sees it: always open, every request
// answered at once with the status the input chose.
extern "C" {
int locClientOpen(uint64_t, const LocClientCallbacks*, uint32_t* handle, const void*) {
  *handle = 1;
  return 0;
}
void loc_sync_req_init(void) {}
int loc_sync_send_req(uint32_t, uint32_t reqId, const void* req, uint32_t, uint32_t, void* ind) {
  ++g_sent;
  if (reqId == kMsgCoarsePosition) {
    const CoarsePositionReq* r = static_cast<const CoarsePositionReq*>(req);
    check_coarse(*r, true);
    // Only positions on the globe, with a usable HEPE, are sent as valid.
    check(r->latitude >= -90.0 && r->latitude <= 90.0 && r->longitude >= -180.0 && r->longitude <= 180.0);
    check(isfinite(r->rawUncertainty) && r->rawUncertainty >= 0.0f);
  } else {
    check(reqId == kMsgWifiApInfo);
    const WifiApInfoReq* r = static_cast<const WifiApInfoReq*>(req);
    check(r->apCount >= 0 && r->apCount <= WifiApInfoReq::kMaxAccessPoints);
  }
  static_cast<StatusInd*>(ind)->status = g_status;
  return 0;
}
void loc_sync_process_ind(uint32_t, uint32_t, const void*) {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool hasPosition = input.ConsumeBool();
  const double latitude = input.ConsumeFloatingPoint<double>();
  const double longitude = input.ConsumeFloatingPoint<double>();
  const float hepe = input.ConsumeFloatingPoint<float>();
  g_status = input.ConsumeBool() ? 0 : input.ConsumeIntegral<uint32_t>();
  ArrayArg macs = consume_array(input, 6 * 60);
  ArrayArg rssis = consume_array(input, 60);
  ArrayArg channels = consume_array(input, 60);

  // The builder on its own, with a scan of whatever the three arrays hold.
  CoarsePositionReq coarse;
  build_coarse_position(hasPosition, latitude, longitude, hepe, 1234, &coarse);
  check_coarse(coarse, hasPosition);
  size_t accessPoints = macs.values.size() / 6;
  if (rssis.values.size() < accessPoints) accessPoints = rssis.values.size();
  if (channels.values.size() < accessPoints) accessPoints = channels.values.size();
  int32_t* m = exact_copy(macs.values, 6 * accessPoints);
  int32_t* r = exact_copy(rssis.values, accessPoints);
  int32_t* c = exact_copy(channels.values, accessPoints);
  WifiScan scan = {m, r, c, static_cast<int>(accessPoints)};
  WifiApInfoReq apInfo;
  build_wifi_ap_info(hasPosition, latitude, longitude, hepe, scan, &apInfo);
  check_ap_info(apInfo, hasPosition, static_cast<int>(accessPoints), r);
  delete[] m;
  delete[] r;
  delete[] c;

  // The native method, as Java would call it.
  gLocApiChannel.clientHandle = 1;
  test_support::FakeJni jni;
  jni.fail_get_int_array_elements_call = input.ConsumeIntegralInRange<int>(0, 4);
  jintArray arrays[3] = {
      macs.present ? jni.new_int_array(macs.values) : nullptr,
      rssis.present ? jni.new_int_array(rssis.values) : nullptr,
      channels.present ? jni.new_int_array(channels.values) : nullptr,
  };
  g_sent = 0;
  jint code = Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(
      jni.env(), jni.object(), hasPosition ? JNI_TRUE : JNI_FALSE, latitude, longitude, hepe, arrays[0], arrays[1],
      arrays[2]);
  check(jni.unreleased_arrays() == 0);
  check(!jni.exception_pending);
  check(jni.reports.empty());
  if (code != 0 && code != 10) check(g_sent == 0);
  if (code == 0) check(g_sent >= 1);
  return 0;
}
