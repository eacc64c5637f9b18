// The log's own printf formatter against the C library's vsnprintf: the same
// text, the same result, the same cut, for the conversions it formats itself
// and for everything it hands on.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "message_format.h"

namespace {

// Including the terminator in text makes a missing one show up as a difference, since the buffers
// start filled with '~'.
struct Result {
  int code;
  std::string text;  // up to and including the terminator
  bool operator==(const Result& other) const { return code == other.code && text == other.text; }
};

std::ostream& operator<<(std::ostream& os, const Result& r) { return os << r.code << " \"" << r.text << '"'; }

// Cuts the returned code, which counts the untruncated text, down to what the buffer can hold.
// With size 3 and a code of 19, room is 2, so two characters and the terminator are compared. A
// negative code leaves just the first byte. The buffer must not be empty, or size() - 1 wraps
// around.
Result kept(int code, const std::vector<char>& buffer) {
  const size_t room = buffer.size() - 1;
  const size_t length = code < 0 ? 0 : (static_cast<size_t>(code) < room ? static_cast<size_t>(code) : room);
  return Result{code, std::string(buffer.data(), length + 1)};
}

// Formats with both into buffers of size bytes; the first is ours.
__attribute__((format(printf, 2, 3))) std::pair<Result, Result> both(size_t size, const char* format, ...) {
  std::vector<char> ours(size, '~'), theirs(size, '~');
  va_list args, copy;
  va_start(args, format);
  // Reading arguments through a va_list uses it up, so the second formatter needs its own copy,
  // taken before the first one runs.
  va_copy(copy, args);
  const int ours_code = vx_loc_fw::format_message(ours.data(), size, format, args);
  const int theirs_code = vsnprintf(theirs.data(), size, format, copy);
  va_end(copy);
  va_end(args);
  return {kept(ours_code, ours), kept(theirs_code, theirs)};
}

#define EXPECT_AS_VSNPRINTF(size, ...)                            \
  do {                                                            \
    std::pair<Result, Result> r = both(size, __VA_ARGS__);         \
    EXPECT_EQ(r.second, r.first) << "format " << #__VA_ARGS__;    \
  } while (0)

// Volatile makes the compiler read the pointer at run time, so it cannot see a null argument for
// %s and warn about it or fold the call.
const char* volatile null_text = nullptr;

TEST(MessageFormat, PlainConversionsGiveTheTextOfVsnprintf) {
  const size_t n = 512;
  EXPECT_AS_VSNPRINTF(n, "plain text");
  EXPECT_AS_VSNPRINTF(n, "%s", "");
  EXPECT_AS_VSNPRINTF(n, "100%% done %%");
  // INT_MIN is the edge here: its magnitude does not fit in an int, so plain negation would
  // overflow.
  EXPECT_AS_VSNPRINTF(n, "%d %d %d %d %d", 0, 42, -42, INT_MAX, INT_MIN);
  EXPECT_AS_VSNPRINTF(n, "%i|%u|%u|%x|%X|%x", -7, 0u, UINT_MAX, 0xdeadbeefu, 0xdeadbeefu, 0u);
  EXPECT_AS_VSNPRINTF(n, "%ld %ld %lu %lx %li", LONG_MIN, LONG_MAX, ULONG_MAX, ULONG_MAX, -1L);
  EXPECT_AS_VSNPRINTF(n, "%lld %lld %llu %llX %lli", LLONG_MIN, LLONG_MAX, ULLONG_MAX, ULLONG_MAX, 0LL);
  EXPECT_AS_VSNPRINTF(n, "%zu %zd %zx %zX %zi", SIZE_MAX, static_cast<ssize_t>(-1), SIZE_MAX, static_cast<size_t>(255),
                      static_cast<ssize_t>(SSIZE_MAX));
  EXPECT_AS_VSNPRINTF(n, "[%s] [%c%c] %s", "text", 'A', '\xe9', "tail");
  // The result is 3 and four bytes are compared, because kept builds the string from a length and
  // does not stop at the first NUL.
  EXPECT_AS_VSNPRINTF(n, "a%cb", '\0');  // the NUL is part of the text
  EXPECT_AS_VSNPRINTF(n, "request %u answered with status %d by %s", 17u, -3, "modem");
}

TEST(MessageFormat, OtherConversionsAreLeftToVsnprintf) {
  const size_t n = 512;
  EXPECT_AS_VSNPRINTF(n, "%5d|%-5d|%05d|%+d|% d|%.3d|%*d", 42, 42, 42, 42, 42, 42, 6, 42);
  EXPECT_AS_VSNPRINTF(n, "%.2s|%8s|%-8s|", "abcdef", "ab", "ab");
  EXPECT_AS_VSNPRINTF(n, "%#x %#o %o %hd %hhu %hx", 255u, 8u, 8u, static_cast<short>(-2),
                      static_cast<unsigned char>(250), static_cast<unsigned short>(0xbeef));
  EXPECT_AS_VSNPRINTF(n, "%f %e %g %.1f", 1.5, -2.25e10, 1e-5, 3.14159);
  EXPECT_AS_VSNPRINTF(n, "%p %jd %td", static_cast<void*>(nullptr), static_cast<intmax_t>(-9),
                      static_cast<ptrdiff_t>(5));
  EXPECT_AS_VSNPRINTF(n, "%2$s %1$s", "first", "second");
  EXPECT_AS_VSNPRINTF(n, "null %s here", null_text);
  // Plain conversions first, then one that is not: it starts again from the
  // beginning of the arguments.
  EXPECT_AS_VSNPRINTF(n, "%d %s %u %5d %s", -1, "x", 7u, 8, "end");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
  EXPECT_AS_VSNPRINTF(n, "trailing %");
  EXPECT_AS_VSNPRINTF(n, "%ls %lc", L"wide", static_cast<wint_t>(L'w'));
#pragma GCC diagnostic pop
}

TEST(MessageFormat, LongResultsAreCutLikeVsnprintf) {
  // A size of 512 leaves room for 511 characters, so after s509 just two more fit and the cut
  // falls inside the next conversion: INT_MIN leaves "-2", while the returned code still counts
  // all of it.
  const std::string s600(600, 's'), s509(509, 'p');
  EXPECT_AS_VSNPRINTF(512, "%s", s600.c_str());
  EXPECT_AS_VSNPRINTF(512, "%s%d|%s", s509.c_str(), INT_MIN, "after");
  EXPECT_AS_VSNPRINTF(512, "%s%lld", s509.c_str(), LLONG_MIN);
  EXPECT_AS_VSNPRINTF(512, "%s%c%c%c", s509.c_str(), 'a', 'b', 'c');
  EXPECT_AS_VSNPRINTF(512, "%s%%%%%%", s509.c_str());
  EXPECT_AS_VSNPRINTF(512, "%s%5d", s509.c_str(), 12345);
  // INT_MIN takes 11 characters: size 11 cuts its last digit, size 12 holds it exactly and cuts
  // the '|', and size 1 has room for the terminator alone.
  for (size_t size : {1, 2, 3, 11, 12}) {
    EXPECT_AS_VSNPRINTF(size, "%d|%s|%x", INT_MIN, "abc", 0xabcu);
  }
}

}  // namespace
