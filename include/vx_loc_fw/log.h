// Logging for the vx_loc_fw framework and the code that uses it.
//
// Five levelled writers with printf formatting send each message that passes
// its threshold to the Android log (one record under the process-wide global
// tag, text "[tag] message") and to standard output (one line,
// "[globaltag-tag] message"). The threshold is the global level unless the
// message's tag has a level of its own. Levels: 1 error ... 5 verbose; a
// threshold of 0 or below silences everything, and that is the state at load.
//
//   vx_loc_fw::log_set_global_tag("MyService");
//   vx_loc_fw::log_set_global_level(vx_loc_fw::EL_INFO);
//   vx_loc_fw::log_set_local_level_for_tag("Parser", vx_loc_fw::EL_VERBOSE);
//   vx_loc_fw::log_info("Parser", "read %d bytes", n);
//
// The setters return 0 on success and a small positive code on failure.
// All functions are thread-safe. A filtered-out message takes no lock at
// all, and no writer waits for a lock that is held across output, so the
// writers may be called while holding any lock and from any callback. A
// stalled standard output holds up only the thread that is writing to it;
// the lines of other threads wait in a bounded backlog (lines beyond it are
// dropped, and a line says how many). A writer puts out its own line and at
// most a small share of the lines that were waiting when it came, never the
// ones that came after it. The library's modem callbacks never write
// standard output themselves: their lines wait until the next line of
// another thread, until a native method calls into Java or returns, or at
// the latest until the process exits. The setters take the log lock, the
// innermost lock of the framework.
#ifndef VX_LOC_FW_LOG_H
#define VX_LOC_FW_LOG_H

#include <stdint.h>

#include "vx_loc_fw/export.h"

VX_LOC_FW_EXPORTS_BEGIN

namespace vx_loc_fw {

enum ERROR_LEVEL : int32_t {
  EL_ERROR = 1,
  EL_WARNING = 2,
  EL_INFO = 3,
  EL_DEBUG = 4,
  EL_VERBOSE = 5,
};

#define VX_LOC_FW_PRINTF(fmt_index) __attribute__((format(printf, fmt_index, fmt_index + 1)))

void log_error(const char* tag, const char* format, ...) VX_LOC_FW_PRINTF(2);
void log_warning(const char* tag, const char* format, ...) VX_LOC_FW_PRINTF(2);
void log_info(const char* tag, const char* format, ...) VX_LOC_FW_PRINTF(2);
void log_debug(const char* tag, const char* format, ...) VX_LOC_FW_PRINTF(2);
void log_verbose(const char* tag, const char* format, ...) VX_LOC_FW_PRINTF(2);

// As log_error, which does not take the log lock either. Reserved for
// reporting failures of a mutex, where a lock cannot be relied on.
void log_error_no_lock(const char* tag, const char* format, ...) VX_LOC_FW_PRINTF(2);

// 2 no log mutex, 3 lock not obtained, 4 tag of 64 characters or more
// (stored cut to 63), 5 tag is null, 6 no room for the copy of a tag never
// set before: the library keeps 16 distinct global tag texts for good, the
// first being "VXALOG" (for 5 and 6 the tag stays as it was).
int log_set_global_tag(const char* tag);
// 2 no log mutex, 3 lock not obtained.
int log_set_global_level(ERROR_LEVEL level);
// 2 tag is null, 3 no log mutex, 4 no table, 5 lock not obtained,
// 6 copying the tag failed, 7 no room for a new tag: the table holds 1024
// distinct tags for good (a flushed tag keeps its place and may be set
// again). On every code the table stays as it was.
int log_set_local_level_for_tag(const char* tag, ERROR_LEVEL level);
// Removes the tag's entry (every entry for a null tag).
// 2 no log mutex, 3 no table, 4 lock not obtained.
int log_flush_local_level_for_tag(const char* tag);
int log_flush_all_local_level();

// Creates the log state when the library is loaded and destroys it at unload.
class StaticLogSetup {
 public:
  StaticLogSetup();
  ~StaticLogSetup();
  StaticLogSetup(const StaticLogSetup&) = delete;
  StaticLogSetup& operator=(const StaticLogSetup&) = delete;
};

extern StaticLogSetup staticLogSetup;

// ---------------------------------------------------------------------------
// Result codes

// Codes by function, with the values the functions return; 0 is success. log_describe_code gives
// the text of a code.

// Codes of log_set_global_tag.
enum LogSetGlobalTagCode : int {
  LOG_SET_GLOBAL_TAG_OK = 0,
  LOG_SET_GLOBAL_TAG_NO_MUTEX = 2,
  LOG_SET_GLOBAL_TAG_NOT_LOCKED = 3,
  LOG_SET_GLOBAL_TAG_CUT = 4,
  LOG_SET_GLOBAL_TAG_NULL_TAG = 5,
  LOG_SET_GLOBAL_TAG_NO_ROOM = 6,
};

// Codes of log_set_global_level.
enum LogSetGlobalLevelCode : int {
  LOG_SET_GLOBAL_LEVEL_OK = 0,
  LOG_SET_GLOBAL_LEVEL_NO_MUTEX = 2,
  LOG_SET_GLOBAL_LEVEL_NOT_LOCKED = 3,
};

// Codes of log_set_local_level_for_tag.
enum LogSetLocalLevelCode : int {
  LOG_SET_LOCAL_LEVEL_OK = 0,
  LOG_SET_LOCAL_LEVEL_NULL_TAG = 2,
  LOG_SET_LOCAL_LEVEL_NO_MUTEX = 3,
  LOG_SET_LOCAL_LEVEL_NO_TABLE = 4,
  LOG_SET_LOCAL_LEVEL_NOT_LOCKED = 5,
  LOG_SET_LOCAL_LEVEL_COPY_FAILED = 6,
  LOG_SET_LOCAL_LEVEL_NO_ENTRY = 7,
};

// Codes of log_flush_local_level_for_tag and log_flush_all_local_level.
enum LogFlushCode : int {
  LOG_FLUSH_OK = 0,
  LOG_FLUSH_NO_MUTEX = 2,
  LOG_FLUSH_NO_TABLE = 3,
  LOG_FLUSH_NOT_LOCKED = 4,
};

// The functions whose codes log_describe_code describes.
enum LogFunction : int {
  LOG_FN_SET_GLOBAL_TAG,  // log_set_global_tag
  LOG_FN_SET_GLOBAL_LEVEL,  // log_set_global_level
  LOG_FN_SET_LOCAL_LEVEL_FOR_TAG,  // log_set_local_level_for_tag
  LOG_FN_FLUSH_LOCAL_LEVEL_FOR_TAG,  // log_flush_local_level_for_tag
  LOG_FN_FLUSH_ALL_LOCAL_LEVEL,  // log_flush_all_local_level
};

// The text of a code that function returned: a short lower-case phrase, "success" for 0, and
// "unknown code" for a code the function never returns. The text is static.
const char* log_describe_code(LogFunction function, int code);

}  // namespace vx_loc_fw

VX_LOC_FW_EXPORTS_END

#endif  // VX_LOC_FW_LOG_H
