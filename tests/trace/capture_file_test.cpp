// The rules of capture's file, tried as an attacker and an unlucky user
// would: files capture must not write, a torn tail, two processes on one
// file, a file changed behind capture's back. Each case captures in child
// processes (capture_child.h) and reads what they left.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "capture_child.h"
#include "trace_format.h"
#include "fake_jni.h"
#include "log_capture.h"
#include "read_cards.h"
#include "trace_cards.h"

namespace {

using test_support::FakeJni;
using trace_test::fixes_with_one_warning;
using trace_test::get_fix;
using trace_test::in_child;
using trace_test::kChildOk;
using trace_test::read_file;
using trace_test::ReadTrace;
using trace_test::scratch_path;
using trace_test::write_file;

const uid_t kNobody = 65534;

// Cards of an earlier session, as another capture left them.
std::vector<uint8_t> earlier_cards() {
  return trace_test::trace({{kTraceRequest, 131, 5, {0, 0, 0, 0}}, {kTraceRequest, 131, 6, {0, 0, 0, 0}}});
}

mode_t mode_of(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The pids in the trace's header cards.
std::vector<uint32_t> header_pids(const ReadTrace& trace) {
  std::vector<uint32_t> pids;
  for (const trace_test::ReadCard& c : trace.cards) {
    if (c.kind == kTraceHeader) pids.push_back(c.pid);
  }
  return pids;
}

// A file another user planted where capture writes (in a sticky directory
// anyone may write to), ready for positions it could read back: capture
// leaves it exactly as it was.
TEST(CaptureFile, FileOfAnotherUserIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a file as another user";
  const std::string path = scratch_path("planted");
  unlink(path.c_str());
  const std::vector<uint8_t> planted = earlier_cards();
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_NE(-1, pid);
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    umask(0);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    _exit(fd >= 0 && write(fd, planted.data(), planted.size()) == static_cast<ssize_t>(planted.size()) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not plant the file as nobody";

  EXPECT_EQ(kChildOk, in_child(path, nullptr, [](FakeJni& jni) {
              return fixes_with_one_warning(jni, "belongs to another user");
            }));
  EXPECT_EQ(planted, read_file(path));
  EXPECT_EQ(0666u, mode_of(path));
  unlink(path.c_str());
}

// A trace of the process's own user that others may read or write is not
// continued either: the positions would be theirs to read.
TEST(CaptureFile, OwnFileOpenToOthersIsLeftAlone) {
  const std::string path = scratch_path("open_to_others");
  const std::vector<uint8_t> earlier = earlier_cards();
  for (const mode_t mode : {0644u, 0620u, 0604u, 0700u}) {
    SCOPED_TRACE(mode);
    write_file(path, earlier);
    ASSERT_EQ(0, chmod(path.c_str(), mode));
    // Execute by the owner is nobody else's access: that file is continued.
    const bool continued = mode == 0700u;
    EXPECT_EQ(kChildOk, in_child(path, nullptr, [continued](FakeJni& jni) {
                if (continued) return get_fix(jni, 0) == 0 && trace_test::capture_warnings() == 0 ? 0 : 11;
                return fixes_with_one_warning(jni, "group or others may use it");
              }));
    if (continued) {
      EXPECT_GT(read_file(path).size(), earlier.size());
    } else {
      EXPECT_EQ(earlier, read_file(path));
    }
    EXPECT_EQ(mode, mode_of(path));
  }
  unlink(path.c_str());
}

// A file whose last card was torn (power lost mid-write, or a cut-back that
// failed) is cut back to its last whole card before the next session
// begins, with one warning naming the bytes removed, so readers read both
// sessions. Bytes that are not a torn tail are never cut: such a file is
// left alone.
TEST(CaptureFile, TornTailIsCutBeforeTheNextSession) {
  const std::string path = scratch_path("torn");
  const std::vector<uint8_t> earlier = earlier_cards();
  const std::vector<uint8_t> card = trace_test::card({kTraceRequest, 131, 7, {0, 0, 0, 0}});
  const std::vector<uint8_t> torn_card(card.begin(), card.end() - 5);
  std::vector<uint8_t> damaged = card;
  damaged[4] = 0xee;  // the first field's type: not a type of the format
  struct Case {
    const char* name;
    std::vector<uint8_t> tail;
    bool continued;
    std::string warning;
  } cases[] = {
      {"torn card", torn_card, true, "removed the " + std::to_string(torn_card.size()) + " bytes of a torn last card"},
      {"zero-filled tail", std::vector<uint8_t>(512, 0), true, "removed the 512 bytes of a torn last card"},
      {"damaged card", damaged, false, "damaged at offset " + std::to_string(earlier.size()) + " (unknown field type)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> before = earlier;
    before.insert(before.end(), c.tail.begin(), c.tail.end());
    write_file(path, before);
    ASSERT_EQ(0, chmod(path.c_str(), 0600));
    const std::string warning = c.warning;
    EXPECT_EQ(kChildOk, in_child(path, nullptr, [&warning](FakeJni& jni) {
                return fixes_with_one_warning(jni, warning);
              }));
    const std::vector<uint8_t> after = read_file(path);
    if (!c.continued) {
      EXPECT_EQ(before, after);
      continue;
    }
    ASSERT_GT(after.size(), earlier.size());
    EXPECT_TRUE(std::equal(earlier.begin(), earlier.end(), after.begin()));
    const ReadTrace trace = trace_test::read_trace(after);
    EXPECT_FALSE(trace.torn);
    ASSERT_EQ(2u + 1u + 3u * 3u, trace.cards.size());  // earlier, header, three fixes
    EXPECT_EQ(static_cast<uint32_t>(kTraceHeader), trace.cards[2].kind);
  }
  unlink(path.c_str());
}

// A file larger than any capture writes is not walked, let alone cut: the
// walk is bounded by the largest cap.
TEST(CaptureFile, FileLargerThanAnyCaptureIsLeftAlone) {
  const std::string path = scratch_path("oversized");
  write_file(path, earlier_cards());
  ASSERT_EQ(0, chmod(path.c_str(), 0600));
  // Sparse: zero bytes the file system never stored, as after a power loss.
  ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(kTraceLargestMaxBytes + 1)));
  EXPECT_EQ(kChildOk, in_child(path, nullptr, [](FakeJni& jni) {
              return fixes_with_one_warning(jni, "more than any capture writes, left alone");
            }));
  struct stat info;
  ASSERT_EQ(0, stat(path.c_str(), &info));
  EXPECT_EQ(static_cast<off_t>(kTraceLargestMaxBytes + 1), info.st_size);
  unlink(path.c_str());
}

// Waits at most 20 s for a byte on fd; true when one came.
bool read_byte(int fd) {
  pollfd p = {fd, POLLIN, 0};
  char byte = 0;
  return poll(&p, 1, 20000) == 1 && read(fd, &byte, 1) == 1;
}

// One writer per file: a second process with the same settings finds the
// file taken, leaves capture off with one warning and writes nothing, while
// the first goes on capturing.
TEST(CaptureFile, SecondProcessOnTheSameFileLeavesCaptureOff) {
  const std::string path = scratch_path("two_writers");
  unlink(path.c_str());
  int started[2], go_on[2];
  ASSERT_EQ(0, pipe(started));
  ASSERT_EQ(0, pipe(go_on));
  fflush(nullptr);
  pid_t first = fork();
  ASSERT_NE(-1, first);
  if (first == 0) {
    close(started[0]);
    close(go_on[1]);
    setenv(kTraceFileVariable, path.c_str(), 1);
    _exit(trace_test::run_library([&](FakeJni& jni) {
      if (get_fix(jni, 0) != 0 || !trace_test::flush_cards()) return 11;
      if (write(started[1], "s", 1) != 1 || !read_byte(go_on[0])) return 12;
      return get_fix(jni, 1) == 0 ? 0 : 13;
    }));
  }
  close(started[1]);
  close(go_on[0]);
  const bool first_started = read_byte(started[0]);
  if (first_started) {
    EXPECT_EQ(kChildOk, in_child(path, nullptr, [](FakeJni& jni) {
                return fixes_with_one_warning(jni, "is being written by another process");
              }));
  }
  EXPECT_EQ(1, write(go_on[1], "g", 1));
  int status = 0;
  ASSERT_EQ(first, waitpid(first, &status, 0));
  close(started[0]);
  close(go_on[1]);
  ASSERT_TRUE(first_started);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const ReadTrace trace = trace_test::read_trace(read_file(path));
  unlink(path.c_str());
  EXPECT_FALSE(trace.torn);
  EXPECT_EQ(std::vector<uint32_t>{static_cast<uint32_t>(first)}, header_pids(trace));
  EXPECT_EQ(1u + 2u * 3u, trace.cards.size());  // the first's header and two fixes
}

// Another process cuts the file short mid-capture, then a write fails (the
// disk is full): capture cuts back to where that card began in the file as
// it is, not to the length it counted itself, so no torn card and no run of
// zero bytes is left.
TEST(CaptureFile, CutBackAfterAFailedWriteGoesToTheFilesRealEnd) {
  const std::string path = scratch_path("cut_back");
  unlink(path.c_str());
  EXPECT_EQ(kChildOk, in_child(
                          path, nullptr,
                          [&path](FakeJni& jni) {
                            if (get_fix(jni, 0) != 0 || !trace_test::flush_cards()) return 11;
                            if (truncate(path.c_str(), 0) != 0) return 12;
                            // Smaller than any card: the next write is cut short.
                            struct rlimit limit = {40, 40};
                            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 13;
                            if (get_fix(jni, 1) != 0 || get_fix(jni, 2) != 0) return 14;
                            if (!trace_test::flush_cards()) return 16;
                            return test_support::count_logged_containing("exchange trace: write failed") == 1 ? 0
                                                                                                              : 15;
                          },
                          [] { signal(SIGXFSZ, SIG_IGN); }));
  const std::vector<uint8_t> file = read_file(path);
  unlink(path.c_str());
  EXPECT_TRUE(file.empty()) << file.size() << " bytes left";
}

// The cap holds for the file as it is: cards another writer appended count
// as well as capture's own.
TEST(CaptureFile, CapIsJudgedOnTheFilesRealSize) {
  const std::string path = scratch_path("real_size"), older = path + ".1";
  unlink(path.c_str());
  unlink(older.c_str());
  const uint64_t cap = 4000;
  EXPECT_EQ(kChildOk, in_child(path, "4000", [&path](FakeJni& jni) {
              if (get_fix(jni, 0) != 0 || !trace_test::flush_cards()) return 11;
              const std::vector<uint8_t> card = trace_test::card({kTraceEvent, 9, 8, {}});
              int fd = open(path.c_str(), O_WRONLY | O_APPEND);
              if (fd < 0) return 12;
              for (size_t written = 0; written < 2500; written += card.size()) {
                if (write(fd, card.data(), card.size()) != static_cast<ssize_t>(card.size())) return 13;
              }
              close(fd);
              for (int i = 1; i < 4; ++i) {
                if (get_fix(jni, i) != 0) return 14;
              }
              return 0;
            }));
  const size_t newest = read_file(path).size(), previous = read_file(older).size();
  unlink(path.c_str());
  unlink(older.c_str());
  EXPECT_LE(newest, cap);
  EXPECT_LE(previous, cap);
  EXPECT_GT(previous, 0u);
}

}  // namespace

namespace {

// A rotation moves only the file capture writes: when another file has
// taken its name, nothing is renamed and capture stops with one warning.
TEST(CaptureFile, RotationMovesOnlyTheFileCaptureWrites) {
  const std::string path = scratch_path("replaced"), older = path + ".1", other = path + ".other";
  for (const std::string& p : {path, older, other}) unlink(p.c_str());
  const std::vector<uint8_t> foreign = {'n', 'o', 't', ' ', 'o', 'u', 'r', 's', '\n'};
  EXPECT_EQ(kChildOk, in_child(path, "4000", [&](FakeJni& jni) {
              if (get_fix(jni, 0) != 0 || !trace_test::flush_cards()) return 11;
              write_file(other, foreign);
              if (rename(other.c_str(), path.c_str()) != 0) return 12;
              for (int i = 1; i < 8; ++i) {
                if (get_fix(jni, i) != 0) return 13;
              }
              return trace_test::capture_warnings() == 1 &&
                             test_support::count_logged_containing("is no longer the file capture writes") == 1
                         ? 0
                         : 14;
            }));
  EXPECT_EQ(foreign, read_file(path));
  EXPECT_NE(0, access(older.c_str(), F_OK));
  for (const std::string& p : {path, older, other}) unlink(p.c_str());
}

}  // namespace
