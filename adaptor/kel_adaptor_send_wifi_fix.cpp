#include <math.h>
#include <stdint.h>

#include "exchange_trace_call.h"
#include "loc_api_channel.h"
#include "log/log_hand_over.h"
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
const double kMaxLatitude = 90.0;
const double kMaxLongitude = 180.0;

// A position the modem may be told is valid: on the globe, with a finite,
// non-negative HEPE. NaN fails every comparison and so is refused too.
bool position_acceptable(double latitude, double longitude, float hepe) {
  return latitude >= -kMaxLatitude && latitude <= kMaxLatitude && longitude >= -kMaxLongitude &&
         longitude <= kMaxLongitude && isfinite(hepe) && hepe >= 0.0f;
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

  jsize length(int which) const { return lengths_[which]; }
  const jint* elements(int which) const { return elements_[which]; }
  // A scan whose rssis or channels are null.
  bool incomplete() const { return incomplete_; }
  // GetIntArrayElements refused one of the arrays.
  bool refused() const { return refused_; }

 private:
  JNIEnv* env_;
  jintArray arrays_[kArrays];
  jint* elements_[kArrays];
  jsize lengths_[kArrays];
  bool incomplete_;
  bool refused_;
};

HeldScan::HeldScan(JNIEnv* env, jintArray macs, jintArray rssis, jintArray channels)
    : env_(env),
      arrays_{macs, rssis, channels},
      elements_{nullptr, nullptr, nullptr},
      lengths_{0, 0, 0},
      incomplete_(false),
      refused_(false) {
  if (macs == nullptr) {
    arrays_[kRssis] = nullptr;
    arrays_[kChannels] = nullptr;
    return;
  }
  for (int i = 0; i < kArrays; ++i) {
    if (arrays_[i] == nullptr) {
      incomplete_ = true;
    } else {
      lengths_[i] = env_->GetArrayLength(arrays_[i]);
    }
  }
  for (int i = 0; i < kArrays && !refused_; ++i) {
    if (arrays_[i] == nullptr) continue;
    elements_[i] = env_->GetIntArrayElements(arrays_[i], nullptr);
    // Null leaves an exception pending: no further array calls but releases.
    if (elements_[i] == nullptr) refused_ = true;
  }
}

HeldScan::~HeldScan() {
  for (int i = 0; i < kArrays; ++i) {
    if (elements_[i] != nullptr) env_->ReleaseIntArrayElements(arrays_[i], elements_[i], JNI_ABORT);
  }
  if (refused_ && env_->ExceptionCheck()) env_->ExceptionClear();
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
