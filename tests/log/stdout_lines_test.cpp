// The lines of a thread that hands over only: they wait, in order, until a
// thread that may write comes by. The line writer is hidden in the shared
// library; this program holds the library's objects, and points standard
// output at a file while a case runs.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "log/stdout_lines.h"
#include "vx_loc_fw/log.h"

using vx_loc_fw::stdout_lines;
using vx_loc_fw::StdoutHandOverOnly;
using vx_loc_fw::StdoutLines;

namespace {

// Standard output goes to a file while one lives.
class CapturedStdout {
 public:
  CapturedStdout() : file_(tmpfile()), saved_(dup(STDOUT_FILENO)) {
    fflush(stdout);
    dup2(fileno(file_), STDOUT_FILENO);
  }
  ~CapturedStdout() {
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    fclose(file_);
  }
  // Everything written so far.
  std::string text() {
    fflush(stdout);
    std::string all;
    char chunk[4096];
    rewind(file_);
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file_)) > 0) all.append(chunk, n);
    return all;
  }

 private:
  FILE* file_;
  int saved_;
};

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

// A native method on its way out writes what waits, including the count of
// the lines that did not fit while nobody was writing.
TEST(StdoutLinesTest, BacklogIsWrittenOnTheWayOutWithTheDropCount) {
  ASSERT_EQ(0, vx_loc_fw::log_set_global_tag("T"));
  CapturedStdout out;
  stdout_lines.write_backlog();  // nothing waits
  EXPECT_EQ("", out.text());

  const std::string text(100, 'x');
  const int kLines = 2 * StdoutLines::kBacklogSize / (2 + 100);
  {
    StdoutHandOverOnly callback;
    for (int i = 0; i < kLines; ++i) put(std::to_string(i) + text);
  }
  EXPECT_EQ("", out.text());
  stdout_lines.write_backlog();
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
  stdout_lines.write_backlog();
  EXPECT_EQ(all, out.text());
}

}  // namespace
