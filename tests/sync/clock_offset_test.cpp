// Timed waits under a moved realtime clock. This program interposes
// clock_gettime, which shifts CLOCK_REALTIME readings by an offset (or fails
// them), and pthread_cond_timedwait, which shifts the deadline back before
// the real wait: the library then lives at another time while its waits
// still end on the machine's clock.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"
#include "vx_loc_fw/timestamp.h"

using namespace vx_loc_fw;
using test_support::clear_log;
using test_support::count_logged_containing;
using test_support::log_texts;

namespace {

std::atomic<long long> g_offset_sec(0);
std::atomic<bool> g_fail_realtime(false);

typedef int (*ClockGettime)(clockid_t, struct timespec*);
typedef int (*CondTimedwait)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);

}  // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec* ts) {
  static ClockGettime real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
  if (id == CLOCK_REALTIME && g_fail_realtime) {
    errno = EINVAL;
    return -1;
  }
  const int rc = real(id, ts);
  // Saturates: a reading moved past the end of time_t stays at its end.
  if (rc == 0 && id == CLOCK_REALTIME && __builtin_add_overflow(ts->tv_sec, g_offset_sec.load(), &ts->tv_sec)) {
    ts->tv_sec = std::numeric_limits<time_t>::max();
  }
  return rc;
}

extern "C" int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* deadline) {
  static CondTimedwait real = reinterpret_cast<CondTimedwait>(dlsym(RTLD_NEXT, "pthread_cond_timedwait"));
  struct timespec shifted = *deadline;
  shifted.tv_sec -= static_cast<time_t>(g_offset_sec.load());
  return real(cond, mutex, &shifted);
}

namespace {

using Lines = std::vector<std::string>;

const long long kTimeMax = std::numeric_limits<time_t>::max();

long long real_now_sec() {
  struct timespec t;
  g_offset_sec = 0;
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<long long>(t.tv_sec);
}

class ClockOffsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_global_level(EL_VERBOSE);
    clear_log();
  }
  void TearDown() override {
    g_offset_sec = 0;
    g_fail_realtime = false;
    log_set_global_level(static_cast<ERROR_LEVEL>(0));
  }
};

class Gate : public WaitableBase {
 public:
  explicit Gate(const char* name) : WaitableBase(name, false) {}
  ~Gate() override {}
  int ZeroIfShouldWaitAgain_locked() override { return 0; }
};

TimeDiff seconds(int s) {
  TimeDiff d(true);
  d.add_sec(s);
  return d;
}

TimeDiff msec(int ms) {
  TimeDiff d(true);
  d.add_msec(ms);
  return d;
}

// A consumer waiting up to `timeout` gets an element pushed while it waits.
void expect_push_reaches_waiter(const TimeDiff& timeout) {
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", true));
  clear_log();
  void* element = nullptr;
  int result = -1;
  std::atomic<bool> returned(false);
  std::thread consumer([&] {
    result = q->pop(&element, timeout, nullptr);
    returned = true;
  });
  while (count_logged_containing("[BlockingQueue] about to wait") < 1 && !returned) std::this_thread::yield();
  EXPECT_FALSE(returned) << "returned without waiting";
  static int payload;
  ASSERT_EQ(0, q->push(&payload));
  consumer.join();
  EXPECT_EQ(0, result);
  EXPECT_EQ(&payload, element);
  EXPECT_EQ(0, count_logged_containing("failed"));
  EXPECT_EQ(0, count_logged_containing("error"));
}

}  // namespace

TEST_F(ClockOffsetTest, TimedWaitsKeepWorkingAfter2038) {
  if (sizeof(time_t) <= 4) GTEST_SKIP() << "a 32-bit time_t ends in January 2038";
  g_offset_sec = 1LL << 31;
  Timestamp now(Timestamp::kClockRealtime);
  ASSERT_TRUE(now.is_valid());
  ASSERT_GT(static_cast<long long>(now.getTimestampPtr()->tv_sec), static_cast<long long>(INT32_MAX));

  Gate gate("Gate");
  EXPECT_EQ(0, gate.lock_and_wait(msec(20)));
  EXPECT_EQ(0, gate.unlock());

  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", false));
  void* element = &element;
  EXPECT_EQ(0, q->pop(&element, msec(20), nullptr));
  EXPECT_EQ(nullptr, element);
  Timestamp soon = Timestamp(Timestamp::kClockRealtime) + msec(20);
  ASSERT_TRUE(soon.is_valid());
  element = &element;
  EXPECT_EQ(0, q->pop(&element, soon.getTimestampPtr(), nullptr));
  EXPECT_EQ(nullptr, element);
  EXPECT_EQ((Lines{"[Jobs] pop 0: deprecated."}), log_texts());

  expect_push_reaches_waiter(seconds(30));
}

// Ten seconds before the end of time_t, a 30 s time-out cannot be expressed
// as a deadline: it is clamped to the latest one, and the wait still waits.
TEST_F(ClockOffsetTest, DeadlinePastTheEndOfTheClockIsClamped) {
  g_offset_sec = kTimeMax - 10 - real_now_sec();
  expect_push_reaches_waiter(seconds(30));

  // The clamped wait ends when the clock does, with the lock held.
  g_offset_sec = kTimeMax - 1 - real_now_sec();
  Gate gate("Gate");
  clear_log();
  EXPECT_EQ(0, gate.lock_and_wait(seconds(30)));
  EXPECT_EQ(0, gate.unlock());
  EXPECT_TRUE(log_texts().empty());
}

TEST_F(ClockOffsetTest, UnreadableClockFailsWithTheLockReleased) {
  g_fail_realtime = true;
  Gate gate("Gate");
  EXPECT_EQ(13, gate.lock_and_wait(msec(10)));
  EXPECT_EQ((Lines{"[Timestamp] reset_to_clock_id failed: id(0) errno(" + std::to_string(EINVAL) + ")(" +
                       strerror(EINVAL) + ")",
                   "[Timestamp] operator + failed 2", "[Gate] WaitableBase: lock_and_wait error: 13"}),
            log_texts());
  int other = -1;
  std::thread([&] {
    other = gate.lock();
    gate.unlock();
  }).join();
  EXPECT_EQ(0, other);
}
