#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "queue.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"
#include "vx_loc_fw/timestamp.h"

using namespace vx_loc_fw;
using test_support::clear_log;
using test_support::count_logged_containing;
using test_support::log_texts;

namespace {

using Lines = std::vector<std::string>;

void* item(uintptr_t n) { return reinterpret_cast<void*>(n); }

const TimeDiff kNoLimit(false);
const TimeDiff kNoWait(true);

class BlockingQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_global_level(EL_VERBOSE);
    clear_log();
  }
  void TearDown() override { log_set_global_level(static_cast<ERROR_LEVEL>(0)); }
};

// Waits until `n` consumers of a verbose queue are inside the wait: each
// writes "about to wait" with the queue's lock held and gives the lock up
// only inside the wait, so after this a push or close must wake them.
void until_waiting(int n) {
  while (count_logged_containing("[BlockingQueue] about to wait") < n) std::this_thread::yield();
}

}  // namespace

TEST_F(BlockingQueueTest, FirstInFirstOutIncludingNullElements) {
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", false));
  ASSERT_NE(nullptr, q);
  for (uintptr_t n : {1, 0, 2, 3}) ASSERT_EQ(0, q->push(item(n)));
  for (uintptr_t n : {1, 0, 2, 3}) {
    void* element = item(99);
    bool closed = true;
    ASSERT_EQ(0, q->pop(&element, kNoWait, &closed));
    EXPECT_EQ(item(n), element);
    EXPECT_FALSE(closed);
  }
  void* element = item(99);
  EXPECT_EQ(0, q->pop(&element, kNoWait, nullptr));
  EXPECT_EQ(nullptr, element);
  TimeDiff short_wait(true);
  short_wait.add_msec(10);
  element = item(99);
  EXPECT_EQ(0, q->pop(&element, short_wait, nullptr));
  EXPECT_EQ(nullptr, element);
  EXPECT_TRUE(log_texts().empty());
}

TEST_F(BlockingQueueTest, OrderIsKeptAcrossThreads) {
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", false));
  const uintptr_t kItems = 2000;
  std::thread producer([&] {
    for (uintptr_t n = 1; n <= kItems; ++n) ASSERT_EQ(0, q->push(item(n)));
  });
  for (uintptr_t n = 1; n <= kItems; ++n) {
    void* element = nullptr;
    ASSERT_EQ(0, q->pop(&element, kNoLimit, nullptr));
    ASSERT_EQ(item(n), element);
  }
  producer.join();
}

TEST_F(BlockingQueueTest, PushWakesAWaitingConsumer) {
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", true));
  void* element = nullptr;
  std::thread consumer([&] { EXPECT_EQ(0, q->pop(&element, kNoLimit, nullptr)); });
  until_waiting(1);
  ASSERT_EQ(0, q->push(item(7)));
  consumer.join();
  EXPECT_EQ(item(7), element);
}

TEST_F(BlockingQueueTest, CloseWakesEveryWaiterForGood) {
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", true));
  const int kWaiters = 4;
  std::vector<std::thread> waiters;
  std::vector<int> results(kWaiters, -1);
  std::vector<void*> elements(kWaiters, item(99));
  std::vector<char> closed(kWaiters, 0);
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i] {
      bool c = false;
      results[i] = q->pop(&elements[i], kNoLimit, &c);
      closed[i] = c;
    });
  }
  until_waiting(kWaiters);
  ASSERT_EQ(0, q->close());
  for (std::thread& t : waiters) t.join();
  for (int i = 0; i < kWaiters; ++i) {
    EXPECT_EQ(0, results[i]);
    EXPECT_EQ(nullptr, elements[i]);
    EXPECT_TRUE(closed[i]);
  }
  EXPECT_EQ(0, q->close());  // closing again is no failure
}

TEST_F(BlockingQueueTest, ClosedQueueRefusesPushesAndDrainsWithoutWaiting) {
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", false));
  ASSERT_EQ(0, q->push(item(1)));
  ASSERT_EQ(0, q->push(item(2)));
  ASSERT_EQ(0, q->close());
  EXPECT_EQ(3, q->push(item(3)));
  for (uintptr_t n : {1, 2, 0}) {
    void* element = item(99);
    bool closed = false;
    ASSERT_EQ(0, q->pop(&element, kNoLimit, &closed));
    EXPECT_EQ(item(n), element);
    EXPECT_TRUE(closed);
  }
  void* element = item(99);
  EXPECT_EQ(0, q->pop(&element, kNoLimit, nullptr));
  EXPECT_EQ(0, q->pop(&element, kNoLimit, nullptr));
  EXPECT_EQ(nullptr, element);
  EXPECT_EQ((Lines{"[Jobs] push: error: 3", "[Jobs] pop: queue is already closed",
                   "[Jobs] pop: queue is already closed"}),
            log_texts());
}

TEST_F(BlockingQueueTest, PushOnAClosedQueueStillWakesOneWaiter) {
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", true));
  ASSERT_EQ(0, q->push(item(1)));
  ASSERT_EQ(0, q->close());
  clear_log();
  EXPECT_EQ(3, q->push(item(2)));
  EXPECT_EQ(1, count_logged_containing("[BlockingQueue] about to signal"));
  EXPECT_EQ(1, count_logged_containing("[Jobs] push: error: 3"));
}

// A verbose queue writes the trace of its waitable part, step by step, as
// any waitable does (waitable_test): for a push, a pop that finds an
// element, a pop that waits once in vain and a close.
TEST_F(BlockingQueueTest, VerboseTraceOfEachOperation) {
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", true));
  const Lines lock_for_change = {"[BlockingQueue] about to lock for state modification",
                                 "[BlockingQueue] lock: about to lock", "[BlockingQueue] lock: just acquired",
                                 "[BlockingQueue] just acquired lock for state modification"};
  const Lines lock_for_wait = {"[BlockingQueue] about to lock for wait", "[BlockingQueue] lock: about to lock",
                               "[BlockingQueue] lock: just acquired"};
  const Lines wait_once = {"[BlockingQueue] about to wait", "[BlockingQueue] just waken up from wait"};
  const Lines signal = {"[BlockingQueue] about to signal"};
  const Lines unlock = {"[BlockingQueue] about to unlock", "[BlockingQueue] lock: just released",
                        "[BlockingQueue] unlocked"};
  auto joined = [](std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  void* element = nullptr;
  struct Case {
    const char* what;
    std::function<int()> op;
    Lines lines;
  };
  const Case cases[] = {
      {"push", [&] { return q->push(item(1)); }, joined({lock_for_change, signal, unlock})},
      {"pop of an element", [&] { return q->pop(&element, kNoWait, nullptr); }, joined({lock_for_wait, unlock})},
      {"pop that waits in vain", [&] { return q->pop(&element, kNoWait, nullptr); },
       joined({lock_for_wait, wait_once, unlock})},
      {"close", [&] { return q->close(); }, joined({lock_for_change, signal, unlock})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_log();
    EXPECT_EQ(0, c.op());
    EXPECT_EQ(c.lines, log_texts());
  }
}

TEST_F(BlockingQueueTest, NullElementPointerIsRefused) {
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance(nullptr, false));
  bool closed = true;
  EXPECT_EQ(2, q->pop(nullptr, kNoWait, &closed));
  EXPECT_TRUE(closed);  // untouched
  timespec deadline = {0, 0};
  EXPECT_EQ(2, q->pop(nullptr, &deadline, &closed));
  EXPECT_EQ((Lines{"[BlockingQueue] pop: error: 2", "[BlockingQueue] pop 0: deprecated.",
                   "[BlockingQueue] pop 0: error: 2"}),
            log_texts());
}

TEST_F(BlockingQueueTest, DeadlineForm) {
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", false));
  void* element = item(99);
  timespec past = {1, 0};
  EXPECT_EQ(0, q->pop(&element, &past, nullptr));
  EXPECT_EQ(nullptr, element);

  Timestamp soon = Timestamp(Timestamp::kClockRealtime) + [] {
    TimeDiff d(true);
    d.add_msec(20);
    return d;
  }();
  ASSERT_TRUE(soon.is_valid());
  EXPECT_EQ(0, q->pop(&element, soon.getTimestampPtr(), nullptr));
  EXPECT_EQ(nullptr, element);

  ASSERT_EQ(0, q->push(item(5)));
  Timestamp later = Timestamp(Timestamp::kClockRealtime) + [] {
    TimeDiff d(true);
    d.add_sec(30);
    return d;
  }();
  bool closed = true;
  EXPECT_EQ(0, q->pop(&element, later.getTimestampPtr(), &closed));
  EXPECT_EQ(item(5), element);
  EXPECT_FALSE(closed);

  std::thread producer([&] { q->push(item(6)); });
  EXPECT_EQ(0, q->pop(&element, static_cast<const timespec*>(nullptr), nullptr));
  producer.join();
  EXPECT_EQ(item(6), element);
  EXPECT_EQ(Lines(4, "[Jobs] pop 0: deprecated."), log_texts());
}

// Deadlines far in the future and very long time-outs wait like any other
// until an element arrives or the queue closes. Where time_t is 32-bit the
// deadline is clamped to 2038, the latest it can express.
TEST_F(BlockingQueueTest, FarDeadlinesAndLongTimeoutsWait) {
  struct Case {
    const char* what;
    long long deadline_sec;  // the deadline form when >= 0
    int timeout_sec;         // else the time-out form
    bool close;              // the queue is closed instead of given an element
  };
  std::vector<Case> cases = {
      {"latest 32-bit deadline", INT32_MAX, 0, false},
      {"time-out of 500,000,000 s", -1, 500000000, false},
      {"time-out of INT_MAX s", -1, INT32_MAX, true},
  };
  if (sizeof(time_t) > 4) {
    cases.push_back({"deadline 2^31 s", 1LL << 31, 0, false});
    cases.push_back({"deadline 2^32 s", 1LL << 32, 0, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", true));
    clear_log();
    void* element = item(99);
    bool closed = false;
    int result = -1;
    std::atomic<bool> returned(false);
    std::thread consumer([&] {
      if (c.deadline_sec >= 0) {
        timespec deadline = {static_cast<time_t>(c.deadline_sec), 0};
        result = q->pop(&element, &deadline, &closed);
      } else {
        TimeDiff timeout(true);
        timeout.add_sec(c.timeout_sec);
        result = q->pop(&element, timeout, &closed);
      }
      returned = true;
    });
    // A pop that does not wait must fail here, not hang the test.
    while (count_logged_containing("[BlockingQueue] about to wait") < 1 && !returned) std::this_thread::yield();
    EXPECT_FALSE(returned) << "returned without waiting";
    ASSERT_EQ(0, c.close ? q->close() : q->push(item(8)));
    consumer.join();
    EXPECT_EQ(0, result);
    EXPECT_EQ(c.close ? nullptr : item(8), element);
    EXPECT_EQ(c.close, closed);
    EXPECT_EQ(0, count_logged_containing("failed"));
    EXPECT_EQ(0, count_logged_containing("error"));
  }
}

TEST_F(BlockingQueueTest, ManyProducersAndConsumersDeliverEachItemOnce) {
  std::unique_ptr<BlockingQueue> q(BlockingQueue::createInstance("Jobs", false));
  const int kProducers = 4;
  const int kConsumers = 4;
  const uintptr_t kPerProducer = 500;
  std::vector<std::vector<uintptr_t>> received(kConsumers);
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c) {
    consumers.emplace_back([&, c] {
      for (;;) {
        void* element = nullptr;
        bool closed = false;
        ASSERT_EQ(0, q->pop(&element, kNoLimit, &closed));
        if (element == nullptr) {
          ASSERT_TRUE(closed);
          return;
        }
        received[c].push_back(reinterpret_cast<uintptr_t>(element));
      }
    });
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (uintptr_t n = 0; n < kPerProducer; ++n) ASSERT_EQ(0, q->push(item(1 + p * kPerProducer + n)));
    });
  }
  for (std::thread& t : producers) t.join();
  ASSERT_EQ(0, q->close());
  for (std::thread& t : consumers) t.join();

  std::vector<int> times(kProducers * kPerProducer + 1, 0);
  for (const std::vector<uintptr_t>& got : received) {
    uintptr_t last_of[kProducers] = {};
    for (uintptr_t v : got) {
      ASSERT_GE(v, 1u);
      ASSERT_LT(v, times.size());
      ++times[v];
      // Each producer's items reach any one consumer in the order pushed.
      uintptr_t p = (v - 1) / kPerProducer;
      EXPECT_LT(last_of[p], v);
      last_of[p] = v;
    }
  }
  for (size_t v = 1; v < times.size(); ++v) ASSERT_EQ(1, times[v]) << "item " << v;
}

TEST_F(BlockingQueueTest, DeletingAQueueWithElementsWarnsOnce) {
  BlockingQueue* empty = BlockingQueue::createInstance("Empty", false);
  delete empty;
  EXPECT_TRUE(log_texts().empty());
  BlockingQueue* full = BlockingQueue::createInstance("Full", false);
  full->push(item(1));
  full->push(item(2));
  delete full;
  EXPECT_EQ((Lines{"[Full] ~BlockingQueueImpl: memory leak"}), log_texts());
}

TEST_F(BlockingQueueTest, PlainQueueTakesTheOldestAndRefusesAnEmptyPop) {
  Queue<int> q;
  for (int v : {1, 2, 3}) ASSERT_EQ(0, q.push(v));
  int value = 0;
  for (int v : {1, 2, 3}) {
    ASSERT_EQ(0, q.pop(&value));
    EXPECT_EQ(v, value);
  }
  EXPECT_EQ(0, q.size());
  value = 42;
  EXPECT_EQ(3, q.pop(&value));
  EXPECT_EQ(42, value);
  EXPECT_EQ((Lines{"[Queue] pop: failed 3"}), log_texts());
}
