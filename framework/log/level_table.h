// The per-tag thresholds. Messages look a tag up without a lock while the
// setters, serialised by the log mutex, change the table. Nothing in it is
// freed while the library is loaded, so a lookup needs no protection: an
// entry is linked in only once it is complete, its tag and its link never
// change afterwards, and a removed entry only turns to "inherit the global
// level", to be used again if its tag gets a level again. The entries are
// spread over a fixed set of hash chains, so a lookup compares the tag with
// about one entry however many there are.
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
  enum { kSet = 0, kCopyFailed = 1, kNoEntry = 2 };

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
  // The highest of floor and every tag's own threshold.
  ERROR_LEVEL highest(ERROR_LEVEL floor) const VX_REQUIRES(log_settings);
  // Tags with a threshold of their own.
  int size() const { return active.load(std::memory_order_relaxed); }

 private:
  // A level outside the 32-bit range of ERROR_LEVEL: the entry inherits the
  // global level.
  static constexpr int64_t kInherit = INT64_MIN;
  enum { kChains = 64 };

  struct Entry {
    Entry(Entry* older, char* text, uint32_t text_hash, ERROR_LEVEL value)
        : next(older), tag(text), hash(text_hash), level(value) {}
    Entry* const next;
    char* const tag;  // own copy, never freed
    const uint32_t hash;
    std::atomic<int64_t> level;
  };

  static uint32_t hash_of(const char* tag);
  Entry* entry_of(const char* tag, uint32_t hash) const;

  std::atomic<Entry*> chains[kChains] = {};
  std::atomic<int> active{0};
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_LEVEL_TABLE_H
