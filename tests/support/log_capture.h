// Captures the Android log records the library writes, by defining
// __android_log_print in the test program: the library reaches it through an
// ordinary dynamic symbol, so this definition takes precedence over liblog.
#ifndef OMBRIX_TESTS_LOG_CAPTURE_H
#define OMBRIX_TESTS_LOG_CAPTURE_H

#include <string>
#include <vector>

namespace test_support {

struct LogRecord {
  int priority;
  std::string tag;
  std::string text;
};

void clear_log();
std::vector<LogRecord> log_records();
// Texts of the captured records, in order.
std::vector<std::string> log_texts();
// True when some captured record's text equals text.
bool logged(const std::string& text);
// Number of captured records whose text contains part.
int count_logged_containing(const std::string& part);

}  // namespace test_support

#endif  // OMBRIX_TESTS_LOG_CAPTURE_H
