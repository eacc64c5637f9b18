// Clang's thread-safety attributes, so that its -Wthread-safety analysis can
// check which lock guards which data. Other compilers see nothing.
//
// The framework's own locks carry them (Mutex, AutoLock, WaitableBase), so
// code built with clang -Wthread-safety is told when it touches data a lock
// guards without holding it. A lock that can fail is a try-acquire: the
// analysis counts it as held only on the branch where the caller tested for
// success.
//
//   vx_loc_fw::Mutex* mutex = ...;
//   int count VX_GUARDED_BY(mutex);
//   vx_loc_fw::AutoLock lock(mutex, "Counter");
//   if (lock.ZeroIfLocked() != 0) return 3;
//   ++count;
#ifndef VX_LOC_FW_THREAD_SAFETY_H
#define VX_LOC_FW_THREAD_SAFETY_H

#if defined(__clang__)
#define VX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VX_THREAD_ANNOTATION(x)
#endif

#define VX_CAPABILITY(x) VX_THREAD_ANNOTATION(capability(x))
#define VX_SCOPED_CAPABILITY VX_THREAD_ANNOTATION(scoped_lockable)
#define VX_GUARDED_BY(x) VX_THREAD_ANNOTATION(guarded_by(x))
#define VX_PT_GUARDED_BY(x) VX_THREAD_ANNOTATION(pt_guarded_by(x))
#define VX_REQUIRES(...) VX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VX_ACQUIRE(...) VX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VX_RELEASE(...) VX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// The first argument is the return value that means the lock is held.
#define VX_TRY_ACQUIRE(...) VX_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define VX_EXCLUDES(...) VX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

#endif  // VX_LOC_FW_THREAD_SAFETY_H
