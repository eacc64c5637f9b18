/*
 * Checks how waitables, blocking queues and threads behave when the pthread calls or allocations
 * beneath them fail. Each test typically arms a fault, performs one operation, and compares both
 * the return code and the exact log lines with what is expected. It then probes the state left
 * behind: whether the lock is free, whether the queue still holds the right elements, whether a
 * thread can still be launched or joined. The fixture turns verbose logging on and clears the log
 * before a test, and drops leftover faults after it.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alloc_faults.h"
#include "log_capture.h"
#include "pthread_faults.h"
#include "queue.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"
#include "vx_loc_fw/timestamp.h"

using namespace vx_loc_fw;
using test_support::clear_log;
using test_support::fail_pthread_call;
using test_support::log_texts;
using test_support::PthreadCall;

namespace {

using Lines = std::vector<std::string>;

// Formats an error the way the log lines end, so err(EINVAL) gives "22, [Invalid argument]" on
// Linux.
std::string err(int e) { return std::to_string(e) + ", [" + strerror(e) + "]"; }

// Turns a number into a distinct pointer value to queue. It is compared but never dereferenced,
// and item(0) is the null pointer that a pop from an empty queue yields.
void* item(uintptr_t n) { return reinterpret_cast<void*>(n); }

// Smallest concrete waitable. No test here changes open, so a wait that returns did not do so
// because the condition came true.
class Gate : public WaitableBase {
 public:
  Gate(const char* name, bool verbose) : WaitableBase(name, verbose) {}
  ~Gate() override {}
  int ZeroIfShouldWaitAgain_locked() override { return open; }
  int open = 0;
};

// True when another thread can take the waitable's lock now.
bool lock_is_free(WaitableBase* w) {
  // The question is put from a second thread because the caller may itself be the holder. The join
  // finishes before rc is read, so the two threads do not race on it.
  int rc = -1;
  std::thread([&] {
    rc = w->lock();
    if (rc == 0) w->unlock();
  }).join();
  return rc == 0;
}

class SyncFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_global_level(EL_VERBOSE);
    clear_log();
  }
  void TearDown() override {
    // A fault that a test armed but never triggered would otherwise hit the next test.
    test_support::clear_pthread_faults();
    test_support::clear_alloc_faults();
    log_set_global_level(static_cast<ERROR_LEVEL>(0));
  }
};

}  // namespace

TEST_F(SyncFaultTest, ConditionSetUpFailures) {
  struct Case {
    PthreadCall call;
    int error;
    // The number the constructor puts in its log line for the call that failed.
    int step;
    // A failed attribute destroy comes after the condition was made, so the object still works;
    // the two earlier failures leave no condition.
    bool usable;
  };
  const Case cases[] = {
      {PthreadCall::CondattrInit, EAGAIN, 2, false},
      {PthreadCall::CondInit, ENOMEM, 4, false},
      {PthreadCall::CondattrDestroy, EINVAL, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    clear_log();
    fail_pthread_call(c.call, c.error);
    std::unique_ptr<Gate> gate(new Gate("Gate", false));
    EXPECT_EQ((Lines{"[Gate] WaitableBase: pthread conditional variable error: " + std::to_string(c.step) +
                     ", errno=" + err(c.error)}),
              log_texts());
    clear_log();
    if (c.usable) {
      EXPECT_EQ(0, gate->lock_and_wait(TimeDiff(true)));
      EXPECT_EQ(0, gate->unlock());
      EXPECT_TRUE(log_texts().empty());
      continue;
    }
    // The condition was never made: waits and signals fail, the lock is
    // handed back, and teardown does not destroy what was never made.
    EXPECT_EQ(15, gate->lock_and_wait(TimeDiff(true)));
    EXPECT_TRUE(lock_is_free(gate.get()));
    // signal_all_and_then_unlock expects the lock to be held on entry and releases it even though
    // the broadcast fails.
    ASSERT_EQ(0, gate->lock());
    EXPECT_EQ(101, gate->signal_all_and_then_unlock());
    EXPECT_TRUE(lock_is_free(gate.get()));
    EXPECT_EQ((Lines{"[Gate] lock_and_wait: pthread_cond_wait error: " + err(EINVAL),
                     "[Gate] WaitableBase: lock_and_wait error: 15",
                     "[Gate] WaitableBase: signal_all_and_then_unlock result: 101, errno: " + err(EINVAL)}),
              log_texts());
    // Armed as a tripwire: if teardown did call pthread_cond_destroy, it would get EBUSY and write
    // a log line, so an empty log shows that the call was skipped.
    fail_pthread_call(PthreadCall::CondDestroy, EBUSY);
    clear_log();
    gate.reset();
    EXPECT_TRUE(log_texts().empty());
  }
}

// Covers both wait forms: TimeDiff(false) waits without a limit through pthread_cond_wait,
// TimeDiff(true) goes through pthread_cond_timedwait. The log line names pthread_cond_wait in
// either case.
TEST_F(SyncFaultTest, FailedWaitHandsTheLockBack) {
  struct Case {
    PthreadCall call;
    bool timed;
  };
  for (const Case& c : {Case{PthreadCall::CondWait, false}, Case{PthreadCall::CondTimedwait, true}}) {
    SCOPED_TRACE(c.timed);
    clear_log();
    Gate gate(nullptr, false);
    fail_pthread_call(c.call, EINVAL);
    EXPECT_EQ(15, gate.lock_and_wait(TimeDiff(c.timed)));
    EXPECT_TRUE(lock_is_free(&gate));
    EXPECT_EQ((Lines{"[WaitableBase] lock_and_wait: pthread_cond_wait error: " + err(EINVAL),
                     "[WaitableBase] WaitableBase: lock_and_wait error: 15"}),
              log_texts());
  }
}

// A failed signal alone gives 101. When the unlock fails as well, its code 4 wins and the logged
// errno is the unlock's EPERM, not the signal's EINVAL.
TEST_F(SyncFaultTest, SignalFailuresAndTheirPrecedence) {
  Gate gate("Gate", false);
  ASSERT_EQ(0, gate.lock());
  fail_pthread_call(PthreadCall::CondSignal, EINVAL);
  EXPECT_EQ(101, gate.signal_one_and_then_unlock());
  EXPECT_TRUE(lock_is_free(&gate));

  ASSERT_EQ(0, gate.lock());
  fail_pthread_call(PthreadCall::CondBroadcast, EINVAL);
  fail_pthread_call(PthreadCall::MutexUnlock, EPERM);
  EXPECT_EQ(4, gate.signal_all_and_then_unlock());
  // The comparison is exact, and the two functions differ in punctuation: signal_one writes "errno
  // " and signal_all writes "errno: ".
  EXPECT_EQ((Lines{"[Gate] WaitableBase: signal_one_and_then_unlock result: 101, errno " + err(EINVAL),
                   "[Gate] unlock: pthread_mutex_unlock error: " + err(EPERM), "[Gate] unlock : result 3",
                   "[Gate] WaitableBase: signal_all_and_then_unlock result: 4, errno: " + err(EPERM)}),
            log_texts());
}

// Misuse that ThreadSanitizer reports by itself, so it is tested here.
TEST_F(SyncFaultTest, SignallingWithoutHoldingTheLockReports4) {
  // No fault is armed here. EPERM comes from the real pthread_mutex_unlock, which refuses a thread
  // that does not own the mutex.
  Gate gate(nullptr, false);
  EXPECT_EQ(4, gate.signal_one_and_then_unlock());
  EXPECT_EQ(4, gate.signal_all_and_then_unlock());
  // With a null name the mutex line is tagged Mutex while the lines of the waitable itself are
  // tagged WaitableBase.
  EXPECT_EQ((Lines{"[Mutex] unlock: pthread_mutex_unlock error: " + err(EPERM), "[WaitableBase] unlock : result 3",
                   "[WaitableBase] WaitableBase: signal_one_and_then_unlock result: 4, errno " + err(EPERM),
                   "[Mutex] unlock: pthread_mutex_unlock error: " + err(EPERM), "[WaitableBase] unlock : result 3",
                   "[WaitableBase] WaitableBase: signal_all_and_then_unlock result: 4, errno: " + err(EPERM)}),
            log_texts());
}

// The fault is armed after construction, so that only the destructor can meet it. The expected
// line still carries the object's name.
TEST_F(SyncFaultTest, ConditionTeardownFailureIsReported) {
  Gate* gate = new Gate("Gate", false);
  fail_pthread_call(PthreadCall::CondDestroy, EBUSY);
  delete gate;
  EXPECT_EQ((Lines{"[Gate] ~WaitableBase: pthread_cond_destroy error: " + err(EBUSY)}), log_texts());
}

// A queue's first push, and a push past a full block, need a new block.
TEST_F(SyncFaultTest, PushWithoutMemoryLeavesTheQueueUnchanged) {
  for (uintptr_t held : {uintptr_t{0}, uintptr_t{Queue<void*>::kSlotsPerBlock}}) {
    SCOPED_TRACE(held);
    std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", false));
    for (uintptr_t n = 1; n <= held; ++n) ASSERT_EQ(0, q->push(item(n)));
    clear_log();
    // Only one allocation is refused; the push of held + 2 below needs a block too and must get
    // it.
    test_support::fail_nothrow_new();
    EXPECT_EQ(5, q->push(item(held + 1)));
    EXPECT_EQ((Lines{"[Queue] push: failed 2", "[Jobs] push: error: 5"}), log_texts());
    // The lock was released and only the earlier elements are held.
    ASSERT_EQ(0, q->push(item(held + 2)));
    void* element = nullptr;
    for (uintptr_t n = 1; n <= held; ++n) {
      ASSERT_EQ(0, q->pop(&element, TimeDiff(true), nullptr));
      ASSERT_EQ(item(n), element);
    }
    // After the earlier elements comes held + 2, as held + 1 was refused, and then null because
    // the queue is empty. With held 0 the pops give item(2) and null.
    for (uintptr_t n : {held + 2, uintptr_t{0}}) {
      ASSERT_EQ(0, q->pop(&element, TimeDiff(true), nullptr));
      EXPECT_EQ(item(n), element);
    }
  }
}

// Once it has its blocks, a queue whose length stays within two of them
// allocates nothing: the block its pops empty is kept for the next growth.
TEST_F(SyncFaultTest, AQueueWithinItsBlocksAllocatesNothing) {
  const int kTwoBlocks = 2 * Queue<void*>::kSlotsPerBlock;
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", false));
  void* element = nullptr;
  // Warm-up: filling two blocks and emptying them makes the queue obtain its memory before
  // allocations start to fail.
  for (int n = 0; n < kTwoBlocks; ++n) ASSERT_EQ(0, q->push(item(1)));
  for (int n = 0; n < kTwoBlocks; ++n) ASSERT_EQ(0, q->pop(&element, TimeDiff(true), nullptr));
  // From here on a push that needed a new block would return an error instead of quietly
  // succeeding.
  test_support::fail_nothrow_new(test_support::kEveryAllocation);
  // Several rounds, so that blocks emptied in one round have to serve again in the next.
  for (int round = 0; round < 3; ++round) {
    for (int n = 0; n < kTwoBlocks; ++n) ASSERT_EQ(0, q->push(item(n + 1))) << round << " " << n;
    for (int n = 0; n < kTwoBlocks; ++n) {
      ASSERT_EQ(0, q->pop(&element, TimeDiff(true), nullptr));
      ASSERT_EQ(item(n + 1), element);
    }
  }
  // Catches an allocation that was attempted and refused without any push reporting it.
  EXPECT_EQ(0, test_support::refused_allocations());
  EXPECT_TRUE(log_texts().empty());
}

TEST_F(SyncFaultTest, QueueLockAndUnlockFailures) {
  // The failing call is the first of its kind on this thread after arming,
  // so no log line may come before the queue's own lock or unlock.
  const std::string lock_lines = "[BlockingQueue] lock: pthread_mutex_lock return code: " + err(EINVAL);
  const std::string unlock_lines = "[BlockingQueue] unlock: pthread_mutex_unlock error: " + err(EPERM);
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", false));
  void* element = nullptr;

  struct Case {
    const char* what;
    bool lock_fails;  // else the final unlock fails
    // Lambdas without captures convert to this plain function pointer. The second argument
    // receives the popped element; push and close ignore it.
    int (*op)(BlockingQueue*, void**);
    int code;
    Lines lines;
  };
  // The cases share one queue and depend on their order: the element left by "push, unlock" is
  // what "pop, unlock" takes, and the last case needs the queue that "close, unlock" closed.
  const Case cases[] = {
      {"push, lock", true, [](BlockingQueue* q, void**) { return q->push(item(1)); }, 2,
       {lock_lines, "[BlockingQueue] lock : result 3", "[Jobs] push: error: 2"}},
      {"push, unlock", false, [](BlockingQueue* q, void**) { return q->push(item(1)); }, 4,
       {unlock_lines, "[BlockingQueue] unlock : result 3",
        "[BlockingQueue] WaitableBase: signal_one_and_then_unlock result: 4, errno " + err(EPERM),
        "[Jobs] push: error: 4"}},
      {"pop, lock", true, [](BlockingQueue* q, void** e) { return q->pop(e, TimeDiff(true), nullptr); }, 4,
       {lock_lines, "[BlockingQueue] WaitableBase: lock_and_wait error: 2", "[Jobs] pop: error: 4"}},
      {"pop, unlock", false, [](BlockingQueue* q, void** e) { return q->pop(e, TimeDiff(true), nullptr); }, 5,
       {unlock_lines, "[BlockingQueue] unlock : result 3", "[Jobs] pop: error: 5"}},
      {"close, lock", true, [](BlockingQueue* q, void**) { return q->close(); }, 2,
       {lock_lines, "[BlockingQueue] lock : result 3", "[Jobs] close: error: 2"}},
      {"close, unlock", false, [](BlockingQueue* q, void**) { return q->close(); }, 3,
       {unlock_lines, "[BlockingQueue] unlock : result 3",
        "[BlockingQueue] WaitableBase: signal_all_and_then_unlock result: 4, errno: " + err(EPERM),
        "[Jobs] close: error: 3"}},
      {"push on the closed queue, unlock", false, [](BlockingQueue* q, void**) { return q->push(item(2)); }, 4,
       {unlock_lines, "[BlockingQueue] unlock : result 3",
        "[BlockingQueue] WaitableBase: signal_one_and_then_unlock result: 4, errno " + err(EPERM),
        "[Jobs] push: error: 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_log();
    if (c.lock_fails) {
      fail_pthread_call(PthreadCall::MutexLock, EINVAL);
    } else {
      fail_pthread_call(PthreadCall::MutexUnlock, EPERM);
    }
    EXPECT_EQ(c.code, c.op(q.get(), &element));
    EXPECT_EQ(c.lines, log_texts());
  }
  // "push, unlock" added its element and "pop, unlock" took it out; the
  // failed unlock of close still closed the queue.
  EXPECT_EQ(item(1), element);
  clear_log();
  // Without a fault a closed queue answers 3. The last case above got 4 from the same queue, so a
  // failed unlock outranks the closed state.
  EXPECT_EQ(3, q->push(item(3)));
}

// The inner pop fails with 4 and the deprecated form turns that into 10, each logging its own
// line. A null timespec means waiting without a limit, which is why CondWait is the call armed.
TEST_F(SyncFaultTest, DeprecatedPopReportsTheFailureOfTheTimeoutForm) {
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", false));
  // Starts non-null, so that the null found afterwards proves the failed pop wrote to it.
  void* element = item(9);
  fail_pthread_call(PthreadCall::CondWait, EINVAL);
  EXPECT_EQ(10, q->pop(&element, static_cast<const timespec*>(nullptr), nullptr));
  EXPECT_EQ(nullptr, element);
  EXPECT_EQ((Lines{"[Jobs] pop 0: deprecated.", "[BlockingQueue] lock_and_wait: pthread_cond_wait error: " + err(EINVAL),
                   "[BlockingQueue] WaitableBase: lock_and_wait error: 15", "[Jobs] pop: error: 4",
                   "[Jobs] pop 0: error: 10"}),
            log_texts());
}

TEST_F(SyncFaultTest, QueueWaitFailureReleasesTheLock) {
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", false));
  void* element = item(9);
  fail_pthread_call(PthreadCall::CondWait, EINVAL);
  EXPECT_EQ(4, q->pop(&element, TimeDiff(false), nullptr));
  EXPECT_EQ(nullptr, element);
  EXPECT_EQ("[Jobs] pop: error: 4", log_texts().back());
  // The push comes from another thread because it must take the lock that the failed wait gave up.
  int pushed = -1;
  std::thread([&] { pushed = q->push(item(1)); }).join();
  EXPECT_EQ(0, pushed);
  ASSERT_EQ(0, q->pop(&element, TimeDiff(false), nullptr));
  EXPECT_EQ(item(1), element);
}

namespace {

// Counts its runs. The counter is atomic because the launched thread increments it while the test
// thread holds the same object.
class CountingBody : public Runnable {
 public:
  void run() override { runs.fetch_add(1); }
  std::atomic<int> runs{0};
};

}  // namespace

// The launch code tells which step failed, from 3 for the attribute set-up to 6 for the
// attribute's destruction. That last step follows pthread_create, so launch reports an error
// although the thread is running and still has to be joined.
TEST_F(SyncFaultTest, ThreadLaunchAndJoinFailures) {
  struct Case {
    PthreadCall call;
    int error;
    int code;
    bool started;
  };
  const Case cases[] = {
      {PthreadCall::AttrInit, ENOMEM, 3, false},
      {PthreadCall::AttrSetdetachstate, EINVAL, 4, false},
      {PthreadCall::Create, EAGAIN, 5, false},
      {PthreadCall::AttrDestroy, EINVAL, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    clear_log();
    CountingBody body;
    std::unique_ptr<Thread> t(Thread::createInstance("Worker", &body, false));
    fail_pthread_call(c.call, c.error);
    EXPECT_EQ(c.code, t->launch());
    EXPECT_EQ((Lines{"[Worker] launch: result: " + std::to_string(c.code) + ", errno: " + err(c.error)}),
              log_texts());
    // A launch that failed before the thread existed may be tried again.
    if (!c.started) {
      EXPECT_EQ(0, t->launch());
    }
    EXPECT_EQ(0, t->join());
    // One run in every case: a launch that failed early never reached the body, and one that
    // returned 6 had already started it.
    EXPECT_EQ(1, body.runs.load());
  }

  clear_log();
  CountingBody body;
  std::unique_ptr<Thread> t(Thread::createInstance("Worker", &body, false));
  ASSERT_EQ(0, t->launch());
  // The failed join leaves the thread joinable, so the second join below must succeed and collect
  // it.
  fail_pthread_call(PthreadCall::Join, ESRCH);
  EXPECT_EQ(3, t->join());
  EXPECT_EQ((Lines{"[Worker] join: result: 3, errno: " + err(ESRCH)}), log_texts());
  EXPECT_EQ(0, t->join());
  EXPECT_EQ(1, body.runs.load());
}

namespace {

// Records the thread it ran on, for a test that has deleted the thread object.
class HandleBody : public Runnable {
 public:
  // Stores the handle before setting ran, both under the mutex, so whoever sees ran true can read
  // a valid handle.
  void run() override {
    std::lock_guard<std::mutex> lock(mutex);
    handle = pthread_self();
    ran = true;
    changed.notify_all();
  }
  // The time limit turns a body that never runs into a test failure instead of a hang. Checking
  // ran also covers a notification sent before the wait began.
  bool wait_ran() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [this] { return ran; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool ran = false;
  pthread_t handle;
};

}  // namespace

// The owner deletes a launched object before its thread has taken a single
// step: the thread reads nothing of the freed object (AddressSanitizer
// reports such a read), the warning is written and the body still runs.
TEST_F(SyncFaultTest, ThreadDeletedBeforeItsFirstStepRunsItsBody) {
  HandleBody body;
  Thread* t = Thread::createInstance("Early", &body, false);
  ASSERT_NE(nullptr, t);
  // Must precede launch; otherwise the new thread could run before the delete and the order under
  // test would not occur.
  test_support::hold_next_thread_start();
  ASSERT_EQ(0, t->launch());
  delete t;
  EXPECT_EQ((Lines{"[Early] ~ThreadImpl: thread is probably still running"}), log_texts());
  test_support::release_held_thread();
  ASSERT_TRUE(body.wait_ran());
  // With the Thread object gone, only the raw handle can collect the thread. The join also keeps
  // body, a local, alive until run has returned.
  EXPECT_EQ(0, pthread_join(body.handle, nullptr));
}
