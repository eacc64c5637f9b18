// FieldIndex: where each field of one postcard lies, found in one walk, so
// that a reader's gets cost the same whatever the field's position, and
// reading every field of a card is linear in its size instead of quadratic.
//
// The index answers only what the plain field walk would answer without a
// failure: a field that is there and readable, or a field that is absent
// from a card walked to its terminator. For anything else (damaged bytes,
// an index that could not get memory) it says so, and the reader walks the
// fields as it always does, with that walk's codes and log lines.
//
// Entries of small cards live inside the object; larger cards take memory
// with malloc, outside the allocations the reader's documented codes count
// (a failure only sends the reader back to the walk).
#ifndef VX_LOC_FW_SERIAL_FIELD_INDEX_H
#define VX_LOC_FW_SERIAL_FIELD_INDEX_H

#include <stddef.h>
#include <stdint.h>

namespace vx_loc_fw {

class FieldIndex {
 public:
  enum Answer { kFound, kAbsent, kAsk };

  FieldIndex();
  ~FieldIndex();

  // Forgets the bytes it was built for.
  void reset();

  // Looks up the occurrence-th field (0 = first) of that type and name in
  // bytes[0, size), building the index on first use or when the bytes
  // changed. kFound: *at is the value's offset; kAbsent: *at is the offset
  // the plain walk stops at; kAsk: walk the fields instead.
  Answer find(const unsigned char* bytes, uint32_t size, uint16_t type, const char* name,
              size_t name_length, int occurrence, uint32_t* at);

  FieldIndex(const FieldIndex&) = delete;
  FieldIndex& operator=(const FieldIndex&) = delete;

 private:
  struct Entry {
    uint32_t name;   // offset of the name bytes
    uint32_t value;  // offset of the value
    uint32_t next;   // in a table on the heap: the next entry of the same type and name, or kNone
    uint16_t type;
    uint16_t name_size;
    bool readable;   // a get of it succeeds: its value lies inside the card and the bytes
    bool first;      // known to be the first entry of its type and name
  };
  // One type and name of the table on the heap: the first and the last of its entries.
  struct Slot {
    uint32_t first;  // kNone: empty
    uint32_t last;
    uint32_t hash;
  };
  enum Status : unsigned char { kUnbuilt, kComplete, kCutShort, kUnusable };
  // The table of types and names is made on the first get that needs it:
  // fields read in the order they were written need none.
  enum Table : unsigned char { kNoTable, kInlineTable, kHeapTable, kNoMemory };
  static const uint32_t kNone = UINT32_MAX;
  // A card of up to this many fields keeps its entries and their table
  // inside the object; a larger one takes memory for both.
  static const uint32_t kInlineEntries = 16;
  static const uint32_t kInlineSlots = 32;
  static const uint32_t kFewestSlots = 64;

  void build();
  bool add(uint32_t name, uint32_t value, uint16_t type, uint16_t name_size, bool readable, bool first);
  bool make_table();
  void link(uint32_t entry, uint32_t hash);
  bool matches(const Entry& entry, uint16_t type, const unsigned char* name, uint32_t name_length) const;
  // The slot of that type and name, or the empty slot where it would go.
  uint32_t slot_of(uint16_t type, const unsigned char* name, uint32_t name_length, uint32_t hash) const;
  // The inline table's place for that type and name: its slot holds the
  // first entry of that type and name plus 1, or 0 where there is none.
  uint32_t inline_slot_of(uint16_t type, const unsigned char* name, uint32_t name_length,
                          uint32_t hash) const;
  uint32_t find_inline(uint16_t type, const unsigned char* name, uint32_t name_length, uint32_t hash,
                       int occurrence) const;
  uint32_t find_in_table(uint16_t type, const unsigned char* name, uint32_t name_length, uint32_t hash,
                         int occurrence) const;
  void release();

  const unsigned char* bytes;
  uint32_t size;
  Status status;
  Table table;
  uint32_t end_of_walk;  // where the walk of a complete card stops: its terminator
  Entry* entries;
  uint32_t count;
  uint32_t capacity;
  uint32_t next_read;  // the entry after the one found last
  Slot* slots;         // the table on the heap
  uint32_t slot_mask;
  uint32_t inline_hashes[kInlineEntries];
  unsigned char inline_slots[kInlineSlots];
  Entry inline_entries[kInlineEntries];
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SERIAL_FIELD_INDEX_H
