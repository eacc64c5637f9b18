// Entry point of the benchmark program.
//
// The library writes every passing log message to the Android log and to
// standard output. Here both are discarded so that the logging benchmarks
// measure the library's own work: __android_log_print is defined by this
// program (exported, so it takes the place of the Android log library's for
// the shared library too) and returns at once, and standard output is
// reopened on /dev/null. The benchmark results therefore go to standard
// error and, with --benchmark_out, to a file.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <iostream>

extern "C" __attribute__((visibility("default"))) int __android_log_print(int, const char*, const char*, ...) {
  return 1;
}

int main(int argc, char** argv) {
  if (freopen("/dev/null", "w", stdout) == nullptr) {
    perror("ombrix_bench: cannot discard standard output");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::ConsoleReporter console;
  console.SetOutputStream(&std::cerr);
  console.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&console);
  benchmark::Shutdown();
  return 0;
}
