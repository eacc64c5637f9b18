// Makes the C library's own allocator fail on demand for the calling thread,
// and counts the C++ exceptions raised in the program. Linking this object
// replaces malloc, calloc and realloc (forwarding to the C library's) and
// __cxa_throw (forwarding to the C++ runtime's). With it a test shows that
// memory running out underneath the library is answered with codes alone:
// no exception is raised on the way, as the runtime's throwing operator new
// would (its non-throwing form raises and catches one). Not for sanitizer
// builds, which replace malloc themselves.
#ifndef OMBRIX_TESTS_MALLOC_FAULTS_H
#define OMBRIX_TESTS_MALLOC_FAULTS_H

namespace test_support {

// On this thread, lets `skip` more allocations through, then fails the next.
void fail_one_malloc(int skip);
void clear_malloc_faults();
// Allocations refused on this thread since the plan was armed.
int refused_mallocs();
// C++ exceptions raised on any thread since the program started.
int exceptions_raised();

}  // namespace test_support

#endif  // OMBRIX_TESTS_MALLOC_FAULTS_H
