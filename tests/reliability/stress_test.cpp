// Many threads at once on the queue, the threads and the log, with bounded
// run time: each case moves a fixed amount of work and every wait has a
// time-out, so a lost wake-up fails the test instead of hanging it. Meant to
// run under ThreadSanitizer as well as in the plain builds.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "log_capture.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"
#include "vx_loc_fw/timestamp.h"

namespace {

using namespace vx_loc_fw;

// Runs a function object on a Thread.
template <typename Fn>
class FnRunnable : public Runnable {
 public:
  explicit FnRunnable(Fn fn) : body(fn) {}
  void run() override { body(); }

 private:
  Fn body;
};

template <typename Fn>
Thread* start(const char* name, Fn fn) {
  Thread* t = Thread::createInstance(name, new FnRunnable<Fn>(fn), true);
  EXPECT_NE(nullptr, t);
  if (t != nullptr) {
    EXPECT_EQ(0, t->launch());
  }
  return t;
}

void join_all(std::vector<Thread*>& threads) {
  for (Thread* t : threads) {
    if (t == nullptr) continue;
    EXPECT_EQ(0, t->join());
    delete t;
  }
  threads.clear();
}

TimeDiff seconds(int n) {
  TimeDiff t(true);
  t.add_sec(n);
  return t;
}

// ThreadSanitizer makes every push and pop many times slower, so its build
// moves a tenth of the million.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OMBRIX_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(OMBRIX_UNDER_TSAN)
const int kMillionOrLess = 100000;
#else
const int kMillionOrLess = 1000000;
#endif

// Producers and consumers on one queue, bounded by count: every element must
// come out exactly once, however long the queue grows meanwhile. Closing with
// elements still queued lets the consumers drain them, then wakes them all.
TEST(QueueStress, EveryItemArrivesExactlyOnceAndCloseWakesEveryone) {
  struct Case {
    int sides;  // producers, and as many consumers
    int perProducer;
  };
  for (const Case& c : {Case{4, 10000}, Case{8, kMillionOrLess / 8}}) {
    SCOPED_TRACE(c.sides);
    BlockingQueue* queue = BlockingQueue::createInstance("stress", false);
    ASSERT_NE(nullptr, queue);
    // Item p * perProducer + i is pushed as the address of its counter.
    std::vector<std::atomic<int>> received(c.sides * c.perProducer);
    std::atomic<int> consumed{0}, woken_by_close{0}, timeouts{0}, failures{0};

    std::vector<Thread*> consumers;
    for (int i = 0; i < c.sides; ++i) {
      consumers.push_back(start("consumer", [&] {
        for (;;) {
          void* element = nullptr;
          bool closed = false;
          if (queue->pop(&element, seconds(20), &closed) != 0) {
            ++failures;
            break;
          }
          if (element != nullptr) {
            static_cast<std::atomic<int>*>(element)->fetch_add(1, std::memory_order_relaxed);
            consumed.fetch_add(1, std::memory_order_relaxed);
          } else if (closed) {
            ++woken_by_close;
            break;
          } else {
            ++timeouts;  // 20 s without an item: the queue lost a wake-up
            break;
          }
        }
      }));
    }
    std::vector<Thread*> producers;
    for (int p = 0; p < c.sides; ++p) {
      producers.push_back(start("producer", [&, p] {
        for (int i = 0; i < c.perProducer; ++i) {
          if (queue->push(&received[p * c.perProducer + i]) != 0) ++failures;
        }
      }));
    }
    join_all(producers);
    EXPECT_EQ(0, queue->close());
    join_all(consumers);

    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(c.sides * c.perProducer, consumed.load());
    EXPECT_EQ(c.sides, woken_by_close.load());
    EXPECT_EQ(0, timeouts.load());
    int wrong = 0;
    for (const std::atomic<int>& r : received) wrong += r.load() != 1;
    EXPECT_EQ(0, wrong) << "items received other than exactly once";
    EXPECT_NE(0, queue->push(&received[0])) << "a closed queue takes no item";
    delete queue;
  }
}

TEST(QueueStress, CloseWakesConsumersBlockedOnAnEmptyQueue) {
  for (int round = 0; round < 20; ++round) {
    BlockingQueue* queue = BlockingQueue::createInstance("closing", false);
    ASSERT_NE(nullptr, queue);
    std::atomic<int> woken{0};
    std::vector<Thread*> consumers;
    for (int c = 0; c < 4; ++c) {
      consumers.push_back(start("waiter", [&] {
        void* element = reinterpret_cast<void*>(1);
        bool closed = false;
        if (queue->pop(&element, seconds(20), &closed) == 0 && element == nullptr && closed) ++woken;
      }));
    }
    EXPECT_EQ(0, queue->close());
    join_all(consumers);
    EXPECT_EQ(4, woken.load());
    delete queue;
  }
}

TEST(ThreadStress, LaunchAndJoinInALoop) {
  const int kRounds = 300, kAtOnce = 4;
  std::atomic<int> runs{0};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Thread*> threads;
    for (int i = 0; i < kAtOnce; ++i) threads.push_back(start("looped", [&] { ++runs; }));
    join_all(threads);
  }
  EXPECT_EQ(kRounds * kAtOnce, runs.load());
}

TEST(LogStress, WritersWhileLevelsAndTagsChange) {
  const int kWriters = 6, kLines = 400;
  // Error lines pass at every level the changer sets.
  ASSERT_EQ(0, log_set_global_level(EL_ERROR));
  test_support::clear_log();
  std::atomic<bool> stop{false};
  std::vector<Thread*> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.push_back(start("writer", [&, w] {
      const std::string tag = "Stress" + std::to_string(w % 3);
      for (int i = 0; i < kLines; ++i) {
        log_error(tag.c_str(), "writer %d line %d", w, i);
        log_debug(tag.c_str(), "writer %d detail %d", w, i);
        log_error_no_lock(tag.c_str(), "unlocked %d", i);
      }
    }));
  }
  Thread* changer = start("changer", [&] {
    int i = 0;
    while (!stop.load()) {
      const std::string tag = "Stress" + std::to_string(i % 3);
      EXPECT_EQ(0, log_set_local_level_for_tag(tag.c_str(), (i & 1) != 0 ? EL_VERBOSE : EL_ERROR));
      EXPECT_EQ(0, log_set_global_level((i & 2) != 0 ? EL_WARNING : EL_ERROR));
      if (i % 7 == 0) {
        EXPECT_EQ(0, log_flush_local_level_for_tag(tag.c_str()));
      }
      if (i % 11 == 0) {
        EXPECT_EQ(0, log_flush_all_local_level());
      }
      ++i;
    }
  });
  join_all(threads);
  stop = true;
  threads.push_back(changer);
  join_all(threads);
  EXPECT_EQ(0, log_flush_all_local_level());
  EXPECT_EQ(0, log_set_global_level(static_cast<ERROR_LEVEL>(0)));
  // Every error line got out whole, whatever the levels were at the time.
  EXPECT_EQ(kWriters * kLines, test_support::count_logged_containing(" line "));
  test_support::clear_log();
}

}  // namespace
