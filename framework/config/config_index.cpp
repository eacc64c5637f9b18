#include "config_index.h"

#include <string.h>

namespace vx_loc_fw {

namespace {

// FNV-1a: cheap, and spreads names that differ in one character.
uint32_t hash_of(const char* name) {
  uint32_t hash = 2166136261u;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != '\0'; ++c) {
    hash = (hash ^ *c) * 16777619u;
  }
  return hash;
}

// At most half full, so a probe stays short. Zero when the table could not
// be sized within the 32-bit range of the mask.
uint32_t table_size(int pairs) {
  const uint32_t limit = 1u << 30;
  uint32_t size = 2;
  while (size < 2u * static_cast<uint32_t>(pairs)) {
    if (size >= limit) return 0;
    size *= 2;
  }
  return size;
}

}  // namespace

bool ConfigIndex::build(const List<ConfigPair>& pairs) {
  const uint32_t size = pairs.size() > 0 ? table_size(pairs.size()) : 0;
  if (size == 0) return false;
  slots = nothrow_new_array<Slot>(size);
  if (slots == nullptr) return false;
  mask = size - 1;
  for (List<ConfigPair>::Iterator it = pairs.begin(); it != pairs.end(); ++it) {
    const uint32_t hash = hash_of(it->name);
    uint32_t at = hash & mask;
    // Linear probing up to a free slot; a name already there came from a
    // newer line, which wins.
    while (slots[at].pair != nullptr &&
           (slots[at].hash != hash || strcmp(slots[at].pair->name, it->name) != 0)) {
      at = (at + 1) & mask;
    }
    if (slots[at].pair == nullptr) slots[at] = Slot{hash, &*it};
  }
  return true;
}

const char* ConfigIndex::find(const char* name) const {
  const uint32_t hash = hash_of(name);
  for (uint32_t at = hash & mask; slots[at].pair != nullptr; at = (at + 1) & mask) {
    if (slots[at].hash == hash && strcmp(slots[at].pair->name, name) == 0) return slots[at].pair->value;
  }
  return nullptr;
}

}  // namespace vx_loc_fw
