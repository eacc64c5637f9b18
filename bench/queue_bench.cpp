// The blocking queue against a std::mutex + std::condition_variable +
// std::deque queue and the concurrent queue library's blocking queue: a
// two-thread ping-pong (one round trip per iteration) and four producers
// handing elements to four consumers, both in wall-clock time since the
// measuring thread spends most of it blocked; and our queue alone, one push
// and one pop with many elements held against with few, which shows what a
// pop costs as the queue grows.
#include <benchmark/benchmark.h>
#include <blockingconcurrentqueue.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "vx_loc_fw/sync.h"
#include "vx_loc_fw/timestamp.h"

namespace {

class OursQueue {
 public:
  OursQueue() : queue(vx_loc_fw::BlockingQueue::createInstance("Bench", false)) {}
  ~OursQueue() {
    if (queue != nullptr) queue->close();
    delete queue;
  }
  bool ok() const { return queue != nullptr; }
  void push(void* element) { queue->push(element); }
  void* pop() {
    void* element = nullptr;
    queue->pop(&element, vx_loc_fw::TimeDiff(false), nullptr);
    return element;
  }

 private:
  vx_loc_fw::BlockingQueue* queue;
};

// The queue a user writes with the standard library.
class StdQueue {
 public:
  bool ok() const { return true; }
  void push(void* element) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      elements.push_back(element);
    }
    ready.notify_one();
  }
  void* pop() {
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [this] { return !elements.empty(); });
    void* element = elements.front();
    elements.pop_front();
    return element;
  }

 private:
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<void*> elements;
};

class MoodycamelQueue {
 public:
  bool ok() const { return true; }
  void push(void* element) { queue.enqueue(element); }
  void* pop() {
    void* element = nullptr;
    queue.wait_dequeue(element);
    return element;
  }

 private:
  moodycamel::BlockingConcurrentQueue<void*> queue;
};

int ball;
int stop;

template <typename Queue>
void BM_QueuePingPong(benchmark::State& state) {
  Queue there;
  Queue back;
  if (!there.ok() || !back.ok()) {
    state.SkipWithError("no queue");
    return;
  }
  std::thread partner([&] {
    for (;;) {
      void* element = there.pop();
      if (element == &stop) break;
      back.push(element);
    }
  });
  for (auto _ : state) {
    there.push(&ball);
    benchmark::DoNotOptimize(back.pop());
  }
  there.push(&stop);
  partner.join();
}
BENCHMARK_TEMPLATE(BM_QueuePingPong, OursQueue)->Name("BM_QueuePingPong_Ours")->UseRealTime();
BENCHMARK_TEMPLATE(BM_QueuePingPong, StdQueue)->Name("BM_QueuePingPong_StdDeque")->UseRealTime();
BENCHMARK_TEMPLATE(BM_QueuePingPong, MoodycamelQueue)->Name("BM_QueuePingPong_Moodycamel")->UseRealTime();

const int kSides = 4;                 // producers, and as many consumers
const int kElementsPerThread = 5000;  // each producer pushes, each consumer pops, this many

// The threads of one iteration are started before its clock starts and
// joined after it stops: the time runs from releasing them all at once to
// the last one's finishing, so it holds only the queue's work.
template <typename Queue>
void BM_Queue4P4C(benchmark::State& state) {
  Queue queue;
  if (!queue.ok()) {
    state.SkipWithError("no queue");
    return;
  }
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<Clock::time_point> finished(2 * kSides);
    std::vector<std::thread> threads;
    auto run = [&](int index, bool producer) {
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      for (int n = 0; n < kElementsPerThread; ++n) {
        if (producer) {
          queue.push(&ball);
        } else {
          benchmark::DoNotOptimize(queue.pop());
        }
      }
      finished[index] = Clock::now();
    };
    for (int i = 0; i < kSides; ++i) {
      threads.emplace_back(run, 2 * i, true);
      threads.emplace_back(run, 2 * i + 1, false);
    }
    while (ready.load() < 2 * kSides) std::this_thread::yield();
    const Clock::time_point start = Clock::now();
    go.store(true, std::memory_order_release);
    for (std::thread& t : threads) t.join();
    Clock::time_point last = start;
    for (const Clock::time_point& t : finished) last = std::max(last, t);
    state.SetIterationTime(std::chrono::duration<double>(last - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kSides * kElementsPerThread);
}
BENCHMARK_TEMPLATE(BM_Queue4P4C, OursQueue)->Name("BM_Queue4P4C_Ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Queue4P4C, StdQueue)
    ->Name("BM_Queue4P4C_StdDeque")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Queue4P4C, MoodycamelQueue)
    ->Name("BM_Queue4P4C_Moodycamel")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One push and one pop on one thread while `held` elements stay queued: the
// pop takes the oldest, which is as old as the backlog is long.
void BM_QueueBacklog(benchmark::State& state, int held) {
  OursQueue queue;
  if (!queue.ok()) {
    state.SkipWithError("no queue");
    return;
  }
  for (int n = 0; n < held; ++n) queue.push(&ball);
  for (auto _ : state) {
    queue.push(&ball);
    benchmark::DoNotOptimize(queue.pop());
  }
  for (int n = 0; n < held; ++n) queue.pop();
}
BENCHMARK_CAPTURE(BM_QueueBacklog, 10, 10)->Name("BM_QueueBacklog10_Ours");
BENCHMARK_CAPTURE(BM_QueueBacklog, 100000, 100000)->Name("BM_QueueBacklog100000_Ours");

}  // namespace
