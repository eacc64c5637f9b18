// The fixed-size key index; see trace_key_index.h.
#include "trace_key_index.h"

#include <time.h>

#include "base/nothrow_new.h"

namespace ombrix_trace {

namespace {

const uint32_t kLargestReserve = 1u << 30;

// SplitMix64's finaliser: every key bit reaches every hash bit.
uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

KeyIndex::~KeyIndex() { vx_loc_fw::nothrow_delete_array(table); }

bool KeyIndex::grow() {
  if (table == nullptr || limit > kLargestReserve / 2) return false;
  const uint32_t old_size = mask + 1;
  Entry* grown = vx_loc_fw::nothrow_new_array<Entry>(2 * old_size);
  if (grown == nullptr) return false;
  Entry* old = table;
  table = grown;
  mask = 2 * old_size - 1;
  limit *= 2;
  count = 0;
  for (uint32_t i = 0; i <= mask; ++i) table[i].used = false;
  for (uint32_t i = 0; i < old_size; ++i) {
    if (old[i].used) put(old[i].key, old[i].value);
  }
  vx_loc_fw::nothrow_delete_array(old);
  return true;
}

bool KeyIndex::reserve(uint32_t entries) {
  vx_loc_fw::nothrow_delete_array(table);
  table = nullptr;
  mask = count = limit = 0;
  if (entries > kLargestReserve) return false;
  uint32_t size = 16;
  while (size < 2 * entries) size *= 2;
  table = vx_loc_fw::nothrow_new_array<Entry>(size);
  if (table == nullptr) return false;
  mask = size - 1;
  limit = entries;
  timespec now = {0, 0};
  clock_gettime(CLOCK_MONOTONIC, &now);
  seed = mix(reinterpret_cast<uintptr_t>(this) ^ static_cast<uint64_t>(now.tv_nsec) ^
             (static_cast<uint64_t>(now.tv_sec) << 32));
  clear();
  return true;
}

uint32_t KeyIndex::home(uint64_t key) const { return static_cast<uint32_t>(mix(key ^ seed)) & mask; }

void KeyIndex::clear() {
  for (uint32_t i = 0; table != nullptr && i <= mask; ++i) table[i].used = false;
  count = 0;
}

bool KeyIndex::find(uint64_t key, uint32_t* value) const {
  if (table == nullptr) return false;
  for (uint32_t i = home(key);; i = (i + 1) & mask) {
    if (!table[i].used) return false;
    if (table[i].key == key) {
      *value = table[i].value;
      return true;
    }
  }
}

bool KeyIndex::put(uint64_t key, uint32_t value) {
  if (table == nullptr) return false;
  uint32_t i = home(key);
  for (; table[i].used; i = (i + 1) & mask) {
    if (table[i].key == key) {
      table[i].value = value;
      return true;
    }
  }
  if (count == limit) return false;
  table[i] = Entry{key, value, true};
  ++count;
  return true;
}

void KeyIndex::erase(uint64_t key) {
  if (table == nullptr) return;
  uint32_t hole = home(key);
  while (table[hole].used && table[hole].key != key) hole = (hole + 1) & mask;
  if (!table[hole].used) return;
  // Moves back every entry behind the hole that may sit in it: one whose
  // home is not cyclically between the hole and where it is now.
  for (uint32_t at = (hole + 1) & mask; table[at].used; at = (at + 1) & mask) {
    const uint32_t want = home(table[at].key);
    const bool stays = hole <= at ? (hole < want && want <= at) : (hole < want || want <= at);
    if (stays) continue;
    table[hole] = table[at];
    hole = at;
  }
  table[hole].used = false;
  --count;
}

}  // namespace ombrix_trace
