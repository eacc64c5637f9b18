// Standard output pointed at a temporary file while one lives, for tests of
// what the log writes there. The library's writer writes the lines in the
// background; each step waits until it has written those handed over so far,
// so that they land where they belong.
#ifndef OMBRIX_TESTS_SUPPORT_CAPTURED_STDOUT_H
#define OMBRIX_TESTS_SUPPORT_CAPTURED_STDOUT_H

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "output/output_internal.h"

namespace test_support {

class CapturedStdout {
 public:
  CapturedStdout() : capture_file(tmpfile()), saved_fd(dup(STDOUT_FILENO)) {
    vx_loc_fw::output::wait_until_lines_written();
    fflush(stdout);
    dup2(fileno(capture_file), STDOUT_FILENO);
  }
  ~CapturedStdout() {
    vx_loc_fw::output::wait_until_lines_written();
    fflush(stdout);
    dup2(saved_fd, STDOUT_FILENO);
    close(saved_fd);
    fclose(capture_file);
  }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  // Everything written so far.
  std::string text() {
    vx_loc_fw::output::wait_until_lines_written();
    fflush(stdout);
    std::string all;
    char chunk[4096];
    rewind(capture_file);
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, capture_file)) > 0) all.append(chunk, n);
    return all;
  }

 private:
  FILE* capture_file;
  int saved_fd;
};

}  // namespace test_support

#endif  // OMBRIX_TESTS_SUPPORT_CAPTURED_STDOUT_H
