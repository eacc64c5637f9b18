#include <stdint.h>

#include "loc_api_channel.h"
#include "unix_clock.h"
#include "wifi_record_builder.h"

namespace {

// The elements of one Java int[] while the call holds them.
struct HeldIntArray {
  jintArray array = nullptr;
  jint* elements = nullptr;
};

}  // namespace

extern "C" jint JNICALL Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(
    JNIEnv* env, jobject, jboolean hasPosition, jdouble latitude, jdouble longitude, jfloat hepe,
    jintArray macs, jintArray rssis, jintArray channels) {
  const bool withPosition = hasPosition != JNI_FALSE;
  CoarsePositionReq coarse;
  build_coarse_position(withPosition, latitude, longitude, hepe,
                        withPosition ? static_cast<uint64_t>(unix_time_ms()) : 0, &coarse);

  HeldIntArray held[3];
  jsize lengths[3] = {0, 0, 0};
  bool missing_array = false;
  bool elements_refused = false;
  if (macs != nullptr) {
    jintArray arrays[3] = {macs, rssis, channels};
    for (int i = 0; i < 3; ++i) {
      if (arrays[i] == nullptr) {
        missing_array = true;  // a scan without its RSSIs or channels
      } else {
        lengths[i] = env->GetArrayLength(arrays[i]);
      }
    }
    for (int i = 0; i < 3 && !elements_refused; ++i) {
      if (arrays[i] == nullptr) continue;
      jint* elements = env->GetIntArrayElements(arrays[i], nullptr);
      if (elements == nullptr) {
        // An exception is pending now: no further array calls but releases.
        elements_refused = true;
      } else {
        held[i].array = arrays[i];
        held[i].elements = elements;
      }
    }
  }

  int code = 0;
  const jsize accessPoints = lengths[0] / 6;
  if (lengths[0] % 6 != 0) {
    code = 2;
  } else if (missing_array || accessPoints != lengths[1] || lengths[1] != lengths[2]) {
    code = 3;
  } else if (lengths[0] != 0 && elements_refused) {
    code = 4;
  } else {
    WifiScan scan = {held[0].elements, held[1].elements, held[2].elements, static_cast<int>(accessPoints)};
    WifiApInfoReq apInfo;
    build_wifi_ap_info(withPosition, latitude, longitude, hepe, scan, &apInfo);
    if (gLocApiChannel.sendCoarsePosition(&coarse, &apInfo) != 0) code = 10;
  }

  for (HeldIntArray& h : held) {
    if (h.elements != nullptr) env->ReleaseIntArrayElements(h.array, h.elements, 0);
  }
  // The caller learns of an unreadable scan from the code, not an exception.
  if (elements_refused && env->ExceptionCheck()) env->ExceptionClear();
  return code;
}
