/*
 * Exercises the log's setters, message functions and teardown within one process, and checks the
 * records the Android log received and, in two cases, the line on standard output. All cases share
 * one global tag, one global level, one table of per-tag levels and one staticLogSetup object, so
 * the fixture puts them back to a known state around each case. The load-time case has no fixture
 * and holds only while nothing has yet set a tag or a level. Cases about locking arm a failure
 * first, make a call, and then read both its return code and the records it left.
 */
#include <errno.h>
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "pthread_faults.h"
#include "vx_loc_fw/log.h"

using namespace vx_loc_fw;
using test_support::clear_log;
using test_support::log_records;
using test_support::log_texts;
using test_support::logged;

namespace {

// Android priorities run against the log's own levels: level 1, an error, has priority 6, and
// level 5, verbose, has priority 2.
const int kError = 6, kWarn = 5, kInfo = 4, kDebug = 3, kVerbose = 2;

// Turns a numeric level into the matching call, so that tests can loop over 1 to 5; any other
// number writes nothing. The text goes through "%s", so percent signs in it stay as they are.
void write_at(int level, const char* tag, const char* text) {
  switch (level) {
    case 1: log_error(tag, "%s", text); break;
    case 2: log_warning(tag, "%s", text); break;
    case 3: log_info(tag, "%s", text); break;
    case 4: log_debug(tag, "%s", text); break;
    case 5: log_verbose(tag, "%s", text); break;
  }
}

}  // namespace

// Runs first: the state the library has right after loading.
TEST(LogAtLoad, NothingPassesUntilALevelIsSet) {
  clear_log();
  for (int level = 1; level <= 5; ++level) write_at(level, "Any", "hidden");
  EXPECT_EQ(2, log_set_local_level_for_tag(nullptr, EL_ERROR));
  // Covers both steps above: neither the five messages nor the refused null tag may leave a record
  // while the level is unset.
  EXPECT_TRUE(log_records().empty());

  ASSERT_EQ(0, log_set_global_level(EL_ERROR));
  log_error("Any", "shown");
  ASSERT_EQ(1u, log_records().size());
  // This is the tag in force before any log_set_global_tag call. The fixture below sets "G", so
  // the check would fail if a fixture case ran earlier in the same process.
  EXPECT_EQ("VXALOG", log_records()[0].tag);
  log_set_global_level(static_cast<ERROR_LEVEL>(0));
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, log_set_global_tag("G"));
    ASSERT_EQ(0, log_set_global_level(static_cast<ERROR_LEVEL>(0)));
    ASSERT_EQ(0, log_flush_all_local_level());
    // Cleared last, so that a record made by the resets above does not count in the test.
    clear_log();
  }
  void TearDown() override {
    // Must come before the resets: a test that stopped early may leave a lock failure armed, and
    // the next setter would fail on it and keep the old level.
    test_support::clear_pthread_faults();
    log_set_global_level(static_cast<ERROR_LEVEL>(0));
    log_flush_all_local_level();
  }
};

// A message passes when its level is not above the threshold. With threshold 3, levels 1 to 3 are
// written and 4 and 5 are not; -3 silences everything just as 0 does, and 9 acts like 5.
TEST_F(LogTest, ThresholdDecidesWhichLevelsPass) {
  struct Case {
    int threshold;
    int highest_written;  // 0: none
  } cases[] = {{-3, 0}, {0, 0}, {1, 1}, {3, 3}, {5, 5}, {9, 5}};
  for (const Case& c : cases) {
    log_set_global_level(static_cast<ERROR_LEVEL>(c.threshold));
    for (int level = 1; level <= 5; ++level) {
      clear_log();
      write_at(level, "T", "m");
      EXPECT_EQ(level <= c.highest_written, logged("[T] m"))
          << "threshold " << c.threshold << " level " << level;
    }
  }
}

// The Android record keeps the global tag in a field of its own and only the message tag in its
// text, while the standard output line joins both as "[G-LocAPIChannel]".
TEST_F(LogTest, RecordCarriesGlobalTagPriorityAndBracketedText) {
  log_set_global_level(EL_VERBOSE);
  const int priorities[] = {kError, kWarn, kInfo, kDebug, kVerbose};
  for (int level = 1; level <= 5; ++level) {
    clear_log();
    testing::internal::CaptureStdout();
    write_at(level, "LocAPIChannel", "connect enter");
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<test_support::LogRecord> records = log_records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(priorities[level - 1], records[0].priority);
    EXPECT_EQ("G", records[0].tag);
    EXPECT_EQ("[LocAPIChannel] connect enter", records[0].text);
    EXPECT_EQ("[G-LocAPIChannel] connect enter\n", out);
  }
}

TEST_F(LogTest, UnusualMessages) {
  log_set_global_level(EL_VERBOSE);
  // Longer than a message can be. Record and output line are each cut to 511 characters including
  // their prefix: "[T] " leaves room for 507 x's, "[G-T] " for 505, and the newline is added after
  // the cut.
  const std::string long_text(600, 'x');
  // Stands in the Android record when the formatted text is empty; standard output then gets just
  // the prefix and a newline.
  const std::string format_error = "log subsystem message format error";
  struct Case {
    const char* tag;
    const char* format;
    const char* arg;
    std::string record;
    std::string out;
  } cases[] = {
      {nullptr, "%s", "plain", "plain", "[G] plain\n"},
      {"T", "%s", "100%s done", "[T] 100%s done", "[G-T] 100%s done\n"},
      {"T", "", nullptr, "[T] " + format_error, "[G-T] \n"},
      {nullptr, "", nullptr, format_error, "[G] \n"},
      {"T", "%s", long_text.c_str(), ("[T] " + long_text).substr(0, 511),
       ("[G-T] " + long_text).substr(0, 511) + "\n"},
  };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
  for (const Case& c : cases) {
    clear_log();
    testing::internal::CaptureStdout();
    // One call serves all rows: with an empty format the extra argument is ignored, which is why
    // the null there does no harm. The "100%s done" row shows that the formatted text is not
    // expanded a second time.
    log_info(c.tag, c.format, c.arg);
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(1u, log_records().size()) << c.format;
    EXPECT_EQ(c.record, log_records()[0].text);
    EXPECT_EQ(c.out, out);
  }
#pragma GCC diagnostic pop
}

TEST_F(LogTest, TagLevelOverridesGlobalLevelBothWays) {
  log_set_global_level(EL_ERROR);
  ASSERT_EQ(0, log_set_local_level_for_tag("ConfigFile", EL_VERBOSE));
  // Level zero for a tag silences even its errors, although the global level lets errors through.
  ASSERT_EQ(0, log_set_local_level_for_tag("Quiet", static_cast<ERROR_LEVEL>(0)));
  log_verbose("ConfigFile", "open");
  log_verbose("configfile", "case differs");
  log_verbose(nullptr, "no tag");
  log_error("Quiet", "silenced");
  log_error("Other", "global");
  // Tags are compared with case, so "configfile" misses the entry and falls back to the global
  // level, as does a message without a tag.
  EXPECT_EQ((std::vector<std::string>{"[ConfigFile] open", "[Other] global"}), log_texts());

  // A second setting replaces the first: the tag is now silenced.
  ASSERT_EQ(0, log_set_local_level_for_tag("ConfigFile", static_cast<ERROR_LEVEL>(0)));
  clear_log();
  log_error("ConfigFile", "now silenced");
  EXPECT_TRUE(log_records().empty());

  // Removing the one entry restores the global level for it only.
  ASSERT_EQ(0, log_flush_local_level_for_tag("ConfigFile"));
  // Removing a tag that has no entry counts as success.
  ASSERT_EQ(0, log_flush_local_level_for_tag("NoSuchTag"));
  log_error("ConfigFile", "global again");
  log_error("Quiet", "still silenced");
  EXPECT_EQ((std::vector<std::string>{"[ConfigFile] global again"}), log_texts());

  ASSERT_EQ(0, log_flush_all_local_level());
  // The second call finds the table already empty and still returns 0.
  ASSERT_EQ(0, log_flush_all_local_level());
  clear_log();
  log_error("Quiet", "back");
  EXPECT_TRUE(logged("[Quiet] back"));
}

// Many tags, among them two whose texts hash alike: each keeps its own
// level, and a removed entry set again applies again.
TEST_F(LogTest, EveryTagFindsItsOwnEntry) {
  log_set_global_level(EL_ERROR);
  const int kTags = 300;
  for (int i = 0; i < kTags; ++i) {
    ASSERT_EQ(0, log_set_local_level_for_tag(("Many" + std::to_string(i)).c_str(), i % 2 ? EL_VERBOSE : EL_ERROR));
  }
  ASSERT_EQ(0, log_set_local_level_for_tag("Tag805758", EL_VERBOSE));  // same 32-bit FNV-1a hash
  // The opposite level to its hash twin: a lookup that compared hashes alone would give one of the
  // two the other's level.
  ASSERT_EQ(0, log_set_local_level_for_tag("Tag1140667", static_cast<ERROR_LEVEL>(0)));
  for (int i = 0; i < kTags; ++i) log_verbose(("Many" + std::to_string(i)).c_str(), "v");
  log_verbose("Tag805758", "passes");
  log_error("Tag1140667", "silenced");
  // The 150 odd-numbered tags pass at verbose and Tag805758 adds one, which makes 151; the even
  // ones stop at error, and Tag1140667 loses even its error.
  EXPECT_EQ(kTags / 2 + 1, static_cast<int>(log_records().size()));
  EXPECT_TRUE(logged("[Many1] v"));
  EXPECT_FALSE(logged("[Many0] v"));
  EXPECT_TRUE(logged("[Tag805758] passes"));

  ASSERT_EQ(0, log_flush_local_level_for_tag("Many1"));
  ASSERT_EQ(0, log_flush_local_level_for_tag("Many2"));
  ASSERT_EQ(0, log_set_local_level_for_tag("Many2", EL_VERBOSE));
  clear_log();
  // Without its entry Many1 is back under the global error level, so this verbose message is
  // filtered.
  log_verbose("Many1", "flushed");
  log_verbose("Many2", "set again");
  EXPECT_EQ((std::vector<std::string>{"[Many2] set again"}), log_texts());
}

TEST_F(LogTest, GlobalTagLengthLimitAndNullTag) {
  log_set_global_level(EL_ERROR);
  // The longest tag that fits, and one a character too long whose last letter differs, so that the
  // cut is visible.
  const std::string t63(63, 'a'), t64 = std::string(63, 'b') + "c";
  EXPECT_EQ(0, log_set_global_tag(t63.c_str()));
  clear_log();
  EXPECT_EQ(4, log_set_global_tag(t64.c_str()));
  ASSERT_EQ(1u, log_records().size());
  // The call fails with 4, yet the first 63 characters have already become the tag, and its own
  // failure record carries them.
  EXPECT_EQ(std::string(63, 'b'), log_records()[0].tag);
  EXPECT_EQ("[LOG_UTIL] log_set_global_tag failed 4", log_records()[0].text);

  clear_log();
  EXPECT_EQ(5, log_set_global_tag(nullptr));
  ASSERT_EQ(1u, log_records().size());
  // A null tag leaves the previous one in force, here the shortened one.
  EXPECT_EQ(std::string(63, 'b'), log_records()[0].tag);
}

TEST_F(LogTest, FailedLockIsReportedAndEverySetterReturnsItsCode) {
  log_set_global_level(EL_ERROR);
  struct Case {
    int (*call)();
    int code;
    const char* line;
  } cases[] = {
      {[] { return log_set_global_tag("X"); }, 3, "[LOG_UTIL] log_set_global_tag failed 3"},
      {[] { return log_set_global_level(EL_VERBOSE); }, 3, "[LOG_UTIL] log_set_global_level failed 3"},
      {[] { return log_set_local_level_for_tag("X", EL_VERBOSE); }, 5,
       "[LOG_UTIL] log_set_local_level_for_tag failed 5"},
      {[] { return log_flush_local_level_for_tag("X"); }, 4, "[LOG_UTIL] log_flush_local_level_for_tag failed 4"},
      {[] { return log_flush_all_local_level(); }, 4, "[LOG_UTIL] log_flush_local_level_for_tag failed 4"},
  };
  for (const Case& c : cases) {
    clear_log();
    // Armed anew for each row, because one failed lock uses it up. That failure leaves three
    // records in order: from the mutex, from the lock guard and from the setter.
    test_support::fail_pthread_call(test_support::PthreadCall::MutexLock, EDEADLK);
    EXPECT_EQ(c.code, c.call());
    EXPECT_EQ((std::vector<std::string>{"[Mutex] lock: pthread_mutex_lock return code: 35, [" +
                                            std::string(strerror(EDEADLK)) + "]",
                                        "[AutoLock] AutoLock: lock error: 3", c.line}),
              log_texts());
  }
  // Nothing changed: the level is still 1, the tag still "G".
  clear_log();
  log_warning("T", "hidden");
  log_error("T", "shown");
  ASSERT_EQ(1u, log_records().size());
  EXPECT_EQ("G", log_records()[0].tag);

  // A filtered message takes no lock: the armed failure is still there for
  // the next setter.
  test_support::fail_pthread_call(test_support::PthreadCall::MutexLock, EDEADLK);
  log_warning("T", "filtered");
  // The result 3 is the lock failure. Had the filtered message taken the lock, it would have used
  // up the failure and this call would return 0.
  EXPECT_EQ(3, log_set_global_level(EL_VERBOSE));
}

// A teardown that cannot take the log mutex says so and leaves the state to
// whoever holds it, instead of changing it unlocked.
TEST_F(LogTest, TeardownWithoutTheLockLeavesTheLogSetUp) {
  log_set_global_level(EL_ERROR);
  clear_log();
  test_support::fail_pthread_call(test_support::PthreadCall::MutexLock, EDEADLK);
  staticLogSetup.~StaticLogSetup();
  EXPECT_EQ((std::vector<std::string>{"[Mutex] lock: pthread_mutex_lock return code: 35, [" +
                                          std::string(strerror(EDEADLK)) + "]",
                                      "[AutoLock] AutoLock: lock error: 3"}),
            log_texts());
  // A setter returns 3 here when the log is torn down, so 0 shows that the failed teardown left
  // the state in place.
  EXPECT_EQ(0, log_set_local_level_for_tag("Kept", EL_VERBOSE));
  // The failure is used up, so this teardown can go through; the placement new then builds the
  // object again in the same storage for the cases that follow.
  staticLogSetup.~StaticLogSetup();
  new (&staticLogSetup) StaticLogSetup();
}

TEST_F(LogTest, WithoutTheSetUpSettersRefuseAndWritersStillWrite) {
  log_set_global_level(EL_ERROR);
  staticLogSetup.~StaticLogSetup();
  EXPECT_EQ(2, log_set_global_tag("X"));
  EXPECT_EQ(2, log_set_global_level(EL_VERBOSE));
  EXPECT_EQ(3, log_set_local_level_for_tag("X", EL_VERBOSE));
  EXPECT_EQ(2, log_flush_local_level_for_tag("X"));
  EXPECT_EQ(2, log_flush_all_local_level());
  log_error("T", "unlocked");
  new (&staticLogSetup) StaticLogSetup();

  std::vector<std::string> texts = log_texts();
  // Each of the five refused setters reports itself once, and the error message makes six.
  EXPECT_EQ(6u, texts.size());
  EXPECT_EQ("[T] unlocked", texts.back());
  // The setters refuse because the set-up is gone, not because a lock attempt failed.
  EXPECT_EQ(0, test_support::count_logged_containing("AutoLock"));
}

TEST_F(LogTest, RecordsOfConcurrentWritersStayWhole) {
  log_set_global_level(EL_VERBOSE);
  const int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::string text(100, static_cast<char>('a' + t));
      for (int i = 0; i < kEach; ++i) {
        log_info("T", "%s", text.c_str());
        // Runs at i = 0, 50, 100 and 150 in each thread, so the table changes amid the messages.
        // Nobody logs under "Other", so the expected 800 records stay the same.
        if (i % 50 == 0) log_set_local_level_for_tag("Other", static_cast<ERROR_LEVEL>(i % 5));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::vector<std::string> texts = log_texts();
  ASSERT_EQ(static_cast<size_t>(kThreads * kEach), texts.size());
  for (const std::string& text : texts) {
    // Four characters of "[T] " and 100 letters. Each thread writes a letter of its own, so a
    // record mixed from two writers would differ from its first letter somewhere.
    ASSERT_EQ(104u, text.size());
    EXPECT_EQ(std::string(100, text[4]), text.substr(4));
  }
}
