// The adaptor's one connection to the modem location service, and the
// process-wide state the native methods of the Java class share.
#ifndef OMBRIX_ADAPTOR_LOC_API_CHANNEL_H
#define OMBRIX_ADAPTOR_LOC_API_CHANNEL_H

#include <jni.h>
#include <stdint.h>

#include "loc_client.h"
#include "vx_loc_fw/export.h"

struct CoarsePositionReq;
struct WifiApInfoReq;
namespace exchange_trace {
class Call;
}

class VX_LOC_FW_EXPORT LocAPIChannel {
 public:
  static const char* const TAG;

  // How long every request to the service waits for its indication. The
  // messages themselves are in loc_service_messages.h.
  static const uint32_t kRequestTimeoutMs = 1000;

  LocAPIChannel() : clientHandle(0) {}

  // The client handle, 0 while the channel is closed. connect publishes it
  // once the open has succeeded; any thread may read it at any time.
  // The class is exported with a plain uint32_t member, so the handle is
  // accessed through the atomic builtins rather than held in a std::atomic.
  VX_LOC_FW_HIDDEN uint32_t openHandle() const { return __atomic_load_n(&clientHandle, __ATOMIC_ACQUIRE); }
  VX_LOC_FW_HIDDEN void publishHandle(uint32_t handle) { __atomic_store_n(&clientHandle, handle, __ATOMIC_RELEASE); }

  // Sends request id with its payload of size bytes and waits for its
  // indication in ind; the result of loc_sync_send_req. Every request goes
  // through here, so that a capture of the exchange sees each one; call, when
  // given, collects it for the outcome its native method reports.
  VX_LOC_FW_HIDDEN static int sendRequest(uint32_t handle, uint32_t id, const void* req, uint32_t size, void* ind,
                                          exchange_trace::Call* call = nullptr);

  // Injects the coarse position (request 57, only when both its validity
  // bytes are 1) and then the access-point information (request 71).
  // 0 sent, 2 not open, 3 request 57 failed, 4 its status non-zero,
  // 5 request 71 failed.
  VX_LOC_FW_HIDDEN int sendCoarsePosition(const CoarsePositionReq* coarse, const WifiApInfoReq* apInfo,
                                          exchange_trace::Call* call = nullptr);

  // The callbacks' handling once the cookie has led to the channel.
  VX_LOC_FW_HIDDEN void _vek_resp_callback(uint32_t handle, uint32_t respId, const void* payload);
  VX_LOC_FW_HIDDEN void _vek_event_ind_callback(uint32_t handle, uint32_t eventId, const void* payload);
  VX_LOC_FW_HIDDEN void _vek_error_callback(uint32_t handle, int32_t error);

  uint32_t clientHandle;
  LocClientCallbacks callbacks;
};

extern VX_LOC_FW_EXPORT jclass kelAdaptorClass;
extern VX_LOC_FW_EXPORT jmethodID kelAdaptorCallbackMethod;
extern VX_LOC_FW_EXPORT LocAPIChannel gLocApiChannel;

// The native methods of the Java class. Any number of Java threads may call
// any of them at any time.
extern "C" {
// Sets the log tag and level, then takes a global reference to the object's
// class and the id of its method location_report, replacing those of an
// earlier init in one step. 0 done, 2 no class, 3 no global reference,
// 4 no location_report with the signature (ZIZDZDZFZJ)V.
VX_LOC_FW_EXPORT jint JNICALL Java_com_vantorix_location_ombrix_KelAdaptor_init(JNIEnv* env, jobject thiz,
                                                                           jint logLevel);
// Opens the modem client once. Concurrent calls share one open and all
// return its outcome: 0 open (or already open), 2 the open failed, 3 the open
// wrote no handle. After 2 or 3 the next call opens again.
VX_LOC_FW_EXPORT jint JNICALL Java_com_vantorix_location_ombrix_KelAdaptor_connect(JNIEnv* env,
                                                                              jobject thiz);
// Fetches one fix (request 103 or 131, as the configuration file settles)
// and reports it to location_report on this thread, inside the call.
// 0 reported, 2 the request failed, 3 no successful init found
// location_report, or the object's own class has none (the callback is
// always the one of the object's class).
VX_LOC_FW_EXPORT jint JNICALL Java_com_vantorix_location_ombrix_KelAdaptor_getKelFix(JNIEnv* env,
                                                                                jobject thiz,
                                                                                jint requestWord);
// Injects a WiFi position (request 57, when hasPosition is true) and its
// access-point scan (request 71). The arrays are only read and are released
// with JNI_ABORT. A HEPE above 65535 is sent as 65535 in the 16-bit fields.
//   0: both records were handed to the modem
//   2: the length of macs is not a multiple of 6; nothing was sent
//   3: macs, rssis and channels do not describe the same number of access
//      points (or rssis or channels is null while macs is not); nothing was
//      sent
//   4: the elements of one of the arrays could not be obtained; nothing was
//      sent
//   5: hasPosition is true and the latitude is outside [-90, 90], the
//      longitude outside [-180, 180], or the HEPE not finite or negative;
//      nothing was sent
//   10: the channel failed (not open, or a request failed)
VX_LOC_FW_EXPORT jint JNICALL Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(
    JNIEnv* env, jobject thiz, jboolean hasPosition, jdouble latitude, jdouble longitude, jfloat hepe,
    jintArray macs, jintArray rssis, jintArray channels);
}

#endif  // OMBRIX_ADAPTOR_LOC_API_CHANNEL_H
