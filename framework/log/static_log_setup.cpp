// Sets the log up when the library is loaded and takes it down at exit (the
// library is never unloaded while the process runs).
#include <stdlib.h>
#include <string.h>

#include "log/log_state.h"
#include "log/stdout_lines.h"
#include "output/output_internal.h"

namespace vx_loc_fw {

namespace {

// OMBRIX_LOG_STDOUT=off (or 0) at load turns the standard-output lines off.
bool stdout_lines_wanted() {
  const char* setting = getenv("OMBRIX_LOG_STDOUT");
  return setting == nullptr || (strcmp(setting, "off") != 0 && strcmp(setting, "0") != 0);
}

// The log mutex after teardown. Threads of other libraries (the modem
// client's callbacks) may still be in a setter while the process exits, so
// it is never destroyed; a later set-up in the same process takes it back.
Mutex* retired_log_mutex = nullptr;

}  // namespace

StaticLogSetup::StaticLogSetup() {
  Mutex* mutex = retired_log_mutex;
  retired_log_mutex = nullptr;
  if (mutex == nullptr) mutex = Mutex::createInstance(nullptr, false);
  turn_stdout_lines_off(!stdout_lines_wanted());
  output::set_line_notice(build_dropped_lines_notice);
  local_levels.store(&level_table, std::memory_order_release);
  log_mutex.store(mutex, std::memory_order_release);
  if (mutex != nullptr) {
    SettingsLock lock(mutex);
    if (lock.locked()) read_platform_level();
  }
}

namespace {

// Under the log mutex, so that a setter sees either the whole state or none
// of it. The table keeps its entries (a message may be reading one) but
// they no longer apply.
void detach() VX_REQUIRES(log_settings) {
  level_table.remove(nullptr);
  highest_level.store(global_level.load(std::memory_order_relaxed), std::memory_order_relaxed);
  local_levels.store(nullptr, std::memory_order_release);
  log_mutex.store(nullptr, std::memory_order_release);
}

}  // namespace

StaticLogSetup::~StaticLogSetup() {
  Mutex* mutex = log_mutex.load(std::memory_order_acquire);
  if (mutex != nullptr) {
    SettingsLock lock(mutex);
    detach();
  }
  retired_log_mutex = mutex;
  // What waits would otherwise be lost with the process.
  output::drain_at_exit();
}

// Constructed right after the modem channel (priority 101) at library load.
__attribute__((init_priority(102))) StaticLogSetup staticLogSetup;

}  // namespace vx_loc_fw
