// Makes the library's allocations fail on demand, and counts the blocks of
// the whole program. Linking this object replaces every form of the global
// operator new and delete (the library reaches them through ordinary dynamic
// symbols); each form forwards to the next definition, the C++ runtime's or
// a sanitizer's, so every block still pairs with its own delete and the
// sanitizers keep checking that.
//
// The library's own allocation (framework/base/nothrow_new.h) is replaced as
// well and counted with the same blocks. Only it and the non-throwing forms
// fail, which is what the library allocates with, and only on the thread
// that armed the failure.
#ifndef OMBRIX_TESTS_ALLOC_FAULTS_H
#define OMBRIX_TESTS_ALLOC_FAULTS_H

#include <stddef.h>

#include <vector>

namespace test_support {

// `times` for a failure without end.
const int kEveryAllocation = -1;

// On this thread, lets `skip` more non-throwing allocations through, then
// fails the next `times` of them. Re-arming replaces the plan and restarts
// the refused count.
void fail_nothrow_new(int times = 1, int skip = 0);
void clear_alloc_faults();
// Counts one allocation against this thread's plan: true when it must fail.
// For a test's own replacement of another allocation function.
bool refuse_allocation();
// Allocations refused on this thread since the plan was armed.
int refused_allocations();

// Every form, every thread: blocks handed out, and those not yet deleted.
long allocations_made();
long live_blocks();

// The sizes asked for by the non-throwing array form on this thread between
// start and stop, in order.
void start_recording_array_sizes();
std::vector<size_t> stop_recording_array_sizes();

}  // namespace test_support

#endif  // OMBRIX_TESTS_ALLOC_FAULTS_H
