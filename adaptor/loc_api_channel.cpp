#include "loc_api_channel.h"

#include <stdint.h>

#include "exchange_trace.h"
#include "exchange_trace_call.h"
#include "loc_service_messages.h"
#include "log/log_internal.h"
#include "shared_attempt.h"
#include "vx_loc_fw/log.h"

namespace {

// Results of connect.
const int kConnected = 0;
const int kOpenFailed = 2;
const int kOpenGaveNoHandle = 3;

// Results of sendCoarsePosition.
const int kSent = 0;
const int kNotOpen = 2;
const int kCoarseRequestFailed = 3;
const int kCoarseStatusFailed = 4;
const int kApInfoRequestFailed = 5;

// Concurrent connects share one opening of the client.
SharedAttempt gOpening;

// Event indications the channel asks the client library to deliver: none.
const uint64_t kEventMaskNone = 0;

// A coarse position record carries a position worth sending only when both
// validity bytes hold exactly 1.
const uint8_t kValid = 1;

bool coarse_has_position(const CoarsePositionReq* coarse) {
  return coarse != nullptr && coarse->latitudeValid == kValid && coarse->longitudeValid == kValid;
}

LocAPIChannel* channel_of(const void* cookie) {
  return const_cast<LocAPIChannel*>(static_cast<const LocAPIChannel*>(cookie));
}

}  // namespace

// The callbacks registered with the client library, run on its threads. The
// cookie is the channel given to locClientOpen. Every pending request waits
// for these threads, so they never wait on standard output: their log lines
// are handed over, and the callers of the native methods write them.
extern "C" {

static void vek_resp_callback(uint32_t handle, uint32_t respId, const void* payload,
                              const void* cookie) {
  vx_loc_fw::StdoutHandOverOnly hand_over_only;
  if (cookie == nullptr) {
    vx_loc_fw::log_error(LocAPIChannel::TAG, "vek_resp_callback: null cookie");
    return;
  }
  channel_of(cookie)->_vek_resp_callback(handle, respId, payload);
}

static void vek_event_ind_callback(uint32_t handle, uint32_t eventId, const void* payload,
                                   const void* cookie) {
  vx_loc_fw::StdoutHandOverOnly hand_over_only;
  if (cookie == nullptr) {
    vx_loc_fw::log_error(LocAPIChannel::TAG, "vek_event_ind_callback: null cookie");
    return;
  }
  channel_of(cookie)->_vek_event_ind_callback(handle, eventId, payload);
}

static void vek_error_callback(uint32_t handle, int32_t error, const void* cookie) {
  vx_loc_fw::StdoutHandOverOnly hand_over_only;
  if (cookie == nullptr) {
    vx_loc_fw::log_error(LocAPIChannel::TAG, "vek_error_callback: null cookie");
    return;
  }
  channel_of(cookie)->_vek_error_callback(handle, error);
}

}  // extern "C"

void LocAPIChannel::_vek_resp_callback(uint32_t /*handle*/, uint32_t respId, const void* payload) {
  vx_loc_fw::log_verbose(TAG, "_vek_resp_callback %u", respId);
  exchange_trace::answer_received(respId, payload);
  loc_sync_process_ind(openHandle(), respId, payload);
}

void LocAPIChannel::_vek_event_ind_callback(uint32_t /*handle*/, uint32_t eventId,
                                            const void* /*payload*/) {
  vx_loc_fw::log_verbose(TAG, "_vek_event_ind_callback %u", eventId);
  exchange_trace::event_received(eventId);
}

void LocAPIChannel::_vek_error_callback(uint32_t /*handle*/, int32_t error) {
  // The handle stays: the channel is never closed once open.
  vx_loc_fw::log_error(TAG, "_vek_error_callback %d", error);
  exchange_trace::error_received(error);
}

int LocAPIChannel::sendRequest(uint32_t handle, uint32_t id, const void* req, uint32_t size, void* ind,
                               exchange_trace::Call* call) {
  exchange_trace::InFlight request;
  request.id = id;
  exchange_trace::request_sent(&request, req, size, kRequestTimeoutMs);
  int rc = loc_sync_send_req(handle, id, req, kRequestTimeoutMs, id, ind);
  const uint32_t result = exchange_trace::request_returned(&request, rc);
  if (call != nullptr) call->sent(request.seq, result, rc, rc == 0 ? ind : nullptr, exchange_trace::answer_size(id));
  return rc;
}

int LocAPIChannel::sendCoarsePosition(const CoarsePositionReq* coarse, const WifiApInfoReq* apInfo,
                                      exchange_trace::Call* call) {
  const uint32_t handle = openHandle();
  int code = kSent;
  StatusInd status;
  if (handle == 0) {
    code = kNotOpen;
  } else if (coarse_has_position(coarse)) {
    status.status = kIndicationStatusSuccess;
    if (sendRequest(handle, kMsgCoarsePosition, coarse, sizeof *coarse, &status, call) != 0) {
      code = kCoarseRequestFailed;
    } else if (status.status != kIndicationStatusSuccess) {
      code = kCoarseStatusFailed;
    }
  }
  if (code == kSent) {
    status.status = kIndicationStatusSuccess;
    // Without a record there is nothing to send: refused like a failed send.
    if (apInfo == nullptr || sendRequest(handle, kMsgWifiApInfo, apInfo, sizeof *apInfo, &status, call) != 0) {
      code = kApInfoRequestFailed;
    } else if (status.status != kIndicationStatusSuccess) {
      vx_loc_fw::log_debug(TAG, "sendCoarsePosition injection of plix info failed %d",
                           static_cast<int>(status.status));
    }
  }
  if (code != kSent) vx_loc_fw::log_error(TAG, "sendCoarsePosition failed %d", code);
  return code;
}

namespace {

// Opens the client for the channel; run by one caller at a time, and only
// while the channel is closed. The handle is opened into a local and
// published only once the open has succeeded, so no other thread ever sees
// the handle of a failed open.
int open_channel(LocAPIChannel& channel) {
  // The block's size field is the block's real size: 16 bytes on the
  // device, larger where pointers are 8 bytes.
  channel.callbacks.size = sizeof(LocClientCallbacks);
  channel.callbacks.eventIndCallback = vek_event_ind_callback;
  channel.callbacks.respCallback = vek_resp_callback;
  channel.callbacks.errorCallback = vek_error_callback;
  loc_sync_req_init();
  uint32_t handle = 0;
  if (locClientOpen(kEventMaskNone, &channel.callbacks, &handle, &channel) != 0) return kOpenFailed;
  if (handle == 0) return kOpenGaveNoHandle;
  channel.publishHandle(handle);
  return kConnected;
}

}  // namespace

extern "C" jint JNICALL Java_com_vantorix_location_ombrix_KelAdaptor_connect(JNIEnv* /*env*/,
                                                                           jobject /*thiz*/) {
  using namespace vx_loc_fw;
  StdoutBacklogAtExit write_backlog;
  log_warning(LocAPIChannel::TAG, "connect enter");
  exchange_trace::start();
  LocAPIChannel& channel = gLocApiChannel;
  // A connect that finds an open under way waits for it and takes its
  // outcome; one that finds the channel open opens nothing.
  int code = kConnected;
  const SharedAttempt::Role role = gOpening.enter([] { return gLocApiChannel.openHandle() != 0; }, &code);
  if (role == SharedAttempt::kRun) {
    code = open_channel(channel);
    gOpening.finish(code);
  }
  if (code != kConnected) {
    log_error(LocAPIChannel::TAG, "connect failed %d", code);
  } else if (role != SharedAttempt::kRun) {
    log_warning(LocAPIChannel::TAG, "LOC_CLIENT handle is already valid, no need to re open");
  }
  log_warning(LocAPIChannel::TAG, "connect exit");
  return code;
}
