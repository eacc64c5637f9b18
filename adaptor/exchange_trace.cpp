// Capture's state and its events; see exchange_trace.h. The settings, the
// file, its rules and rotation, the cards and the requests in flight each
// have a file of their own (capture_*.cpp).
#include "exchange_trace.h"

#include <atomic>

#include "capture_cards.h"
#include "capture_identity.h"
#include "capture_file.h"
#include "capture_output.h"
#include "capture_settings.h"
#include "exchange_trace_warning.h"
#include "loc_api_channel.h"
#include "loc_service_messages.h"
#include "base/plain_mutex.h"
#include "trace_format.h"
#include "vx_loc_fw/log.h"

namespace exchange_trace {
namespace {

enum State { kIdle = 0, kCapturing = 1, kStopped = 2 };

// kIdle until a connect finds a trace file configured; kStopped for good
// after a refusal or a failure. Read without a lock on every event.
std::atomic<int> state{kIdle};

// Serialises the file: cards never interleave, and the cap, the rotation and
// the cut-back after a failed write see every byte written. Held across at
// most one card's write (and, at a rotation, a header's), to a regular file.
vx_loc_fw::PlainMutex file_mutex;
CaptureFile file VX_GUARDED_BY(file_mutex);

}  // namespace

void append_card(const ombrix_trace::EncodedTraceCard& card) {
  Warning warning;
  vx_loc_fw::PlainLock lock(&file_mutex);
  if (state.load(std::memory_order_acquire) != kCapturing) return;
  if (!file.append(card.bytes(), card.size(), &warning)) state.store(kStopped, std::memory_order_release);
}

uint32_t answer_size(uint32_t id) {
  if (id == kMsgBestPosition) return kBestPositionIndSize;
  if (id == kMsgWwanPosition) return kWwanPositionIndSize;
  return kStatusIndSize;
}

void start() {
  if (state.load(std::memory_order_acquire) != kIdle) return;
  CaptureSettings settings;
  const SettingsOutcome configured = read_capture_settings(&settings);
  if (configured == kNoCapture) return;
  // Said once: later connects do not try again.
  if (configured == kUnusablePath) {
    state.store(kStopped, std::memory_order_release);
    return;
  }
  // Read before the file's lock: its files are the kernel's, but no lock
  // needs to wait on them.
  CaptureIdentity identity;
  read_capture_identity(settings.label, &identity);
  bool started = false;
  {
    // What the open found (a refusal, a torn tail cut) is said first.
    Warning warning;
    vx_loc_fw::PlainLock lock(&file_mutex);
    if (state.load(std::memory_order_relaxed) == kIdle) {
      started = file.open(settings.path, settings.cap, identity, &warning);
      state.store(started ? kCapturing : kStopped, std::memory_order_release);
    }
  }
  if (started) vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: capturing to %s", settings.path);
}

bool capturing() { return state.load(std::memory_order_acquire) == kCapturing; }

void request_outcome(uint64_t seq, uint32_t result, int32_t send_rc, const char* method, int32_t code,
                     const void* received, uint32_t size) {
  if (!capturing()) return;
  ombrix_trace::EncodedTraceCard card;
  if (outcome_card(seq, result, send_rc, method, code, received, size, &card)) append_card(card);
}

void event_received(uint32_t id) {
  if (!capturing()) return;
  ombrix_trace::EncodedTraceCard card;
  if (event_card(id, &card)) append_card(card);
}

void error_received(int32_t error) {
  if (!capturing()) return;
  ombrix_trace::EncodedTraceCard card;
  if (error_card(error, &card)) append_card(card);
}

}  // namespace exchange_trace
