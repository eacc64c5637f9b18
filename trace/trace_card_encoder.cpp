// The one builder of trace cards; see trace_card_encoder.h.
#include "trace_card_encoder.h"

#include <time.h>

#include "trace_format.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/timestamp.h"

namespace ombrix_trace {

namespace {

// Turns plain field structs into finished trace cards that the trace decoder can read back. Both
// encoders take the same path: begin_card makes a card holding KIND, the fields are added in a
// fixed order, finalize comes last, and hold passes the card to the caller's EncodedTraceCard,
// which owns it from then on. When a step fails, the half-built card is deleted and the caller's
// holder keeps what it had.
const int64_t kNsPerSecond = 1000000000;

// A new card with KIND and, when kind is not a header, nothing else yet;
// null when memory is exhausted.
vx_loc_fw::OutPostcard* begin_card(uint32_t kind) {
  vx_loc_fw::OutPostcard* card = vx_loc_fw::OutPostcard::createInstance();
  // A failed init or KIND also ends in null, so callers have a single test for a card they can add
  // to.
  if (card != nullptr && (card->init() != 0 || card->addUInt32(kTraceFieldKind, kind) != 0)) {
    delete card;
    card = nullptr;
  }
  return card;
}

bool add_time(vx_loc_fw::OutPostcard* card, int64_t time_ns) {
  int64_t sec = time_ns / kNsPerSecond, nsec = time_ns % kNsPerSecond;
  // Division truncates toward zero, so a time before 0 leaves a negative remainder, which the
  // decoder rejects. Borrowing a second mends it: -1 ns gives sec 0 and nsec -1, then sec -1 and
  // nsec 999999999.
  if (nsec < 0) {
    nsec += kNsPerSecond;
    --sec;
  }
  const timespec at = {static_cast<time_t>(sec), static_cast<long>(nsec)};
  return vx_loc_fw::Timestamp(vx_loc_fw::Timestamp::kClockBoottime, at).insert_into_postcard(card, kTraceFieldTime) ==
         0;
}

// A text field, left out when the text is null.
bool add_text(vx_loc_fw::OutPostcard* card, const char* name, const char* text) {
  // An empty text is still added; only null means absent.
  return text == nullptr || card->addString(name, text) == 0;
}

}  // namespace

EncodedTraceCard::~EncodedTraceCard() { delete card; }

void EncodedTraceCard::hold(vx_loc_fw::OutPostcard* finished) {
  // Frees the card of an earlier encoding, so pointers taken from bytes() before this are dead. On
  // first use card is null and delete does nothing.
  delete card;
  card = finished;
}

const uint8_t* EncodedTraceCard::bytes() const {
  return card != nullptr ? static_cast<const uint8_t*>(card->getBuffer()->getBuffer()) : nullptr;
}

uint32_t EncodedTraceCard::size() const { return card != nullptr ? card->getBuffer()->getSize() : 0; }

bool encode_trace_card(const TraceCardFields& f, EncodedTraceCard* out) {
  vx_loc_fw::OutPostcard* card = begin_card(f.kind);
  // Each absent field counts as success, and the first failure skips the rest, finalize included.
  // The null test must stay first, since the later terms use card.
  const bool built =
      card != nullptr && (!f.has_id || card->addUInt32(kTraceFieldId, f.id) == 0) && add_time(card, f.time_ns) &&
      (f.bytes == nullptr || f.size == 0 || card->addBlob(kTraceFieldBytes, f.bytes, f.size) == 0) &&
      (!f.has_status || card->addInt32(kTraceFieldStatus, f.status) == 0) &&
      (!f.has_waiting || card->addBool(kTraceFieldWaiting, f.waiting) == 0) &&
      (!f.has_error || card->addInt32(kTraceFieldError, f.error) == 0) &&
      (!f.has_thread || card->addUInt32(kTraceFieldThread, f.thread) == 0) &&
      (!f.has_seq || card->addUInt64(kTraceFieldSeq, f.seq) == 0) &&
      (!f.has_result || card->addUInt32(kTraceFieldResult, f.result) == 0) &&
      (!f.has_send_rc || card->addInt32(kTraceFieldSendRc, f.send_rc) == 0) &&
      (f.method == nullptr || card->addString(kTraceFieldMethod, f.method) == 0) &&
      (!f.has_code || card->addInt32(kTraceFieldCode, f.code) == 0) && card->finalize() == 0;
  if (!built) {
    // card may be null here, which delete accepts.
    delete card;
    return false;
  }
  out->hold(card);
  return true;
}

bool encode_trace_header(const TraceHeaderFields& f, EncodedTraceCard* out) {
  vx_loc_fw::OutPostcard* card = begin_card(kTraceHeader);
  // The numbers have no presence flags and are written even at their defaults, such as a
  // fix_setting of -1. A non-null trace_id must point to kTraceIdBytes readable bytes.
  const bool built = card != nullptr && add_time(card, f.time_ns) &&
                     card->addUInt32(kTraceFieldThread, f.thread) == 0 &&
                     card->addUInt32(kTraceFieldVersion, kTraceFormatVersion) == 0 &&
                     card->addString(kTraceFieldLibrary, f.library) == 0 &&
                     card->addUInt32(kTraceFieldPid, f.pid) == 0 && card->addInt64(kTraceFieldWallNs, f.wall_ns) == 0 &&
                     card->addInt64(kTraceFieldBootNs, f.boot_ns) == 0 &&
                     card->addInt32(kTraceFieldFixSetting, f.fix_setting) == 0 &&
                     card->addUInt64(kTraceFieldMaxBytes, f.max_bytes) == 0 &&
                     card->addUInt32(kTraceFieldReason, f.reason) == 0 &&
                     (f.trace_id == nullptr || card->addBlob(kTraceFieldTraceId, f.trace_id, kTraceIdBytes) == 0) &&
                     add_text(card, kTraceFieldBootId, f.boot_id) && add_text(card, kTraceFieldProcess, f.process) &&
                     add_text(card, kTraceFieldLabel, f.label) && add_text(card, kTraceFieldBuild, f.build) &&
                     add_text(card, kTraceFieldFirmware, f.firmware) && card->finalize() == 0;
  if (!built) {
    delete card;
    return false;
  }
  out->hold(card);
  return true;
}

}  // namespace ombrix_trace
