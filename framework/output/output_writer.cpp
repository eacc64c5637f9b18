// The background writer: hand-over, the writer thread, bounded waits, fork
// handlers and the end of the process (output_internal.h).
//
// One PlainMutex guards the queue and the state below. It is held to copy an
// item into or out of the ring, to build a drop notice and to start the
// writer thread (at the first hand-over), never across a write or a sink
// call. The writer thread takes a batch (consecutive lines, consecutive cards
// or one control item), writes it without the lock, then removes it: the
// producers never wait on an output.
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "base/plain_mutex.h"
#include "base/thread_word.h"
#include "output_for_tests.h"
#include "output_internal.h"
#include "output_queue.h"
#include "vx_loc_fw/thread_safety.h"

namespace vx_loc_fw {
namespace output {

namespace {

// Non-zero while the thread never waits for the writer. A ThreadWord, not
// thread_local: a modem callback marks itself on its first call, and must
// not need memory for that (thread_word.h).
ThreadWord hand_over_only;

bool never_waits() { return hand_over_only.get() != 0; }

enum Mode {
  kNotStarted,  // no writer thread yet: the next hand-over starts one
  kRunning,
  kDirect,      // a forked child: lines are written by the thread that logs them
};

// The most lines one write takes, or cards one batch.
const int kMaxBatch = 256;

// Done writing, the writer sleeps this long before it takes no more items
// to be coming: a second for cards while a card output is open, else 50 ms
// for lines. Meanwhile an item of the output it lingers for does not wake
// it, which spares the caller the waking of another thread (several
// microseconds, more than the write of the item): the item waits at most
// that long, or until kWakeBytes of its output, an item of the other
// output, a control item or a wait for the writer wake it.
const int kCardLingerMs = 1000;
const int kLineLingerMs = 50;
const size_t kWakeBytes = 64 * 1024;

struct Writer {
  PlainMutex mutex;
  OutputQueue queue VX_GUARDED_BY(mutex);
  Mode mode VX_GUARDED_BY(mutex) = kNotStarted;
  pthread_t thread VX_GUARDED_BY(mutex) = {};
  // The writer sleeps on work; the first push after clears this and asks,
  // through wake, for the writer to be woken once the lock is released.
  // While lingering, an item of the output it lingers for (lingering_for)
  // does not.
  bool asleep VX_GUARDED_BY(mutex) = false;
  bool lingering VX_GUARDED_BY(mutex) = false;
  bool wake VX_GUARDED_BY(mutex) = false;
  // How often a push found the writer asleep and asked for it to be woken.
  uint64_t wake_requests VX_GUARDED_BY(mutex) = 0;
  // A bounded wait ran out: nobody waits for the writer until it finishes
  // its next write.
  bool stalled VX_GUARDED_BY(mutex) = false;
  // For stop_writer_for_tests: the writer ends once nothing waits.
  bool stopping VX_GUARDED_BY(mutex) = false;
  // Between start_cards and stop_cards.
  bool cards_open VX_GUARDED_BY(mutex) = false;
  // Opening and closing items queued, at most OutputQueue::kMaxControlItems:
  // the room the ring keeps for them.
  int control_items VX_GUARDED_BY(mutex) = 0;
  unsigned dropped[kOutputCount] VX_GUARDED_BY(mutex) = {};
  NoticeBuilder notice[kOutputCount] VX_GUARDED_BY(mutex) = {};
  // Items ever queued, and the count at the last line queued; items the
  // writer has finished. Written under the lock, read without it by the
  // first test of a wait.
  std::atomic<uint64_t> handed{0};
  std::atomic<uint64_t> last_line{0};
  std::atomic<uint64_t> written{0};
  // The count of items at the last notice queued.
  uint64_t last_notice VX_GUARDED_BY(mutex) = 0;
};

Writer writer;
// The writer waits on work for items; producers wait on progress for room or
// for their lines. Both measure time on the monotonic clock (set at load).
pthread_cond_t work = PTHREAD_COND_INITIALIZER;
pthread_cond_t progress = PTHREAD_COND_INITIALIZER;

// Only the writer thread touches these.
const CardSink* open_sink = nullptr;
Item batch_items[kMaxBatch];
iovec batch_lines[kMaxBatch];

void init_conditions() {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&work, &attr);
  pthread_cond_init(&progress, &attr);
  pthread_condattr_destroy(&attr);
}

timespec deadline_after(int ms) {
  timespec at;
  clock_gettime(CLOCK_MONOTONIC, &at);
  at.tv_sec += ms / 1000;
  at.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (at.tv_nsec >= 1000000000L) {
    at.tv_sec += 1;
    at.tv_nsec -= 1000000000L;
  }
  return at;
}

// Every byte of the pieces, or as many as the output takes before it fails.
void write_all(int fd, iovec* pieces, int count) {
  while (count > 0) {
    const ssize_t n = writev(fd, pieces, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // Someone made the descriptor non-blocking; wait until it takes
        // bytes again, as a blocking write would.
        pollfd ready = {fd, POLLOUT, 0};
        poll(&ready, 1, -1);
        continue;
      }
      return;  // the output is gone; there is nobody to tell
    }
    size_t done = static_cast<size_t>(n);
    while (count > 0 && done >= pieces->iov_len) {
      done -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + done;
      pieces->iov_len -= done;
    }
  }
}

void write_line_directly(const char* text, size_t length) {
  iovec pieces[2] = {{const_cast<char*>(text), length}, {const_cast<char*>("\n"), 1}};
  write_all(STDOUT_FILENO, pieces, 2);
}

void count_drop(Output output) VX_REQUIRES(writer.mutex) {
  if (writer.dropped[output] < UINT_MAX) ++writer.dropped[output];
}

// The output the writer lingers for: the cards while a card output is open.
// Opening or closing one is a control item, which wakes the writer, so this
// holds from the start of a linger to its end.
Output lingering_for() VX_REQUIRES(writer.mutex) { return writer.cards_open ? kCards : kLines; }

bool push_item(Output output, ItemKind kind, const void* first, size_t first_size, const void* second = nullptr,
               size_t second_size = 0) VX_REQUIRES(writer.mutex) {
  if (!writer.queue.push(output, kind, first, first_size, second, second_size)) return false;
  const uint64_t handed = writer.handed.load(std::memory_order_relaxed) + 1;
  writer.handed.store(handed, std::memory_order_release);
  if (kind == kLineItem) writer.last_line.store(handed, std::memory_order_release);
  const bool can_wait = writer.lingering && output == lingering_for() && (kind == kLineItem || kind == kCardItem) &&
                        writer.queue.used(output) < kWakeBytes;
  if (writer.asleep && !can_wait) {
    writer.asleep = false;
    writer.wake = true;
    ++writer.wake_requests;
  }
  return true;
}

// Whether the writer is to be woken; the caller signals work after it has
// released the lock, so that the writer does not wake to find it held.
bool take_wake() VX_REQUIRES(writer.mutex) {
  const bool wake = writer.wake;
  writer.wake = false;
  return wake;
}

// Waits on progress until deadline; first wakes the writer if a push asked
// for it, or if items wait for it to finish lingering, as it is to make the
// progress.
bool wait_for_progress(const timespec& deadline) VX_REQUIRES(writer.mutex) {
  if (take_wake() || (writer.asleep && !writer.queue.empty())) pthread_cond_signal(&work);
  return writer.mutex.wait_until(&progress, deadline);
}

// The notice of the output's drops, when there are any; false when it does
// not fit yet (it must come before anything else of that output).
bool push_notice(Output output) VX_REQUIRES(writer.mutex) {
  if (writer.dropped[output] == 0) return true;
  char text[kNoticeCapacity];
  const NoticeBuilder build = writer.notice[output];
  const size_t size = build != nullptr ? build(writer.dropped[output], text, sizeof text) : 0;
  if (size == 0 || size > sizeof text) {
    // No notice can be made: the count is all that could be said.
    writer.dropped[output] = 0;
    return true;
  }
  const bool pushed = output == kLines ? push_item(kLines, kLineItem, text, size, "\n", 1)
                                       : push_item(kCards, kCardItem, text, size);
  if (pushed) {
    writer.dropped[output] = 0;
    writer.last_notice = writer.handed.load(std::memory_order_relaxed);
  }
  return pushed;
}

bool push_after_notice(Output output, ItemKind kind, const void* first, size_t first_size,
                       const void* second = nullptr, size_t second_size = 0) VX_REQUIRES(writer.mutex) {
  return push_notice(output) && push_item(output, kind, first, first_size, second, second_size);
}

void* writer_main(void*);

// The writer thread, started with every signal blocked: signals are for the
// application's threads, and a write to a closed pipe then fails with EPIPE
// instead of ending the process from this thread.
bool start_thread() VX_REQUIRES(writer.mutex) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const int rc = pthread_create(&writer.thread, nullptr, writer_main, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (rc != 0) return false;
  pthread_setname_np(writer.thread, "ombrix-writer");
  writer.mode = kRunning;
  return true;
}

// True when items may be queued: the writer runs, or has just been started.
bool writer_running() VX_REQUIRES(writer.mutex) {
  if (writer.mode == kRunning) return true;
  if (writer.mode == kDirect) return false;
  return start_thread();
}

// Consecutive items of one kind, lines or cards (written in one go, the
// lock taken once for all of them), or one control item.
struct Batch {
  ItemKind kind;
  int items;
  OutputQueue::Walk walked;
};

// Removes the batch the writer has written: room again, and the notices of
// what was dropped meanwhile.
void finish_batch(const Batch& batch) VX_REQUIRES(writer.mutex) {
  writer.queue.pop(batch.walked);
  writer.written.store(writer.written.load(std::memory_order_relaxed) + batch.items, std::memory_order_release);
  if (batch.kind == kOpenCards || batch.kind == kCloseCards) --writer.control_items;
  writer.stalled = false;
  push_notice(kLines);
  if (writer.cards_open) push_notice(kCards);
  pthread_cond_broadcast(&progress);
}

// Removes the batch written before, when there is one, waits for items and
// takes the next batch, all under one taking of the lock; false once
// stop_writer_for_tests asks the writer to end and nothing waits. The batch
// is chosen without the lock, from a walk taken under it.
bool next_batch(Batch* batch, bool written_before) VX_EXCLUDES(writer.mutex) {
  OutputQueue::Walk walk;
  {
    PlainLock lock(&writer.mutex);
    if (written_before) finish_batch(*batch);
    bool linger = true;
    timespec until = {};
    if (writer.queue.empty()) until = deadline_after(lingering_for() == kCards ? kCardLingerMs : kLineLingerMs);
    while (writer.queue.empty()) {
      if (writer.stopping) {
        writer.stopping = false;
        writer.mode = kNotStarted;
        pthread_cond_broadcast(&progress);
        return false;
      }
      writer.asleep = true;
      writer.lingering = linger;
      if (!linger) {
        writer.mutex.wait(&work);
      } else if (!writer.mutex.wait_until(&work, until)) {
        // Nothing came, or something came that did not wake it: from now on
        // the next item does.
        linger = false;
      }
    }
    writer.asleep = false;
    writer.lingering = false;
    walk = writer.queue.walk();
  }
  batch->items = 0;
  while (walk.left > 0 && batch->items < kMaxBatch) {
    OutputQueue::Walk ahead = walk;
    const Item item = OutputQueue::next(&ahead);
    if (batch->items > 0 && item.kind != batch->kind) break;
    batch->kind = item.kind;
    batch_items[batch->items++] = item;
    walk = ahead;
    if (item.kind == kOpenCards || item.kind == kCloseCards) break;
  }
  batch->walked = walk;
  return true;
}

// The bytes stay where they are, unchanged, until finish_batch removes them.
void write_batch(const Batch& batch) {
  switch (batch.kind) {
    case kLineItem:
      for (int i = 0; i < batch.items; ++i) {
        batch_lines[i].iov_base = const_cast<char*>(batch_items[i].data);
        batch_lines[i].iov_len = batch_items[i].size;
      }
      write_all(STDOUT_FILENO, batch_lines, batch.items);
      break;
    case kCardItem:
      for (int i = 0; i < batch.items && open_sink != nullptr; ++i) {
        open_sink->append(batch_items[i].data, batch_items[i].size);
      }
      break;
    case kOpenCards:
      memcpy(&open_sink, batch_items[0].data, sizeof open_sink);
      open_sink->open();
      break;
    case kCloseCards:
      if (open_sink != nullptr) open_sink->close();
      open_sink = nullptr;
      break;
  }
}

void* writer_main(void*) {
  // Its own lines (a sink's warnings) are handed over like any other: the
  // writer never waits for itself.
  hand_over_only.set(1);
  Batch batch;
  for (bool written = false; next_batch(&batch, written); written = true) write_batch(batch);
  return nullptr;
}

void close_cards() VX_REQUIRES(writer.mutex) {
  if (!push_notice(kCards)) writer.dropped[kCards] = 0;
  push_item(kCards, kCloseCards, nullptr, 0);
  ++writer.control_items;
  writer.cards_open = false;
}

// Waits, until deadline, for the writer to finish item number target; false
// when the wait ran out. Unless even_if_stalled, a stalled output ends the
// wait at once.
bool wait_written(uint64_t target, const timespec& deadline, bool even_if_stalled = false)
    VX_REQUIRES(writer.mutex) {
  while (writer.written.load(std::memory_order_relaxed) < target) {
    if ((writer.stalled && !even_if_stalled) || writer.mode != kRunning) return true;
    if (!wait_for_progress(deadline)) {
      return writer.written.load(std::memory_order_relaxed) >= target;
    }
  }
  return true;
}

// Queues the line, or waits for room (unless the output is stalled or the
// thread never waits) and queues it then; false when it was dropped.
bool push_line(const char* text, size_t length) VX_REQUIRES(writer.mutex) {
  if (push_after_notice(kLines, kLineItem, text, length, "\n", 1)) return true;
  // Full. The writer may merely not have had the CPU yet.
  if (never_waits() || writer.stalled) return false;
  const timespec deadline = deadline_after(kWaitBoundMs);
  for (;;) {
    const bool in_time = wait_for_progress(deadline);
    if (push_after_notice(kLines, kLineItem, text, length, "\n", 1)) return true;
    if (!in_time) writer.stalled = true;
    if (writer.stalled || writer.mode != kRunning) return false;
  }
}

// A child starts with the lock free, nothing queued and no writer thread. What
// the parent queued is the parent's to write.
void before_fork() VX_ACQUIRE(writer.mutex) { writer.mutex.lock(); }
void after_fork_in_parent() VX_RELEASE(writer.mutex) { writer.mutex.unlock(); }
void after_fork_in_child() VX_RELEASE(writer.mutex) {
  writer.queue.clear();
  writer.mode = kDirect;
  writer.asleep = false;
  writer.lingering = false;
  writer.wake = false;
  writer.stalled = false;
  writer.stopping = false;
  writer.cards_open = false;
  writer.control_items = 0;
  writer.dropped[kLines] = 0;
  writer.dropped[kCards] = 0;
  writer.written.store(writer.handed.load(std::memory_order_relaxed), std::memory_order_relaxed);
  open_sink = nullptr;
  // A parent thread may have been waiting on them; in the child nobody is.
  init_conditions();
  writer.mutex.unlock();
}

struct LoadSetup {
  LoadSetup() {
    init_conditions();
    pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
  }
};
LoadSetup load_setup;

}  // namespace

HandOverOnly::HandOverOnly() : previous(hand_over_only.get()) { hand_over_only.set(1); }
HandOverOnly::~HandOverOnly() { hand_over_only.set(previous); }

void set_line_notice(NoticeBuilder build) {
  PlainLock lock(&writer.mutex);
  writer.notice[kLines] = build;
}

void hand_over_line(const char* text, size_t length) {
  if (length > kMaxLine) length = kMaxLine;
  bool queued = false;
  bool wake = false;
  {
    PlainLock lock(&writer.mutex);
    if (writer_running()) {
      queued = true;
      if (!push_line(text, length)) count_drop(kLines);
      wake = take_wake();
    }
  }
  if (wake) pthread_cond_signal(&work);
  // In a forked child, or when no thread could be started.
  if (!queued) write_line_directly(text, length);
}

void wait_until_lines_written() {
  if (never_waits()) return;
  const uint64_t target = writer.last_line.load(std::memory_order_acquire);
  if (writer.written.load(std::memory_order_acquire) >= target) return;
  PlainLock lock(&writer.mutex);
  if (!wait_written(target, deadline_after(kWaitBoundMs))) writer.stalled = true;
}

bool start_cards(const CardSink* sink, NoticeBuilder build_notice) {
  bool wake;
  {
    PlainLock lock(&writer.mutex);
    // Room for its opening and for its closing.
    if (sink == nullptr || writer.cards_open || writer.control_items > OutputQueue::kMaxControlItems - 2 ||
        !writer_running()) {
      return false;
    }
    writer.notice[kCards] = build_notice;
    writer.dropped[kCards] = 0;
    push_item(kCards, kOpenCards, &sink, sizeof sink);
    ++writer.control_items;
    writer.cards_open = true;
    wake = take_wake();
  }
  if (wake) pthread_cond_signal(&work);
  return true;
}

bool hand_over_card(const void* card, size_t size) {
  bool queued;
  bool wake;
  {
    PlainLock lock(&writer.mutex);
    if (!writer.cards_open) return false;
    queued = writer_running() && push_after_notice(kCards, kCardItem, card, size);
    if (!queued) count_drop(kCards);
    wake = take_wake();
  }
  if (wake) pthread_cond_signal(&work);
  return queued;
}

bool stop_cards() {
  bool wake;
  {
    PlainLock lock(&writer.mutex);
    if (!writer.cards_open) return false;
    close_cards();
    wake = take_wake();
  }
  if (wake) pthread_cond_signal(&work);
  return true;
}

void drain_at_exit() {
  PlainLock lock(&writer.mutex);
  if (writer.mode != kRunning) return;
  if (writer.cards_open) close_cards();
  const timespec deadline = deadline_after(kExitBoundMs);
  for (;;) {
    push_notice(kLines);
    const uint64_t target = writer.handed.load(std::memory_order_relaxed);
    if (!wait_written(target, deadline, true) || writer.mode != kRunning) break;
    // Done, unless the notice of lines dropped meanwhile is still to come.
    if (writer.dropped[kLines] == 0 && writer.last_notice <= target) break;
  }
  if (take_wake()) pthread_cond_signal(&work);
}

bool stop_writer_for_tests() {
  pthread_t thread;
  {
    PlainLock lock(&writer.mutex);
    if (writer.mode != kRunning) return true;
    if (writer.cards_open) close_cards();
    writer.stopping = true;
    if (writer.asleep) {
      writer.asleep = false;
      writer.wake = true;
    }
    const timespec deadline = deadline_after(10 * kExitBoundMs);
    while (writer.mode == kRunning) {
      if (!wait_for_progress(deadline)) {
        writer.stopping = false;
        if (take_wake()) pthread_cond_signal(&work);
        return false;
      }
    }
    thread = writer.thread;
  }
  return pthread_join(thread, nullptr) == 0;
}

bool wait_until_written_for_tests() {
  PlainLock lock(&writer.mutex);
  const uint64_t target = writer.handed.load(std::memory_order_relaxed);
  return writer.mode != kRunning || wait_written(target, deadline_after(10 * kExitBoundMs), true);
}

void run_as_new_process_for_tests() {
  PlainLock lock(&writer.mutex);
  if (writer.mode == kDirect) writer.mode = kNotStarted;
}

bool writer_asleep_for_tests() {
  PlainLock lock(&writer.mutex);
  return writer.asleep;
}

uint64_t wake_requests_for_tests() {
  PlainLock lock(&writer.mutex);
  return writer.wake_requests;
}

bool output_stalled_for_tests() {
  PlainLock lock(&writer.mutex);
  return writer.stalled;
}

}  // namespace output
}  // namespace vx_loc_fw
