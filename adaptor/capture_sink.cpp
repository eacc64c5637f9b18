// Capture's card output on the background writer; see capture_sink.h.
#include "capture_sink.h"

#include <stdint.h>
#include <string.h>

#include "capture_cards.h"
#include "capture_output.h"
#include "exchange_trace_warning.h"
#include "loc_api_channel.h"
#include "trace_format.h"
#include "vx_loc_fw/log.h"

namespace exchange_trace {

namespace {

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

}  // namespace

size_t note_dropped_cards(unsigned dropped, char* out, size_t capacity) {
  const DroppedNote note = {0, dropped, event_time_ns()};
  if (capacity < sizeof note) return 0;
  memcpy(out, &note, sizeof note);
  return sizeof note;
}

bool CaptureSink::prepare(const CaptureSettings& to) {
  settings = to;
  return header_card(kTraceStartFirstConnect, settings.cap, event_time_ns(), &header);
}

void CaptureSink::open() {
  bool opened;
  {
    // What the open found (a refusal, a torn tail cut) is said first.
    Warning warning;
    opened = file.open(settings.path, settings.cap, header.bytes(), header.size(), &warning);
  }
  if (!opened) {
    stop_capturing();
    return;
  }
  vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: capturing to %s", settings.path);
}

void CaptureSink::append(const char* card, size_t size) {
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

void CaptureSink::close() { file.close(); }

}  // namespace exchange_trace
