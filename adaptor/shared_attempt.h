// One run of a slow operation shared by every caller that needs it at the
// same time, for work that must not run twice at once (opening the modem
// client, reading the configuration file). The first caller runs it, with no
// lock held; callers that arrive while it runs wait for that run and take
// its outcome instead of starting their own. No run starts before every
// waiter of the last one has its outcome. The operation publishes a
// lasting result somewhere `done` can see it; once `done` holds, callers
// skip the operation altogether. A run whose outcome is not lasting leaves
// `done` false, and the next caller to arrive after it starts a new run.
//
//   SharedAttempt gOpening;  // static storage, constant-initialised
//
//   int outcome;
//   switch (gOpening.enter([] { return opened(); }, &outcome)) {
//     case SharedAttempt::kDone: ...; break;     // nothing to run
//     case SharedAttempt::kWaited: ...; break;   // outcome of the run waited for
//     case SharedAttempt::kRun:
//       outcome = open_and_publish();
//       gOpening.finish(outcome);                // always, exactly once
//       break;
//   }
#ifndef OMBRIX_ADAPTOR_SHARED_ATTEMPT_H
#define OMBRIX_ADAPTOR_SHARED_ATTEMPT_H

#include <pthread.h>
#include <stdint.h>

#include "base/plain_mutex.h"

class SharedAttempt {
 public:
  enum Role { kDone, kWaited, kRun };

  constexpr SharedAttempt() = default;
  SharedAttempt(const SharedAttempt&) = delete;
  SharedAttempt& operator=(const SharedAttempt&) = delete;

  // done() is called under the lock that finish() takes, so a result
  // published before finish() is seen by every later caller.
  template <typename Done>
  Role enter(Done done, int* outcome) VX_EXCLUDES(mutex) {
    vx_loc_fw::PlainLock lock(&mutex);
    Role role = kRun;
    for (;;) {
      if (done()) {
        role = kDone;
        break;
      }
      if (running) {
        const uint32_t run = runs;
        ++waiting;
        while (runs == run) mutex.wait(&changed);
        *outcome = last_outcome;
        if (--waiting == 0) pthread_cond_broadcast(&changed);
        role = kWaited;
        break;
      }
      // The last run's waiters have not all taken its outcome yet.
      if (waiting > 0) {
        mutex.wait(&changed);
        continue;
      }
      running = true;
      break;
    }
    return role;
  }

  // Ends the run the caller was given by enter() and wakes its waiters.
  void finish(int outcome) VX_EXCLUDES(mutex) {
    vx_loc_fw::PlainLock lock(&mutex);
    last_outcome = outcome;
    running = false;
    ++runs;
    pthread_cond_broadcast(&changed);
  }

 private:
  vx_loc_fw::PlainMutex mutex;
  // A run ended, or the last waiter of one took its outcome.
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  bool running VX_GUARDED_BY(mutex) = false;
  uint32_t runs VX_GUARDED_BY(mutex) = 0;     // completed runs: tells a waiter that its run ended
  uint32_t waiting VX_GUARDED_BY(mutex) = 0;  // callers waiting for the current or last run
  int last_outcome VX_GUARDED_BY(mutex) = 0;  // kept until all the last run's waiters took it
};

#endif  // OMBRIX_ADAPTOR_SHARED_ATTEMPT_H
