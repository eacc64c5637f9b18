// The Thread: one joinable POSIX thread that runs its Runnable once.
#ifndef VX_LOC_FW_SYNC_THREAD_IMPL_H
#define VX_LOC_FW_SYNC_THREAD_IMPL_H

#include <pthread.h>

#include "vx_loc_fw/sync.h"

namespace vx_loc_fw {

class ThreadImpl : public Thread {
 public:
  ThreadImpl(const char* name, Runnable* runnable, bool owns_runnable);
  ~ThreadImpl() override;

  int launch() override;
  int join() override;

  // Entry routine of the POSIX thread; arg is the Runnable. The thread
  // holds nothing of the ThreadImpl, which its owner may delete while the
  // thread still runs.
  static void* thread_func(void* arg);

  ThreadImpl(const ThreadImpl&) = delete;
  ThreadImpl& operator=(const ThreadImpl&) = delete;

 private:
  enum State { kCreated = 0, kRunning = 1, kJoined = 2 };

  const char* name;
  Runnable* runnable;
  pthread_t thread;
  bool owns_runnable;
  int state;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SYNC_THREAD_IMPL_H
