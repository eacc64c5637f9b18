// The blocking queue against a std::mutex + std::condition_variable +
// std::deque queue and the concurrent queue library's blocking queue. The
// std queue's consumers watch before they sleep exactly as ours do (the one
// policy of sync/spin_policy.h, on a size published under the lock); it
// comes as a user writes it, notifying after the unlock, and as ours
// signals, notifying under the lock. Measured:
// - ping-pong, one round trip per iteration between two threads, on the
//   CPUs the program may use and with both threads on one CPU;
// - N producers handing a fixed number of elements to N consumers over one
//   queue, for N = 1, 4, 16 and 64, and 4 a side on one CPU;
// - ours alone, one push and one pop with many elements held against with
//   few, which shows whether a pop's cost grows with the queue.
// The threaded benchmarks report wall-clock time and, as the counter
// cpu_per_item, the CPU time all their threads spent per round trip or per
// element: a queue that spins instead of sleeping is fast and costs battery.
#include <benchmark/benchmark.h>
#include <blockingconcurrentqueue.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "spin_policy.h"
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

// Where the std queue's push notifies its consumers.
enum class Notify { kAfterUnlock, kUnderLock };

// The queue a user writes with the standard library, given our queue's
// watch: a consumer about to wait first watches the element count, which
// every change publishes under the lock, as our queue does with its state.
template <Notify kNotify>
class StdQueue {
 public:
  bool ok() const { return true; }
  void push(void* element) {
    std::unique_lock<std::mutex> lock(mutex);
    elements.push_back(element);
    publish_locked();
    if (kNotify == Notify::kUnderLock) {
      ready.notify_one();
      return;
    }
    lock.unlock();
    ready.notify_one();
  }
  void* pop() {
    vx_loc_fw::watch_while([this] { return __atomic_load_n(&published_size, __ATOMIC_RELAXED) == 0; });
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [this] { return !elements.empty(); });
    void* element = elements.front();
    elements.pop_front();
    publish_locked();
    return element;
  }

 private:
  void publish_locked() { __atomic_store_n(&published_size, static_cast<int>(elements.size()), __ATOMIC_RELAXED); }

  std::mutex mutex;
  std::condition_variable ready;
  std::deque<void*> elements;
  int published_size = 0;
};
using StdQueueNotifyAfterUnlock = StdQueue<Notify::kAfterUnlock>;
using StdQueueNotifyUnderLock = StdQueue<Notify::kUnderLock>;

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

double clock_ns(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return now.tv_sec * 1e9 + now.tv_nsec;
}

// Pins the calling thread (and so the threads it starts) to the first CPU it
// may use, for the lifetime of the object; the threads started meanwhile
// keep that one CPU.
class OnOneCpu {
 public:
  OnOneCpu() {
    ok = pthread_getaffinity_np(pthread_self(), sizeof(saved), &saved) == 0;
    if (!ok) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ok = pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
  }
  ~OnOneCpu() {
    if (ok) pthread_setaffinity_np(pthread_self(), sizeof(saved), &saved);
  }
  bool ok;

 private:
  cpu_set_t saved;
};

template <typename Queue>
void ping_pong(benchmark::State& state) {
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
  clockid_t partner_clock;
  if (pthread_getcpuclockid(partner.native_handle(), &partner_clock) != 0) {
    state.SkipWithError("no CPU clock for the partner thread");
    there.push(&stop);
    partner.join();
    return;
  }
  const double cpu_before = clock_ns(CLOCK_THREAD_CPUTIME_ID) + clock_ns(partner_clock);
  for (auto _ : state) {
    there.push(&ball);
    benchmark::DoNotOptimize(back.pop());
  }
  const double cpu_after = clock_ns(CLOCK_THREAD_CPUTIME_ID) + clock_ns(partner_clock);
  there.push(&stop);
  partner.join();
  state.counters["cpu_per_item"] = (cpu_after - cpu_before) / std::max<double>(1, state.iterations());
  state.SetItemsProcessed(state.iterations());
}

template <typename Queue>
void BM_QueuePingPong(benchmark::State& state) {
  ping_pong<Queue>(state);
}
BENCHMARK_TEMPLATE(BM_QueuePingPong, OursQueue)->Name("BM_QueuePingPong_Ours")->UseRealTime();
BENCHMARK_TEMPLATE(BM_QueuePingPong, StdQueueNotifyAfterUnlock)->Name("BM_QueuePingPong_StdDeque")->UseRealTime();
BENCHMARK_TEMPLATE(BM_QueuePingPong, MoodycamelQueue)->Name("BM_QueuePingPong_Moodycamel")->UseRealTime();

// Both threads on one CPU: a consumer that waits for the other thread by
// spinning only delays it.
template <typename Queue>
void BM_QueuePingPongOneCpu(benchmark::State& state) {
  OnOneCpu pinned;
  if (!pinned.ok) {
    state.SkipWithError("cannot pin to one CPU");
    return;
  }
  ping_pong<Queue>(state);
}
BENCHMARK_TEMPLATE(BM_QueuePingPongOneCpu, OursQueue)->Name("BM_QueuePingPongOneCpu_Ours")->UseRealTime();
BENCHMARK_TEMPLATE(BM_QueuePingPongOneCpu, StdQueueNotifyAfterUnlock)
    ->Name("BM_QueuePingPongOneCpu_StdDeque")
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_QueuePingPongOneCpu, StdQueueNotifyUnderLock)
    ->Name("BM_QueuePingPongOneCpu_StdDequeNotifyUnderLock")
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_QueuePingPongOneCpu, MoodycamelQueue)
    ->Name("BM_QueuePingPongOneCpu_Moodycamel")
    ->UseRealTime();

// Elements handed over per iteration, whatever the number of threads, so the
// time per element compares across the thread counts.
const int kElements = 64000;

// `sides` producers push kElements / sides elements each, and as many
// consumers pop as many each, over one queue. The threads of an iteration
// are started and wait at a gate before its clock starts, and are joined
// after it stops: the time runs from opening the gate to the last thread's
// finishing, so it holds only the queue's work. Each thread measures its own
// CPU time over the same span.
template <typename Queue>
void many_to_many(benchmark::State& state, int sides) {
  Queue queue;
  if (!queue.ok()) {
    state.SkipWithError("no queue");
    return;
  }
  const int per_thread = kElements / sides;
  using Clock = std::chrono::steady_clock;
  double cpu_ns = 0;
  for (auto _ : state) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<Clock::time_point> finished(2 * sides);
    std::vector<double> cpu(2 * sides);
    std::vector<std::thread> threads;
    auto run = [&](int index, bool producer) {
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      const double cpu_start = clock_ns(CLOCK_THREAD_CPUTIME_ID);
      for (int n = 0; n < per_thread; ++n) {
        if (producer) {
          queue.push(&ball);
        } else {
          benchmark::DoNotOptimize(queue.pop());
        }
      }
      finished[index] = Clock::now();
      cpu[index] = clock_ns(CLOCK_THREAD_CPUTIME_ID) - cpu_start;
    };
    for (int i = 0; i < sides; ++i) {
      threads.emplace_back(run, 2 * i, true);
      threads.emplace_back(run, 2 * i + 1, false);
    }
    while (ready.load() < 2 * sides) std::this_thread::yield();
    const Clock::time_point start = Clock::now();
    go.store(true, std::memory_order_release);
    for (std::thread& t : threads) t.join();
    Clock::time_point last = start;
    for (const Clock::time_point& t : finished) last = std::max(last, t);
    state.SetIterationTime(std::chrono::duration<double>(last - start).count());
    for (double c : cpu) cpu_ns += c;
  }
  const double items = static_cast<double>(state.iterations()) * per_thread * sides;
  state.counters["cpu_per_item"] = cpu_ns / std::max(1.0, items);
  state.SetItemsProcessed(static_cast<int64_t>(items));
}

template <typename Queue>
void BM_QueueSides(benchmark::State& state, int sides) {
  many_to_many<Queue>(state, sides);
}

template <typename Queue>
void BM_QueueSidesOneCpu(benchmark::State& state, int sides) {
  OnOneCpu pinned;
  if (!pinned.ok) {
    state.SkipWithError("cannot pin to one CPU");
    return;
  }
  many_to_many<Queue>(state, sides);
}

// Registers one many-to-many benchmark per queue, named
// BM_Queue<sides>P<sides>C<suffix>_<queue>.
template <typename Queue>
void register_sides(const char* queue_name, int sides, bool one_cpu) {
  const std::string name = "BM_Queue" + std::to_string(sides) + "P" + std::to_string(sides) + "C" +
                           (one_cpu ? "OneCpu" : "") + "_" + queue_name;
  benchmark::RegisterBenchmark(name.c_str(), one_cpu ? BM_QueueSidesOneCpu<Queue> : BM_QueueSides<Queue>, sides)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

const bool registered = [] {
  for (int sides : {1, 4, 16, 64}) {
    register_sides<OursQueue>("Ours", sides, false);
    register_sides<StdQueueNotifyAfterUnlock>("StdDeque", sides, false);
    register_sides<StdQueueNotifyUnderLock>("StdDequeNotifyUnderLock", sides, false);
    register_sides<MoodycamelQueue>("Moodycamel", sides, false);
  }
  register_sides<OursQueue>("Ours", 4, true);
  register_sides<StdQueueNotifyAfterUnlock>("StdDeque", 4, true);
  register_sides<StdQueueNotifyUnderLock>("StdDequeNotifyUnderLock", 4, true);
  register_sides<MoodycamelQueue>("Moodycamel", 4, true);
  return true;
}();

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
