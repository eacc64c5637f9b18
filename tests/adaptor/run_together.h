// Starts n threads that wait at a gate, opens it once all of them are
// there (or after ten seconds), and joins them: fn(i) runs on thread i and
// its result is element i. Used to make calls overlap as much as threads can.
#ifndef OMBRIX_TESTS_RUN_TOGETHER_H
#define OMBRIX_TESTS_RUN_TOGETHER_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

inline std::vector<int> run_together(int n, const std::function<int(int)>& fn) {
  std::mutex mutex;
  std::condition_variable changed;
  int ready = 0;
  bool go = false;
  std::vector<int> results(n, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      {
        std::unique_lock<std::mutex> lock(mutex);
        ++ready;
        changed.notify_all();
        changed.wait(lock, [&] { return go; });
      }
      results[i] = fn(i);
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return ready == n; });
    go = true;
    changed.notify_all();
  }
  for (std::thread& t : threads) t.join();
  return results;
}

#endif  // OMBRIX_TESTS_RUN_TOGETHER_H
