// Process-wide state of the logging module, shared by its source files only.
//
// A message is tested and built without a lock, from atomics: the highest
// threshold any tag or the platform has (one load decides most filtered messages), the
// global level, the per-tag table (level_table.h) and the global tag, a
// pointer to an immutable copy of its text. The setters change this state
// holding the log mutex, which guards only what messages never read.
#ifndef VX_LOC_FW_LOG_LOG_STATE_H
#define VX_LOC_FW_LOG_LOG_STATE_H

#include <stdarg.h>

#include <atomic>

#include "base/checked_mutex.h"
#include "level_table.h"
#include "platform_level.h"
#include "settings_lock.h"
#include "vx_loc_fw/log.h"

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
extern std::atomic<CheckedMutex*> log_mutex;
extern std::atomic<LevelTable*> local_levels;
// The table local_levels points at while the log is set up.
extern LevelTable level_table;

// The platform's threshold for the Android records (platform_level.h), read
// whenever the global tag or level is set; kNoPlatformLevel when there is
// none.
extern std::atomic<ERROR_LEVEL> platform_threshold;

// Reads the platform's threshold for the global tag again. The setting may
// change while the process runs; the set-up and every change of the global
// tag or level read it (init does both), so a device engineer's change
// applies from the next init on.
void read_platform_level() VX_REQUIRES(log_settings);

// Where a message goes.
enum { kToStdout = 1, kToAndroid = 2 };

// Where a message of the level under the tag goes, decided without a lock:
// standard output when it passes the threshold of its tag; the Android log
// likewise, unless the platform sets a threshold, which then decides alone.
// Inline, so that a filtered message costs its writer no further call.
inline unsigned log_routes(const char* tag, ERROR_LEVEL level) {
  if (level > highest_level.load(std::memory_order_relaxed)) return 0;
  ERROR_LEVEL threshold;
  if (tag == nullptr || !level_table.any() || !level_table.find(tag, &threshold)) {
    threshold = global_level.load(std::memory_order_relaxed);
  }
  const unsigned ours = level <= threshold ? kToStdout | kToAndroid : 0;
  const ERROR_LEVEL platform = platform_threshold.load(std::memory_order_relaxed);
  if (platform == kNoPlatformLevel) return ours;
  return (ours & kToStdout) | (level <= platform ? kToAndroid : 0);
}

// The output shared by every writer, for a message with somewhere to go.
void log_write(const char* tag, ERROR_LEVEL level, unsigned routes, const char* format, va_list args);

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_LOG_STATE_H
