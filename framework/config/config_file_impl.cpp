#include "config_file_impl.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "base/nothrow_new.h"
#include "base/scoped_errno.h"
#include "config_index.h"
#include "vx_loc_fw/log.h"

namespace vx_loc_fw {

namespace {

const char* const TAG = "ConfigFile";

// Lookup results shared by every typed lookup.
enum LookupResult {
  kFound = 0,
  kReplacedByDefault = 1,
  kNotLoaded = 2,
  kNullName = 3,
  kNullOutput = 4,
  kNotPresent = 1000,
};

// Results of the steps after the lookup.
enum StringDupResult { kDupValueFailed = 101, kDupDefaultFailed = 111 };
enum Int32Result {
  kIntEmpty = 101,
  kIntOutOfRange = 102,
  kIntConversion = 103,
  kIntTrailing = 104
};
enum DoubleResult { kDoubleEmpty = 101, kDoubleConversion = 102, kDoubleTrailing = 103 };

// subStringDup failures, logged only.
const int kDupNullText = 3;
const int kDupNoMemory = 4;

// Character classes are defined only for unsigned char values (and EOF);
// plain char is signed on some targets, and files may hold bytes >= 0x80.
bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }
bool is_alpha(char c) { return isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_name_char(char c) {
  return isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
}

void log_lookup_failure(const char* operation, const char* name, int code) {
  if (name != nullptr) {
    log_error(TAG, "%s failed [%s] %d", operation, name, code);
  } else {
    log_error(TAG, "%s failed %d", operation, code);
  }
}

// The tests every lookup makes before its search, in their order: 0, or the
// failure code. output is tested only where the lookup has one.
int lookup_refusal(bool loaded, const char* name, bool hasOutput, const void* output) {
  if (!loaded) return kNotLoaded;
  if (name == nullptr) return kNullName;
  if (hasOutput && output == nullptr) return kNullOutput;
  return kFound;
}

// The number of bytes fgets stored in a buffer filled with '\n' before the
// call. fgets stops after the first newline, so the first '\n' in the buffer
// is either the line's own, followed by the NUL that fgets wrote, or the fill
// right after that NUL; without any '\n' the buffer is full.
size_t stored_length(const char* buffer, size_t size) {
  const char* newline = static_cast<const char*>(memchr(buffer, '\n', size));
  if (newline == nullptr) return size - 1;
  const size_t at = static_cast<size_t>(newline - buffer);
  if (at + 1 < size && buffer[at + 1] == '\0') return at + 1;
  return at > 0 ? at - 1 : 0;
}

// Opens path for reading: a regular file only, checked on what was opened,
// of at most kConfigLargestFileBytes. The open never waits (a FIFO without
// a writer would hold it for ever), never makes a terminal the process's
// own, and is not inherited across exec. Null with errno set when refused:
// EISDIR for a directory, EINVAL for anything else that is not a regular
// file, EFBIG for a file too large to be settings.
FILE* open_settings(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  int refusal = 0;
  if (fstat(fd, &info) != 0) {
    refusal = errno;
  } else if (S_ISDIR(info.st_mode)) {
    refusal = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    refusal = EINVAL;
  } else if (static_cast<uint64_t>(info.st_size) > kConfigLargestFileBytes) {
    refusal = EFBIG;
  }
  FILE* file = refusal == 0 ? fdopen(fd, "r") : nullptr;
  if (file == nullptr) {
    if (refusal == 0) refusal = errno;
    close(fd);
    errno = refusal;
  }
  return file;
}

// The caller releases the copy with delete[], so it comes from array new.
char* copy_text(const char* text) {
  size_t size = strlen(text) + 1;
  char* copy = new (std::nothrow) char[size];
  if (copy != nullptr) memcpy(copy, text, size);
  return copy;
}

}  // namespace

ConfigFileImpl::ConfigFileImpl(const char* path, unsigned int maxLineLength, bool verbose)
    : loaded(false) {
  int lineNumber = 0;
  int result = load(path, maxLineLength, verbose, lineNumber);
  if (result != kLoaded) failLoad(result, path, lineNumber);
}

void ConfigFileImpl::failLoad(int result, const char* path, int lineNumber) {
  loaded = false;
  int err = errno;
  log_error(TAG, "ConfigFileImpl: cannot load config file result [%d] [%s], error [%d][%s], line[%d]", result,
            path != nullptr ? path : "(null)", err, strerror(err), lineNumber);
}

ConfigFileImpl::~ConfigFileImpl() {
  for (List<ConfigPair>::Iterator it = pairs.begin(); it != pairs.end(); ++it) {
    nothrow_delete_array(it->name);
    nothrow_delete_array(it->value);
  }
  pairs.clear();
}

int ConfigFileImpl::load(const char* path, unsigned int maxLineLength, bool verbose,
                         int& lineNumber) {
  lineNumber = 0;
  if (path == nullptr) return kNullPath;
  FILE* file = open_settings(path);
  if (file == nullptr) return kOpenFailed;

  char* line = nullptr;
  char* trace = nullptr;
  int result = kLoaded;
  // fgets takes the buffer size as an int, and the size is one more than the
  // longest line: a maximum at or above INT_MAX would wrap or not fit.
  if (maxLineLength >= static_cast<unsigned int>(INT_MAX)) {
    result = kLineBufferFailed;
  } else if ((line = nothrow_new_array<char>(maxLineLength + 1)) == nullptr) {
    result = kLineBufferFailed;
  } else if (verbose && (trace = nothrow_new_array<char>(maxLineLength + 1)) == nullptr) {
    result = kTraceBufferFailed;
  }
  const unsigned int bufferSize = maxLineLength + 1;

  // The bytes of the buffer that the last line used, to be filled again.
  size_t used = bufferSize;
  while (result == kLoaded) {
    // fgets does not say how many bytes it stored: a buffer filled with
    // newlines beforehand lets stored_length tell.
    memset(line, '\n', used);
    if (fgets(line, static_cast<int>(bufferSize), file) == nullptr) {
      if (ferror(file))
        result = kReadFailed;
      else
        loaded = true;
      break;
    }
    ++lineNumber;
    const size_t stored = stored_length(line, bufferSize);
    used = stored + 1;
    const size_t length = strlen(line);
    if (length >= maxLineLength) {
      result = kLineTooLong;
      break;
    }
    // A NUL byte cut the line short: the bytes after it must not be dropped
    // silently, not even in a last line without newline.
    if (stored != length) {
      result = kLineTooLong;
      break;
    }
    // Without its newline a chunk is a whole line only at the end of the
    // file; anywhere else a NUL byte cut it short, and the rest of that line
    // must not be read as a line of its own.
    if ((length == 0 || line[length - 1] != '\n') && !feof(file)) {
      result = kLineTooLong;
      break;
    }
    unsigned int start = 0;
    unsigned int end = static_cast<unsigned int>(length);
    trim(start, end, line);
    if (verbose) {
      substring(trace, bufferSize, line, start, end);
      log_debug(TAG, "line trimed [%s]", trace);
    }
    if (start == end) {
      if (verbose) log_verbose(TAG, "Line[%d], skip empty line", lineNumber);
      continue;
    }
    if (line[start] == '#') {
      if (verbose) log_verbose(TAG, "Line[%d], skip comment line", lineNumber);
      continue;
    }
    result = parseLine(line, start, end, trace, bufferSize, verbose);
  }

  {
    // Cleanup must not disturb errno: the load line reports what the failing
    // step left there.
    ScopedErrno keep;
    fclose(file);
    nothrow_delete_array(line);
    nothrow_delete_array(trace);
  }
  return result;
}

int ConfigFileImpl::parseLine(const char* line, unsigned int start, unsigned int end, char* trace,
                              unsigned int traceSize, bool verbose) {
  unsigned int pos = start;
  unsigned int nameStart = 0, nameEnd = 0, valueStart = 0, valueEnd = 0;
  if (find_name(pos, end, line, nameStart, nameEnd) != 0) return kNoName;
  if (find_equal(pos, end, line) != 0) return kNoEqual;
  if (find_value(pos, end, line, valueStart, valueEnd) != 0) return kNoValue;
  if (verbose) {
    substring(trace, traceSize, line, nameStart, nameEnd);
    log_verbose(TAG, "name [%s]", trace);
    substring(trace, traceSize, line, valueStart, valueEnd);
    log_verbose(TAG, "value [%s]", trace);
  }
  char* name = subStringDup(line, nameStart, nameEnd);
  if (name == nullptr) return kNameCopyFailed;
  char* value = subStringDup(line, valueStart, valueEnd);
  if (value == nullptr) {
    nothrow_delete_array(name);
    return kValueCopyFailed;
  }
  ConfigPair pair = {name, value};
  if (!pairs.push_front(pair)) {
    nothrow_delete_array(name);
    nothrow_delete_array(value);
    return kPairStoreFailed;
  }
  return kLoaded;
}

void ConfigFileImpl::trim(unsigned int& start, unsigned int& end, const char* text) {
  while (start < end && is_space(text[start])) ++start;
  while (start < end && is_space(text[end - 1])) --end;
}

void ConfigFileImpl::substring(char* dest, unsigned int destSize, const char* text,
                               unsigned int start, unsigned int end) {
  if (dest == nullptr || destSize == 0) return;
  memset(dest, 0, destSize);
  if (text == nullptr || end <= start) return;
  // One byte stays zero so the trace text is always terminated.
  unsigned int length = end - start;
  if (length > destSize - 1) length = destSize - 1;
  memcpy(dest, text + start, length);
}

char* ConfigFileImpl::subStringDup(const char* text, unsigned int start, unsigned int end) {
  if (text == nullptr) {
    log_error(TAG, "subStringDup failed %d", kDupNullText);
    return nullptr;
  }
  const unsigned int length = end > start ? end - start : 0;
  char* copy = nothrow_new_array<char>(static_cast<size_t>(length) + 1);
  if (copy == nullptr) {
    log_error(TAG, "subStringDup failed %d", kDupNoMemory);
    return nullptr;
  }
  memcpy(copy, text + start, length);
  copy[length] = '\0';
  return copy;
}

int ConfigFileImpl::find_name(unsigned int& pos, unsigned int& end, const char* text,
                              unsigned int& nameStart, unsigned int& nameEnd) {
  if (text == nullptr) return 1;
  if (pos >= end) return 2;
  if (!is_alpha(text[pos])) return 3;
  unsigned int stop = pos + 1;
  while (stop < end && is_name_char(text[stop])) ++stop;
  nameStart = pos;
  nameEnd = stop;
  pos = stop;
  trim(pos, end, text);
  return 0;
}

int ConfigFileImpl::find_equal(unsigned int& pos, unsigned int& end, const char* text) {
  if (text == nullptr) return 1;
  if (pos >= end) return 2;
  if (text[pos] != '=') return 3;
  ++pos;
  trim(pos, end, text);
  return 0;
}

int ConfigFileImpl::find_value(unsigned int& pos, unsigned int& end, const char* text,
                               unsigned int& valueStart, unsigned int& valueEnd) {
  if (text == nullptr) return 1;
  if (pos >= end) return 2;
  unsigned int first = pos;
  unsigned int last = end;
  pos = end;
  if (text[first] == '"') {
    if (last - first == 1) return 4;
    if (text[last - 1] != '"') return 3;
    ++first;
    --last;
  }
  valueStart = first;
  valueEnd = last;
  return 0;
}

const char* ConfigFileImpl::find(const char* name, const ConfigIndex* index) const {
  if (index != nullptr && index->ready()) return index->find(name);
  for (List<ConfigPair>::Iterator it = pairs.begin(); it != pairs.end(); ++it) {
    if (strcmp(it->name, name) == 0) return it->value;
  }
  return nullptr;
}

bool ConfigFileImpl::isLoaded() { return loaded; }

int ConfigFileImpl::getString(const char* name, const char** value) { return stringLookup(name, value, nullptr); }

int ConfigFileImpl::stringLookup(const char* name, const char** value, const ConfigIndex* index) {
  const int code = lookup_refusal(loaded, name, true, value);
  if (code == kFound) {
    *value = find(name, index);
    return *value != nullptr ? kFound : kNotPresent;
  }
  log_lookup_failure("getString", name, code);
  return code;
}

int ConfigFileImpl::getStringDup(const char* name, const char** value, const char* defaultValue) {
  return stringDupLookup(name, value, defaultValue, nullptr);
}

int ConfigFileImpl::stringDupLookup(const char* name, const char** value, const char* defaultValue,
                                    const ConfigIndex* index) {
  int code = lookup_refusal(loaded, name, true, value);
  if (code == kFound) {
    *value = nullptr;
    const char* found = find(name, index);
    if (found != nullptr) {
      *value = copy_text(found);
      if (*value != nullptr) return kFound;
      code = kDupValueFailed;
    } else if (defaultValue == nullptr) {
      return kNotPresent;
    } else {
      *value = copy_text(defaultValue);
      if (*value != nullptr) return kFound;
      code = kDupDefaultFailed;
    }
  }
  log_lookup_failure("getStringDup", name, code);
  return code;
}

int ConfigFileImpl::numericText(const char* name, const char*& text, const ConfigIndex* index) const {
  const int refused = lookup_refusal(loaded, name, false, nullptr);
  if (refused != kFound) return refused;
  text = find(name, index);
  if (text == nullptr) return kNotPresent;
  static_assert(static_cast<int>(kIntEmpty) == static_cast<int>(kDoubleEmpty), "one code for an empty number");
  return *text == '\0' ? static_cast<int>(kIntEmpty) : kFound;
}

// Logs a conversion that set errno and returns code.
static int conversion_error(int code) {
  const int err = errno;
  log_error(TAG, "conversion error [%d] [%s]", err, strerror(err));
  return code;
}

// The end of every numeric lookup: an absent name passes silently, a found
// value text goes to convert(), which returns the code; failures are logged.
template <typename Convert>
static int converted(const char* operation, const char* name, int found, Convert convert) {
  if (found == kNotPresent) return found;
  const int code = found == kFound ? convert() : found;
  if (code != kFound) log_lookup_failure(operation, name, code);
  return code;
}

int ConfigFileImpl::getInt32(const char* name, int& value) { return int32Lookup(name, value, nullptr); }

int ConfigFileImpl::int32Lookup(const char* name, int& value, const ConfigIndex* index) {
  const char* text = nullptr;
  return converted("getInt32", name, numericText(name, text, index), [&] {
    errno = 0;
    char* rest = nullptr;
    const long number = strtol(text, &rest, 10);
    // long may be wider than int, so strtol clamps at its own limits: test
    // the whole range, and refuse the int limits themselves, which are
    // where a 32-bit long clamps an overflow.
    if (number >= INT_MAX || number <= INT_MIN) return static_cast<int>(kIntOutOfRange);
    if (errno != 0) return conversion_error(kIntConversion);
    if (*rest != '\0') return static_cast<int>(kIntTrailing);
    value = static_cast<int>(number);
    return static_cast<int>(kFound);
  });
}

// A lookup's result with the default applied: an absent name stores the
// default and counts as found; any other result passes unchanged.
template <typename T>
static int defaultWhenAbsent(int result, T& value, const T& defaultValue) {
  if (result != kNotPresent) return result;
  value = defaultValue;
  return kFound;
}

int ConfigFileImpl::getInt32Default(const char* name, int& value, const int& defaultValue) {
  return defaultWhenAbsent(getInt32(name, value), value, defaultValue);
}

int ConfigFileImpl::getInt32AtLeast(const char* name, int& value, const int& defaultValue, int minimum) {
  const int result = getInt32(name, value);
  if (result == kNotPresent) return defaultWhenAbsent(result, value, defaultValue);
  // The caller's value is tested whatever the lookup gave: a failed lookup
  // leaves it as it was.
  if (value >= minimum) return result;
  value = defaultValue;
  return kReplacedByDefault;
}

int ConfigFileImpl::get_PZ_Int32Default(const char* name, int& value, const int& defaultValue) {
  return getInt32AtLeast(name, value, defaultValue, 0);
}

int ConfigFileImpl::get_PNZ_Int32Default(const char* name, int& value, const int& defaultValue) {
  return getInt32AtLeast(name, value, defaultValue, 1);
}

int ConfigFileImpl::getDouble(const char* name, double& value) { return doubleLookup(name, value, nullptr); }

int ConfigFileImpl::doubleLookup(const char* name, double& value, const ConfigIndex* index) {
  const char* text = nullptr;
  return converted("getDouble", name, numericText(name, text, index), [&] {
    errno = 0;
    char* rest = nullptr;
    const double number = strtod(text, &rest);
    // strtod also sets ERANGE for a result that is merely subnormal, which is
    // exact enough to keep; overflow and underflow to zero stay refused.
    if (errno == ERANGE && fpclassify(number) == FP_SUBNORMAL) errno = 0;
    if (errno != 0) return conversion_error(kDoubleConversion);
    if (*rest != '\0') return static_cast<int>(kDoubleTrailing);
    value = number;
    return static_cast<int>(kFound);
  });
}

int ConfigFileImpl::getDoubleDefault(const char* name, double& value, const double& defaultValue) {
  return defaultWhenAbsent(getDouble(name, value), value, defaultValue);
}

}  // namespace vx_loc_fw
