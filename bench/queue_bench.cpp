// The blocking queue against a std::mutex + std::condition_variable +
// std::deque queue and the concurrent queue library's blocking queue: a
// two-thread ping-pong (one round trip per iteration) and four producers
// handing elements to four consumers. Wall-clock time, since the measuring
// thread spends most of it blocked.
#include <benchmark/benchmark.h>
#include <blockingconcurrentqueue.h>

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
    queue->close();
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

template <typename Queue>
void BM_Queue4P4C(benchmark::State& state) {
  Queue queue;
  if (!queue.ok()) {
    state.SkipWithError("no queue");
    return;
  }
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kSides; ++i) {
      threads.emplace_back([&] {
        for (int n = 0; n < kElementsPerThread; ++n) queue.push(&ball);
      });
      threads.emplace_back([&] {
        for (int n = 0; n < kElementsPerThread; ++n) benchmark::DoNotOptimize(queue.pop());
      });
    }
    for (std::thread& t : threads) t.join();
  }
  state.SetItemsProcessed(state.iterations() * kSides * kElementsPerThread);
}
BENCHMARK_TEMPLATE(BM_Queue4P4C, OursQueue)->Name("BM_Queue4P4C_Ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Queue4P4C, StdQueue)->Name("BM_Queue4P4C_StdDeque")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Queue4P4C, MoodycamelQueue)
    ->Name("BM_Queue4P4C_Moodycamel")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
