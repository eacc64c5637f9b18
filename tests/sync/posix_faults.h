// Makes the condition, thread and mutex-unlock POSIX calls, and the
// non-throwing operator new, fail on demand for the calling thread only, by
// defining them in the test program (the library reaches them through
// ordinary dynamic symbols). Complements pthread_faults.h, which covers the
// other mutex calls. Not for ThreadSanitizer builds, which define these calls
// themselves.
#ifndef OMBRIX_TESTS_SYNC_POSIX_FAULTS_H
#define OMBRIX_TESTS_SYNC_POSIX_FAULTS_H

namespace test_support {

enum class PosixCall {
  CondattrInit,
  CondInit,
  CondattrDestroy,  // destroys, then reports the error
  CondDestroy,      // reports the error without destroying
  CondWait,         // returns at once, mutex still held
  CondTimedwait,    // returns at once, mutex still held
  CondSignal,
  CondBroadcast,
  MutexUnlock,      // unlocks, then reports the error
  AttrInit,
  AttrSetdetachstate,
  Create,
  AttrDestroy,      // destroys, then reports the error
  Join,             // reports the error; the thread stays joinable
  Count
};

// The next `times` calls of `call` on this thread fail with error.
void fail_posix_call(PosixCall call, int error, int times = 1);
// The next `times` non-throwing allocations on this thread return null.
void fail_nothrow_new(int times = 1);
void clear_posix_faults();

}  // namespace test_support

#endif  // OMBRIX_TESTS_SYNC_POSIX_FAULTS_H
