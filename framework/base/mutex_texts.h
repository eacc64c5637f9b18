// The failure lines of a mutex and of its scoped holder, written by the
// framework's MutexImpl and AutoLock and, for its own lock, by the log,
// which cannot use those classes (they log through it). One set of texts, so
// that a failure of the log mutex reads like a failure of any other Mutex.
#ifndef VX_LOC_FW_BASE_MUTEX_TEXTS_H
#define VX_LOC_FW_BASE_MUTEX_TEXTS_H

namespace vx_loc_fw {

// The tags of an object without a name of its own.
constexpr const char* kMutexTag = "Mutex";
constexpr const char* kAutoLockTag = "AutoLock";

// The mutex: set-up (step, errno value, text), lock and unlock (the POSIX
// code and its text), teardown (the same).
constexpr const char* kMutexSetupFailed = "MutexImpl: result: %d, error: %d, [%s]";
constexpr const char* kMutexLockFailed = "lock: pthread_mutex_lock return code: %d, [%s]";
constexpr const char* kMutexUnlockFailed = "unlock: pthread_mutex_unlock error: %d, [%s]";
constexpr const char* kMutexDestroyFailed = "~MutexImpl: pthread_mutex_destroy rc: %d, [%s]";

// The scoped holder: 2 it was given no mutex, 3 the mutex refused.
constexpr const char* kAutoLockLockFailed = "AutoLock: lock error: %d";
constexpr const char* kAutoLockUnlockFailed = "AutoLock: unlock error: %d";
constexpr int kAutoLockNoMutex = 2;
constexpr int kAutoLockRefused = 3;

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_BASE_MUTEX_TEXTS_H
