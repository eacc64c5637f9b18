// The lines of a thread that hands over only: they wait, in order, until a
// thread that may write comes by, which writes a bounded share of them; at
// exit the rest. The line writer is hidden in the shared library; this program
// holds the library's objects, and points standard output at a file while a
// case runs.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/types.h>
#include <string.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "captured_stdout.h"
#include "stdout_lines.h"
#include "vx_loc_fw/log.h"

using vx_loc_fw::stdout_lines;
using vx_loc_fw::StdoutHandOverOnly;
using vx_loc_fw::StdoutLines;

using test_support::CapturedStdout;

namespace {

void put(const std::string& text) {
  char line[StdoutLines::kMaxLine + 1];
  memcpy(line, text.data(), text.size());
  stdout_lines.write(line, text.size());
}

// A marked thread's lines wait; the next unmarked line comes after them, and
// a thread that was marked keeps its order once it is not.
TEST(StdoutLinesTest, HandedOverLinesComeBeforeTheNextWrittenOne) {
  CapturedStdout out;
  {
    StdoutHandOverOnly callback;
    put("a1");
    {
      StdoutHandOverOnly nested;
      put("a2");
    }
    put("a3");  // still marked after the inner scope
    stdout_lines.write_backlog();  // a marked thread never writes
    EXPECT_EQ("", out.text());
  }
  put("b");
  EXPECT_EQ("a1\na2\na3\nb\n", out.text());
  put("c");
  EXPECT_EQ("a1\na2\na3\nb\nc\n", out.text());
}

// Standard output replaced, while one lives, by a stream whose first write
// waits until release(): a writer stuck in a slow output, at a known point.
class HeldStdout {
 public:
  HeldStdout() {
    static const cookie_io_functions_t kFunctions = {nullptr, &HeldStdout::write_held, nullptr, nullptr};
    fflush(stdout);
    saved = stdout;
    stdout = fopencookie(this, "w", kFunctions);
    setvbuf(stdout, nullptr, _IONBF, 0);
  }
  ~HeldStdout() {
    release();
    fclose(stdout);
    stdout = saved;
  }
  // True once the first write has begun, within a bound.
  bool wait_until_held() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [this] { return held; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex);
    return written;
  }

 private:
  static ssize_t write_held(void* cookie, const char* bytes, size_t size) {
    HeldStdout* self = static_cast<HeldStdout*>(cookie);
    std::unique_lock<std::mutex> lock(self->mutex);
    if (!self->held) {
      self->held = true;
      self->changed.notify_all();
      self->changed.wait(lock, [self] { return self->released; });
    }
    self->written.append(bytes, size);
    return static_cast<ssize_t>(size);
  }

  FILE* saved;
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
  std::string written;
};

// A writer puts out what waited when it came and its own line, never a line
// that came while it was writing: that one waits for the next writer.
TEST(StdoutLinesTest, AWriterLeavesLinesThatCameAfterIt) {
  HeldStdout out;
  {
    StdoutHandOverOnly callback;
    put("earlier");
  }
  std::thread writer([] { put("own"); });
  ASSERT_TRUE(out.wait_until_held());  // the writer is inside its first write
  put("later");                        // handed over: somebody is writing
  out.release();
  writer.join();
  EXPECT_EQ("earlier\nown\n", out.text());
  stdout_lines.write_backlog();
  EXPECT_EQ("earlier\nown\nlater\n", out.text());
}

std::string numbered(int from, int to, const std::string& text) {
  std::string lines;
  for (int i = from; i < to; ++i) lines += std::to_string(i) + text + "\n";
  return lines;
}

// However much waits, one call writes at most its share of it, and a call's
// own line never jumps ahead of lines that waited before it.
TEST(StdoutLinesTest, EachCallWritesABoundedShareInOrder) {
  CapturedStdout out;
  stdout_lines.write_backlog();  // nothing waits
  EXPECT_EQ("", out.text());
  const int kShare = StdoutLines::kShare;
  const int kWaiting = 2 * kShare + 3;
  {
    StdoutHandOverOnly callback;
    for (int i = 0; i < kWaiting; ++i) put(std::to_string(i) + "w");
  }
  put("own");
  EXPECT_EQ(numbered(0, kShare, "w"), out.text());
  stdout_lines.write_backlog();
  EXPECT_EQ(numbered(0, 2 * kShare, "w"), out.text());
  stdout_lines.write_backlog();
  EXPECT_EQ(numbered(0, kWaiting, "w") + "own\n", out.text());
  stdout_lines.write_backlog();
  EXPECT_EQ(numbered(0, kWaiting, "w") + "own\n", out.text());
}

// At exit every line still waiting is written, then the count of those that
// did not fit; after that a marked thread writes its own lines, as nobody
// may come by to write them.
TEST(StdoutLinesTest, CloseWritesEverythingWithTheDropCount) {
  ASSERT_EQ(0, vx_loc_fw::log_set_global_tag("T"));
  CapturedStdout out;
  const std::string text(100, 'x');
  const int kLines = 2 * StdoutLines::kBacklogSize / (2 + 100);
  StdoutHandOverOnly callback;
  for (int i = 0; i < kLines; ++i) put(std::to_string(i) + text);
  EXPECT_EQ("", out.text());
  stdout_lines.close();
  const std::string all = out.text();
  int next = 0;
  size_t at = 0;
  for (size_t end; (end = all.find('\n', at)) != std::string::npos && all[at] != '['; at = end + 1) {
    EXPECT_EQ(std::to_string(next) + text, all.substr(at, end - at));
    ++next;
  }
  EXPECT_GT(next, 0);
  EXPECT_LT(next, kLines);
  EXPECT_EQ("[T-LOG_UTIL] standard output was blocked: " + std::to_string(kLines - next) + " log lines dropped\n",
            all.substr(at));
  put("late");
  EXPECT_EQ(all + "late\n", out.text());
  stdout_lines.reopen();
  put("waits");
  EXPECT_EQ(all + "late\n", out.text());
  stdout_lines.close();
  EXPECT_EQ(all + "late\nwaits\n", out.text());
  stdout_lines.reopen();
}

}  // namespace
