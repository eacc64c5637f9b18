// Makes the POSIX mutex calls of the calling thread fail on demand, by
// defining them in the test program (the library reaches them through
// ordinary dynamic symbols). Only the arming thread is affected; every other
// call goes to the C library.
#ifndef OMBRIX_TESTS_PTHREAD_FAULTS_H
#define OMBRIX_TESTS_PTHREAD_FAULTS_H

namespace test_support {

enum class PthreadCall { MutexattrInit, MutexattrSettype, MutexInit, MutexattrDestroy, MutexLock, MutexDestroy };

// The next `times` calls of `call` on this thread fail with error.
void fail_pthread_call(PthreadCall call, int error, int times = 1);
void clear_pthread_faults();

}  // namespace test_support

#endif  // OMBRIX_TESTS_PTHREAD_FAULTS_H
