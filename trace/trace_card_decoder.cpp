// The one decoder of trace cards; see trace_card_decoder.h.
#include "trace_card_decoder.h"

#include <string.h>

#include "serial/serial_internal.h"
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

// The fields of the format the decoder takes, each by its name and type: a
// field of another type is not that field, and the first of a name wins.
enum Slot : uint8_t {
  kKind, kId, kTime, kBytes, kStatus, kWaiting, kError, kThread, kSeq, kVersion, kLibrary, kPid, kWallNs,
  kBootNs, kFixSetting, kMaxBytes, kReason, kResult, kSendRc, kMethod, kCode, kTraceId, kBootId, kProcess, kLabel,
  kBuild, kFirmware, kSlotCount
};

struct Known {
  const char* name;
  uint16_t type;
};

// Indexed by Slot.
const Known kKnown[kSlotCount] = {
    {kTraceFieldKind, vx_loc_fw::FT_UINT32},      {kTraceFieldId, vx_loc_fw::FT_UINT32},
    {kTraceFieldTime, vx_loc_fw::FT_CARD},        {kTraceFieldBytes, vx_loc_fw::FT_BLOB},
    {kTraceFieldStatus, vx_loc_fw::FT_INT32},     {kTraceFieldWaiting, vx_loc_fw::FT_BOOL},
    {kTraceFieldError, vx_loc_fw::FT_INT32},      {kTraceFieldThread, vx_loc_fw::FT_UINT32},
    {kTraceFieldSeq, vx_loc_fw::FT_UINT64},       {kTraceFieldVersion, vx_loc_fw::FT_UINT32},
    {kTraceFieldLibrary, vx_loc_fw::FT_STRING},   {kTraceFieldPid, vx_loc_fw::FT_UINT32},
    {kTraceFieldWallNs, vx_loc_fw::FT_INT64},     {kTraceFieldBootNs, vx_loc_fw::FT_INT64},
    {kTraceFieldFixSetting, vx_loc_fw::FT_INT32}, {kTraceFieldMaxBytes, vx_loc_fw::FT_UINT64},
    {kTraceFieldReason, vx_loc_fw::FT_UINT32},    {kTraceFieldResult, vx_loc_fw::FT_UINT32},
    {kTraceFieldSendRc, vx_loc_fw::FT_INT32},     {kTraceFieldMethod, vx_loc_fw::FT_STRING},
    {kTraceFieldCode, vx_loc_fw::FT_INT32},       {kTraceFieldTraceId, vx_loc_fw::FT_BLOB},
    {kTraceFieldBootId, vx_loc_fw::FT_STRING},    {kTraceFieldProcess, vx_loc_fw::FT_STRING},
    {kTraceFieldLabel, vx_loc_fw::FT_STRING},     {kTraceFieldBuild, vx_loc_fw::FT_STRING},
    {kTraceFieldFirmware, vx_loc_fw::FT_STRING},
};

static_assert(sizeof(TraceCard::trace_id) == kTraceIdBytes, "a card holds a whole trace id");

// What the walk has found so far.
struct Seen {
  bool slot[kSlotCount];
  bool bad_time;    // a TIME that is not a readable timestamp
  bool bad_string;  // a string without its terminating 0
};

// A string value ends on its 0: anything else is not one the writer wrote.
const char* text_of(const Field& f, bool* bad) {
  if (f.size == 0 || f.value[f.size - 1] != 0) {
    *bad = true;
    return "";
  }
  return reinterpret_cast<const char*>(f.value);
}

void store(Slot slot, const Field& f, TraceCard* c, Seen* s) {
  const uint32_t u32 = f.size >= 4 ? load_le32(f.value) : 0;
  const uint64_t u64 = f.size >= 8 ? load_le64(f.value) : 0;
  const int32_t i32 = static_cast<int32_t>(u32);
  switch (slot) {
    case kKind: c->kind = u32; break;
    case kId: c->has_id = true; c->id = u32; break;
    case kTime: s->bad_time = !timestamp_ns(f, &c->time_ns); break;
    case kBytes: c->bytes = f.value; c->bytes_size = f.size; break;
    case kStatus: c->has_status = true; c->status = i32; break;
    // Any byte but 0 is true: a bool never holds another value.
    case kWaiting: c->has_waiting = true; c->waiting = f.value[0] != 0; break;
    case kError: c->error = i32; break;
    case kThread: c->has_thread = true; c->thread = u32; break;
    case kSeq: c->has_seq = true; c->seq = u64; break;
    case kVersion: c->version = u32; break;
    case kLibrary: c->library = text_of(f, &s->bad_string); break;
    case kPid: c->pid = u32; break;
    case kWallNs: c->wall_ns = static_cast<int64_t>(u64); break;
    case kBootNs: c->boot_ns = static_cast<int64_t>(u64); break;
    case kFixSetting: c->fix_setting = i32; break;
    case kMaxBytes: c->max_bytes = u64; break;
    case kReason: c->reason = u32; break;
    case kResult: c->result = u32; break;
    case kSendRc: c->send_rc = i32; break;
    case kMethod: c->method = text_of(f, &s->bad_string); break;
    case kCode: c->has_code = true; c->code = i32; break;
    case kTraceId:
      c->has_trace_id = f.size == kTraceIdBytes;
      if (c->has_trace_id) memcpy(c->trace_id, f.value, kTraceIdBytes);
      break;
    case kBootId: case kProcess: case kLabel: case kBuild: case kFirmware: {
      const char** texts[] = {&c->boot_id, &c->process, &c->label, &c->build, &c->firmware};
      *texts[slot - kBootId] = text_of(f, &s->bad_string);
      break;
    }
    case kSlotCount: break;
  }
}

void take(const Field& f, TraceCard* c, Seen* s) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (kKnown[slot].type != f.type || strcmp(kKnown[slot].name, f.name) != 0) continue;
    if (!s->slot[slot]) {
      s->slot[slot] = true;
      store(static_cast<Slot>(slot), f, c, s);
    }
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
  if (damage == nullptr && !seen.slot[kKind]) damage = "no KIND";
  if (damage == nullptr && !seen.slot[kTime]) damage = "no TIME";
  if (damage == nullptr && seen.bad_time) damage = "unreadable TIME";
  if (damage != nullptr) {
    *why = damage;
    return false;
  }
  card->has_clocks = seen.slot[kWallNs] && seen.slot[kBootNs];
  if (!card->has_clocks) card->wall_ns = card->boot_ns = 0;
  return true;
}

}  // namespace ombrix_trace
