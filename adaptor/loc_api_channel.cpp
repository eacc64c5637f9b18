#include "loc_api_channel.h"

#include <stdint.h>

#include "loc_service_messages.h"
#include "vx_loc_fw/log.h"

namespace {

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
// cookie is the channel given to locClientOpen.
extern "C" {

static void vek_resp_callback(uint32_t handle, uint32_t respId, const void* payload,
                              const void* cookie) {
  if (cookie == nullptr) {
    vx_loc_fw::log_error(LocAPIChannel::TAG, "vek_resp_callback: null cookie");
    return;
  }
  channel_of(cookie)->_vek_resp_callback(handle, respId, payload);
}

static void vek_event_ind_callback(uint32_t handle, uint32_t eventId, const void* payload,
                                   const void* cookie) {
  if (cookie == nullptr) {
    vx_loc_fw::log_error(LocAPIChannel::TAG, "vek_event_ind_callback: null cookie");
    return;
  }
  channel_of(cookie)->_vek_event_ind_callback(handle, eventId, payload);
}

static void vek_error_callback(uint32_t handle, int32_t error, const void* cookie) {
  if (cookie == nullptr) {
    vx_loc_fw::log_error(LocAPIChannel::TAG, "vek_error_callback: null cookie");
    return;
  }
  channel_of(cookie)->_vek_error_callback(handle, error);
}

}  // extern "C"

void LocAPIChannel::_vek_resp_callback(uint32_t /*handle*/, uint32_t respId, const void* payload) {
  vx_loc_fw::log_verbose(TAG, "_vek_resp_callback %u", respId);
  loc_sync_process_ind(clientHandle, respId, payload);
}

void LocAPIChannel::_vek_event_ind_callback(uint32_t /*handle*/, uint32_t eventId,
                                            const void* /*payload*/) {
  vx_loc_fw::log_verbose(TAG, "_vek_event_ind_callback %u", eventId);
}

void LocAPIChannel::_vek_error_callback(uint32_t /*handle*/, int32_t error) {
  // The handle stays: the channel is never closed once open.
  vx_loc_fw::log_error(TAG, "_vek_error_callback %d", error);
}

int LocAPIChannel::sendCoarsePosition(const CoarsePositionReq* coarse, const WifiApInfoReq* apInfo) {
  int code = 0;
  StatusInd status;
  if (clientHandle == 0) {
    code = 2;
  } else if (coarse_has_position(coarse)) {
    status.status = kIndicationStatusSuccess;
    if (loc_sync_send_req(clientHandle, kMsgCoarsePosition, coarse, kRequestTimeoutMs,
                          kMsgCoarsePosition, &status) != 0) {
      code = 3;
    } else if (status.status != kIndicationStatusSuccess) {
      code = 4;
    }
  }
  if (code == 0) {
    status.status = kIndicationStatusSuccess;
    // Without a record there is nothing to send: refused like a failed send.
    if (apInfo == nullptr || loc_sync_send_req(clientHandle, kMsgWifiApInfo, apInfo, kRequestTimeoutMs,
                                               kMsgWifiApInfo, &status) != 0) {
      code = 5;
    } else if (status.status != kIndicationStatusSuccess) {
      vx_loc_fw::log_debug(TAG, "sendCoarsePosition injection of plix info failed %d",
                           static_cast<int>(status.status));
    }
  }
  if (code != 0) vx_loc_fw::log_error(TAG, "sendCoarsePosition failed %d", code);
  return code;
}

extern "C" jint JNICALL Java_com_vantorix_location_ombrix_KelAdaptor_connect(JNIEnv* /*env*/,
                                                                           jobject /*thiz*/) {
  using namespace vx_loc_fw;
  log_warning(LocAPIChannel::TAG, "connect enter");
  int code = 0;
  LocAPIChannel& channel = gLocApiChannel;
  if (channel.clientHandle != 0) {
    log_warning(LocAPIChannel::TAG, "LOC_CLIENT handle is already valid, no need to re open");
  } else {
    // The block's size field is the block's real size: 16 bytes on the
    // device, larger where pointers are 8 bytes.
    channel.callbacks.size = sizeof(LocClientCallbacks);
    channel.callbacks.eventIndCallback = vek_event_ind_callback;
    channel.callbacks.respCallback = vek_resp_callback;
    channel.callbacks.errorCallback = vek_error_callback;
    loc_sync_req_init();
    if (locClientOpen(kEventMaskNone, &channel.callbacks, &channel.clientHandle, &gLocApiChannel) != 0) {
      // Whatever a failed open left in the handle is not an open channel;
      // clearing it lets the next connect repeat the opening.
      channel.clientHandle = 0;
      code = 2;
    } else if (channel.clientHandle == 0) {
      code = 3;
    }
    if (code != 0) log_error(LocAPIChannel::TAG, "connect failed %d", code);
  }
  log_warning(LocAPIChannel::TAG, "connect exit");
  return code;
}
