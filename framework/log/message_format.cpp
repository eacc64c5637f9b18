// The log's own printf formatter for the plain conversions (message_format.h).
#include "message_format.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

namespace vx_loc_fw {

namespace {

// Appends to a buffer, keeping what fits in size - 1 characters and counting
// all of it, as vsnprintf counts.
class Output {
 public:
  Output(char* out, size_t size) : out(out), room(size - 1), total(0) {}

  void put(const char* text, size_t length) {
    if (total < room) {
      const size_t kept = length < room - total ? length : room - total;
      memcpy(out + total, text, kept);
    }
    total += length;
  }

  int finish() {
    out[total < room ? total : room] = '\0';
    return total > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(total);
  }

 private:
  char* const out;
  const size_t room;
  size_t total;
};

enum Length { kInt, kLong, kLongLong, kSize };

// Writes value in base 10 or 16 into the end of digits and returns where the
// text starts.
char* to_text(unsigned long long value, unsigned base, bool upper, char* end) {
  const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char* p = end;
  do {
    *--p = symbols[value % base];
    value /= base;
  } while (value != 0);
  return p;
}

long long signed_arg(Length length, va_list& args) {
  switch (length) {
    case kInt: return va_arg(args, int);
    case kLong: return va_arg(args, long);
    case kLongLong: return va_arg(args, long long);
    case kSize: return va_arg(args, ssize_t);
  }
  return 0;
}

unsigned long long unsigned_arg(Length length, va_list& args) {
  switch (length) {
    case kInt: return va_arg(args, unsigned int);
    case kLong: return va_arg(args, unsigned long);
    case kLongLong: return va_arg(args, unsigned long long);
    case kSize: return va_arg(args, size_t);
  }
  return 0;
}

// Formats the whole message, or returns false as soon as it meets something
// it leaves to vsnprintf; the caller then starts again from its own copy of
// the arguments.
bool format_plain(Output* output, const char* format, va_list& args) {
  const char* p = format;
  for (;;) {
    const char* percent = strchr(p, '%');
    if (percent == nullptr) {
      output->put(p, strlen(p));
      return true;
    }
    output->put(p, static_cast<size_t>(percent - p));
    p = percent + 1;
    Length length = kInt;
    if (*p == 'l') {
      ++p;
      length = kLong;
      if (*p == 'l') {
        ++p;
        length = kLongLong;
      }
    } else if (*p == 'z') {
      ++p;
      length = kSize;
    }
    char digits[24];
    char* const end = digits + sizeof digits;
    switch (*p) {
      case 'd':
      case 'i': {
        const long long value = signed_arg(length, args);
        // Negated as unsigned, so that the most negative value has a magnitude.
        const unsigned long long magnitude =
            value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        char* text = to_text(magnitude, 10, false, end);
        if (value < 0) *--text = '-';
        output->put(text, static_cast<size_t>(end - text));
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        const unsigned long long value = unsigned_arg(length, args);
        char* text = to_text(value, *p == 'u' ? 10 : 16, *p == 'X', end);
        output->put(text, static_cast<size_t>(end - text));
        break;
      }
      case 's': {
        if (length != kInt) return false;
        const char* text = va_arg(args, const char*);
        if (text == nullptr) return false;  // the C library's own text for it
        output->put(text, strlen(text));
        break;
      }
      case 'c': {
        if (length != kInt) return false;
        const char c = static_cast<char>(va_arg(args, int));
        output->put(&c, 1);
        break;
      }
      case '%':
        if (length != kInt) return false;
        output->put("%", 1);
        break;
      default:
        return false;
    }
    ++p;
  }
}

}  // namespace

int format_message(char* out, size_t size, const char* format, va_list args) {
  va_list mine;
  va_copy(mine, args);
  Output output(out, size);
  const bool plain = format_plain(&output, format, mine);
  va_end(mine);
  if (!plain) return vsnprintf(out, size, format, args);
  return output.finish();
}

}  // namespace vx_loc_fw
