// JNI bindings of the modem simulator's control API for the demo and the
// Java tests. Host only: the simulator does not exist on a device.
#include <jni.h>
#include <stdint.h>

#include <vector>

#include "loc_sim_control.h"

// C linkage keeps each function's name unmangled, and default visibility keeps it exported even
// when the build hides symbols: the JVM finds these methods by looking up their Java_ names.
#define PROBE_EXPORT extern "C" __attribute__((visibility("default"))) JNIEXPORT

PROBE_EXPORT void JNICALL Java_com_vantorix_location_ombrix_sim_ModemSimulator_reset(JNIEnv*, jclass) {
  loc_sim_reset();
}

// Returns the simulator's own result, or 2 without calling it when either string is null or its
// characters cannot be obtained.
PROBE_EXPORT jint JNICALL Java_com_vantorix_location_ombrix_sim_ModemSimulator_set(JNIEnv* env, jclass, jstring key,
                                                                                 jstring value) {
  if (key == nullptr || value == nullptr) return 2;
  const char* k = env->GetStringUTFChars(key, nullptr);
  // The value is fetched only after the key succeeded, because a failed fetch leaves an exception
  // pending, under which this call is not allowed. The releases below are allowed then.
  const char* v = k != nullptr ? env->GetStringUTFChars(value, nullptr) : nullptr;
  jint result = (k != nullptr && v != nullptr) ? loc_sim_set(k, v) : 2;
  if (v != nullptr) env->ReleaseStringUTFChars(value, v);
  if (k != nullptr) env->ReleaseStringUTFChars(key, k);
  return result;
}

PROBE_EXPORT jint JNICALL Java_com_vantorix_location_ombrix_sim_ModemSimulator_waitIdle(JNIEnv*, jclass,
                                                                                      jint timeoutMs) {
  // Negative time-outs become 0; cast directly, -1 would turn into 4294967295 ms.
  return loc_sim_wait_idle(timeoutMs < 0 ? 0u : static_cast<uint32_t>(timeoutMs));
}

PROBE_EXPORT jint JNICALL Java_com_vantorix_location_ombrix_sim_ModemSimulator_requestCount(JNIEnv*, jclass) {
  return static_cast<jint>(loc_sim_request_count());
}

PROBE_EXPORT jint JNICALL Java_com_vantorix_location_ombrix_sim_ModemSimulator_requestId(JNIEnv*, jclass,
                                                                                       jint index) {
  uint32_t id = 0;
  if (index < 0 || loc_sim_request(static_cast<uint32_t>(index), &id, nullptr, 0) < 0) return -1;
  // Java has no unsigned int, so an id of 2147483648 or more arrives there as a negative number.
  return static_cast<jint>(id);
}

PROBE_EXPORT jbyteArray JNICALL Java_com_vantorix_location_ombrix_sim_ModemSimulator_requestPayload(JNIEnv* env,
                                                                                                   jclass,
                                                                                                   jint index) {
  if (index < 0) return nullptr;
  // Called without a buffer to learn the payload's length, which sizes the copy made by the second
  // call.
  int n = loc_sim_request(static_cast<uint32_t>(index), nullptr, nullptr, 0);
  if (n < 0) return nullptr;
  std::vector<jbyte> bytes(static_cast<size_t>(n));
  if (n > 0) loc_sim_request(static_cast<uint32_t>(index), nullptr, bytes.data(), static_cast<uint32_t>(n));
  jbyteArray array = env->NewByteArray(n);
  // An empty payload skips the copy and gives a zero-length array, so it stays distinct from the
  // null returned for a refused index.
  if (array != nullptr && n > 0) env->SetByteArrayRegion(array, 0, n, bytes.data());
  return array;
}

PROBE_EXPORT void JNICALL Java_com_vantorix_location_ombrix_sim_ModemSimulator_clearRequests(JNIEnv*, jclass) {
  loc_sim_clear_requests();
}

PROBE_EXPORT jint JNICALL Java_com_vantorix_location_ombrix_sim_ModemSimulator_openCount(JNIEnv*, jclass) {
  return static_cast<jint>(loc_sim_open_count());
}
