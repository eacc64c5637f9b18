// The log mutex as the thread-safety analysis sees it. The mutex is a
// CheckedMutex made at load; a SettingsLock takes it and writes its failures
// in the lines of the framework's Mutex and AutoLock. log_settings stands for
// the mutex in the annotations of the data it guards, which is reached
// through an atomic pointer the analysis cannot follow.
#ifndef VX_LOC_FW_LOG_SETTINGS_LOCK_H
#define VX_LOC_FW_LOG_SETTINGS_LOCK_H

#include "base/checked_mutex.h"
#include "vx_loc_fw/thread_safety.h"

namespace vx_loc_fw {

struct VX_CAPABILITY("mutex") LogSettings {};
extern LogSettings log_settings;

// Takes the log mutex for its lifetime. The lock can fail, so it counts as
// held only once locked() said so:
//
//   SettingsLock lock(mutex);
//   if (!lock.locked()) return kNotLocked;
//   ... change what log_settings guards ...
class VX_SCOPED_CAPABILITY SettingsLock {
 public:
  // A failure is written under "Mutex" without the log mutex, then under
  // "AutoLock", as the framework's Mutex and AutoLock write theirs.
  explicit SettingsLock(CheckedMutex* mutex) VX_EXCLUDES(log_settings);
  ~SettingsLock() VX_RELEASE();
  // Ask once: true when the mutex is held.
  bool locked() const VX_TRY_ACQUIRE(true) { return held; }
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;

 private:
  CheckedMutex* const mutex;
  bool held;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_SETTINGS_LOCK_H
