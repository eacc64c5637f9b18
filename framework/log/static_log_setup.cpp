#include <new>

#include "log/log_state.h"

namespace vx_loc_fw {

namespace {
// The log mutex after teardown. Threads of other libraries (the modem
// client's callbacks) may still be in a setter while the process exits, so
// it is never destroyed; a later set-up in the same process takes it back.
Mutex* retired_log_mutex = nullptr;
}  // namespace

StaticLogSetup::StaticLogSetup() {
  Mutex* mutex = retired_log_mutex;
  retired_log_mutex = nullptr;
  if (mutex == nullptr) mutex = Mutex::createInstance(nullptr, false);
  __atomic_store_n(&local_levels, new (std::nothrow) LocalLevelList(), __ATOMIC_RELEASE);
  __atomic_store_n(&log_mutex, mutex, __ATOMIC_RELEASE);
}

StaticLogSetup::~StaticLogSetup() {
  // Detach the state under its lock, so that a setter sees either the whole
  // state or none of it, then free the table once no message is still
  // looking a tag up in it.
  Mutex* mutex = __atomic_load_n(&log_mutex, __ATOMIC_ACQUIRE);
  LocalLevelList* levels = __atomic_load_n(&local_levels, __ATOMIC_ACQUIRE);
  auto detach = [] {
    __atomic_store_n(&local_level_count, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&local_levels, static_cast<LocalLevelList*>(nullptr), __ATOMIC_SEQ_CST);
    __atomic_store_n(&log_mutex, static_cast<Mutex*>(nullptr), __ATOMIC_RELEASE);
  };
  if (mutex != nullptr) {
    AutoLock lock(mutex, nullptr);
    detach();
  } else {
    detach();
  }
  if (levels != nullptr) {
    local_level_readers.wait_for_readers();
    delete levels;
  }
  retired_log_mutex = mutex;
}

// Constructed right after the modem channel (priority 101) at library load.
__attribute__((init_priority(102))) StaticLogSetup staticLogSetup;

}  // namespace vx_loc_fw
