// The field index of one postcard; see field_index.h.
#include "serial/field_index.h"

#include <stdlib.h>
#include <string.h>

#include "serial/postcard_cursor.h"

namespace vx_loc_fw {

namespace {

uint32_t hash_of(uint16_t type, const unsigned char* name, uint32_t length) {
  uint32_t hash = 2166136261u ^ type;
  for (uint32_t i = 0; i < length; ++i) hash = (hash ^ name[i]) * 16777619u;
  return hash;
}

// Whether a get of a field of that type whose value starts at the cursor
// succeeds: the value ends before the card's terminator (limit) and inside
// the bytes. The same bounds the plain walk and the gets check, read without
// moving the cursor.
bool readable_at(const PostcardCursor& cursor, uint16_t type, uint64_t limit) {
  const FieldLayout layout = field_layout(type);
  const uint64_t bound = limit < cursor.size ? limit : cursor.size;
  const uint64_t start = cursor.position;
  if (layout.shape == kShapeUndefined) return false;
  if (layout.shape == kShapeFixed) return start + layout.width <= bound;
  if (start + kPostcardValueLengthSize > bound) return false;
  return start + kPostcardValueLengthSize + load_le32(cursor.bytes + start) <= bound;
}

}  // namespace

FieldIndex::FieldIndex()
    : bytes(nullptr),
      size(0),
      status(kUnbuilt),
      end_of_walk(0),
      entries(inline_entries),
      count(0),
      capacity(kInlineEntries),
      slots(inline_slots),
      slot_mask(kInlineSlots - 1) {}

FieldIndex::~FieldIndex() { release(); }

void FieldIndex::release() {
  if (entries != inline_entries) free(entries);
  if (slots != inline_slots) free(slots);
  entries = inline_entries;
  capacity = kInlineEntries;
  slots = inline_slots;
  slot_mask = kInlineSlots - 1;
  count = 0;
}

void FieldIndex::reset() {
  release();
  bytes = nullptr;
  size = 0;
  status = kUnbuilt;
}

uint32_t FieldIndex::slot_of(uint16_t type, const unsigned char* name, uint32_t name_length,
                             uint32_t hash) const {
  for (uint32_t i = hash & slot_mask;; i = (i + 1) & slot_mask) {
    const Slot& slot = slots[i];
    if (slot.first == kNone) return i;
    const Entry& entry = entries[slot.first];
    if (slot.hash == hash && entry.type == type && entry.name_size == name_length + 1 &&
        memcmp(bytes + entry.name, name, name_length) == 0) {
      return i;
    }
  }
}

bool FieldIndex::grow_entries() {
  const size_t grown = static_cast<size_t>(capacity) * 2;
  Entry* moved = static_cast<Entry*>(malloc(grown * sizeof(Entry)));
  if (moved == nullptr) return false;
  memcpy(moved, entries, count * sizeof(Entry));
  if (entries != inline_entries) free(entries);
  entries = moved;
  capacity = static_cast<uint32_t>(grown);
  return true;
}

bool FieldIndex::grow_slots() {
  const size_t grown = (static_cast<size_t>(slot_mask) + 1) * 2;
  Slot* fresh = static_cast<Slot*>(malloc(grown * sizeof(Slot)));
  if (fresh == nullptr) return false;
  Slot* old = slots;
  const uint32_t old_count = slot_mask + 1;
  for (size_t i = 0; i < grown; ++i) fresh[i].first = kNone;
  slots = fresh;
  slot_mask = static_cast<uint32_t>(grown - 1);
  // Every key of the old table is different, so each goes to its first free place.
  for (uint32_t i = 0; i < old_count; ++i) {
    if (old[i].first == kNone) continue;
    uint32_t at = old[i].hash & slot_mask;
    while (slots[at].first != kNone) at = (at + 1) & slot_mask;
    slots[at] = old[i];
  }
  if (old != inline_slots) free(old);
  return true;
}

bool FieldIndex::add(const Entry& entry) {
  if (count == capacity && !grow_entries()) return false;
  // Half full at most, so that a probe ends soon.
  if ((count + 1) * 2 > slot_mask + 1 && !grow_slots()) return false;
  const uint32_t length = entry.name_size - 1u;
  const uint32_t hash = hash_of(entry.type, bytes + entry.name, length);
  entries[count] = entry;
  Slot& slot = slots[slot_of(entry.type, bytes + entry.name, length, hash)];
  if (slot.first == kNone) {
    slot.first = count;
    slot.hash = hash;
  } else {
    entries[slot.last].next = count;
  }
  slot.last = count;
  ++count;
  return true;
}

void FieldIndex::build() {
  release();
  for (uint32_t i = 0; i <= slot_mask; ++i) slots[i].first = kNone;
  status = kCutShort;
  PostcardCursor cursor(bytes, size);
  uint32_t length = 0;
  if (bytes == nullptr || cursor.read_le32(&length) != 0) return;
  // 64 bits, so that a damaged length word near 4 GiB cannot wrap.
  const uint64_t end = static_cast<uint64_t>(length) + kPostcardLengthWordSize;
  for (;;) {
    const uint64_t position = cursor.position;
    if (position >= end) return;
    if (end - position == 1) {
      status = kComplete;
      end_of_walk = cursor.position;
      return;
    }
    FieldHeader header;
    if (cursor.read_header(&header, kNamesAsStored).fault != kCursorOk) return;
    // A name size below 2 never matches a name a get can ask for.
    if (header.name_size >= kPostcardMinNameSize) {
      const Entry entry = {header.name, cursor.position, kNone, header.type, header.name_size,
                           readable_at(cursor, header.type, end - 1)};
      if (!add(entry)) {
        status = kUnusable;
        return;
      }
    }
    FieldValue value;
    if (cursor.read_value(header.type, &value).fault != kCursorOk) return;
  }
}

FieldIndex::Answer FieldIndex::find(const unsigned char* data, uint32_t data_size, uint16_t type,
                                    const char* name, size_t name_length, int occurrence, uint32_t* at) {
  if (occurrence < 0 || name_length == 0 || name_length >= UINT16_MAX) return kAsk;
  if (status == kUnbuilt || data != bytes || data_size != size) {
    bytes = data;
    size = data_size;
    build();
  }
  if (status == kUnusable) return kAsk;
  const unsigned char* wanted = reinterpret_cast<const unsigned char*>(name);
  const uint32_t length = static_cast<uint32_t>(name_length);
  uint32_t entry = slots[slot_of(type, wanted, length, hash_of(type, wanted, length))].first;
  for (; entry != kNone && occurrence > 0; --occurrence) entry = entries[entry].next;
  if (entry != kNone) {
    if (!entries[entry].readable) return kAsk;
    *at = entries[entry].value;
    return kFound;
  }
  if (status != kComplete) return kAsk;
  *at = end_of_walk;
  return kAbsent;
}

}  // namespace vx_loc_fw
