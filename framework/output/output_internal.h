// The library's one background writer, for the two outputs besides the
// Android log: standard-output lines and the cards of a trace file.
//
// A producer (any Java thread, any modem callback, the writer itself) hands a
// copy of its line or card over and goes on; one thread per process, started
// at the first hand-over, writes them in the order they were handed over,
// lines and cards alike. Each output holds a bounded number of bytes waiting
// (output_queue.h: 256 KiB of lines, 512 KiB of cards); an item that finds its
// output full is dropped and counted, and as soon as there is room again a
// notice of how many were dropped goes out on that output, built by the
// output's NoticeBuilder. A full budget is the only reason to drop: a thread
// that may wait (not a HandOverOnly one) waits for room for a line, at most
// kWaitBoundMs, while the output is taking bytes, so that lines are not lost
// merely because the writer has not had the CPU yet. Cards never wait.
//
// Built on PlainMutex, pthreads and libc only, not on the framework's
// BlockingQueue and Thread: those report their own failures through the log,
// and the log writes its lines through this writer, so a writer built from
// them would recurse into itself; the log sits below them for the same
// reason.
//
// fork: a child starts with no writer thread and nothing queued (its parent
// writes what it handed over); the child's lines are written directly by the
// thread that logs them, and it writes no cards.
#ifndef VX_LOC_FW_OUTPUT_OUTPUT_INTERNAL_H
#define VX_LOC_FW_OUTPUT_OUTPUT_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

namespace vx_loc_fw {
namespace output {

// How long a thread that may wait waits for room for a line, or for the lines
// handed over so far to be written, before it takes the output to be
// stalled; while stalled (until the writer next finishes a write) nobody
// waits for it at all.
const int kWaitBoundMs = 500;
// How long the end of the process waits for everything handed over to be
// written.
const int kExitBoundMs = 1000;
// The largest notice a NoticeBuilder may write, and the largest line.
const size_t kNoticeCapacity = 512;
const size_t kMaxLine = 4095;

// Writes the notice that dropped items were lost into out (capacity bytes)
// and returns its size, 0 for none. It runs under the writer's lock: it may
// not log, hand anything over or take a lock.
using NoticeBuilder = size_t (*)(unsigned dropped, char* out, size_t capacity);

// --- Standard-output lines ---------------------------------------------------

// The notice for dropped lines (the text without its newline).
void set_line_notice(NoticeBuilder build);
// Hands one line over (length bytes at text, at most kMaxLine; the newline is
// added).
void hand_over_line(const char* text, size_t length);
// Waits, at most kWaitBoundMs, until every line handed over so far (by any
// thread) and whatever was handed over before it is written. Returns at once
// on a HandOverOnly thread, in a forked child and while the output is
// stalled. For a native method before it calls into Java and before it
// returns, so that its lines come before what Java prints.
void wait_until_lines_written();

// --- Cards ---------------------------------------------------------------------

// Where the cards go. The writer thread calls it, in hand-over order: open()
// before the first card after start_cards, append() with each card's bytes,
// close() after the last one before stop_cards; so the file work (opening,
// rotation, cutting back, warnings) runs on the writer thread, never on a
// caller's. It may log: its lines are handed over like any other. The sink
// must stay valid until the process ends.
class CardSink {
 public:
  virtual void open() = 0;
  virtual void append(const char* card, size_t size) = 0;
  virtual void close() = 0;

 protected:
  ~CardSink() = default;
};

// Cards handed over from now on go to sink, and a drop of cards is noted by
// the card build_notice writes. False when a card output is open, when the
// writer has yet to carry out several earlier starts and stops, or in a
// forked child.
bool start_cards(CardSink* sink, NoticeBuilder build_notice);
// Hands one card over; false when it was dropped (counted), or when no card
// output is open (not counted). Never waits.
bool hand_over_card(const void* card, size_t size);
// The cards handed over so far go out, then the sink is closed. False when
// no card output is open.
bool stop_cards();

// --- Threads -------------------------------------------------------------------

// While one lives, the thread never waits for the writer: a full output drops
// its items at once. For threads others wait for (the modem client's
// callbacks, a reading other callers wait on) and for the writer itself.
//
// (When the mark cannot be stored, the thread goes on as any other does.)
class HandOverOnly {
 public:
  HandOverOnly();
  ~HandOverOnly();
  HandOverOnly(const HandOverOnly&) = delete;
  HandOverOnly& operator=(const HandOverOnly&) = delete;

 private:
  const uintptr_t previous;
};

// At the end of the process (the library is never unloaded before): the open
// card sink is closed, and this waits, at most kExitBoundMs, until everything
// handed over so far is written. Items handed over later still go to the
// writer, which may or may not write them before the process ends.
void drain_at_exit();

}  // namespace output
}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_OUTPUT_OUTPUT_INTERNAL_H
