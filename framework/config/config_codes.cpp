// The texts of the result codes declared in vx_loc_fw/config.h, one table a
// function, so a caller can log or show what a code means.
#include "base/code_text.h"
#include "vx_loc_fw/config.h"

namespace vx_loc_fw {
namespace {

// ConfigFile::getString.
constexpr CodeText kConfigFnGetString[] = {
    {CONFIG_OK, "success (or the default was stored)"},
    {CONFIG_NOT_LOADED, "the file was not loaded"},
    {CONFIG_NULL_NAME, "the name is null"},
    {CONFIG_NULL_OUTPUT, "the output pointer is null"},
    {CONFIG_ABSENT, "the name is not in the file"},
};

// ConfigFile::getStringDup.
constexpr CodeText kConfigFnGetStringDup[] = {
    {CONFIG_OK, "success (or the default was stored)"},
    {CONFIG_NOT_LOADED, "the file was not loaded"},
    {CONFIG_NULL_NAME, "the name is null"},
    {CONFIG_NULL_OUTPUT, "the output pointer is null"},
    {CONFIG_ABSENT, "the name is not in the file"},
    {CONFIG_DUP_VALUE_COPY_FAILED, "no memory for the copy of the value"},
    {CONFIG_DUP_DEFAULT_COPY_FAILED, "no memory for the copy of the default"},
};

// ConfigFile::getInt32.
constexpr CodeText kConfigFnGetInt32[] = {
    {CONFIG_OK, "success (or the default was stored)"},
    {CONFIG_NOT_LOADED, "the file was not loaded"},
    {CONFIG_NULL_NAME, "the name is null"},
    {CONFIG_ABSENT, "the name is not in the file"},
    {CONFIG_INT32_EMPTY, "the value is empty"},
    {CONFIG_INT32_OUT_OF_RANGE, "the number is outside INT32_MIN + 1 to INT32_MAX - 1"},
    {CONFIG_INT32_CONVERSION, "the value is not a number"},
    {CONFIG_INT32_TRAILING_TEXT, "text follows the number"},
};

// ConfigFile::getInt32Default.
constexpr CodeText kConfigFnGetInt32Default[] = {
    {CONFIG_OK, "success (or the default was stored)"},
    {CONFIG_NOT_LOADED, "the file was not loaded"},
    {CONFIG_NULL_NAME, "the name is null"},
    {CONFIG_INT32_EMPTY, "the value is empty"},
    {CONFIG_INT32_OUT_OF_RANGE, "the number is outside INT32_MIN + 1 to INT32_MAX - 1"},
    {CONFIG_INT32_CONVERSION, "the value is not a number"},
    {CONFIG_INT32_TRAILING_TEXT, "text follows the number"},
};

// ConfigFile::get_PZ_Int32Default; ConfigFile::get_PNZ_Int32Default.
constexpr CodeText kConfigFnGetPzInt32Default[] = {
    {CONFIG_OK, "success (or the default was stored)"},
    {CONFIG_DEFAULT_STORED, "the value was out of range: the default was stored"},
    {CONFIG_NOT_LOADED, "the file was not loaded"},
    {CONFIG_NULL_NAME, "the name is null"},
    {CONFIG_INT32_EMPTY, "the value is empty"},
    {CONFIG_INT32_OUT_OF_RANGE, "the number is outside INT32_MIN + 1 to INT32_MAX - 1"},
    {CONFIG_INT32_CONVERSION, "the value is not a number"},
    {CONFIG_INT32_TRAILING_TEXT, "text follows the number"},
};

// ConfigFile::getDouble.
constexpr CodeText kConfigFnGetDouble[] = {
    {CONFIG_OK, "success (or the default was stored)"},
    {CONFIG_NOT_LOADED, "the file was not loaded"},
    {CONFIG_NULL_NAME, "the name is null"},
    {CONFIG_ABSENT, "the name is not in the file"},
    {CONFIG_DOUBLE_EMPTY, "the value is empty"},
    {CONFIG_DOUBLE_OUT_OF_RANGE, "the number is out of the range of double"},
    {CONFIG_DOUBLE_TRAILING_TEXT, "the value is not a number, or text follows it"},
};

// ConfigFile::getDoubleDefault.
constexpr CodeText kConfigFnGetDoubleDefault[] = {
    {CONFIG_OK, "success (or the default was stored)"},
    {CONFIG_NOT_LOADED, "the file was not loaded"},
    {CONFIG_NULL_NAME, "the name is null"},
    {CONFIG_DOUBLE_EMPTY, "the value is empty"},
    {CONFIG_DOUBLE_OUT_OF_RANGE, "the number is out of the range of double"},
    {CONFIG_DOUBLE_TRAILING_TEXT, "the value is not a number, or text follows it"},
};

// Every function of the header, in the order of ConfigFunction.
constexpr CodeTable kConfigTables[] = {
    {CONFIG_FN_GET_STRING, kConfigFnGetString},
    {CONFIG_FN_GET_STRING_DUP, kConfigFnGetStringDup},
    {CONFIG_FN_GET_INT32, kConfigFnGetInt32},
    {CONFIG_FN_GET_INT32_DEFAULT, kConfigFnGetInt32Default},
    {CONFIG_FN_GET_PZ_INT32_DEFAULT, kConfigFnGetPzInt32Default},
    {CONFIG_FN_GET_PNZ_INT32_DEFAULT, kConfigFnGetPzInt32Default},
    {CONFIG_FN_GET_DOUBLE, kConfigFnGetDouble},
    {CONFIG_FN_GET_DOUBLE_DEFAULT, kConfigFnGetDoubleDefault},
};

// The compiler numbers the rows of all eight tables in one run. The row counts 5, 7, 8, 7, 8, 8, 7
// and 6 make 56 entries, so the functions start at entries 0, 5, 12, 20, 27, 35, 43 and 50. The
// two range-checked lookups name one row array, yet its 8 entries are stored twice, as each
// function needs a range of its own; only their texts are shared. The first text has 35 characters
// and its zero, so the second starts at offset 36, and later rows with those texts reuse offsets 0
// and 36. A table out of enum order stops the build.
constexpr auto kConfigTexts = pool_code_texts<kConfigTables>();

}  // namespace

// The function picks the range of entries and the code is compared only inside it, so one number
// may mean different things in two functions. CONFIG_FN_GET_INT32 is function 2: its code is
// looked for in entries 12 to 19 and nowhere else. A function below 0 or above 7 gets the empty
// range 0 to 0 and so the text "unknown code", as does a code its function has no row for. The
// result is never null and must not be freed: it points into constant data that lasts as long as
// the library is loaded. No lock is taken and no memory is needed.
const char* config_describe_code(ConfigFunction function, int code) { return kConfigTexts.find(function, code); }

}  // namespace vx_loc_fw
