// The test program's own write() and pread(), in front of the C library's
// (the library reaches both through dynamic symbols), acting on the files of
// one directory only: a write there can be slowed by a delay, as a slow flash
// would, held at a gate until released, as a stalled one, and recorded; a
// pread there (the walk of a trace being continued) held at the same gate.
// Every other call passes straight through.
#ifndef OMBRIX_TESTS_TRACE_TRACE_IO_H
#define OMBRIX_TESTS_TRACE_TRACE_IO_H

#include <stdint.h>

#include <string>
#include <vector>

namespace trace_test {

// The files under dir (an absolute path) are the trace's; until this is
// called, none are.
void watch_trace_dir(const std::string& dir);
// Each write to the trace sleeps this long first.
void set_trace_write_delay_ms(int ms);
// From now on the trace's writes and/or reads wait at the gate, until
// release_trace_io() or until bound_ms has passed for the first that waits;
// either ends the hold.
void hold_trace_io(bool writes, bool reads, int bound_ms);
// Whether a call waits at the gate now; wait_for_held_trace_io waits for
// one, at most ten seconds.
bool trace_io_held();
bool wait_for_held_trace_io();
void release_trace_io();
// While on, every byte written to the trace is also kept, in order.
void record_trace_writes(bool on);
std::vector<uint8_t> recorded_trace_writes();

}  // namespace trace_test

#endif  // OMBRIX_TESTS_TRACE_TRACE_IO_H
