// Sets the log up when the library is loaded and takes it down at exit (the
// library is never unloaded while the process runs).
#include <stdlib.h>
#include <string.h>

#include "base/mutex_texts.h"
#include "base/nothrow_new.h"
#include "base/posix_failure.h"
#include "log_state.h"
#include "stdout_lines.h"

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
CheckedMutex* retired_log_mutex = nullptr;

// The log mutex, with the framework Mutex's line when its set-up failed (it
// then refuses every lock, and the setters report that).
CheckedMutex* make_log_mutex() {
  CheckedMutex* mutex = nothrow_new<CheckedMutex>();
  if (mutex != nullptr && mutex->setup_step() != kMutexReady) {
    report_posix_failure(log_error, kMutexTag, mutex->setup_error(), kMutexSetupFailed,
                         static_cast<int>(mutex->setup_step()));
  }
  return mutex;
}

// The set-up and the teardown are functions of their own because the
// thread-safety analysis does not look into constructors and destructors.
void set_up() {
  CheckedMutex* mutex = retired_log_mutex;
  retired_log_mutex = nullptr;
  if (mutex == nullptr) mutex = make_log_mutex();
  stdout_lines.turn_off(!stdout_lines_wanted());
  stdout_lines.reopen();
  local_levels.store(&level_table, std::memory_order_release);
  log_mutex.store(mutex, std::memory_order_release);
  if (mutex != nullptr) {
    SettingsLock lock(mutex);
    if (lock.locked()) read_platform_level();
  }
}

// Under the log mutex, so that a setter sees either the whole state or none
// of it. The table keeps its entries (a message may be reading one) but
// they no longer apply.
void detach() VX_REQUIRES(log_settings) {
  level_table.remove(nullptr);
  highest_level.store(global_level.load(std::memory_order_relaxed), std::memory_order_relaxed);
  local_levels.store(nullptr, std::memory_order_release);
  log_mutex.store(nullptr, std::memory_order_release);
}

void tear_down() {
  CheckedMutex* mutex = log_mutex.load(std::memory_order_acquire);
  if (mutex != nullptr) {
    SettingsLock lock(mutex);
    // Without the lock a setter may be changing the state: the log then
    // stays set up (the failure is reported) rather than torn down under it.
    if (lock.locked()) {
      detach();
      retired_log_mutex = mutex;
    }
  }
  // Lines that threads which never write themselves handed over would
  // otherwise be lost with the process.
  stdout_lines.close();
}

}  // namespace

StaticLogSetup::StaticLogSetup() { set_up(); }

StaticLogSetup::~StaticLogSetup() { tear_down(); }

// Constructed right after the modem channel (priority 101) at library load.
__attribute__((init_priority(102))) StaticLogSetup staticLogSetup;

}  // namespace vx_loc_fw
