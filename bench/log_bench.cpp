// Logging against spdlog, and an uncontended mutex lock/unlock pair as the
// floor of a filtered message. The same message and arguments everywhere; our
// output is discarded as bench_main.cpp describes. spdlog's passing message
// is measured three times: by its asynchronous logger, whose one worker
// thread formats the whole line and writes it to standard output, as our
// call hands its line to the library's writer thread (the fair peer); on the
// caller's thread with a sink that formats the whole line with its pattern
// into a memory buffer (synchronous, nothing written); and with a null sink,
// which formats only the message, as a floor. The _EntriesN rows repeat our
// filtered and passing calls with N other tags holding levels of their own;
// the VerboseTag, SetFlush and SetFlushAll rows show that a lookup, a set and
// a removal cost the same whatever the per-tag table holds.
#include <benchmark/benchmark.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>

#include "vx_loc_fw/log.h"

namespace {

const char kTag[] = "Bench";
const char kSource[] = "modem";

std::shared_ptr<spdlog::logger> null_logger(spdlog::level::level_enum level) {
  auto logger = std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>());
  logger->set_level(level);
  return logger;
}

// Formats each message's whole line, "[VXALOG-Bench] message" like our
// standard-output line, into a buffer that is then thrown away.
class MemoryLineSink : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    line.clear();
    formatter_->format(msg, line);
    benchmark::DoNotOptimize(line.data());
  }
  void flush_() override {}

 private:
  spdlog::memory_buf_t line;
};

// Formats each message's whole line like MemoryLineSink and writes the lines
// to standard output (/dev/null here) as our writer thread does: with one
// write(2) for up to kBatchLines lines, the most our writer writes at once,
// the rest at flush. Only the thread pool's one worker calls it, so it takes
// no lock, as our writer takes none around its writes.
class StdoutBatchSink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 public:
  ~StdoutBatchSink() override { flush_(); }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    formatter_->format(msg, lines);
    if (++count == kBatchLines) flush_();
  }
  void flush_() override {
    for (size_t done = 0; done < lines.size();) {
      const ssize_t n = write(STDOUT_FILENO, lines.data() + done, lines.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    lines.clear();
    count = 0;
  }

 private:
  static const int kBatchLines = 256;
  spdlog::memory_buf_t lines;
  int count = 0;
};

// Our writer holds 256 KiB of waiting lines, each costing an 8-byte header
// and its bytes with the newline padded to 8: 72 bytes for the lines written
// here (57 to 63 bytes with the newline). The peer's queue holds as many.
const size_t kQueuedLines = 256 * 1024 / 72;

// A logger whose lines go through a queue to one worker thread; a message
// that finds the queue full waits for room ("block"), as a line of ours
// handed over by a thread that may wait does (it waits, within a bound,
// while the output takes bytes; nothing is dropped). The thread pool lives
// as long as the logger.
struct AsyncLineLogger {
  AsyncLineLogger()
      : pool(std::make_shared<spdlog::details::thread_pool>(kQueuedLines, 1)),
        logger(std::make_shared<spdlog::async_logger>("VXALOG-Bench", std::make_shared<StdoutBatchSink>(), pool,
                                                      spdlog::async_overflow_policy::block)) {
    logger->set_pattern("[%n] %v");
    logger->set_level(spdlog::level::info);
  }
  ~AsyncLineLogger() {
    // Everything queued is written before the pool's thread ends.
    logger->flush();
    logger.reset();
  }
  std::shared_ptr<spdlog::details::thread_pool> pool;
  std::shared_ptr<spdlog::async_logger> logger;
};

std::shared_ptr<spdlog::logger> line_logger() {
  auto logger = std::make_shared<spdlog::logger>("VXALOG-Bench", std::make_shared<MemoryLineSink>());
  logger->set_pattern("[%n] %v");
  logger->set_level(spdlog::level::info);
  return logger;
}

// The global threshold for the duration of one benchmark; back to silence after.
class LogLevelScope {
 public:
  explicit LogLevelScope(vx_loc_fw::ERROR_LEVEL level) { vx_loc_fw::log_set_global_level(level); }
  ~LogLevelScope() { vx_loc_fw::log_set_global_level(static_cast<vx_loc_fw::ERROR_LEVEL>(0)); }
};

void BM_LogFiltered_Ours(benchmark::State& state) {
  LogLevelScope level(vx_loc_fw::EL_INFO);
  unsigned int request = 0;
  for (auto _ : state) {
    vx_loc_fw::log_debug(kTag, "request %u answered with status %d by %s", request++, 0, kSource);
  }
}
BENCHMARK(BM_LogFiltered_Ours);

void BM_LogFiltered_Spdlog(benchmark::State& state) {
  auto logger = null_logger(spdlog::level::info);
  unsigned int request = 0;
  for (auto _ : state) {
    logger->debug("request {} answered with status {} by {}", request++, 0, kSource);
  }
}
BENCHMARK(BM_LogFiltered_Spdlog);

void BM_MutexLockUnlock_Floor(benchmark::State& state) {
  std::mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    benchmark::ClobberMemory();
    mutex.unlock();
  }
}
BENCHMARK(BM_MutexLockUnlock_Floor);

void BM_LogPassing_Ours(benchmark::State& state) {
  LogLevelScope level(vx_loc_fw::EL_INFO);
  unsigned int request = 0;
  for (auto _ : state) {
    vx_loc_fw::log_info(kTag, "request %u answered with status %d by %s", request++, 0, kSource);
  }
}
BENCHMARK(BM_LogPassing_Ours);

void BM_LogPassing_SpdlogLine(benchmark::State& state) {
  auto logger = line_logger();
  unsigned int request = 0;
  for (auto _ : state) {
    logger->info("request {} answered with status {} by {}", request++, 0, kSource);
  }
}
BENCHMARK(BM_LogPassing_SpdlogLine);

void BM_LogPassing_SpdlogAsyncLine(benchmark::State& state) {
  AsyncLineLogger async;
  unsigned int request = 0;
  for (auto _ : state) {
    async.logger->info("request {} answered with status {} by {}", request++, 0, kSource);
  }
}
BENCHMARK(BM_LogPassing_SpdlogAsyncLine);

void BM_LogPassing_Spdlog(benchmark::State& state) {
  auto logger = null_logger(spdlog::level::info);
  unsigned int request = 0;
  for (auto _ : state) {
    logger->info("request {} answered with status {} by {}", request++, 0, kSource);
  }
}
BENCHMARK(BM_LogPassing_Spdlog);

// N tags other than kTag with levels of their own, the same as the global
// one, for the duration of one benchmark.
class TagLevelsScope {
 public:
  explicit TagLevelsScope(int entries) {
    for (int i = 0; i < entries; ++i) {
      vx_loc_fw::log_set_local_level_for_tag(("BenchTag" + std::to_string(i)).c_str(), vx_loc_fw::EL_INFO);
    }
  }
  ~TagLevelsScope() { vx_loc_fw::log_flush_all_local_level(); }
};

template <int kEntries>
void BM_LogFiltered_Entries(benchmark::State& state) {
  LogLevelScope level(vx_loc_fw::EL_INFO);
  TagLevelsScope entries(kEntries);
  unsigned int request = 0;
  for (auto _ : state) {
    vx_loc_fw::log_debug(kTag, "request %u answered with status %d by %s", request++, 0, kSource);
  }
}

template <int kEntries>
void BM_LogPassing_Entries(benchmark::State& state) {
  LogLevelScope level(vx_loc_fw::EL_INFO);
  TagLevelsScope entries(kEntries);
  unsigned int request = 0;
  for (auto _ : state) {
    vx_loc_fw::log_info(kTag, "request %u answered with status %d by %s", request++, 0, kSource);
  }
}

void BM_LogFiltered_Entries0_Ours(benchmark::State& state) { BM_LogFiltered_Entries<0>(state); }
void BM_LogFiltered_Entries10_Ours(benchmark::State& state) { BM_LogFiltered_Entries<10>(state); }
void BM_LogFiltered_Entries100_Ours(benchmark::State& state) { BM_LogFiltered_Entries<100>(state); }
void BM_LogPassing_Entries0_Ours(benchmark::State& state) { BM_LogPassing_Entries<0>(state); }
void BM_LogPassing_Entries10_Ours(benchmark::State& state) { BM_LogPassing_Entries<10>(state); }
void BM_LogPassing_Entries100_Ours(benchmark::State& state) { BM_LogPassing_Entries<100>(state); }
BENCHMARK(BM_LogFiltered_Entries0_Ours);
BENCHMARK(BM_LogFiltered_Entries10_Ours);
BENCHMARK(BM_LogFiltered_Entries100_Ours);
BENCHMARK(BM_LogPassing_Entries0_Ours);
BENCHMARK(BM_LogPassing_Entries10_Ours);
BENCHMARK(BM_LogPassing_Entries100_Ours);

// With one tag at verbose no message is filtered by the highest level alone:
// a filtered call then looks its tag up in the table.
template <int kEntries>
void BM_LogFilteredVerboseTag_Entries(benchmark::State& state) {
  LogLevelScope level(vx_loc_fw::EL_INFO);
  TagLevelsScope entries(kEntries);
  vx_loc_fw::log_set_local_level_for_tag("BenchVerbose", vx_loc_fw::EL_VERBOSE);
  unsigned int request = 0;
  for (auto _ : state) {
    vx_loc_fw::log_debug(kTag, "request %u answered with status %d by %s", request++, 0, kSource);
  }
}

// A tag's level set and removed again, beside kEntries other tags.
template <int kEntries>
void BM_LogSetFlush_Entries(benchmark::State& state) {
  TagLevelsScope entries(kEntries);
  for (auto _ : state) {
    vx_loc_fw::log_set_local_level_for_tag(kTag, vx_loc_fw::EL_DEBUG);
    vx_loc_fw::log_flush_local_level_for_tag(kTag);
  }
}

// A tag's level set and every level removed, after kTags other tags had
// levels once (the table keeps their places).
template <int kTags>
void BM_LogSetFlushAll_Tags(benchmark::State& state) {
  { TagLevelsScope earlier(kTags); }
  for (auto _ : state) {
    vx_loc_fw::log_set_local_level_for_tag(kTag, vx_loc_fw::EL_DEBUG);
    vx_loc_fw::log_flush_all_local_level();
  }
}

void BM_LogFilteredVerboseTag_Entries0_Ours(benchmark::State& state) { BM_LogFilteredVerboseTag_Entries<0>(state); }
void BM_LogFilteredVerboseTag_Entries1000_Ours(benchmark::State& state) {
  BM_LogFilteredVerboseTag_Entries<1000>(state);
}
void BM_LogSetFlush_Entries0_Ours(benchmark::State& state) { BM_LogSetFlush_Entries<0>(state); }
void BM_LogSetFlush_Entries1000_Ours(benchmark::State& state) { BM_LogSetFlush_Entries<1000>(state); }
void BM_LogSetFlushAll_Tags0_Ours(benchmark::State& state) { BM_LogSetFlushAll_Tags<0>(state); }
void BM_LogSetFlushAll_Tags1000_Ours(benchmark::State& state) { BM_LogSetFlushAll_Tags<1000>(state); }
BENCHMARK(BM_LogFilteredVerboseTag_Entries0_Ours);
BENCHMARK(BM_LogFilteredVerboseTag_Entries1000_Ours);
BENCHMARK(BM_LogSetFlush_Entries0_Ours);
BENCHMARK(BM_LogSetFlush_Entries1000_Ours);
BENCHMARK(BM_LogSetFlushAll_Tags0_Ours);
BENCHMARK(BM_LogSetFlushAll_Tags1000_Ours);

}  // namespace
