#include <new>

#include "log/log_state.h"

namespace vx_loc_fw {

namespace {
// The log mutex after teardown. Threads of other libraries (the modem
// client's callbacks) may still be waiting for it while the process exits,
// so it is never destroyed; a later set-up in the same process takes it back.
Mutex* retired_log_mutex = nullptr;
}  // namespace

StaticLogSetup::StaticLogSetup() {
  if (retired_log_mutex != nullptr) {
    log_mutex = retired_log_mutex;
    retired_log_mutex = nullptr;
  } else {
    log_mutex = Mutex::createInstance(nullptr, false);
  }
  local_levels = new (std::nothrow) LocalLevelList();
}

StaticLogSetup::~StaticLogSetup() {
  // Detach the state under its lock: a message written meanwhile sees either
  // the whole state or none of it, and one that waited for the lock finds
  // the table gone rather than freed.
  Mutex* mutex = log_mutex;
  LocalLevelList* levels = local_levels;
  if (mutex != nullptr) {
    AutoLock lock(mutex, nullptr);
    log_mutex = nullptr;
    local_levels = nullptr;
  } else {
    local_levels = nullptr;
  }
  delete levels;
  retired_log_mutex = mutex;
}

// Constructed right after the modem channel (priority 101) at library load.
__attribute__((init_priority(102))) StaticLogSetup staticLogSetup;

}  // namespace vx_loc_fw
