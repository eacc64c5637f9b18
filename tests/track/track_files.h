// Scratch files for the track tests: names that carry the process id, so
// runs from two checkouts at once do not share files.
#ifndef OMBRIX_TESTS_TRACK_TRACK_FILES_H
#define OMBRIX_TESTS_TRACK_TRACK_FILES_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

namespace track_test {

inline std::string scratch(const char* name) {
  return testing::TempDir() + "ombrix_track_" + std::to_string(getpid()) + "_" + name;
}

inline void write_file(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f) << path;
  ASSERT_EQ(text.size(), fwrite(text.data(), 1, text.size(), f));
  ASSERT_EQ(0, fclose(f));
}

}  // namespace track_test

#endif  // OMBRIX_TESTS_TRACK_TRACK_FILES_H
