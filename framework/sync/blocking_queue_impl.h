// The BlockingQueue: a WaitableBase whose state is a Queue of pointers and
// a closed flag, both guarded by the waitable's lock.
#ifndef VX_LOC_FW_SYNC_BLOCKING_QUEUE_IMPL_H
#define VX_LOC_FW_SYNC_BLOCKING_QUEUE_IMPL_H

#include <atomic>

#include "queue.h"
#include "vx_loc_fw/sync.h"
#include "vx_loc_fw/thread_safety.h"
#include "vx_loc_fw/timestamp.h"

namespace vx_loc_fw {

// It takes the waitable's steps inline (waitable_inline.h), without the
// virtual calls, and so overrides none of the waitable's operations but the
// predicate, which is final. The factory's NothrowHeap adds only allocation.
class BlockingQueueImpl : public BlockingQueue, public WaitableBase {
 public:
  BlockingQueueImpl(const char* tag, bool trace);
  ~BlockingQueueImpl() override;

  int push(void* element) override;
  int close() override;
  int pop(void** element, const timespec* deadline, bool* closed) override;
  int pop(void** element, const TimeDiff& timeout, bool* closed) override;

  // -1 when closed, else the element count: consumers wait exactly while the
  // queue is open and empty.
  int ZeroIfShouldWaitAgain_locked() VX_REQUIRES(this) final;

 private:
  // Before it sleeps, a consumer briefly watches for an element: a hand-over
  // that comes within that moment then costs neither a sleep nor a wake-up.
  void spin_while_empty() const;
  void publish_state_locked() VX_REQUIRES(this);

  // What a push or a pop writes under the lock, side by side, so that a
  // hand-over moves as few cache lines as it can.
  Queue<void*> queue VX_GUARDED_BY(this);
  bool closed VX_GUARDED_BY(this);
  // The predicate's value as of the last change under the lock; read without
  // the lock only as a hint.
  std::atomic<int> published_state;
  const char* const name;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SYNC_BLOCKING_QUEUE_IMPL_H
