// The per-tag thresholds: lookups without a lock, changes under the log mutex (level_table.h).
#include "level_table.h"

#include <stdlib.h>
#include <string.h>

namespace vx_loc_fw {

static_assert(std::atomic<uint64_t>::is_always_lock_free, "a lookup must never wait for a setter");

namespace {

uint64_t pack(uint32_t generation, int32_t level) {
  return static_cast<uint64_t>(generation + 1) << 32 | static_cast<uint32_t>(level);
}

}  // namespace

uint32_t LevelTable::hash_of(const char* tag) {
  // FNV-1a: short tags; spreads well enough and costs little.
  uint32_t hash = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(tag); *p != 0; ++p) {
    hash = (hash ^ *p) * 16777619u;
  }
  return hash;
}

const LevelTable::Slot& LevelTable::probe(const char* tag, uint32_t hash) const {
  // At most half the slots are taken, so a free one ends every probe.
  for (uint32_t at = hash & (kSlots - 1);; at = (at + 1) & (kSlots - 1)) {
    const Slot& slot = slots[at];
    const char* text = slot.tag.load(std::memory_order_acquire);
    if (text == nullptr || (slot.hash == hash && strcmp(text, tag) == 0)) return slot;
  }
}

bool LevelTable::applies(uint64_t value, int32_t* level) const {
  if (static_cast<uint32_t>(value >> 32) != generation.load(std::memory_order_relaxed) + 1) return false;
  *level = static_cast<int32_t>(static_cast<uint32_t>(value));
  return true;
}

bool LevelTable::find(const char* tag, ERROR_LEVEL* level) const {
  if (tag == nullptr) return false;
  const Slot& slot = probe(tag, hash_of(tag));
  if (slot.tag.load(std::memory_order_relaxed) == nullptr) return false;
  int32_t value;
  if (!applies(slot.value.load(std::memory_order_relaxed), &value)) return false;
  *level = static_cast<ERROR_LEVEL>(value);
  return true;
}

void LevelTable::drop(Slot& slot) {
  int32_t level;
  if (!applies(slot.value.load(std::memory_order_relaxed), &level)) return;
  --at_step[step_of(level)];
  active.fetch_sub(1, std::memory_order_relaxed);
}

int LevelTable::set(const char* tag, ERROR_LEVEL level) {
  const uint32_t hash = hash_of(tag);
  Slot& slot = probe(tag, hash);
  if (slot.tag.load(std::memory_order_relaxed) == nullptr) {
    if (used == kMaxTags) return kFull;
    char* copy = strdup(tag);
    if (copy == nullptr) return kCopyFailed;
    slot.hash = hash;
    slot.value.store(0, std::memory_order_relaxed);
    // Release: a lookup that finds the tag sees its hash.
    slot.tag.store(copy, std::memory_order_release);
    ++used;
  }
  drop(slot);
  slot.value.store(pack(generation.load(std::memory_order_relaxed), level), std::memory_order_relaxed);
  ++at_step[step_of(level)];
  active.fetch_add(1, std::memory_order_relaxed);
  return kSet;
}

void LevelTable::remove(const char* tag) {
  if (tag != nullptr) {
    Slot& slot = probe(tag, hash_of(tag));
    if (slot.tag.load(std::memory_order_relaxed) == nullptr) return;
    drop(slot);
    slot.value.store(0, std::memory_order_relaxed);
    return;
  }
  // Every threshold at once: a new generation, in which none applies.
  uint32_t next = generation.load(std::memory_order_relaxed) + 1;
  if (next == UINT32_MAX) {
    // Once in 2^32 - 1 removals the generations come round: the old
    // thresholds are cleared for good before generation 0 is used again.
    for (Slot& slot : slots) slot.value.store(0, std::memory_order_relaxed);
    next = 0;
  }
  generation.store(next, std::memory_order_relaxed);
  for (int& count : at_step) count = 0;
  active.store(0, std::memory_order_relaxed);
}

ERROR_LEVEL LevelTable::highest(ERROR_LEVEL floor) const {
  for (int step = kLevelSteps - 1; step > 0; --step) {
    if (at_step[step] != 0) return step > floor ? static_cast<ERROR_LEVEL>(step) : floor;
  }
  return floor;
}

}  // namespace vx_loc_fw
