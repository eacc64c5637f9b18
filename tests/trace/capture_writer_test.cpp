// Capture on the library's background writer: the trace file made slow, or
// stalled, by this program's own write() and pread() (trace_io.h), never
// slows or changes a fix; the walk of an earlier trace does not hold up
// connect; a full queue of cards is said in a dropped card; a forked child
// captures nothing; and thousands of rotations under eight threads leave
// whole cards whose times run forward on every thread. Each case runs in a
// child process of its own (capture_child.h).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture_child.h"
#include "captured_stdout.h"
#include "exchange_trace.h"
#include "fake_jni.h"
#include "loc_api_channel.h"
#include "loc_sim_control.h"
#include "output_queue.h"
#include "read_cards.h"
#include "trace_cards.h"
#include "trace_format.h"
#include "trace_io.h"

namespace {

using test_support::FakeJni;
using trace_test::get_fix;
using trace_test::in_child;
using trace_test::kChildOk;
using trace_test::read_file;
using trace_test::ReadCard;
using trace_test::ReadTrace;
using trace_test::scratch_path;
using trace_test::send_wifi;

// A directory of the case's own, whose files the trace's write() and
// pread() act on.
struct TraceDir {
  explicit TraceDir(const char* name) : dir(scratch_path(name)), path(dir + "/trace") {
    mkdir(dir.c_str(), 0700);
    clear();
  }
  ~TraceDir() {
    clear();
    rmdir(dir.c_str());
  }
  void clear() const {
    for (const std::string& p : {path, path + ".1"}) unlink(p.c_str());
  }
  std::function<void()> watched() const {
    const std::string d = dir;
    return [d] { trace_test::watch_trace_dir(d); };
  }
  const std::string dir, path;
};

int64_t elapsed_ns(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count();
}

// n fixes, each 0 and reported; how long they took in *ns; 0 when so.
int timed_fixes(FakeJni& jni, int n, int64_t* ns) {
  const size_t reported = jni.reports.size();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    if (get_fix(jni, i) != 0) return 11;
  }
  *ns = elapsed_ns(start);
  return jni.reports.size() == reported + static_cast<size_t>(n) ? 0 : 12;
}

const ReadCard* find_seq(const std::vector<ReadCard>& cards, uint64_t seq) {
  for (const ReadCard& c : cards) {
    if (c.has_seq && c.seq == seq) return &c;
  }
  return nullptr;
}

// Every answer names a request of the trace that waited for it.
void expect_every_answer_awaited(const ReadTrace& trace) {
  const std::vector<ReadCard> requests = trace_test::of_kind(trace, kTraceRequest);
  for (const ReadCard& a : trace_test::of_kind(trace, kTraceAnswer)) {
    EXPECT_TRUE(a.waiting && a.has_seq);
    EXPECT_NE(nullptr, find_seq(requests, a.seq)) << a.seq;
  }
}

// Writes to the trace as slow as a flash under load: every fix returns what
// it returns without capture, and in about the time it takes without slow
// writes (far less than half the time its own cards take to write), and its
// answer card still says the request waited for it.
TEST(CaptureWriter, SlowTraceWritesNeitherSlowNorChangeAFix) {
  struct Case {
    int delay_ms;
    int fixes;
  } cases[] = {{1, 40}, {10, 10}, {1200, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.delay_ms) + " ms a write");
    const TraceDir trace("slow");
    EXPECT_EQ(kChildOk, in_child(
                            trace.path, nullptr,
                            [c](FakeJni& jni) {
                              int64_t fast = 0, slow = 0;
                              int code = trace_test::flush_cards() ? timed_fixes(jni, c.fixes, &fast) : 10;
                              if (code != 0 || !trace_test::flush_cards()) return code != 0 ? code : 13;
                              trace_test::set_trace_write_delay_ms(c.delay_ms);
                              code = timed_fixes(jni, c.fixes, &slow);
                              trace_test::set_trace_write_delay_ms(0);
                              if (code != 0) return 10 + code;
                              // Three cards a fix.
                              const int64_t half_of_their_writes = c.fixes * 3 * c.delay_ms * 1000000LL / 2;
                              return slow < fast + half_of_their_writes ? 0 : 30;
                            },
                            trace.watched()));
    const ReadTrace read = trace_test::read_trace(read_file(trace.path));
    EXPECT_FALSE(read.torn);
    const size_t fixes = 2 * static_cast<size_t>(c.fixes);
    EXPECT_EQ(fixes, trace_test::of_kind(read, kTraceRequest).size());
    EXPECT_EQ(fixes, trace_test::of_kind(read, kTraceAnswer).size());
    EXPECT_EQ(fixes, trace_test::of_kind(read, kTraceOutcome).size());
    expect_every_answer_awaited(read);
  }
}

// Another thread's card write stalls for 1.5 s (a flash busy with a large
// write): a fix on this thread meanwhile still returns its own result, while
// that write is still stalled.
TEST(CaptureWriter, AStalledCardWriteHoldsUpNoOtherCall) {
  const TraceDir trace("stalled");
  EXPECT_EQ(kChildOk, in_child(
                          trace.path, nullptr,
                          [](FakeJni& jni) {
                            if (!trace_test::flush_cards()) return 10;
                            trace_test::hold_trace_io(true, false, 1500);
                            std::atomic<int> other{-1};
                            std::thread stalled([&other] {
                              FakeJni own;  // the fake records calls unsynchronised: one per thread
                              other = get_fix(own, 1);
                            });
                            if (!trace_test::wait_for_held_trace_io()) return 11;
                            const int mine = get_fix(jni, 2);
                            const bool still_stalled = trace_test::trace_io_held();
                            trace_test::release_trace_io();
                            stalled.join();
                            if (mine != 0) return 12;
                            if (!still_stalled) return 13;
                            return other == 0 ? 0 : 14;
                          },
                          trace.watched()));
  const ReadTrace read = trace_test::read_trace(read_file(trace.path));
  EXPECT_FALSE(read.torn);
  EXPECT_EQ(1u + 2u * 3u, read.cards.size());  // the header and two fixes
  expect_every_answer_awaited(read);
}

// connect does not walk an earlier trace itself: it returns while the walk
// is held up, and the cards of the fixes made meanwhile wait for it in the
// writer's queue, then follow the earlier cards and the torn tail's cut.
// What the walk found is a line on standard output like any other, after
// connect's own.
TEST(CaptureWriter, ConnectDoesNotWaitForTheWalkOfAnEarlierTrace) {
  const TraceDir trace("walk");
  const std::vector<uint8_t> earlier = trace_test::trace({{kTraceRequest, 131, 5, {0, 0, 0, 0}}});
  std::vector<uint8_t> torn = earlier;
  torn.insert(torn.end(), earlier.begin(), earlier.end() - 3);
  trace_test::write_file(trace.path, torn);
  ASSERT_EQ(0, chmod(trace.path.c_str(), 0600));
  const std::string cut = "[OmbrixLP-KEL-LocAPIChannel] exchange trace: " + trace.path + ": removed the " +
                          std::to_string(earlier.size() - 3) + " bytes of a torn last card at offset " +
                          std::to_string(earlier.size()) + "\n";
  static test_support::CapturedStdout* out = nullptr;
  EXPECT_EQ(kChildOk, in_child(
                          trace.path, nullptr,
                          [&cut](FakeJni& jni) {
                            // connect has returned; the walk waits.
                            if (!trace_test::wait_for_held_trace_io()) return 11;
                            for (int i = 0; i < 3; ++i) {
                              if (get_fix(jni, i) != 0) return 12;
                            }
                            if (!trace_test::trace_io_held()) return 13;
                            trace_test::release_trace_io();
                            if (!trace_test::flush_cards()) return 14;
                            const std::string text = out->text();
                            const size_t at = text.find(cut);
                            if (at == std::string::npos || text.find(cut, at + 1) != std::string::npos) return 15;
                            return at > text.find("connect exit") ? 0 : 16;
                          },
                          [&trace] {
                            trace_test::watch_trace_dir(trace.dir);
                            trace_test::hold_trace_io(false, true, 5000);
                            out = new test_support::CapturedStdout;
                          }));
  const std::vector<uint8_t> file = read_file(trace.path);
  ASSERT_GT(file.size(), earlier.size());
  EXPECT_TRUE(std::equal(earlier.begin(), earlier.end(), file.begin()));
  const ReadTrace read = trace_test::read_trace(file);
  EXPECT_FALSE(read.torn);
  ASSERT_EQ(1u + 1u + 3u * 3u, read.cards.size());  // the earlier card, the header, three fixes
  EXPECT_EQ(static_cast<uint32_t>(kTraceHeader), read.cards[1].kind);
}

// While the trace is stalled the cards fill the writer's queue and the rest
// are dropped at once, none before the queue is full; once it goes on, a
// dropped card says how many, ahead of every later card, and the cards kept
// and the cards dropped add up to the cards of the calls made.
TEST(CaptureWriter, AFullQueueIsSaidInADroppedCard) {
  const TraceDir trace("dropped");
  const int kStalledFixes = 800, kLaterFixes = 5;
  EXPECT_EQ(kChildOk, in_child(
                          trace.path, nullptr,
                          [](FakeJni& jni) {
                            loc_sim_set_delay_ms(0);
                            if (!trace_test::flush_cards()) return 10;
                            trace_test::hold_trace_io(true, false, 15000);
                            for (int i = 0; i < kStalledFixes; ++i) {
                              if (get_fix(jni, i) != 0) return 11;
                              if (jni.reports.size() > 8) jni.reports.clear();
                            }
                            if (!trace_test::trace_io_held()) return 12;
                            trace_test::release_trace_io();
                            if (!trace_test::flush_cards()) return 13;
                            for (int i = 0; i < kLaterFixes; ++i) {
                              if (get_fix(jni, i) != 0) return 14;
                            }
                            return 0;
                          },
                          trace.watched()));
  const std::vector<uint8_t> file = read_file(trace.path);
  const ReadTrace read = trace_test::read_trace(file);
  EXPECT_FALSE(read.torn);
  size_t kept = 0, dropped_at = 0;
  uint64_t dropped = 0;
  for (size_t i = 0; i < read.cards.size(); ++i) {
    const ReadCard& c = read.cards[i];
    if (c.kind == kTraceDropped) {
      EXPECT_EQ(static_cast<uint32_t>(kTraceDropQueueFull), c.reason);
      EXPECT_FALSE(c.has_thread);
      dropped += c.dropped;
      dropped_at = i;
    } else if (c.kind != kTraceHeader) {
      ++kept;
    }
  }
  EXPECT_GT(dropped, 0u);
  EXPECT_EQ(3u * (kStalledFixes + kLaterFixes), kept + dropped);
  // The cards up to the last dropped one, of the stalled fixes, were in the
  // queue at once (the dropped cards as short notes, as soon as one fitted),
  // and filled it but for less than one more card.
  uint64_t queued = 0, notes = 0;
  for (size_t i = 1; i < dropped_at; ++i) {
    const ReadCard& c = read.cards[i];
    EXPECT_LE(c.seq, static_cast<uint64_t>(kStalledFixes));
    if (c.kind == kTraceDropped) {
      ++notes;
    } else {
      queued += vx_loc_fw::output::item_cost(read.cards[i + 1].offset - c.offset);
    }
  }
  EXPECT_LE(queued, vx_loc_fw::output::OutputQueue::kCardBudget);
  EXPECT_GT(queued + 64 * notes, vx_loc_fw::output::OutputQueue::kCardBudget - 1024);
  // After the last, the later fixes' cards.
  EXPECT_EQ(static_cast<size_t>(3 * kLaterFixes + 1), read.cards.size() - dropped_at);
}

// A child forked by a capturing process has the parent's state and its
// trace descriptor, but no writer thread: it captures nothing, and nothing
// of it lands in the parent's file, which goes on with the parent's cards.
TEST(CaptureWriter, AForkedChildCapturesNothing) {
  const TraceDir trace("forked");
  EXPECT_EQ(kChildOk, in_child(trace.path, nullptr, [](FakeJni& jni) {
              if (get_fix(jni, 0) != 0 || !trace_test::flush_cards()) return 11;
              fflush(nullptr);
              const pid_t child = fork();
              if (child == 0) {
                if (exchange_trace::capturing()) _exit(1);
                gLocApiChannel.callbacks.errorCallback(gLocApiChannel.clientHandle, -9, &gLocApiChannel);
                exchange_trace::event_received(9);
                _exit(0);
              }
              int status = -1;
              if (child < 0 || waitpid(child, &status, 0) != child) return 12;
              if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 13;
              return get_fix(jni, 1) == 0 ? 0 : 14;
            }));
  const ReadTrace read = trace_test::read_trace(read_file(trace.path));
  EXPECT_FALSE(read.torn);
  ASSERT_EQ(1u + 2u * 3u, read.cards.size());  // the header and the parent's two fixes
  EXPECT_TRUE(trace_test::of_kind(read, kTraceError).empty());
  EXPECT_TRUE(trace_test::of_kind(read, kTraceEvent).empty());
}

size_t entries_of(const char* dir) {
  size_t n = 0;
  DIR* d = opendir(dir);
  if (d == nullptr) return 0;
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

// Eight threads fetch fixes and inject positions with capture on and a cap
// so small that the file rotates thousands of times. Every byte written to
// the trace's files, read back in order, is whole cards; the times of each
// thread's cards run forward; the requests, answers and outcomes, with the
// cards dropped, are those of the calls made; and the process ends with the
// threads and descriptors it had before.
TEST(CaptureWriter, SoakWithThousandsOfRotations) {
  const TraceDir trace("soak");
  const std::string recorded_path = scratch_path("soak_recorded");
  const int kThreads = 8, kRounds = 150;
  EXPECT_EQ(kChildOk, in_child(
                          trace.path, "4000",
                          [&recorded_path](FakeJni& jni) {
                            // A modem that answers within a millisecond: the
                            // writer, busy rotating, may still fall behind and
                            // drop cards, which the counts take in.
                            loc_sim_set_delay_ms(1);
                            if (get_fix(jni, 0) != 0 || !trace_test::flush_cards()) return 10;
                            const size_t fds = entries_of("/proc/self/fd"), tasks = entries_of("/proc/self/task");
                            if (trace_test::fix_and_inject_on_threads(kThreads, kRounds) != 0) return 11;
                            if (!trace_test::flush_cards()) return 12;
                            if (entries_of("/proc/self/fd") != fds) return 13;
                            if (entries_of("/proc/self/task") != tasks) return 14;
                            trace_test::write_file(recorded_path, trace_test::recorded_trace_writes());
                            return 0;
                          },
                          [&trace] {
                            trace_test::watch_trace_dir(trace.dir);
                            trace_test::record_trace_writes(true);
                          }));
  const ReadTrace all = trace_test::read_trace(read_file(recorded_path));
  unlink(recorded_path.c_str());
  EXPECT_FALSE(all.torn);
  for (const std::string& file : {trace.path, trace.path + ".1"}) {
    EXPECT_FALSE(trace_test::read_trace(read_file(file)).torn) << file;
  }
  size_t rotations = 0, requests = 0, answers = 0, outcomes = 0;
  uint64_t dropped = 0;
  std::map<uint32_t, int64_t> last_time;
  for (const ReadCard& c : all.cards) {
    if (c.kind == kTraceHeader && c.reason == kTraceStartRotation) ++rotations;
    requests += c.kind == kTraceRequest;
    answers += c.kind == kTraceAnswer;
    outcomes += c.kind == kTraceOutcome;
    if (c.kind == kTraceDropped) dropped += c.dropped;
    if (!c.has_thread) continue;
    const auto last = last_time.find(c.thread);
    if (last != last_time.end()) {
      EXPECT_LE(last->second, c.time_ns) << "thread " << c.thread;
    }
    last_time[c.thread] = c.time_ns;
  }
  EXPECT_GE(rotations, 1000u) << dropped << " cards dropped";
  // A fix is one request, an injection two, each with its answer and outcome.
  const size_t calls = 1 + static_cast<size_t>(kThreads) * kRounds * 3;
  EXPECT_EQ(3 * calls, requests + answers + outcomes + dropped);
}

}  // namespace
