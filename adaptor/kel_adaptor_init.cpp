#include <inttypes.h>
#include <stdint.h>

#include "loc_api_channel.h"
#include "vx_loc_fw/log.h"

namespace {
const char kLogTag[] = "OmbrixLP-KEL";
const char kCallbackName[] = "location_report";
const char kCallbackSignature[] = "(ZIZDZDZFZJ)V";

uintptr_t ref_value(const void* ref) { return reinterpret_cast<uintptr_t>(ref); }
}  // namespace

extern "C" jint JNICALL Java_com_vantorix_location_ombrix_KelAdaptor_init(JNIEnv* env, jobject thiz,
                                                                        jint logLevel) {
  using namespace vx_loc_fw;
  log_set_global_tag(kLogTag);
  log_set_global_level(static_cast<ERROR_LEVEL>(logLevel));
  log_warning(LocAPIChannel::TAG, "KelAdaptor_init enter: kelAdaptorClass 0x%" PRIxPTR,
              ref_value(kelAdaptorClass));

  if (kelAdaptorClass != nullptr) {
    log_warning(LocAPIChannel::TAG, "KelAdaptor_init delete global ref of kelAdaptorClass 0x%" PRIxPTR,
                ref_value(kelAdaptorClass));
    env->DeleteGlobalRef(kelAdaptorClass);
    kelAdaptorClass = nullptr;
    kelAdaptorCallbackMethod = nullptr;
  }

  int code = 0;
  jclass local = env->GetObjectClass(thiz);
  if (local == nullptr) {
    code = 2;
  } else {
    kelAdaptorClass = static_cast<jclass>(env->NewGlobalRef(local));
    if (kelAdaptorClass == nullptr) {
      code = 3;
    } else {
      kelAdaptorCallbackMethod = env->GetMethodID(kelAdaptorClass, kCallbackName, kCallbackSignature);
      if (kelAdaptorCallbackMethod == nullptr) {
        // The failed lookup leaves NoSuchMethodError pending; clear it so the
        // Java caller receives the code instead of an exception.
        if (env->ExceptionCheck()) env->ExceptionClear();
        code = 4;
      }
    }
  }

  if (code != 0) log_error(LocAPIChannel::TAG, "KelAdaptor_init failed: %d", code);
  log_warning(LocAPIChannel::TAG, "KelAdaptor_init exit, return kelAdaptorClass 0x%" PRIxPTR,
              ref_value(kelAdaptorClass));
  return code;
}
