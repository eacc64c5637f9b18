// Process-wide state of the logging module, shared by its source files only.
//
// A message is tested and built without a lock, from atomics: the highest
// threshold any tag has (one load decides most filtered messages), the
// global level, the per-tag table (level_table.h) and the global tag, a
// pointer to an immutable copy of its text. The setters change this state
// holding the log mutex, which guards only what messages never read.
#ifndef VX_LOC_FW_LOG_LOG_STATE_H
#define VX_LOC_FW_LOG_LOG_STATE_H

#include <stdarg.h>

#include <atomic>

#include "log/level_table.h"
#include "log/settings_lock.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"

namespace vx_loc_fw {

enum { kGlobalTagSize = 64, kLogBufferSize = 512 };

// The text of the global tag; every text it ever pointed at stays valid
// while the library is loaded.
extern std::atomic<const char*> global_tag;
extern std::atomic<ERROR_LEVEL> global_level;
// The highest of the global level and every tag's own threshold: a message
// above it passes no threshold.
extern std::atomic<ERROR_LEVEL> highest_level;
// Null before the set-up and after the teardown.
extern std::atomic<Mutex*> log_mutex;
extern std::atomic<LevelTable*> local_levels;
// The table local_levels points at while the log is set up.
extern LevelTable level_table;

// Whether a message of the level passes the threshold that applies to its
// tag, decided without a lock. Inline, so that a filtered message costs its
// writer no further call.
inline bool log_passes(const char* tag, ERROR_LEVEL level) {
  if (level > highest_level.load(std::memory_order_relaxed)) return false;
  ERROR_LEVEL threshold;
  if (tag == nullptr || !level_table.any() || !level_table.find(tag, &threshold)) {
    threshold = global_level.load(std::memory_order_relaxed);
  }
  return level <= threshold;
}

// The output shared by every writer, for a message that passed its
// threshold.
void log_write(const char* tag, ERROR_LEVEL level, const char* format, va_list args);

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_LOG_STATE_H
