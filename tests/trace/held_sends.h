// Holds requests whose send has returned before they go back into the
// library, for tests of what capture makes of an answer that arrives while a
// request is on its way out. The test program's own loc_sync_send_req stands
// in front of the simulator's (the library reaches it through a dynamic
// symbol) and, while holding is on, waits after the simulator's returns
// until release_held_sends(), or before it enters, until
// release_entering_sends().
#ifndef OMBRIX_TESTS_TRACE_HELD_SENDS_H
#define OMBRIX_TESTS_TRACE_HELD_SENDS_H

namespace trace_test {

void hold_returning_sends(bool on);
// While on, a send waits before it reaches the simulator until
// release_entering_sends(), so that the simulator sees requests in another
// order than capture registered them.
void hold_entering_sends(bool on);
bool wait_for_entering_sends(int count);
void release_entering_sends();
// Waits (at most a few seconds) until count sends are held; true when they are.
bool wait_for_held_sends(int count);
void release_held_sends();

}  // namespace trace_test

#endif  // OMBRIX_TESTS_TRACE_HELD_SENDS_H
