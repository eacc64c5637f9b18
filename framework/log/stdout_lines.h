// The log's standard-output lines. Each passing message's line is handed to
// the library's background writer (output/output_internal.h), which writes it
// to standard output in the order lines come; a process that turned the lines
// off (OMBRIX_LOG_STDOUT=off at load) neither hands them over nor starts the
// writer for them.
#ifndef VX_LOC_FW_LOG_STDOUT_LINES_H
#define VX_LOC_FW_LOG_STDOUT_LINES_H

#include <stddef.h>

namespace vx_loc_fw {

// One line of length characters, without its newline.
void put_stdout_line(const char* line, size_t length);
void turn_stdout_lines_off(bool off);

// The line that says how many lines the writer dropped because its queue was
// full: "[<global tag>-LOG_UTIL] N log lines dropped: the output queue was
// full". The writer's NoticeBuilder for lines.
size_t build_dropped_lines_notice(unsigned dropped, char* out, size_t capacity);

// The global tag, for that line.
const char* current_global_tag();

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_STDOUT_LINES_H
