#include <inttypes.h>
#include <string.h>

#include "exchange_trace_call.h"
#include "kel_callback.h"
#include "kel_fix_type.h"
#include "loc_api_channel.h"
#include "loc_service_messages.h"
#include "log/log_internal.h"
#include "position_range.h"
#include "unix_clock.h"
#include "vx_loc_fw/log.h"

namespace {

// Results of triggerKelFix.
const int kTriggered = 0;
const int kChannelNotOpen = 2;
const int kRequestFailed = 3;
const int kServiceFailed = 4;

// Results of getKelFix.
const jint kReported = 0;
const jint kTriggerFailed = 2;
const jint kNoCallback = 3;

// Either indication; both begin with the same fix fields.
union FixIndication {
  BestPositionInd best;
  WwanPositionInd wwan;
};

// Sends the fix request and checks its answer.
int triggerKelFix(uint32_t requestId, int32_t requestWord, FixIndication* ind, exchange_trace::Call* call) {
  memset(ind, 0, sizeof *ind);
  const uint32_t handle = gLocApiChannel.openHandle();
  if (handle == 0) return kChannelNotOpen;
  PositionReq req = {requestWord};
  if (LocAPIChannel::sendRequest(handle, requestId, &req, sizeof req, ind, call) != 0) {
    return kRequestFailed;
  }
  const PositionFixFields& fix = ind->best.fix;
  if (fix.status != kIndicationStatusSuccess) return kServiceFailed;

  if (requestId == kMsgBestPosition) {
    vx_loc_fw::log_verbose(LocAPIChannel::TAG,
                           "location validity (lat:%d, lon:%d, timestamp:%d, tech:%d) from best available position",
                           fix.latitudeValid, fix.longitudeValid, fix.timestampValid, ind->best.techValid);
    vx_loc_fw::log_verbose(LocAPIChannel::TAG, "(%.7f, %.7f), timestamp %llu, tech %u", fix.latitude, fix.longitude,
                           static_cast<unsigned long long>(fix.timestampMs), ind->best.tech);
  } else {
    vx_loc_fw::log_verbose(LocAPIChannel::TAG,
                           "location validity (lat:%d, lon:%d, timestamp:%d) from available wwan position",
                           fix.latitudeValid, fix.longitudeValid, fix.timestampValid);
    vx_loc_fw::log_verbose(LocAPIChannel::TAG, "(%.7f, %.7f), timestamp %llu", fix.latitude, fix.longitude,
                           static_cast<unsigned long long>(fix.timestampMs));
  }
  return kTriggered;
}

// The location_report of the object's own class, or null when init has not
// found one or that class has none. The method id init keeps belongs to the
// class init last saw: called on an object of another class (a subclass with
// its own location_report, or its base) it would name the wrong method, so
// the id is looked up for each call's object. The global class reference is
// not touched, as a concurrent init may delete it.
jmethodID callback_of(JNIEnv* env, jobject thiz) {
  // The exported global keeps its plain JNI type: an atomic builtin reads it.
  if (__atomic_load_n(&kelAdaptorCallbackMethod, __ATOMIC_ACQUIRE) == nullptr) return nullptr;
  jclass cls = env->GetObjectClass(thiz);
  if (cls == nullptr) return nullptr;
  jmethodID method = env->GetMethodID(cls, kCallbackName, kCallbackSignature);
  // A failed lookup leaves NoSuchMethodError pending; Java gets the code.
  if (method == nullptr && env->ExceptionCheck()) env->ExceptionClear();
  return method;
}

// A Java boolean must be exactly true or false; the modem's validity bytes
// may hold other values.
jboolean java_bool(uint8_t byte) { return byte != 0 ? JNI_TRUE : JNI_FALSE; }

// A field the modem flags valid reaches Java flagged valid only when it holds
// a usable value: NaN, infinities and values off the globe or below zero
// are a fault of the modem's, which Java must not take for a position.
jboolean checked_valid(uint32_t requestId, uint8_t flag, bool usable, const char* field, double value) {
  if (flag == 0) return JNI_FALSE;
  if (usable) return JNI_TRUE;
  vx_loc_fw::log_warning(LocAPIChannel::TAG, "request %u: %s %f flagged valid is out of range: reported invalid",
                         requestId, field, value);
  return JNI_FALSE;
}

}  // namespace

extern "C" jint JNICALL Java_com_vantorix_location_ombrix_KelAdaptor_getKelFix(JNIEnv* env, jobject thiz,
                                                                             jint requestWord) {
  vx_loc_fw::StdoutBacklogAtExit write_backlog;
  const bool best = settle_kel_fix_type() == kKelFixTypeBestPosition;
  const uint32_t requestId = best ? kMsgBestPosition : kMsgWwanPosition;

  exchange_trace::Call call("getKelFix");
  FixIndication ind;
  int step = triggerKelFix(requestId, requestWord, &ind, &call);
  if (step != kTriggered) {
    vx_loc_fw::log_error(LocAPIChannel::TAG, "triggerKelFix failed %d", step);
    vx_loc_fw::log_error(LocAPIChannel::TAG, "KelAdaptor_getKelFix failed: %d", kTriggerFailed);
    return call.returns(kTriggerFailed);
  }
  jmethodID callback = callback_of(env, thiz);
  if (callback == nullptr) {
    vx_loc_fw::log_error(LocAPIChannel::TAG, "KelAdaptor_getKelFix failed: %d", kNoCallback);
    return call.returns(kNoCallback);
  }

  const PositionFixFields& fix = ind.best.fix;
  const jboolean latitudeValid =
      checked_valid(requestId, fix.latitudeValid, latitude_in_range(fix.latitude), "latitude", fix.latitude);
  const jboolean longitudeValid =
      checked_valid(requestId, fix.longitudeValid, longitude_in_range(fix.longitude), "longitude", fix.longitude);
  const jboolean uncertaintyValid = checked_valid(requestId, fix.uncertaintyValid,
                                                  uncertainty_in_range(fix.uncertainty), "uncertainty", fix.uncertainty);
  jboolean techValid = JNI_FALSE;
  jint tech = 0;
  jboolean timestampValid = java_bool(fix.timestampValid);
  jlong timestampMs = static_cast<jlong>(fix.timestampMs);
  if (best) {
    techValid = java_bool(ind.best.techValid);
    tech = static_cast<jint>(ind.best.tech);
    if (fix.timestampValid != 1) {
      timestampMs = unix_time_ms();
      vx_loc_fw::log_debug(LocAPIChannel::TAG,
                           "best avaialble kel fix has no timestamp, timestamp on AProc to %f (msec)",
                           static_cast<double>(static_cast<float>(timestampMs)));
    }
    timestampValid = JNI_TRUE;
  }
  // The lines of this call, handed over while the setting was read, come
  // before whatever the listener prints.
  vx_loc_fw::write_stdout_backlog();
  env->CallVoidMethod(thiz, callback, techValid, tech, latitudeValid, fix.latitude, longitudeValid, fix.longitude,
                      uncertaintyValid, fix.uncertainty, timestampValid, timestampMs);
  return call.returns(kReported);
}
