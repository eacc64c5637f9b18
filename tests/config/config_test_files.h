// Fixture files for the configuration reader tests, written to a private
// temporary directory that is removed when the test program ends.
#ifndef OMBRIX_TESTS_CONFIG_TEST_FILES_H
#define OMBRIX_TESTS_CONFIG_TEST_FILES_H

#include <string>

namespace config_test {

// The directory itself (a path that opens but cannot be read as a file).
const std::string& temp_dir();
// Writes content byte for byte (NUL bytes included) to a new file in
// temp_dir() and returns its path.
std::string write_file(const std::string& content);
// The text of the one load failure line for this code, path and line number,
// without the errno part, split at it: prefix and suffix.
std::string load_line_prefix(int code, const std::string& path);
std::string load_line_suffix(int line);
// Code and line of the single load failure record in the captured log, or
// false when there is none or more than one.
bool captured_load_failure(const std::string& path, int& code, int& line);

}  // namespace config_test

#endif  // OMBRIX_TESTS_CONFIG_TEST_FILES_H
