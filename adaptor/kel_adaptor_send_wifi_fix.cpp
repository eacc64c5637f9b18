#include <stdint.h>

#include "exchange_trace_call.h"
#include "loc_api_channel.h"
#include "log/log_internal.h"
#include "position_range.h"
#include "unix_clock.h"
#include "vx_loc_fw/log.h"
#include "wifi_record_builder.h"

namespace {

// Results of sendWiFiFix.
const jint kSent = 0;
const jint kMacsNotWholeAccessPoints = 2;
const jint kScanArraysDisagree = 3;
const jint kScanUnreadable = 4;
const jint kPositionRefused = 5;
const jint kChannelFailed = 10;

const int kIntsPerMac = 6;

// A position the modem may be told is valid: on the globe, with a finite,
// non-negative HEPE.
bool position_acceptable(double latitude, double longitude, float hepe) {
  return latitude_in_range(latitude) && longitude_in_range(longitude) && uncertainty_in_range(hepe);
}

// The three scan arrays of one call and the elements taken from them. The
// destructor gives back every element pointer obtained, in the order macs,
// rssis, channels, on every path out of the call, with JNI_ABORT: the call
// only reads them, and copying its snapshot back would undo whatever Java
// wrote to the arrays meanwhile. Then it clears the exception a refused
// GetIntArrayElements left: the caller learns of an unreadable scan from the
// code, not an exception.
class HeldScan {
 public:
  enum { kMacs = 0, kRssis = 1, kChannels = 2, kArrays = 3 };

  // macs null means no scan: nothing is taken and every length is 0.
  HeldScan(JNIEnv* env, jintArray macs, jintArray rssis, jintArray channels);
  ~HeldScan();
  HeldScan(const HeldScan&) = delete;
  HeldScan& operator=(const HeldScan&) = delete;

  jsize length(int which) const { return lengths[which]; }
  const jint* elements(int which) const { return java_elements[which]; }
  // A scan whose rssis or channels are null.
  bool incomplete() const { return is_incomplete; }
  // GetIntArrayElements refused one of the arrays.
  bool refused() const { return is_refused; }

 private:
  JNIEnv* jni_env;
  jintArray java_arrays[kArrays];
  jint* java_elements[kArrays];
  jsize lengths[kArrays];
  bool is_incomplete;
  bool is_refused;
};

HeldScan::HeldScan(JNIEnv* env, jintArray macs, jintArray rssis, jintArray channels)
    : jni_env(env),
      java_arrays{macs, rssis, channels},
      java_elements{nullptr, nullptr, nullptr},
      lengths{0, 0, 0},
      is_incomplete(false),
      is_refused(false) {
  if (macs == nullptr) {
    java_arrays[kRssis] = nullptr;
    java_arrays[kChannels] = nullptr;
    return;
  }
  for (int i = 0; i < kArrays; ++i) {
    if (java_arrays[i] == nullptr) {
      is_incomplete = true;
    } else {
      lengths[i] = jni_env->GetArrayLength(java_arrays[i]);
    }
  }
  for (int i = 0; i < kArrays && !is_refused; ++i) {
    if (java_arrays[i] == nullptr) continue;
    java_elements[i] = jni_env->GetIntArrayElements(java_arrays[i], nullptr);
    // Null leaves an exception pending: no further array calls but releases.
    if (java_elements[i] == nullptr) is_refused = true;
  }
}

HeldScan::~HeldScan() {
  for (int i = 0; i < kArrays; ++i) {
    if (java_elements[i] != nullptr) jni_env->ReleaseIntArrayElements(java_arrays[i], java_elements[i], JNI_ABORT);
  }
  if (is_refused && jni_env->ExceptionCheck()) jni_env->ExceptionClear();
}

}  // namespace

extern "C" jint JNICALL Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(
    JNIEnv* env, jobject, jboolean hasPosition, jdouble latitude, jdouble longitude, jfloat hepe,
    jintArray macs, jintArray rssis, jintArray channels) {
  vx_loc_fw::StdoutBacklogAtExit write_backlog;
  const bool withPosition = hasPosition != JNI_FALSE;
  CoarsePositionReq coarse;
  build_coarse_position(withPosition, latitude, longitude, hepe,
                        withPosition ? static_cast<uint64_t>(unix_time_ms()) : 0, &coarse);

  HeldScan scan(env, macs, rssis, channels);
  const jsize macInts = scan.length(HeldScan::kMacs);
  const jsize accessPoints = macInts / kIntsPerMac;
  if (macInts % kIntsPerMac != 0) return kMacsNotWholeAccessPoints;
  if (scan.incomplete() || accessPoints != scan.length(HeldScan::kRssis) ||
      scan.length(HeldScan::kRssis) != scan.length(HeldScan::kChannels)) {
    return kScanArraysDisagree;
  }
  if (macInts != 0 && scan.refused()) return kScanUnreadable;
  if (withPosition && !position_acceptable(latitude, longitude, hepe)) {
    vx_loc_fw::log_error(LocAPIChannel::TAG, "KelAdaptor_sendWiFiFix failed: %d (latitude %f, longitude %f, hepe %f)",
                         kPositionRefused, latitude, longitude, static_cast<double>(hepe));
    return kPositionRefused;
  }

  WifiScan entries = {scan.elements(HeldScan::kMacs), scan.elements(HeldScan::kRssis),
                      scan.elements(HeldScan::kChannels), static_cast<int>(accessPoints)};
  WifiApInfoReq apInfo;
  build_wifi_ap_info(withPosition, latitude, longitude, hepe, entries, &apInfo);
  exchange_trace::Call call("sendWiFiFix");
  return call.returns(gLocApiChannel.sendCoarsePosition(&coarse, &apInfo, &call) != 0 ? kChannelFailed : kSent);
}
