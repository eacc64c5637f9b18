// Reader for small "name = value" configuration files.
//
// ConfigFile::createInstance reads and parses the whole file once; the object
// then answers typed lookups by name and never changes, so several threads may
// query it at once. A file that could not be read, or that holds a malformed
// line, gives an object whose isLoaded() is false and whose every lookup
// returns 2 (the reason is written to the log under "ConfigFile").
//
//   vx_loc_fw::ConfigFile* config =
//       vx_loc_fw::ConfigFile::createInstance("/etc/my.conf", 1023, false);
//   int retries = 3;
//   if (config != nullptr && config->isLoaded())
//     config->getInt32Default("RETRIES", retries, 3);
//   delete config;
//
// File format, one setting per line:
//   # a comment line            (no comments after a value)
//   NAME = some value           (white space around the name and value ignored)
//   QUOTED = "  kept blanks "   (quotes removed; "" is the empty string)
// A name starts with an ASCII letter and continues with letters, digits, "-"
// and "_"; it is case-sensitive. The value is the rest of the line and may hold
// "=", "#" and blanks. When a name is set on several lines the last one wins.
// A line, its newline included, must be shorter than maxLineLength bytes, and
// must not contain a NUL byte. maxLineLength must leave room for a terminating
// NUL within a C int (at most INT_MAX - 1); a larger value loads nothing.
// Only a regular file of at most kConfigLargestFileBytes is read; the open
// never waits, so a FIFO, a device or a directory at the path fails to load
// at once, like a missing file.
//
// Lookup results: 0 found (or a default applied), 2 not loaded, 3 null name,
// 4 null output pointer (string lookups), 1000 name absent (never logged);
// failures after the lookup use 101 and up:
//   getStringDup  101 copy of the value failed, 111 copy of the default failed
//   getInt32      101 empty value, 102 outside the range INT32_MIN + 1 to
//                 INT32_MAX - 1 (the two limits are refused as well: they are
//                 what an overflowing conversion yields), 103 conversion error,
//                 104 text after the number
//   getDouble     101 empty value, 102 out of the range of double,
//                 103 text after the number
// Failures are written to the log; outputs change only on success or when a
// default is stored. Texts from getStringDup are released with delete[].
#ifndef VX_LOC_FW_CONFIG_H
#define VX_LOC_FW_CONFIG_H

#include "vx_loc_fw/export.h"

VX_LOC_FW_EXPORTS_BEGIN

namespace vx_loc_fw {

// The largest settings file the reader reads (16 MiB); a larger one is not
// loaded.
const unsigned int kConfigLargestFileBytes = 16u * 1024u * 1024u;

class ConfigFile {
 public:
  // Reads path at once. Returns null only when memory for the object is
  // exhausted; otherwise the object, loaded or not. verbose traces the parse.
  static ConfigFile* createInstance(const char* path, unsigned int maxLineLength, bool verbose);

  virtual ~ConfigFile() = 0;

  // True when the whole file was read without an error.
  virtual bool isLoaded() = 0;

  // Points *value at the stored text, owned by this object. *value is null
  // after any result but 0, 2, 3 and 4 (which leave it untouched).
  virtual int getString(const char* name, const char** value) = 0;
  // Stores a copy of the value, or of defaultValue when the name is absent
  // (1000 when that default is null). The caller releases it with delete[].
  virtual int getStringDup(const char* name, const char** value, const char* defaultValue) = 0;

  virtual int getInt32(const char* name, int& value) = 0;
  // As getInt32, but an absent name stores defaultValue and returns 0.
  virtual int getInt32Default(const char* name, int& value, const int& defaultValue) = 0;
  // As getInt32Default, then: when value is negative (whatever getInt32
  // returned, so a failed lookup tests the caller's own content) the default
  // is stored and the result is 1.
  virtual int get_PZ_Int32Default(const char* name, int& value, const int& defaultValue) = 0;
  // The same with the test "value is not greater than 0".
  virtual int get_PNZ_Int32Default(const char* name, int& value, const int& defaultValue) = 0;

  virtual int getDouble(const char* name, double& value) = 0;
  virtual int getDoubleDefault(const char* name, double& value, const double& defaultValue) = 0;
};

// ---------------------------------------------------------------------------
// Result codes

// Codes by function, with the values the functions return; 0 is success. config_describe_code gives
// the text of a code.

// Codes of every ConfigFile lookup.
enum ConfigLookupCode : int {
  CONFIG_OK = 0,
  CONFIG_DEFAULT_STORED = 1,
  CONFIG_NOT_LOADED = 2,
  CONFIG_NULL_NAME = 3,
  CONFIG_NULL_OUTPUT = 4,
  CONFIG_ABSENT = 1000,
};

// Codes of ConfigFile::getStringDup.
enum ConfigStringDupCode : int {
  CONFIG_DUP_VALUE_COPY_FAILED = 101,
  CONFIG_DUP_DEFAULT_COPY_FAILED = 111,
};

// Codes of ConfigFile::getInt32 and the lookups built on it.
enum ConfigInt32Code : int {
  CONFIG_INT32_EMPTY = 101,
  CONFIG_INT32_OUT_OF_RANGE = 102,
  CONFIG_INT32_CONVERSION = 103,
  CONFIG_INT32_TRAILING_TEXT = 104,
};

// Codes of ConfigFile::getDouble and getDoubleDefault.
enum ConfigDoubleCode : int {
  CONFIG_DOUBLE_EMPTY = 101,
  CONFIG_DOUBLE_OUT_OF_RANGE = 102,
  CONFIG_DOUBLE_TRAILING_TEXT = 103,
};

// The functions whose codes config_describe_code describes.
enum ConfigFunction : int {
  CONFIG_FN_GET_STRING,  // ConfigFile::getString
  CONFIG_FN_GET_STRING_DUP,  // ConfigFile::getStringDup
  CONFIG_FN_GET_INT32,  // ConfigFile::getInt32
  CONFIG_FN_GET_INT32_DEFAULT,  // ConfigFile::getInt32Default
  CONFIG_FN_GET_PZ_INT32_DEFAULT,  // ConfigFile::get_PZ_Int32Default
  CONFIG_FN_GET_PNZ_INT32_DEFAULT,  // ConfigFile::get_PNZ_Int32Default
  CONFIG_FN_GET_DOUBLE,  // ConfigFile::getDouble
  CONFIG_FN_GET_DOUBLE_DEFAULT,  // ConfigFile::getDoubleDefault
};

// The text of a code that function returned: a short lower-case phrase, "success" for 0, and
// "unknown code" for a code the function never returns. The text is static.
const char* config_describe_code(ConfigFunction function, int code);

}  // namespace vx_loc_fw

VX_LOC_FW_EXPORTS_END

#endif  // VX_LOC_FW_CONFIG_H
