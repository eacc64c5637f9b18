// The streaming trace reader; see trace_reader.h.
#include "trace_reader.h"

#include <errno.h>
#include <string.h>

#include <memory>

#include "exchange_trace_format.h"
#include "vx_loc_fw/serial.h"

namespace trace_tools {

namespace {

// Reads a trace from a stream one card at a time: next() takes the length word and the body into
// buffer, opens them as a postcard, and decode() moves the fields into a TraceCard. The result is
// 1 for a card, 0 at a clean end and -1 on failure, and a failure is final because fail() leaves
// reason set and next() tests it first. offset and index move on only after a card has been
// decoded, so a failure is reported at the start of the card that caused it.
const uint32_t kLengthWordSize = vx_loc_fw::kPostcardLengthWordSize;
const int64_t kNsPerSec = 1000000000;

// Built byte by byte, so the host's byte order does not matter: 2C 01 00 00 gives 300.
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Field gets give 0 or -1 (absent); anything else is a damaged card.
bool readable(int rc) { return rc == 0 || rc == -1; }

// The fields of one whole card; false with *why when one is unreadable.
bool decode(vx_loc_fw::InPostcard* in, TraceCard* card, const char** why) {
  unsigned int u32 = 0;
  int i32 = 0;
  long long i64 = 0;
  unsigned long long u64 = 0;
  bool flag = false;
  const char* text = nullptr;
  // The kind and the time are required, so here even -1 (absent) fails the card, unlike for the
  // fields further down.
  int rc = in->getUInt32(kTraceFieldKind, u32);
  if (rc != 0) {
    *why = rc == -1 ? "no KIND" : "unreadable KIND";
    return false;
  }
  card->kind = u32;
  vx_loc_fw::InPostcard* time = nullptr;
  rc = in->getCard(kTraceFieldTime, &time, 0);
  if (rc != 0) {
    *why = rc == -1 ? "no TIME" : "unreadable TIME";
    return false;
  }
  // Frees the nested card on each return below.
  std::unique_ptr<vx_loc_fw::InPostcard> time_owner(time);
  int sec = 0, nsec = 0;
  // The seconds must be there, the nanoseconds may be absent. Limiting them to 0 to 999999999
  // leaves one way to write each instant.
  if (time->getInt32("TS_SEC", sec) != 0 || !readable(time->getOptionalInt32("TS_NSEC", nsec)) || nsec < 0 ||
      nsec >= kNsPerSec) {
    *why = "unreadable TIME";
    return false;
  }
  // 12 s and 500 ns become 12000000500.
  card->time_ns = static_cast<int64_t>(sec) * kNsPerSec + nsec;

  // Every get below must give 0 or -1 (absent); any other result is damage.
  bool all_readable = true;
  // Remembers a failure without returning, so the gets can follow one another and are judged once
  // at the end. Callers assign rc inside the argument where they also need to know whether the
  // field was present.
  auto note = [&](int got) { all_readable = all_readable && readable(got); };
  note(rc = in->getUInt32(kTraceFieldId, u32));
  card->has_id = rc == 0;
  // u32 is shared by several fields and may still hold an earlier one's value, so an absent field
  // is set to 0 explicitly.
  card->id = rc == 0 ? u32 : 0;
  const void* blob = nullptr;
  unsigned int blob_size = 0;
  note(rc = in->getBlob(kTraceFieldBytes, &blob, &blob_size));
  card->bytes = rc == 0 ? static_cast<const uint8_t*>(blob) : nullptr;
  card->bytes_size = rc == 0 ? blob_size : 0;
  note(rc = in->getInt32(kTraceFieldStatus, i32));
  card->has_status = rc == 0;
  card->status = rc == 0 ? i32 : 0;
  note(rc = in->getBool(kTraceFieldWaiting, flag));
  card->has_waiting = rc == 0;
  card->waiting = rc == 0 && flag;
  i32 = 0;
  note(in->getOptionalInt32(kTraceFieldError, i32));
  card->error = i32;
  note(rc = in->getUInt32(kTraceFieldThread, u32));
  card->has_thread = rc == 0;
  card->thread = rc == 0 ? u32 : 0;
  note(rc = in->getUInt64(kTraceFieldSeq, u64));
  card->has_seq = rc == 0;
  card->seq = rc == 0 ? u64 : 0;
  if (card->kind == kTraceHeader) {
    u32 = 0;
    note(in->getOptionalUInt32(kTraceFieldVersion, u32));
    card->version = u32;
    text = nullptr;
    note(rc = in->getString(kTraceFieldLibrary, &text));
    card->library = rc == 0 ? text : "";
    u32 = 0;
    note(in->getOptionalUInt32(kTraceFieldPid, u32));
    card->pid = u32;
    long long boot = 0;
    int wall_rc = in->getInt64(kTraceFieldWallNs, i64);
    int boot_rc = in->getInt64(kTraceFieldBootNs, boot);
    note(wall_rc);
    note(boot_rc);
    // The two clocks are useful only as a pair; if one is absent, both are stored as 0.
    card->has_clocks = wall_rc == 0 && boot_rc == 0;
    card->wall_ns = card->has_clocks ? i64 : 0;
    card->boot_ns = card->has_clocks ? boot : 0;
    // Preset to -1, where the other optional numbers start from 0, to tell a missing setting from
    // a recorded 0.
    i32 = -1;
    note(in->getOptionalInt32(kTraceFieldFixSetting, i32));
    card->fix_setting = i32;
    u64 = 0;
    note(in->getOptionalUInt64(kTraceFieldMaxBytes, u64));
    card->max_bytes = u64;
    u32 = 0;
    note(in->getOptionalUInt32(kTraceFieldReason, u32));
    card->reason = u32;
  } else if (card->kind == kTraceOutcome) {
    u32 = 0;
    note(in->getOptionalUInt32(kTraceFieldResult, u32));
    card->result = u32;
    i32 = 0;
    note(in->getOptionalInt32(kTraceFieldSendRc, i32));
    card->send_rc = i32;
    text = nullptr;
    note(rc = in->getString(kTraceFieldMethod, &text));
    card->method = rc == 0 ? text : "";
    note(rc = in->getInt32(kTraceFieldCode, i32));
    card->has_code = rc == 0;
    card->code = rc == 0 ? i32 : 0;
  }
  if (!all_readable) {
    *why = "a field unreadable";
    return false;
  }
  return true;
}

}  // namespace

TraceReader::TraceReader(FILE* in)
    : in(in), offset(0), index(0), reason(nullptr), damage_offset(0), torn_end(false), read_error(false) {}

int TraceReader::fail(const char* why, bool torn) {
  reason = why;
  damage_offset = offset;
  torn_end = torn;
  return -1;
}

size_t TraceReader::fill(uint8_t* into, size_t want) {
  size_t got = 0;
  // fread may return fewer bytes than asked for, so it is repeated until the count is reached or
  // nothing more comes.
  while (got < want) {
    size_t n = fread(into + got, 1, want - got, in);
    if (n == 0) break;
    got += n;
  }
  // Reaching the end of the input is not an error; the caller sees it from the short count.
  if (got < want && ferror(in)) read_error = true;
  return got;
}

int TraceReader::next(TraceCard* card) {
  if (reason != nullptr) return -1;
  uint8_t word[kLengthWordSize];
  const size_t got = fill(word, sizeof word);
  // Tested before the counts, since a failed read also comes back short and would pass for a clean
  // or torn end.
  if (read_error) return fail(strerror(errno), false);
  if (got == 0) return 0;
  if (got < sizeof word) return fail("the last card is cut short", true);
  const uint32_t length = le32(word);
  if (length == 0) return fail("length word 0", false);
  // Checked before the buffer grows, so a damaged word cannot demand a huge allocation.
  // Subtracting from the constant avoids a sum that could wrap.
  if (length > kMaxTraceCardBytes - kLengthWordSize) return fail("length word larger than any trace card", false);
  const size_t whole = static_cast<size_t>(length) + kLengthWordSize;
  // The buffer never shrinks and may be longer than this card, so whole, not its size, is what
  // init() gets.
  if (buffer.size() < whole) buffer.resize(whole);
  memcpy(buffer.data(), word, sizeof word);
  const size_t body = fill(buffer.data() + kLengthWordSize, length);
  if (read_error) return fail(strerror(errno), false);
  if (body < length) return fail("the last card is cut short", true);

  std::unique_ptr<vx_loc_fw::InPostcard> reader(vx_loc_fw::InPostcard::createInstance());
  if (reader == nullptr) return fail("out of memory", false);
  if (reader->init(buffer.data(), static_cast<unsigned int>(whole)) != 0) return fail("not a postcard", false);
  *card = TraceCard();
  // decode() sets library only for header cards and method only for outcome cards, so both start
  // as empty strings here.
  card->library = "";
  card->method = "";
  card->index = index;
  card->offset = offset;
  const char* why = nullptr;
  if (!decode(reader.get(), card, &why)) return fail(why, false);
  offset += whole;
  ++index;
  return 1;
}

}  // namespace trace_tools
