// The per-tag thresholds: lookups without a lock, changes under the log mutex (level_table.h).
#include "level_table.h"

#include <stdlib.h>
#include <string.h>

#include <new>

namespace vx_loc_fw {

static_assert(std::atomic<int64_t>::is_always_lock_free, "a lookup must never wait for a setter");

uint32_t LevelTable::hash_of(const char* tag) {
  // FNV-1a: short tags, few entries; spreads well enough and costs little.
  uint32_t hash = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(tag); *p != 0; ++p) {
    hash = (hash ^ *p) * 16777619u;
  }
  return hash;
}

LevelTable::Entry* LevelTable::entry_of(const char* tag, uint32_t hash) const {
  for (Entry* entry = chains[hash % kChains].load(std::memory_order_acquire); entry != nullptr;
       entry = entry->next) {
    if (entry->hash == hash && strcmp(entry->tag, tag) == 0) return entry;
  }
  return nullptr;
}

bool LevelTable::find(const char* tag, ERROR_LEVEL* level) const {
  if (tag == nullptr) return false;
  const Entry* entry = entry_of(tag, hash_of(tag));
  if (entry == nullptr) return false;
  const int64_t value = entry->level.load(std::memory_order_relaxed);
  if (value == kInherit) return false;
  *level = static_cast<ERROR_LEVEL>(value);
  return true;
}

int LevelTable::set(const char* tag, ERROR_LEVEL level) {
  const uint32_t hash = hash_of(tag);
  if (Entry* entry = entry_of(tag, hash)) {
    if (entry->level.exchange(level, std::memory_order_relaxed) == kInherit) {
      active.fetch_add(1, std::memory_order_relaxed);
    }
    return kSet;
  }
  char* copy = strdup(tag);
  if (copy == nullptr) return kCopyFailed;
  std::atomic<Entry*>& chain = chains[hash % kChains];
  Entry* entry = new (std::nothrow) Entry(chain.load(std::memory_order_relaxed), copy, hash, level);
  if (entry == nullptr) {
    free(copy);
    return kNoEntry;
  }
  // Release: a lookup that finds the entry sees it whole.
  chain.store(entry, std::memory_order_release);
  active.fetch_add(1, std::memory_order_relaxed);
  return kSet;
}

void LevelTable::remove(const char* tag) {
  const uint32_t hash = tag != nullptr ? hash_of(tag) : 0;
  for (std::atomic<Entry*>& chain : chains) {
    for (Entry* entry = chain.load(std::memory_order_relaxed); entry != nullptr; entry = entry->next) {
      if (tag != nullptr && (entry->hash != hash || strcmp(entry->tag, tag) != 0)) continue;
      if (entry->level.exchange(kInherit, std::memory_order_relaxed) != kInherit) {
        active.fetch_sub(1, std::memory_order_relaxed);
      }
    }
  }
}

ERROR_LEVEL LevelTable::highest(ERROR_LEVEL floor) const {
  int64_t high = floor;
  for (const std::atomic<Entry*>& chain : chains) {
    for (const Entry* entry = chain.load(std::memory_order_relaxed); entry != nullptr; entry = entry->next) {
      const int64_t value = entry->level.load(std::memory_order_relaxed);
      if (value != kInherit && value > high) high = value;
    }
  }
  return static_cast<ERROR_LEVEL>(high);
}

}  // namespace vx_loc_fw
