/*
 * Writes numbered fixture files into one temporary directory, made on first use and deleted at
 * normal exit, and builds or parses the log line for a failed load. The builders and the parser
 * spell out the same line layout, so they must change together.
 */
#include "config_test_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>

#include "log_capture.h"

namespace config_test {

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ombrix_config_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer.
    if (mkdtemp(&pattern[0]) == nullptr) abort();
    path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const char* const kLoadLineStart = "[ConfigFile] ConfigFileImpl: cannot load config file result [";

}  // namespace

const std::string& temp_dir() {
  static TempDir dir;
  return dir.path;
}

std::string write_file(const std::string& content) {
  static int counter = 0;
  std::string path = temp_dir() + "/fixture" + std::to_string(++counter) + ".conf";
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  // Tested after close, because buffered bytes may fail only when flushed.
  if (!out) abort();
  return path;
}

std::string load_line_prefix(int code, const std::string& path) {
  return kLoadLineStart + std::to_string(code) + "] [" + path + "], error [";
}

std::string load_line_suffix(int line) { return "], line[" + std::to_string(line) + "]"; }

bool captured_load_failure(const std::string& path, int& code, int& line) {
  int found = 0;
  for (const std::string& text : test_support::log_texts()) {
    if (text.rfind(kLoadLineStart, 0) != 0) continue;
    ++found;
    if (sscanf(text.c_str() + strlen(kLoadLineStart), "%d", &code) != 1) return false;
    if (text.find("] [" + path + "], error [") == std::string::npos) return false;
    // Searches from the end, since the path or error text may also contain "line[".
    size_t at = text.rfind("line[");
    if (at == std::string::npos || sscanf(text.c_str() + at, "line[%d]", &line) != 1) return false;
  }
  // With two matching records this returns false, though code and line were already overwritten.
  return found == 1;
}

}  // namespace config_test
