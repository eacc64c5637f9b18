// Controls and a view of the background writer for tests, which reach the
// library's insides; nothing in the library calls them.
#ifndef VX_LOC_FW_OUTPUT_OUTPUT_FOR_TESTS_H
#define VX_LOC_FW_OUTPUT_OUTPUT_FOR_TESTS_H

#include <stdint.h>

namespace vx_loc_fw {
namespace output {

// Writes what waits, closes an open card sink and ends the writer thread,
// which the next hand-over starts again: so that a test can fork with no
// thread of the library's running (as ThreadSanitizer wants when the child
// starts threads), or start the writer under settings of its own (a CPU
// affinity). Only while no other thread hands anything over. False when the
// writer did not get done within ten seconds.
bool stop_writer_for_tests();

// Waits until everything handed over so far is written (the card sink's
// calls done), at most ten seconds; false when that ran out.
bool wait_until_written_for_tests();

// In a forked child: from now on the child is treated as a process of its own,
// whose writer thread starts at its next hand-over, instead of having its lines
// written by the threads that log them.
void run_as_new_process_for_tests();

// Whether the writer thread sleeps now, waiting for something to wake it.
bool writer_asleep_for_tests();

// How often a hand-over so far found the writer asleep and woke it.
uint64_t wake_requests_for_tests();

// Whether a bounded wait for the writer ran out and the writer has not
// finished a write since: only a thread that waits can find that out.
bool output_stalled_for_tests();

}  // namespace output
}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_OUTPUT_OUTPUT_FOR_TESTS_H
