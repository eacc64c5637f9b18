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

class SharedAttempt {
 public:
  enum Role { kDone, kWaited, kRun };

  constexpr SharedAttempt() = default;
  SharedAttempt(const SharedAttempt&) = delete;
  SharedAttempt& operator=(const SharedAttempt&) = delete;

  // done() is called under the lock that finish() takes, so a result
  // published before finish() is seen by every later caller.
  template <typename Done>
  Role enter(Done done, int* outcome) {
    pthread_mutex_lock(&mutex_);
    Role role = kRun;
    for (;;) {
      if (done()) {
        role = kDone;
        break;
      }
      if (running_) {
        const uint32_t run = runs_;
        ++waiting_;
        while (runs_ == run) pthread_cond_wait(&changed_, &mutex_);
        *outcome = outcome_;
        if (--waiting_ == 0) pthread_cond_broadcast(&changed_);
        role = kWaited;
        break;
      }
      // The last run's waiters have not all taken its outcome yet.
      if (waiting_ > 0) {
        pthread_cond_wait(&changed_, &mutex_);
        continue;
      }
      running_ = true;
      break;
    }
    pthread_mutex_unlock(&mutex_);
    return role;
  }

  // Ends the run the caller was given by enter() and wakes its waiters.
  void finish(int outcome) {
    pthread_mutex_lock(&mutex_);
    outcome_ = outcome;
    running_ = false;
    ++runs_;
    pthread_cond_broadcast(&changed_);
    pthread_mutex_unlock(&mutex_);
  }

 private:
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  // A run ended, or the last waiter of one took its outcome.
  pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
  bool running_ = false;
  uint32_t runs_ = 0;     // completed runs: tells a waiter that its run ended
  uint32_t waiting_ = 0;  // callers waiting for the current or last run
  int outcome_ = 0;       // of the last run; kept until all its waiters took it
};

#endif  // OMBRIX_ADAPTOR_SHARED_ATTEMPT_H
