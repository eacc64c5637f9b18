// Capture's card output on the background writer; see capture_sink.h.
#include "capture_sink.h"

#include <stdint.h>
#include <string.h>

#include "capture_cards.h"
#include "capture_file.h"
#include "capture_output.h"
#include "exchange_trace_warning.h"
#include "loc_api_channel.h"
#include "vx_loc_fw/log.h"

namespace exchange_trace {

namespace {

// Zero bytes until capture starts, so that they take no room in the
// library's file.
CaptureSettings to;
CaptureIdentity identity;
CaptureFile file;

// What note_dropped_cards writes. Its first word is 0, which tells it from
// every card: a card begins with its length word, the card's size less 4.
struct DroppedNote {
  uint32_t zero;
  uint32_t count;
  int64_t time_ns;
};

bool is_note(const char* bytes, size_t size) {
  uint32_t first = 1;
  if (size == sizeof(DroppedNote)) memcpy(&first, bytes, sizeof first);
  return first == 0;
}

void open_file() {
  bool opened;
  {
    // What the open found (a refusal, a torn tail cut) is said first.
    Warning warning;
    opened = file.open(to.path, to.cap, identity, &warning);
  }
  if (!opened) {
    stop_capturing();
    return;
  }
  vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: capturing to %s", to.path);
}

void append_to_file(const char* card, size_t size) {
  if (!file.isOpen()) return;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(card);
  ombrix_trace::EncodedTraceCard dropped;
  if (is_note(card, size)) {
    DroppedNote note;
    memcpy(&note, card, sizeof note);
    // Without memory for it the count is lost, as the cards were.
    if (!dropped_card(note.count, note.time_ns, &dropped)) return;
    bytes = dropped.bytes();
    size = dropped.size();
  }
  Warning warning;
  if (!file.append(bytes, static_cast<uint32_t>(size), &warning)) stop_capturing();
}

void close_file() { file.close(); }

}  // namespace

const vx_loc_fw::output::CardSink kCaptureSink = {open_file, append_to_file, close_file};

CaptureSettings* capture_settings() { return &to; }

CaptureIdentity* capture_identity() { return &identity; }

size_t note_dropped_cards(unsigned dropped, char* out, size_t capacity) {
  const DroppedNote note = {0, dropped, event_time_ns()};
  if (capacity < sizeof note) return 0;
  memcpy(out, &note, sizeof note);
  return sizeof note;
}

}  // namespace exchange_trace
