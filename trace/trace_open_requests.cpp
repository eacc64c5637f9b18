// The open requests of a trace; see trace_open_requests.h.
#include "trace_open_requests.h"

#include "base/nothrow_new.h"

namespace ombrix_trace {

namespace {

// A slot keeps buffers of a usual record's size for the next request; a
// larger one is given back when the slot closes.
const uint32_t kKeptBytes = 4096;

}  // namespace

OpenRequests::~OpenRequests() {
  vx_loc_fw::nothrow_delete_array(slots, kMaxOpenRequests);
  vx_loc_fw::nothrow_delete_array(free_slots);
  vx_loc_fw::nothrow_delete_array(lines);
  vx_loc_fw::nothrow_delete_array(free_lines);
}

bool OpenRequests::ready() {
  if (slots != nullptr) return true;
  slots = vx_loc_fw::nothrow_new_array<OpenRequest>(kMaxOpenRequests);
  free_slots = vx_loc_fw::nothrow_new_array<uint32_t>(kMaxOpenRequests);
  lines = vx_loc_fw::nothrow_new_array<Line>(kMaxOpenRequests);
  free_lines = vx_loc_fw::nothrow_new_array<uint32_t>(kMaxOpenRequests);
  if (slots == nullptr || free_slots == nullptr || lines == nullptr || free_lines == nullptr ||
      !line_index.reserve(kMaxOpenRequests) || !seq_index.reserve(kMaxOpenRequests)) {
    vx_loc_fw::nothrow_delete_array(slots, kMaxOpenRequests);
    vx_loc_fw::nothrow_delete_array(free_slots);
    vx_loc_fw::nothrow_delete_array(lines);
    vx_loc_fw::nothrow_delete_array(free_lines);
    slots = nullptr;
    free_slots = free_lines = nullptr;
    lines = nullptr;
    return false;
  }
  for (uint32_t i = 0; i < kMaxOpenRequests; ++i) {
    free_slots[i] = kMaxOpenRequests - 1 - i;
    free_lines[i] = kMaxOpenRequests - 1 - i;
  }
  free_count = free_line_count = kMaxOpenRequests;
  return true;
}

uint32_t OpenRequests::open(uint32_t id, bool has_seq, uint64_t seq) {
  const uint32_t slot = free_slots[--free_count];
  OpenRequest& r = slots[slot];
  r.e = Exchange();
  r.e.id = id;
  r.e.has_seq = has_seq;
  r.e.seq = seq;
  r.late_answer_seen = false;
  r.older = newest_slot;
  r.newer = kNone;
  if (newest_slot != kNone) slots[newest_slot].newer = slot; else oldest_slot = slot;
  newest_slot = slot;

  uint32_t line = kNone;
  if (!line_index.find(lineKey(id, has_seq), &line)) {
    // As many lines as slots exist, so one is free.
    line = free_lines[--free_line_count];
    line_index.put(lineKey(id, has_seq), line);
    lines[line].oldest = lines[line].newest = kNone;
  }
  r.id_older = lines[line].newest;
  r.id_newer = kNone;
  if (lines[line].newest != kNone) slots[lines[line].newest].id_newer = slot; else lines[line].oldest = slot;
  lines[line].newest = slot;
  // The pairer closes a request of the same SEQ first, so the key is free.
  if (has_seq) seq_index.put(seq, slot);
  ++open_count;
  return slot;
}

uint32_t OpenRequests::oldestOf(uint32_t id, bool has_seq) const {
  uint32_t line = kNone;
  return line_index.find(lineKey(id, has_seq), &line) ? lines[line].oldest : kNone;
}

uint32_t OpenRequests::bySeq(uint64_t seq) const {
  uint32_t slot = kNone;
  return seq_index.find(seq, &slot) ? slot : kNone;
}

bool OpenRequests::store(uint32_t slot, OwnedBytes OpenRequest::*buffer, const uint8_t* bytes, uint32_t size) {
  OwnedBytes& b = slots[slot].*buffer;
  held_bytes -= b.size();
  const bool stored = b.assign(bytes, size);
  held_bytes += b.size();
  return stored;
}

void OpenRequests::close(uint32_t slot) {
  OpenRequest& r = slots[slot];
  if (r.older != kNone) slots[r.older].newer = r.newer; else oldest_slot = r.newer;
  if (r.newer != kNone) slots[r.newer].older = r.older; else newest_slot = r.older;

  const uint64_t key = lineKey(r.e.id, r.e.has_seq);
  uint32_t line = kNone;
  line_index.find(key, &line);
  if (r.id_older != kNone) slots[r.id_older].id_newer = r.id_newer; else lines[line].oldest = r.id_newer;
  if (r.id_newer != kNone) slots[r.id_newer].id_older = r.id_older; else lines[line].newest = r.id_older;
  if (lines[line].oldest == kNone) {
    line_index.erase(key);
    free_lines[free_line_count++] = line;
  }
  if (r.e.has_seq) seq_index.erase(r.e.seq);

  held_bytes -= r.request.size() + r.answer.size() + r.method.size();
  r.request.shrink(kKeptBytes);
  r.answer.shrink(kKeptBytes);
  r.method.shrink(kKeptBytes);
  free_slots[free_count++] = slot;
  --open_count;
}

}  // namespace ombrix_trace
