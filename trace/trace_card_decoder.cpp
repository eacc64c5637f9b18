// The one decoder of trace cards; see trace_card_decoder.h.
#include "trace_card_decoder.h"

#include <string.h>

#include "serial/byte_order.h"
#include "serial/postcard_cursor.h"
#include "trace_format.h"

namespace ombrix_trace {

namespace {

using vx_loc_fw::FieldHeader;
using vx_loc_fw::FieldValue;
using vx_loc_fw::load_le32;
using vx_loc_fw::load_le64;
using vx_loc_fw::PostcardCursor;

const int64_t kNsPerSecond = 1000000000;
const uint32_t kLengthWordSize = vx_loc_fw::kPostcardLengthWordSize;

// Why the cursor stopped, in the words of a trace reader's report.
const char* damage_of(vx_loc_fw::CursorFault fault) {
  switch (fault) {
    case vx_loc_fw::kCursorNoType:
    case vx_loc_fw::kCursorNoNameSize: return "field header cut short";
    case vx_loc_fw::kCursorBadNameSize: return "bad name size";
    case vx_loc_fw::kCursorNoName: return "name cut short";
    case vx_loc_fw::kCursorNameUnterminated:
    case vx_loc_fw::kCursorNameHoldsNul: return "bad name";
    case vx_loc_fw::kCursorUndefinedType: return "unknown field type";
    case vx_loc_fw::kCursorNoLength: return "value length cut short";
    case vx_loc_fw::kCursorZeroLength: return "value length 0";
    default: return "value cut short";
  }
}

// One field as the walk found it: a name inside the card (NUL-terminated,
// the cursor's rules make sure) and its value's bytes.
struct Field {
  uint16_t type;
  const char* name;
  const uint8_t* value;  // a fixed value, a string's or blob's bytes, or a card from its length word
  uint32_t size;         // of those bytes
};

// Walks the fields of the card whose length word is at card[0] and which
// is size bytes long (its length word promises exactly that), calling fn for
// each. Null, or the damage that stopped the walk.
template <typename Fn>
const char* walk_fields(const uint8_t* card, uint32_t size, Fn fn) {
  // The fields lie between the length word and the terminator.
  PostcardCursor cursor(card, size - 1, kLengthWordSize);
  while (cursor.left() > 0) {
    FieldHeader header;
    FieldValue value;
    vx_loc_fw::CursorStep step = cursor.read_header(&header, vx_loc_fw::kNamesAsWritten);
    if (step.fault == vx_loc_fw::kCursorOk) step = cursor.read_value(header.type, &value);
    if (step.fault != vx_loc_fw::kCursorOk) return damage_of(step.fault);
    Field field;
    field.type = header.type;
    field.name = reinterpret_cast<const char*>(card + header.name);
    if (header.type == vx_loc_fw::FT_CARD) {
      field.value = card + value.start;
      field.size = value.length + kLengthWordSize;
    } else {
      field.value = card + value.data;
      field.size = value.length;
    }
    fn(field);
  }
  return nullptr;
}

// The boot-time nanoseconds of a timestamp card; false when it is damaged,
// lacks its seconds, or holds nanoseconds outside a second. Fields of
// other types are not its fields, as for any card.
bool timestamp_ns(const Field& time, int64_t* ns) {
  bool have_sec = false, have_nsec = false;
  int32_t sec = 0, nsec = 0;
  const char* damage = walk_fields(time.value, time.size, [&](const Field& f) {
    if (f.type != vx_loc_fw::FT_INT32) return;
    const int32_t value = static_cast<int32_t>(load_le32(f.value));
    if (strcmp(f.name, kTraceTimeSeconds) == 0 && !have_sec) {
      sec = value;
      have_sec = true;
    } else if (strcmp(f.name, kTraceTimeNanoseconds) == 0 && !have_nsec) {
      nsec = value;
      have_nsec = true;
    }
  });
  if (damage != nullptr || !have_sec || nsec < 0 || nsec >= kNsPerSecond) return false;
  *ns = static_cast<int64_t>(sec) * kNsPerSecond + nsec;
  return true;
}

// The fields a card has shown so far, for those TraceCard flags no
// presence of: the first occurrence of a field wins.
struct Seen {
  bool kind, time, bad_time, bytes, error, version, library, pid, wall, boot, fix_setting, max_bytes, reason,
      result, send_rc, method;
  bool bad_string;  // a string without its terminating 0
};

bool first(bool* seen) {
  if (*seen) return false;
  *seen = true;
  return true;
}

// A string value ends on its 0: anything else is not one the writer wrote.
const char* text_of(const Field& f, bool* bad) {
  if (f.size == 0 || f.value[f.size - 1] != 0) {
    *bad = true;
    return "";
  }
  return reinterpret_cast<const char*>(f.value);
}

void take(const Field& f, TraceCard* c, Seen* s) {
  using vx_loc_fw::FT_BLOB;
  using vx_loc_fw::FT_BOOL;
  using vx_loc_fw::FT_CARD;
  using vx_loc_fw::FT_INT32;
  using vx_loc_fw::FT_INT64;
  using vx_loc_fw::FT_STRING;
  using vx_loc_fw::FT_UINT32;
  using vx_loc_fw::FT_UINT64;
  const char* n = f.name;
  const auto u32 = [&f] { return load_le32(f.value); };
  const auto i32 = [&f] { return static_cast<int32_t>(load_le32(f.value)); };
  const auto u64 = [&f] { return load_le64(f.value); };
  const auto i64 = [&f] { return static_cast<int64_t>(load_le64(f.value)); };
  switch (f.type) {
    case FT_UINT32:
      if (strcmp(n, kTraceFieldKind) == 0 && first(&s->kind)) c->kind = u32();
      else if (strcmp(n, kTraceFieldId) == 0 && first(&c->has_id)) c->id = u32();
      else if (strcmp(n, kTraceFieldThread) == 0 && first(&c->has_thread)) c->thread = u32();
      else if (strcmp(n, kTraceFieldVersion) == 0 && first(&s->version)) c->version = u32();
      else if (strcmp(n, kTraceFieldPid) == 0 && first(&s->pid)) c->pid = u32();
      else if (strcmp(n, kTraceFieldReason) == 0 && first(&s->reason)) c->reason = u32();
      else if (strcmp(n, kTraceFieldResult) == 0 && first(&s->result)) c->result = u32();
      return;
    case FT_INT32:
      if (strcmp(n, kTraceFieldStatus) == 0 && first(&c->has_status)) c->status = i32();
      else if (strcmp(n, kTraceFieldError) == 0 && first(&s->error)) c->error = i32();
      else if (strcmp(n, kTraceFieldFixSetting) == 0 && first(&s->fix_setting)) c->fix_setting = i32();
      else if (strcmp(n, kTraceFieldSendRc) == 0 && first(&s->send_rc)) c->send_rc = i32();
      else if (strcmp(n, kTraceFieldCode) == 0 && first(&c->has_code)) c->code = i32();
      return;
    case FT_UINT64:
      if (strcmp(n, kTraceFieldSeq) == 0 && first(&c->has_seq)) c->seq = u64();
      else if (strcmp(n, kTraceFieldMaxBytes) == 0 && first(&s->max_bytes)) c->max_bytes = u64();
      return;
    case FT_INT64:
      if (strcmp(n, kTraceFieldWallNs) == 0 && first(&s->wall)) c->wall_ns = i64();
      else if (strcmp(n, kTraceFieldBootNs) == 0 && first(&s->boot)) c->boot_ns = i64();
      return;
    case FT_BOOL:
      // Any byte but 0 is true: a bool never holds another value.
      if (strcmp(n, kTraceFieldWaiting) == 0 && first(&c->has_waiting)) c->waiting = f.value[0] != 0;
      return;
    case FT_BLOB:
      if (strcmp(n, kTraceFieldBytes) == 0 && first(&s->bytes)) {
        c->bytes = f.value;
        c->bytes_size = f.size;
      }
      return;
    case FT_STRING:
      if (strcmp(n, kTraceFieldLibrary) == 0 && first(&s->library)) c->library = text_of(f, &s->bad_string);
      else if (strcmp(n, kTraceFieldMethod) == 0 && first(&s->method)) c->method = text_of(f, &s->bad_string);
      return;
    case FT_CARD:
      if (strcmp(n, kTraceFieldTime) == 0 && first(&s->time)) s->bad_time = !timestamp_ns(f, &c->time_ns);
      return;
    default:
      return;
  }
}

}  // namespace

bool decode_trace_card(const uint8_t* bytes, uint32_t size, TraceCard* card, const char** why) {
  if (size < kLengthWordSize + 1 || load_le32(bytes) != size - kLengthWordSize) {
    *why = "not a whole card";
    return false;
  }
  const uint64_t index = card->index, offset = card->offset;
  *card = TraceCard();
  card->index = index;
  card->offset = offset;
  Seen seen = {};
  const char* damage = walk_fields(bytes, size, [&](const Field& f) { take(f, card, &seen); });
  if (damage == nullptr && seen.bad_string) damage = "string without its terminating 0";
  if (damage == nullptr && !seen.kind) damage = "no KIND";
  if (damage == nullptr && !seen.time) damage = "no TIME";
  if (damage == nullptr && seen.bad_time) damage = "unreadable TIME";
  if (damage != nullptr) {
    *why = damage;
    return false;
  }
  card->has_clocks = seen.wall && seen.boot;
  if (!card->has_clocks) card->wall_ns = card->boot_ns = 0;
  return true;
}

}  // namespace ombrix_trace
