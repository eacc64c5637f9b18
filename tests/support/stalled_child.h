// Runs a test body in a forked child whose standard output is a pipe that
// nobody reads until the child reports, so that the body meets a stalled
// output. The body gets the pipe's write end (to put on its standard output
// and fill) and a report descriptor, to which it writes one byte when the work
// that must not be held up is done. The parent waits for that byte at most
// bound, then reads everything the child wrote and reaps it (killing a child
// that never reported).
#ifndef OMBRIX_TESTS_STALLED_CHILD_H
#define OMBRIX_TESTS_STALLED_CHILD_H

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace test_support {

struct StalledChild {
  bool reported = false;  // the report byte came within the bound
  char report = 0;
  bool exited = false;
  int exit_code = -1;
  std::string output;  // what the child wrote to the pipe
};

inline StalledChild run_stalled_child(int (*body)(int out_fd, int report_fd), std::chrono::milliseconds bound) {
  StalledChild result;
  int out[2], done[2];
  if (pipe(out) != 0) return result;
  if (pipe(done) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    close(done[0]);
    _exit(body(out[1], done[1]));
  }
  close(out[1]);
  close(done[1]);
  if (child > 0) {
    pollfd ready = {done[0], POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(bound.count()));
    result.reported = polled == 1 && read(done[0], &result.report, 1) == 1;
    if (!result.reported) kill(child, SIGKILL);
    char chunk[65536];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0) result.output.append(chunk, static_cast<size_t>(n));
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
      result.exited = true;
      result.exit_code = WEXITSTATUS(status);
    }
  }
  close(out[0]);
  close(done[0]);
  return result;
}

}  // namespace test_support

#endif  // OMBRIX_TESTS_STALLED_CHILD_H
