// Lets readers walk shared data without a lock while one writer at a time
// changes it: a reader brackets its walk with enter() and leave(), and a
// writer that has unlinked something waits in wait_for_readers() before it
// frees it. Readers never wait; the writer waits only for walks that were in
// progress when it unlinked.
//
//   int slot = readers.enter();
//   ... read what the writer publishes ...
//   readers.leave(slot);
//
// Writers are serialised by the caller (the log mutex).
#ifndef VX_LOC_FW_LOG_READER_EPOCHS_H
#define VX_LOC_FW_LOG_READER_EPOCHS_H

#include <sched.h>

namespace vx_loc_fw {

class ReaderEpochs {
 public:
  constexpr ReaderEpochs() : epoch(0), readers{0, 0} {}
  ReaderEpochs(const ReaderEpochs&) = delete;
  ReaderEpochs& operator=(const ReaderEpochs&) = delete;

  // The reader's loads of the shared data must come after this, so both the
  // count and those loads are sequentially consistent.
  int enter() {
    int slot = __atomic_load_n(&epoch, __ATOMIC_SEQ_CST) & 1;
    __atomic_fetch_add(&readers[slot], 1, __ATOMIC_SEQ_CST);
    return slot;
  }

  void leave(int slot) { __atomic_fetch_sub(&readers[slot], 1, __ATOMIC_RELEASE); }

  // Returns once every reader that entered before the call has left. Each
  // phase first turns new readers to the other count, so that a steady
  // stream of readers cannot keep the count being waited for above zero.
  void wait_for_readers() {
    for (int phase = 0; phase < 2; ++phase) {
      int old = __atomic_load_n(&epoch, __ATOMIC_RELAXED);
      __atomic_store_n(&epoch, old ^ 1, __ATOMIC_SEQ_CST);
      while (__atomic_load_n(&readers[old & 1], __ATOMIC_SEQ_CST) != 0) sched_yield();
    }
  }

 private:
  int epoch;
  int readers[2];
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_READER_EPOCHS_H
