// Process-wide state of the logging module, shared by its source files only.
#ifndef VX_LOC_FW_LOG_STATE_H
#define VX_LOC_FW_LOG_STATE_H

#include <stdarg.h>

#include "sync/list.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"

namespace vx_loc_fw {

// One entry of the per-tag table; owns a heap copy of its tag text.
struct LocalLogLevelItem {
  char* tag;
  ERROR_LEVEL level;

  LocalLogLevelItem(const char* tag_text, ERROR_LEVEL level);
  LocalLogLevelItem(const LocalLogLevelItem& other);
  LocalLogLevelItem& operator=(const LocalLogLevelItem&) = delete;
  ~LocalLogLevelItem();
};

typedef List<LocalLogLevelItem> LocalLevelList;

enum { kGlobalTagSize = 64, kLogBufferSize = 512 };

extern char global_tag[kGlobalTagSize];
extern ERROR_LEVEL global_level;
extern Mutex* log_mutex;
extern LocalLevelList* local_levels;

LocalLogLevelItem* find_local_level(const char* tag);
// Level test and output shared by every writer. consult_table is false
// where the per-tag table cannot be read safely (no lock held).
void log_emit(const char* tag, ERROR_LEVEL level, const char* format, va_list args,
              bool consult_table = true);

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_STATE_H
