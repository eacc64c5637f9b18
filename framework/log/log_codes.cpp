// The texts of the result codes declared in vx_loc_fw/log.h, one table a
// function, so a caller can log or show what a code means.
#include "base/code_text.h"
#include "vx_loc_fw/log.h"

namespace vx_loc_fw {
namespace {

// log_set_global_tag.
constexpr CodeText kLogFnSetGlobalTag[] = {
    {LOG_SET_GLOBAL_TAG_OK, "success"},
    {LOG_SET_GLOBAL_TAG_NO_MUTEX, "the log mutex is missing (the library is being unloaded)"},
    {LOG_SET_GLOBAL_TAG_NOT_LOCKED, "the log lock could not be taken"},
    {LOG_SET_GLOBAL_TAG_CUT, "the tag has 64 characters or more: it was stored cut to 63"},
    {LOG_SET_GLOBAL_TAG_NULL_TAG, "the tag is null: the global tag is unchanged"},
    {LOG_SET_GLOBAL_TAG_NO_ROOM, "16 distinct global tags are kept and this is a new one: the global tag is unchanged"},
};

// log_set_global_level.
constexpr CodeText kLogFnSetGlobalLevel[] = {
    {LOG_SET_GLOBAL_LEVEL_OK, "success"},
    {LOG_SET_GLOBAL_LEVEL_NO_MUTEX, "the log mutex is missing (the library is being unloaded)"},
    {LOG_SET_GLOBAL_LEVEL_NOT_LOCKED, "the log lock could not be taken"},
};

// log_set_local_level_for_tag.
constexpr CodeText kLogFnSetLocalLevelForTag[] = {
    {LOG_SET_LOCAL_LEVEL_OK, "success"},
    {LOG_SET_LOCAL_LEVEL_NULL_TAG, "the tag is null"},
    {LOG_SET_LOCAL_LEVEL_NO_MUTEX, "the log mutex is missing (the library is being unloaded)"},
    {LOG_SET_LOCAL_LEVEL_NO_TABLE, "the per-tag table is missing"},
    {LOG_SET_LOCAL_LEVEL_NOT_LOCKED, "the log lock could not be taken"},
    {LOG_SET_LOCAL_LEVEL_COPY_FAILED, "no memory for the copy of the tag"},
    {LOG_SET_LOCAL_LEVEL_NO_ENTRY, "the table holds its 1024 tags and this is a new one: the table is unchanged"},
};

// log_flush_local_level_for_tag; log_flush_all_local_level.
constexpr CodeText kLogFnFlushLocalLevelForTag[] = {
    {LOG_FLUSH_OK, "success"},
    {LOG_FLUSH_NO_MUTEX, "the log mutex is missing (the library is being unloaded)"},
    {LOG_FLUSH_NO_TABLE, "the per-tag table is missing"},
    {LOG_FLUSH_NOT_LOCKED, "the log lock could not be taken"},
};

// Every function of the header, in the order of LogFunction.
constexpr CodeTable kLogTables[] = {
    {LOG_FN_SET_GLOBAL_TAG, kLogFnSetGlobalTag},
    {LOG_FN_SET_GLOBAL_LEVEL, kLogFnSetGlobalLevel},
    {LOG_FN_SET_LOCAL_LEVEL_FOR_TAG, kLogFnSetLocalLevelForTag},
    {LOG_FN_FLUSH_LOCAL_LEVEL_FOR_TAG, kLogFnFlushLocalLevelForTag},
    {LOG_FN_FLUSH_ALL_LOCAL_LEVEL, kLogFnFlushLocalLevelForTag},
};

// Built wholly at compile time: the constexpr makes the build fail if the tables cannot be
// evaluated as constants, and leaves no start-up code to run, so a description can be asked for
// even while other static objects are still being constructed. The tables are passed as a template
// argument, which is why kLogTables has to be a constexpr array at namespace scope, defined above
// this line. A text added to one of the arrays above is picked up here without further change, but
// a new function also needs its own row in kLogTables.
constexpr auto kLogTexts = pool_code_texts<kLogTables>();

}  // namespace

// The code alone does not pick a text: function selects the table first, so pass the function that
// returned the code. Both flush functions share one table, so LOG_FLUSH_NO_TABLE gives "the
// per-tag table is missing" for either. Only constant data is consulted here, not the current log
// settings.
const char* log_describe_code(LogFunction function, int code) { return kLogTexts.find(function, code); }

}  // namespace vx_loc_fw
