// The kernel's random bytes on demand: the test program's getrandom, which
// the library's objects linked into it call, fails with an errno of the
// test's choosing or passes the call on to the kernel.
#ifndef OMBRIX_TESTS_TRACE_RANDOM_FAULTS_H
#define OMBRIX_TESTS_TRACE_RANDOM_FAULTS_H

namespace trace_test {

// Every getrandom from now on fails with err; 0 passes them on again.
void fail_random_bytes(int err);

}  // namespace trace_test

#endif  // OMBRIX_TESTS_TRACE_RANDOM_FAULTS_H
