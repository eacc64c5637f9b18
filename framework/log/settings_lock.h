// The log mutex as the thread-safety analysis sees it. The mutex is the
// framework's Mutex, made at load and taken through an AutoLock so that its
// failures are reported as everywhere else; a SettingsLock holds it and tells
// the analysis so, and log_settings stands for it in the annotations of the
// data it guards.
#ifndef VX_LOC_FW_LOG_SETTINGS_LOCK_H
#define VX_LOC_FW_LOG_SETTINGS_LOCK_H

#include "sync/thread_safety.h"
#include "vx_loc_fw/sync.h"

namespace vx_loc_fw {

struct VX_CAPABILITY("mutex") LogSettings {};
extern LogSettings log_settings;

class VX_SCOPED_CAPABILITY SettingsLock {
 public:
  // The caller must test locked() before touching what log_settings guards.
  explicit SettingsLock(Mutex* mutex) VX_ACQUIRE(log_settings) : lock(mutex, nullptr) {}
  ~SettingsLock() VX_RELEASE() {}
  bool locked() const { return lock.ZeroIfLocked() == 0; }
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;

 private:
  AutoLock lock;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_SETTINGS_LOCK_H
