// The field index of one postcard; see field_index.h.
#include "field_index.h"

#include <stdlib.h>
#include <string.h>

#include "postcard_cursor.h"

namespace vx_loc_fw {

namespace {

uint64_t load64(const unsigned char* p) {
  uint64_t word;
  memcpy(&word, p, sizeof word);
  return word;
}

uint32_t load32(const unsigned char* p) {
  uint32_t word;
  memcpy(&word, p, sizeof word);
  return word;
}

// Mixes the type, the length and the name's first and last bytes (names of
// one card mostly differ there; a hash over every byte would cost a get more
// than the rest of its lookup), read in two words that may overlap, then
// spreads every bit over the low ones the table uses. Names that share all
// of these meet in one probe sequence and are told apart by their bytes.
// Only this process compares the hashes, so the host's byte order is fine.
uint32_t hash_of(uint16_t type, const unsigned char* name, uint32_t length) {
  uint64_t first;
  uint64_t last;
  if (length >= 8) {
    first = load64(name);
    last = load64(name + length - 8);
  } else if (length >= 4) {
    first = load32(name);
    last = load32(name + length - 4);
  } else {  // 1 to 3 characters
    first = name[0] | static_cast<uint64_t>(name[length / 2]) << 8 | static_cast<uint64_t>(name[length - 1]) << 16;
    last = 0;
  }
  uint64_t hash = (static_cast<uint64_t>(type) << 32 | length) ^ first;
  hash = (hash ^ (hash >> 33)) * 0xff51afd7ed558ccdull;
  hash ^= last;
  hash = (hash ^ (hash >> 33)) * 0xc4ceb9fe1a85ec53ull;
  return static_cast<uint32_t>(hash ^ (hash >> 33));
}

// Whether the names a and b of that length are the same. Short names, most
// of them, are compared as two words that may overlap, without a call.
bool same_name(const unsigned char* a, const unsigned char* b, uint32_t length) {
  if (length > 16) return memcmp(a, b, length) == 0;
  if (length >= 8) return load64(a) == load64(b) && load64(a + length - 8) == load64(b + length - 8);
  if (length >= 4) return load32(a) == load32(b) && load32(a + length - 4) == load32(b + length - 4);
  for (uint32_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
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

// Two bits of 64 for a type and name, from a few of its bytes: a name whose
// bits were not both set yet has not been seen, so its entry is the first
// of its type and name. Cheaper than the hash, and enough for most cards.
uint64_t seen_bits(uint16_t type, const unsigned char* name, uint32_t length) {
  uint32_t mix = (static_cast<uint32_t>(type) << 8) ^ (length << 4) ^ name[0] ^
                 (static_cast<uint32_t>(name[length - 1]) << 11) ^ (static_cast<uint32_t>(name[length / 2]) << 17);
  mix *= 0x9e3779b1u;
  return (1ull << (mix >> 26)) | (1ull << ((mix >> 20) & 63));
}

}  // namespace

FieldIndex::FieldIndex()
    : bytes(nullptr),
      size(0),
      status(kUnbuilt),
      table(kNoTable),
      end_of_walk(0),
      entries(inline_entries),
      count(0),
      capacity(kInlineEntries),
      next_read(0),
      slots(nullptr),
      slot_mask(0) {}

FieldIndex::~FieldIndex() { release(); }

void FieldIndex::release() {
  if (entries != inline_entries) free(entries);
  free(slots);
  entries = inline_entries;
  capacity = kInlineEntries;
  slots = nullptr;
  slot_mask = 0;
  count = 0;
  next_read = 0;
  table = kNoTable;
}

void FieldIndex::reset() {
  release();
  bytes = nullptr;
  size = 0;
  status = kUnbuilt;
}

bool FieldIndex::matches(const Entry& entry, uint16_t type, const unsigned char* name,
                         uint32_t name_length) const {
  return entry.type == type && entry.name_size == name_length + 1 &&
         same_name(bytes + entry.name, name, name_length);
}

uint32_t FieldIndex::slot_of(uint16_t type, const unsigned char* name, uint32_t name_length,
                             uint32_t hash) const {
  for (uint32_t i = hash & slot_mask;; i = (i + 1) & slot_mask) {
    const Slot& slot = slots[i];
    if (slot.first == kNone || (slot.hash == hash && matches(entries[slot.first], type, name, name_length))) {
      return i;
    }
  }
}

uint32_t FieldIndex::inline_slot_of(uint16_t type, const unsigned char* name, uint32_t name_length,
                                    uint32_t hash) const {
  for (uint32_t i = hash % kInlineSlots;; i = (i + 1) % kInlineSlots) {
    const uint32_t held = inline_slots[i];
    if (held == 0) return i;
    if (inline_hashes[held - 1] == hash && matches(entries[held - 1], type, name, name_length)) return i;
  }
}

void FieldIndex::link(uint32_t entry, uint32_t hash) {
  Entry& added = entries[entry];
  Slot& slot = slots[slot_of(added.type, bytes + added.name, added.name_size - 1u, hash)];
  if (slot.first == kNone) {
    slot.first = entry;
    slot.hash = hash;
  } else {
    entries[slot.last].next = entry;
    added.first = false;
  }
  slot.last = entry;
}

bool FieldIndex::make_table() {
  if (count <= kInlineEntries) {
    memset(inline_slots, 0, sizeof inline_slots);
    for (uint32_t i = 0; i < count; ++i) {
      Entry& entry = entries[i];
      const uint32_t hash = hash_of(entry.type, bytes + entry.name, entry.name_size - 1u);
      inline_hashes[i] = hash;
      // Only the first entry of a type and name has a slot; the later ones
      // are found by looking on from it.
      unsigned char& slot = inline_slots[inline_slot_of(entry.type, bytes + entry.name, entry.name_size - 1u, hash)];
      if (slot == 0) {
        slot = static_cast<unsigned char>(i + 1);
      } else {
        entry.first = false;
      }
    }
    table = kInlineTable;
    return true;
  }
  // Half full at most, so that a probe ends soon.
  size_t slot_count = kFewestSlots;
  while (slot_count < 2 * static_cast<size_t>(count)) slot_count *= 2;
  slots = static_cast<Slot*>(malloc(slot_count * sizeof(Slot)));
  if (slots == nullptr) {
    table = kNoMemory;
    return false;
  }
  slot_mask = static_cast<uint32_t>(slot_count - 1);
  for (size_t i = 0; i < slot_count; ++i) slots[i].first = kNone;
  for (uint32_t i = 0; i < count; ++i) {
    link(i, hash_of(entries[i].type, bytes + entries[i].name, entries[i].name_size - 1u));
  }
  table = kHeapTable;
  return true;
}

// Each member stored on its own: the entry is not built elsewhere and copied,
// which would read it back before its stores have landed.
bool FieldIndex::add(uint32_t name, uint32_t value, uint16_t type, uint16_t name_size, bool readable,
                     bool first) {
  if (count == capacity) {
    const size_t grown = static_cast<size_t>(capacity) * 2;
    Entry* moved = static_cast<Entry*>(
        entries == inline_entries ? malloc(grown * sizeof(Entry)) : realloc(entries, grown * sizeof(Entry)));
    if (moved == nullptr) return false;
    if (entries == inline_entries) memcpy(moved, inline_entries, count * sizeof(Entry));
    entries = moved;
    capacity = static_cast<uint32_t>(grown);
  }
  Entry& entry = entries[count++];
  entry.name = name;
  entry.value = value;
  entry.next = kNone;
  entry.type = type;
  entry.name_size = name_size;
  entry.readable = readable;
  entry.first = first;
  return true;
}

void FieldIndex::build() {
  release();
  status = kCutShort;
  PostcardCursor cursor(bytes, size);
  uint32_t length = 0;
  if (bytes == nullptr || cursor.read_le32(&length) != 0) return;
  // 64 bits, so that a damaged length word near 4 GiB cannot wrap.
  const uint64_t end = static_cast<uint64_t>(length) + kPostcardLengthWordSize;
  uint64_t seen = 0;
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
      const uint64_t bits = seen_bits(header.type, bytes + header.name, header.name_size - 1u);
      const bool first = (seen & bits) != bits;
      seen |= bits;
      if (!add(header.name, cursor.position, header.type, header.name_size,
               readable_at(cursor, header.type, end - 1), first)) {
        status = kUnusable;
        return;
      }
    }
    FieldValue value;
    if (cursor.read_value(header.type, &value).fault != kCursorOk) return;
  }
}

uint32_t FieldIndex::find_inline(uint16_t type, const unsigned char* name, uint32_t name_length,
                                 uint32_t hash, int occurrence) const {
  const uint32_t held = inline_slots[inline_slot_of(type, name, name_length, hash)];
  if (held == 0) return kNone;
  uint32_t entry = held - 1;
  // A later field of the same type and name (a card's second occurrence,
  // say): few fields lie in between.
  while (occurrence > 0 && ++entry < count) {
    if (inline_hashes[entry] == hash && matches(entries[entry], type, name, name_length)) --occurrence;
  }
  return entry < count ? entry : kNone;
}

uint32_t FieldIndex::find_in_table(uint16_t type, const unsigned char* name, uint32_t name_length,
                                   uint32_t hash, int occurrence) const {
  uint32_t entry = slots[slot_of(type, name, name_length, hash)].first;
  for (; entry != kNone && occurrence > 0; --occurrence) entry = entries[entry].next;
  return entry;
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
  uint32_t entry = kNone;
  // Fields are mostly read in the order they were written, or the same one
  // again: those two entries are tried before the table.
  if (occurrence == 0) {
    if (next_read < count && entries[next_read].first && matches(entries[next_read], type, wanted, length)) {
      entry = next_read;
    } else if (next_read > 0 && entries[next_read - 1].first &&
               matches(entries[next_read - 1], type, wanted, length)) {
      entry = next_read - 1;
    }
  }
  if (entry == kNone) {
    if (table == kNoTable) make_table();
    if (table == kNoMemory) return kAsk;
    const uint32_t hash = hash_of(type, wanted, length);
    entry = table == kInlineTable ? find_inline(type, wanted, length, hash, occurrence)
                                  : find_in_table(type, wanted, length, hash, occurrence);
  }
  if (entry != kNone) {
    next_read = entry + 1;
    if (!entries[entry].readable) return kAsk;
    *at = entries[entry].value;
    return kFound;
  }
  if (status != kComplete) return kAsk;
  *at = end_of_walk;
  return kAbsent;
}

}  // namespace vx_loc_fw
