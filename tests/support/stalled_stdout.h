// Standard output pointed, while one lives, at a pipe that is full and that
// nobody reads until read_until() does: a stalled output inside the test's
// own process. The library's writer thread blocks in its write to it; the
// threads that log must not.
#ifndef OMBRIX_TESTS_SUPPORT_STALLED_STDOUT_H
#define OMBRIX_TESTS_SUPPORT_STALLED_STDOUT_H

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "output/output_internal.h"

namespace test_support {

class StalledStdout {
 public:
  StalledStdout() {
    vx_loc_fw::output::wait_until_lines_written();
    fflush(stdout);
    int ends[2];
    if (pipe(ends) != 0) return;
    read_end = ends[0];
    if (fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) return;
    while (write(ends[1], "#\n", 2) == 2) {
    }
    if (errno != EAGAIN || fcntl(ends[1], F_SETFL, 0) != 0) return;
    saved_fd = dup(STDOUT_FILENO);
    if (saved_fd < 0 || dup2(ends[1], STDOUT_FILENO) < 0) return;
    close(ends[1]);
    ready = true;
  }
  // Reads the pipe, the lines that filled it and everything written after
  // them, and hands every line written after them to enough (without its
  // newline) until enough says so; false when the bound passed or the pipe
  // ended first.
  bool read_until(const std::function<bool(const std::string& line)>& enough, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      size_t at = 0;
      for (size_t end; (end = pending.find('\n', at)) != std::string::npos;) {
        const std::string line = pending.substr(at, end - at);
        at = end + 1;
        if (filling && line == "#") continue;
        filling = false;
        if (enough(line)) {
          pending.erase(0, at);
          return true;
        }
      }
      pending.erase(0, at);
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd readable = {read_end, POLLIN, 0};
      if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) != 1) return false;
      char chunk[65536];
      const ssize_t n = read(read_end, chunk, sizeof chunk);
      if (n <= 0) return false;
      pending.append(chunk, static_cast<size_t>(n));
    }
  }
  // Standard output back where it was, once the pipe was read and the
  // writer is done with it.
  ~StalledStdout() {
    vx_loc_fw::output::wait_until_lines_written();
    if (saved_fd >= 0) {
      dup2(saved_fd, STDOUT_FILENO);
      close(saved_fd);
    }
    if (read_end >= 0) close(read_end);
  }
  StalledStdout(const StalledStdout&) = delete;
  StalledStdout& operator=(const StalledStdout&) = delete;

  bool ok() const { return ready; }

 private:
  int read_end = -1;
  int saved_fd = -1;
  bool ready = false;
  bool filling = true;
  std::string pending;
};

}  // namespace test_support

#endif  // OMBRIX_TESTS_SUPPORT_STALLED_STDOUT_H
