// What other rooms need of the log's inside: the adaptor's native methods wait
// for the log's standard-output lines. The lines are handed to the library's
// background writer (output/output_internal.h), which writes them as they
// come; before a native method calls into Java and before it returns, it
// waits, at most output::kWaitBoundMs, until the lines handed over so far (its
// own and those a modem callback logged meanwhile) are written, so that they
// come before whatever Java prints.
#ifndef VX_LOC_FW_LOG_LOG_INTERNAL_H
#define VX_LOC_FW_LOG_LOG_INTERNAL_H

#include "output/output_internal.h"

namespace vx_loc_fw {

inline void wait_for_stdout_lines() { output::wait_until_lines_written(); }

// Waits for the lines as the native method that holds it returns.
class StdoutLinesOutOnReturn {
 public:
  StdoutLinesOutOnReturn() = default;
  ~StdoutLinesOutOnReturn() { wait_for_stdout_lines(); }
  StdoutLinesOutOnReturn(const StdoutLinesOutOnReturn&) = delete;
  StdoutLinesOutOnReturn& operator=(const StdoutLinesOutOnReturn&) = delete;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_LOG_INTERNAL_H
