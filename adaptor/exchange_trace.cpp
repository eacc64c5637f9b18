// Capture's state and its events; see exchange_trace.h. The settings, the
// file, its rules and rotation, the card output on the background writer,
// the cards and the requests in flight each have a file of their own
// (capture_*.cpp).
#include "exchange_trace.h"

#include <pthread.h>

#include <atomic>

#include "capture_cards.h"
#include "capture_identity.h"
#include "capture_output.h"
#include "capture_settings.h"
#include "capture_sink.h"
#include "loc_api_channel.h"
#include "loc_service_messages.h"
#include "trace_format.h"
#include "output/output_internal.h"
#include "vx_loc_fw/log.h"

namespace exchange_trace {
namespace {

enum State { kIdle = 0, kStarting = 1, kCapturing = 2, kStopped = 3 };

// kIdle until a connect finds a trace file configured; kStarting while that
// connect sets the card output up; kStopped for good after a refusal or a
// failure. Read without a lock on every event.
std::atomic<int> state{kIdle};

// A forked child inherits the parent's state and its trace descriptor, not
// its writer thread: it captures nothing, so it never appends to the
// parent's file under the parent's lock.
void stop_in_child() {
  if (state.load(std::memory_order_relaxed) != kIdle) state.store(kStopped, std::memory_order_relaxed);
}

struct ForkSetup {
  ForkSetup() { pthread_atfork(nullptr, nullptr, stop_in_child); }
};
ForkSetup fork_setup;

}  // namespace

bool append_card(const ombrix_trace::EncodedTraceCard& card) {
  return vx_loc_fw::output::hand_over_card(card.bytes(), card.size());
}

void stop_capturing() { state.store(kStopped, std::memory_order_release); }

uint32_t answer_size(uint32_t id) {
  if (id == kMsgBestPosition) return kBestPositionIndSize;
  if (id == kMsgWwanPosition) return kWwanPositionIndSize;
  return kStatusIndSize;
}

void start() {
  int idle = kIdle;
  // One connect looks for the settings and sets capture up; while it does,
  // the others go on without it.
  if (!state.compare_exchange_strong(idle, kStarting, std::memory_order_acq_rel)) return;
  const SettingsOutcome configured = read_capture_settings(capture_settings());
  if (configured == kNoCapture) {
    // A later connect looks again.
    state.store(kIdle, std::memory_order_release);
    return;
  }
  if (configured != kCaptureTo) {
    // A file that can never be opened, warned once: later connects do not
    // try again.
    stop_capturing();
    return;
  }
  // The session's header, at this time, then the cards of the exchange: the
  // file is opened (walked, a torn tail cut) on the writer's thread while
  // they wait in its queue. The identity is read here, where nothing waits
  // on the kernel's files it reads; the writer's thread reads it, after
  // start_cards, for each rotation's header.
  read_capture_identity(capture_settings()->label, capture_identity());
  ombrix_trace::EncodedTraceCard header;
  if (header_card(kTraceStartFirstConnect, capture_settings()->cap, event_time_ns(), *capture_identity(), &header)) {
    if (vx_loc_fw::output::start_cards(&kCaptureSink, note_dropped_cards) && append_card(header)) {
      int starting = kStarting;
      // Unless the writer has refused the file already.
      state.compare_exchange_strong(starting, kCapturing, std::memory_order_acq_rel);
      return;
    }
    // A forked child has no writer thread; a process may fail to start one.
    vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: no writer thread for its cards, no capture");
  }
  // Said once (no memory for the header): later connects do not try again.
  stop_capturing();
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
