// Process-wide state of the logging module, shared by its source files only.
//
// A message is tested and built without a lock: the global level and the
// number of per-tag entries are atomics, the per-tag table is read as
// local_level_list.h describes and the global tag as shared_tag.h does; its
// standard-output line goes out as stdout_lines.h describes. log_mutex
// serialises the setters, the only ones that change this state.
#ifndef VX_LOC_FW_LOG_STATE_H
#define VX_LOC_FW_LOG_STATE_H

#include <stdarg.h>

#include "log/local_level_list.h"
#include "log/reader_epochs.h"
#include "log/shared_tag.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"

namespace vx_loc_fw {

enum { kGlobalTagSize = SharedTag::kSize, kLogBufferSize = 512 };

extern SharedTag global_tag;
extern ERROR_LEVEL global_level;  // atomic accesses only
extern Mutex* log_mutex;          // atomic accesses only
extern LocalLevelList* local_levels;  // atomic accesses only
// Entries in local_levels; while it is 0 a message does not look at the table.
extern int local_level_count;  // atomic accesses only
// The lookups in local_levels, which a setter waits for before it frees an
// entry (or the teardown the table).
extern ReaderEpochs local_level_readers;

// The tag's entry. Callers hold log_mutex, or are inside local_level_readers.
LocalLogLevelItem* find_local_level(const char* tag);

ERROR_LEVEL log_threshold_from_table(const char* tag);

// The threshold that applies to the tag, found without a lock. While the
// table is empty, as it usually is, only the global level is read; inline,
// so that a filtered message costs the writer no further call.
inline ERROR_LEVEL log_threshold(const char* tag) {
  if (tag != nullptr && __atomic_load_n(&local_level_count, __ATOMIC_RELAXED) > 0) {
    return log_threshold_from_table(tag);
  }
  return __atomic_load_n(&global_level, __ATOMIC_RELAXED);
}

// The output shared by every writer, for a message that passed its
// threshold.
void log_write(const char* tag, ERROR_LEVEL level, const char* format, va_list args);

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_STATE_H
