// Entry point of the benchmark program.
//
// The library writes every passing log message to the Android log and to
// standard output. Here both are discarded so that the logging benchmarks
// measure the library's own work: __android_log_print is defined by this
// program (exported, so it takes the place of the Android log library's for
// the shared library too) and returns at once, and standard output is
// reopened on /dev/null. The benchmark results therefore go to standard
// error and, with --benchmark_out, to a file.
//
// Two things make the process the one a device runs the library in:
// - it has a second thread before the first repetition, as a process with a
//   Java runtime always has; the C library takes its stdio and other locks
//   only once a process has more than one thread, and that stays so;
// - the stand-in of __android_log_print reads the clock, as the Android log
//   stamps every record with the time (and as spdlog's logger stamps every
//   message it passes, so both sides of the log pair read it once).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <time.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#ifndef OMBRIX_BENCH_FLAGS
#define OMBRIX_BENCH_FLAGS "unknown"
#endif

extern "C" __attribute__((visibility("default"))) int __android_log_print(int, const char*, const char*, ...) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  benchmark::DoNotOptimize(now);
  return 1;
}

namespace {

// A thread that waits for the end of the program.
class IdleThread {
 public:
  IdleThread() : thread([this] {
      std::unique_lock<std::mutex> lock(mutex);
      woken.wait(lock, [this] { return done; });
    }) {}
  ~IdleThread() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    woken.notify_one();
    thread.join();
  }

 private:
  std::mutex mutex;
  std::condition_variable woken;
  bool done = false;
  std::thread thread;
};

}  // namespace

int main(int argc, char** argv) {
  if (freopen("/dev/null", "w", stdout) == nullptr) {
    perror("ombrix_bench: cannot discard standard output");
    return 1;
  }
  IdleThread second_thread;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Every side of every pair, the library and the peers' own code alike, is
  // compiled with these (scripts/bench.sh sets them).
  benchmark::AddCustomContext("ombrix_build_flags", OMBRIX_BENCH_FLAGS);
  benchmark::ConsoleReporter console;
  console.SetOutputStream(&std::cerr);
  console.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&console);
  benchmark::Shutdown();
  return 0;
}
