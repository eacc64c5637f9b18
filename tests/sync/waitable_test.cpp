#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"
#include "vx_loc_fw/timestamp.h"

using namespace vx_loc_fw;
using test_support::clear_log;
using test_support::log_texts;

namespace {

using Lines = std::vector<std::string>;

std::string err(int e) { return std::to_string(e) + ", [" + strerror(e) + "]"; }

// A waitable whose state is one flag; counts how often it was asked.
class Gate : public WaitableBase {
 public:
  Gate(const char* name, bool verbose) : WaitableBase(name, verbose) {}
  ~Gate() override {}
  int ZeroIfShouldWaitAgain_locked() override {
    checks.fetch_add(1);
    return open;
  }
  int open = 0;
  std::atomic<int> checks{0};
};

TimeDiff msec(int ms) {
  TimeDiff d(true);
  d.add_msec(ms);
  return d;
}

// The longest interval there is. Now plus this passes 2038, the end of a
// 32-bit time_t: the deadline is then the latest the clock can express.
TimeDiff longest() {
  TimeDiff d(true);
  d.add_sec(INT32_MAX);
  d.add_nsec(999999999);
  return d;
}

// Blocks until the waiter has asked the predicate `n` times. The waiter
// asks with the lock held and only lets go of it inside the wait, so once
// this has taken the lock the waiter is waiting.
void lock_when_asked(Gate* gate, int n) {
  for (;;) {
    ASSERT_EQ(0, gate->lock());
    if (gate->checks.load() >= n) return;
    ASSERT_EQ(0, gate->unlock());
    std::this_thread::yield();
  }
}

class WaitableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_global_level(EL_VERBOSE);
    clear_log();
  }
  void TearDown() override { log_set_global_level(static_cast<ERROR_LEVEL>(0)); }
};

}  // namespace

TEST_F(WaitableTest, ReleasedPredicateReturnsAtOnceHoldingTheLock) {
  Gate gate("Gate", false);
  gate.open = 1;
  EXPECT_EQ(0, gate.lock_and_wait(TimeDiff(false)));
  EXPECT_EQ(1, gate.checks.load());
  EXPECT_EQ(3, gate.lock());  // already held by this thread
  EXPECT_EQ(0, gate.unlock());
}

TEST_F(WaitableTest, ZeroTimeoutWaitsOnceAndKeepsTheLock) {
  Gate gate("Gate", true);
  EXPECT_EQ(0, gate.lock_and_wait(TimeDiff(true)));
  EXPECT_EQ(1, gate.checks.load());
  EXPECT_EQ(0, gate.unlock());
  EXPECT_EQ((Lines{"[Gate] about to lock for wait", "[Gate] lock: about to lock", "[Gate] lock: just acquired",
                   "[Gate] about to wait", "[Gate] just waken up from wait", "[Gate] about to unlock",
                   "[Gate] lock: just released", "[Gate] unlocked"}),
            log_texts());
}

TEST_F(WaitableTest, ShortTimeoutPassesWithTheLockHeld) {
  Gate gate(nullptr, false);
  EXPECT_EQ(0, gate.lock_and_wait(msec(20)));
  EXPECT_EQ(0, gate.open);
  EXPECT_EQ(0, gate.unlock());
  EXPECT_TRUE(log_texts().empty());
}

TEST_F(WaitableTest, WaiterWokenTooEarlyWaitsAgainUntilReleased) {
  struct Case {
    const char* what;
    TimeDiff timeout;
  };
  const Case cases[] = {
      {"no time-out", TimeDiff(false)}, {"long time-out", msec(30000)}, {"longest time-out", longest()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Gate gate("Gate", false);
    int seen = -1;
    std::thread waiter([&] {
      ASSERT_EQ(0, gate.lock_and_wait(c.timeout));
      seen = gate.open;
      gate.unlock();
    });
    lock_when_asked(&gate, 1);
    ASSERT_EQ(0, gate.signal_one_and_then_unlock());  // still closed
    lock_when_asked(&gate, 2);
    gate.open = 1;
    ASSERT_EQ(0, gate.signal_all_and_then_unlock());
    waiter.join();
    EXPECT_EQ(1, seen);
  }
}

TEST_F(WaitableTest, VerboseStateChangeTrace) {
  Gate gate("Gate", true);
  ASSERT_EQ(0, gate.lock());
  ASSERT_EQ(0, gate.signal_one_and_then_unlock());
  EXPECT_EQ((Lines{"[Gate] about to lock for state modification", "[Gate] lock: about to lock",
                   "[Gate] lock: just acquired", "[Gate] just acquired lock for state modification",
                   "[Gate] about to signal", "[Gate] about to unlock", "[Gate] lock: just released",
                   "[Gate] unlocked"}),
            log_texts());
}

// The signals release through unlock(), the virtual operation: a subclass
// that overrides it sees every release.
TEST_F(WaitableTest, SignalsReleaseThroughAnOverriddenUnlock) {
  class CountingGate : public Gate {
   public:
    CountingGate() : Gate("Gate", false) {}
    int unlock() override {
      ++unlocks;
      return Gate::unlock();
    }
    int unlocks = 0;
  };
  CountingGate gate;
  ASSERT_EQ(0, gate.lock());
  ASSERT_EQ(0, gate.signal_one_and_then_unlock());
  ASSERT_EQ(0, gate.lock());
  ASSERT_EQ(0, gate.signal_all_and_then_unlock());
  EXPECT_EQ(2, gate.unlocks);
}

TEST_F(WaitableTest, LockingTwiceFailsAndKeepsTheOuterHold) {
  Gate gate("Gate", false);
  ASSERT_EQ(0, gate.lock());
  EXPECT_EQ(3, gate.lock());
  EXPECT_EQ(2, gate.lock_and_wait(TimeDiff(true)));
  EXPECT_EQ(0, gate.unlock());
  EXPECT_EQ((Lines{"[Gate] lock: pthread_mutex_lock return code: " + err(EDEADLK), "[Gate] lock : result 3",
                   "[Gate] lock: pthread_mutex_lock return code: " + err(EDEADLK),
                   "[Gate] WaitableBase: lock_and_wait error: 2"}),
            log_texts());
}

