#include <inttypes.h>
#include <stdint.h>

#include "base/plain_mutex.h"
#include "kel_callback.h"
#include "loc_api_channel.h"
#include "log/log_internal.h"
#include "vx_loc_fw/log.h"

namespace {

// Results of init.
const jint kInitialised = 0;
const jint kNoObjectClass = 2;
const jint kNoGlobalRef = 3;
const jint kNoCallbackMethod = 4;

const char kLogTag[] = "OmbrixLP-KEL";

// Concurrent inits take turns, so each old reference is deleted once, by
// the init that replaced it, and never while another init still uses it.
// Nothing else uses the reference: getKelFix only tests the method id and
// looks the callback up on its own object's class.
vx_loc_fw::PlainMutex gInitMutex;

uintptr_t ref_value(const void* ref) { return reinterpret_cast<uintptr_t>(ref); }

// getKelFix reads the method id on other threads without a lock. The two
// globals are exported with their plain JNI types, so they are accessed
// through the atomic builtins rather than std::atomic.
void publish(jclass cls, jmethodID method) {
  // The method id is non-null only while the class is.
  if (method == nullptr) __atomic_store_n(&kelAdaptorCallbackMethod, method, __ATOMIC_RELEASE);
  __atomic_store_n(&kelAdaptorClass, cls, __ATOMIC_RELEASE);
  if (method != nullptr) __atomic_store_n(&kelAdaptorCallbackMethod, method, __ATOMIC_RELEASE);
}

}  // namespace

extern "C" jint JNICALL Java_com_vantorix_location_ombrix_KelAdaptor_init(JNIEnv* env, jobject thiz,
                                                                        jint logLevel) {
  using namespace vx_loc_fw;
  StdoutBacklogAtExit write_backlog;
  log_set_global_tag(kLogTag);
  log_set_global_level(static_cast<ERROR_LEVEL>(logLevel));

  // The new reference and method id are taken first and replace the old ones
  // in one step: a getKelFix on another thread never finds them cleared
  // between two successful inits. The log lines are written after the lock
  // is released, with the values seen under it.
  jclass old;
  jint code = kInitialised;
  jclass cls = nullptr;
  {
    PlainLock lock(&gInitMutex);
    old = kelAdaptorClass;
    jmethodID method = nullptr;
    jclass local = env->GetObjectClass(thiz);
    if (local == nullptr) {
      code = kNoObjectClass;
    } else {
      cls = static_cast<jclass>(env->NewGlobalRef(local));
      if (cls == nullptr) {
        code = kNoGlobalRef;
      } else {
        method = env->GetMethodID(cls, kCallbackName, kCallbackSignature);
        if (method == nullptr) {
          // The failed lookup leaves NoSuchMethodError pending; clear it so the
          // Java caller receives the code instead of an exception.
          if (env->ExceptionCheck()) env->ExceptionClear();
          code = kNoCallbackMethod;
        }
      }
    }
    publish(cls, method);
    if (old != nullptr) env->DeleteGlobalRef(old);
  }

  log_warning(LocAPIChannel::TAG, "KelAdaptor_init enter: kelAdaptorClass 0x%" PRIxPTR, ref_value(old));
  if (old != nullptr) {
    log_warning(LocAPIChannel::TAG, "KelAdaptor_init delete global ref of kelAdaptorClass 0x%" PRIxPTR,
                ref_value(old));
  }
  if (code != kInitialised) log_error(LocAPIChannel::TAG, "KelAdaptor_init failed: %d", code);
  log_warning(LocAPIChannel::TAG, "KelAdaptor_init exit, return kelAdaptorClass 0x%" PRIxPTR, ref_value(cls));
  return code;
}
