// Makes the POSIX thread calls of the calling thread fail on demand, by
// defining them in the test program (the library reaches them through
// ordinary dynamic symbols). Only the arming thread is affected; every other
// call goes to the C library. Not for ThreadSanitizer builds, which define
// these calls themselves.
#ifndef OMBRIX_TESTS_PTHREAD_FAULTS_H
#define OMBRIX_TESTS_PTHREAD_FAULTS_H

namespace test_support {

enum class PthreadCall {
  MutexattrInit,
  MutexattrSettype,
  MutexInit,
  MutexattrDestroy,
  MutexLock,
  MutexUnlock,  // unlocks, then reports the error
  MutexDestroy,
  CondattrInit,
  CondInit,
  CondattrDestroy,  // destroys, then reports the error
  CondDestroy,      // reports the error without destroying
  CondWait,         // returns at once, mutex still held
  CondTimedwait,    // returns at once, mutex still held
  CondSignal,
  CondBroadcast,
  AttrInit,
  AttrSetdetachstate,
  Create,
  AttrDestroy,  // destroys, then reports the error
  Join,         // reports the error; the thread stays joinable
  Count
};

// The next `times` calls of `call` on this thread fail with error.
void fail_pthread_call(PthreadCall call, int error, int times = 1);
void clear_pthread_faults();

// The next thread this thread creates waits, before its start routine
// runs, until release_held_thread(): a test can act between the creation
// and the first thing the new thread does.
void hold_next_thread_start();
void release_held_thread();

}  // namespace test_support

#endif  // OMBRIX_TESTS_PTHREAD_FAULTS_H
