// Clang's thread-safety attributes, so that its -Wthread-safety analysis can
// check which lock guards which data. Other compilers see nothing.
#ifndef VX_LOC_FW_SYNC_THREAD_SAFETY_H
#define VX_LOC_FW_SYNC_THREAD_SAFETY_H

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
#define VX_EXCLUDES(...) VX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

#endif  // VX_LOC_FW_SYNC_THREAD_SAFETY_H
