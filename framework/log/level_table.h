// The per-tag thresholds. Messages look a tag up without a lock while the
// setters, serialised by the log mutex, change the table. Nothing in it is
// freed while the library is loaded, so a lookup needs no protection: a slot
// gets its tag once, published only once complete, and keeps it; a removed
// threshold only turns the slot to "inherit the global level", to be used
// again if its tag gets a level again.
//
// The table is bounded: it holds at most kMaxTags distinct tags over the
// life of the library, in a fixed array of twice as many slots, so that a
// lookup (an open-addressing probe of a table at most half full), a set and
// a removal cost the same whatever the table holds. Removing every threshold
// at once starts a new generation instead of visiting the slots: a
// threshold applies only in the generation it was set in. Past kMaxTags a
// new tag is refused and the table stays as it was.
#ifndef VX_LOC_FW_LOG_LEVEL_TABLE_H
#define VX_LOC_FW_LOG_LEVEL_TABLE_H

#include <stdint.h>

#include <atomic>

#include "settings_lock.h"
#include "vx_loc_fw/log.h"

namespace vx_loc_fw {

class LevelTable {
 public:
  // Results of set().
  enum { kSet = 0, kCopyFailed = 1, kFull = 2 };
  // The most distinct tags the table ever holds.
  static constexpr int kMaxTags = 1024;

  constexpr LevelTable() = default;
  LevelTable(const LevelTable&) = delete;
  LevelTable& operator=(const LevelTable&) = delete;

  // The tag's own threshold, if it has one. A null tag has none.
  bool find(const char* tag, ERROR_LEVEL* level) const;
  // True when some tag has a threshold of its own.
  bool any() const { return active.load(std::memory_order_relaxed) != 0; }

  // The changes, serialised by the log mutex.
  int set(const char* tag, ERROR_LEVEL level) VX_REQUIRES(log_settings);
  // Removes the tag's threshold; every tag's for a null tag.
  void remove(const char* tag) VX_REQUIRES(log_settings);
  // The highest of floor and every tag's own threshold, as far as a message
  // level (1 to 5) can tell: a threshold above 5 counts as 5, one below 0 as 0.
  ERROR_LEVEL highest(ERROR_LEVEL floor) const VX_REQUIRES(log_settings);
  // Tags with a threshold of their own.
  int size() const { return active.load(std::memory_order_relaxed); }

 private:
  enum { kSlots = 2 * kMaxTags, kLevelSteps = 6 };
  static_assert((kSlots & (kSlots - 1)) == 0, "the slot index is a mask");

  // A threshold and the generation it was set in, in one word:
  // (generation + 1) << 32 | 32-bit level; 0 never applies. Every member
  // starts at zero, so the table is in zero-filled storage and takes no
  // room in the library's file.
  struct Slot {
    std::atomic<const char*> tag{nullptr};  // own copy, never freed
    uint32_t hash = 0;                      // written before tag is published
    std::atomic<uint64_t> value{0};
  };

  static uint32_t hash_of(const char* tag);
  static int step_of(int32_t level) { return level < 0 ? 0 : level > 5 ? 5 : level; }
  // The slot holding tag, or else the free slot where it would go.
  const Slot& probe(const char* tag, uint32_t hash) const;
  Slot& probe(const char* tag, uint32_t hash) {
    return const_cast<Slot&>(static_cast<const LevelTable*>(this)->probe(tag, hash));
  }
  // The level the slot applies now, or false when it inherits.
  bool applies(uint64_t value, int32_t* level) const;
  // Forgets slot's threshold in the counts, when it applies.
  void drop(Slot& slot) VX_REQUIRES(log_settings);

  Slot slots[kSlots] = {};
  std::atomic<uint32_t> generation{0};
  std::atomic<int> active{0};
  int used VX_GUARDED_BY(log_settings) = 0;
  // Thresholds that apply now, by level step 0 to 5.
  int at_step[kLevelSteps] VX_GUARDED_BY(log_settings) = {};
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_LEVEL_TABLE_H
