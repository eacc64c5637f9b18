#include <new>

#include "log/log_state.h"

namespace vx_loc_fw {

StaticLogSetup::StaticLogSetup() {
  log_mutex = Mutex::createInstance(nullptr, false);
  local_levels = new (std::nothrow) LocalLevelList();
}

StaticLogSetup::~StaticLogSetup() {
  // Detach the state under its lock so a message written meanwhile sees
  // either the whole state or none of it.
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
  delete mutex;
}

// Constructed right after the modem channel (priority 101) at library load.
__attribute__((init_priority(102))) StaticLogSetup staticLogSetup;

}  // namespace vx_loc_fw
