// The log's standard-output lines, handed to the background writer (stdout_lines.h).
#include "stdout_lines.h"

#include <stdio.h>

#include <atomic>

#include "output/output_internal.h"

namespace vx_loc_fw {

namespace {
std::atomic<bool> lines_off{false};
const char kDroppedFormat[] = "[%s-LOG_UTIL] %u log lines dropped: the output queue was full";
}  // namespace

void put_stdout_line(const char* line, size_t length) {
  if (lines_off.load(std::memory_order_relaxed)) return;
  output::hand_over_line(line, length);
}

void turn_stdout_lines_off(bool off) { lines_off.store(off, std::memory_order_relaxed); }

size_t build_dropped_lines_notice(unsigned dropped, char* out, size_t capacity) {
  const int length = snprintf(out, capacity, kDroppedFormat, current_global_tag(), dropped);
  if (length <= 0) return 0;
  return static_cast<size_t>(length) < capacity ? static_cast<size_t>(length) : capacity - 1;
}

}  // namespace vx_loc_fw
