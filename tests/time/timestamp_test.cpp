/*
 * Checks the arithmetic, comparison and clock handling of timestamps, including the exact warnings
 * that failures log. Table rows hold plain Time values; make_ts() and make_diff() turn them into
 * library objects, the operator under test runs, and expect_time() reads the result back through
 * fields(). The captured log is shared state, so it is cleared after the operands are built and
 * compared before anything else may write to it. Rows that need more than 32 bits run only where
 * the platform's types are wide enough.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "log_capture.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/timestamp.h"

using namespace vx_loc_fw;
using test_support::clear_log;
using test_support::log_texts;

namespace {

using Lines = std::vector<std::string>;

class TimestampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_global_level(EL_VERBOSE);
    clear_log();
  }
  void TearDown() override { log_set_global_level(static_cast<ERROR_LEVEL>(0)); }
};

// Stands for a timestamp or an interval in the tables. The fields are long long so that a row can
// be written the same way whatever the width of time_t; make_diff() ignores the clock.
struct Time {
  long long sec;
  long long nsec;
  bool valid;
  int clock;
};

const Time kInvalid = {0, 0, false, Timestamp::kClockInvalid};

Time at(long long sec, long long nsec, int clock = Timestamp::kClockMonotonic) {
  return Time{sec, nsec, true, clock};
}

// An invalid row ignores its other fields. A valid one is passed on as it stands, so a row can
// hold negative seconds or more than 999999999 nanoseconds.
Timestamp make_ts(const Time& t) {
  if (!t.valid) return Timestamp(false);
  timespec reading;
  reading.tv_sec = static_cast<time_t>(t.sec);
  reading.tv_nsec = static_cast<long>(t.nsec);
  return Timestamp(t.clock, reading);
}

TimeDiff make_diff(const Time& t) {
  TimeDiff d(t.valid);
  if (t.valid) {
    // An interval takes its amounts as int, so a row's seconds and nanoseconds must each lie
    // between 0 and INT32_MAX.
    EXPECT_EQ(0, d.add_sec(static_cast<int>(t.sec)));
    EXPECT_EQ(0, d.add_nsec(static_cast<int>(t.nsec)));
  }
  return d;
}

// Reads the fields without the warning an invalid value would log.
Time fields(const Timestamp& ts) {
  // The level has to be verbose again before returning, or warnings from later operations would be
  // missing from the lines the tests compare.
  log_set_global_level(EL_ERROR);
  const timespec* t = ts.getTimestampPtr();
  log_set_global_level(EL_VERBOSE);
  return Time{static_cast<long long>(t->tv_sec), static_cast<long long>(t->tv_nsec), ts.is_valid(),
              ts.get_clock_id()};
}

void expect_time(const Time& expected, const Timestamp& ts) {
  Time got = fields(ts);
  EXPECT_EQ(expected.valid, got.valid);
  EXPECT_EQ(expected.clock, got.clock);
  EXPECT_EQ(expected.sec, got.sec);
  EXPECT_EQ(expected.nsec, got.nsec);
}

// Seconds beyond 32 bits (after January 2038) exist only where time_t is
// wider; nanoseconds beyond 32 bits only where long is.
const bool kWideTime = sizeof(time_t) > 4;
const bool kWideLong = sizeof(long) > 4;
// This is 2147483648, the first second a signed 32-bit time_t cannot hold. The cast in make_ts()
// could not keep it there, so its uses sit behind kWideTime.
const long long kBeyond = static_cast<long long>(INT32_MAX) + 1;
const long long kTimeMax = std::numeric_limits<time_t>::max();
const long long kTimeMin = std::numeric_limits<time_t>::min();

}  // namespace

TEST_F(TimestampTest, ShiftingByAnInterval) {
  struct Case {
    const char* what;
    Time ts;
    char op;
    Time diff;
    Time result;
    Lines lines;
  };
  // Failure codes for both operators: 2 when the timestamp is invalid, 3 when the interval is, 4
  // when the result falls outside the allowed range. The first row carries: 500000000 + 600000000
  // ns is 1100000000 ns, so 5 s becomes 6 s and 100000000 ns remain. In the last row that same
  // carry pushes the largest time_t over its end.
  const std::vector<Case> cases = {
      {"sum carries", at(5, 500000000), '+', at(0, 600000000), at(6, 100000000), {}},
      {"difference borrows", at(2, 0), '-', at(0, 500000000), at(1, 500000000), {}},
      {"down to zero", at(1, 0), '-', at(1, 0), at(0, 0), {}},
      {"unnormalised input is normalised", at(1, 1500000000), '+', at(0, 0), at(2, 500000000), {}},
      {"before the clock's zero", at(1, 0), '-', at(2, 0), kInvalid, {"[Timestamp] operator - diff failed 4"}},
      {"invalid timestamp plus", kInvalid, '+', at(1, 0), kInvalid, {"[Timestamp] operator + failed 2"}},
      {"invalid interval plus", at(1, 0), '+', kInvalid, kInvalid, {"[Timestamp] operator + failed 3"}},
      {"invalid timestamp minus", kInvalid, '-', at(1, 0), kInvalid, {"[Timestamp] operator - diff failed 2"}},
      {"invalid interval minus", at(1, 0), '-', kInvalid, kInvalid, {"[Timestamp] operator - diff failed 3"}},
      {"sum beyond the range of time_t", at(kTimeMax, 500000000), '+', at(0, 600000000), kInvalid,
       {"[Timestamp] operator + failed 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Timestamp ts = make_ts(c.ts);
    TimeDiff diff = make_diff(c.diff);
    clear_log();
    Timestamp result = c.op == '+' ? ts + diff : ts - diff;
    expect_time(c.result, result);
    EXPECT_EQ(c.lines, log_texts());
    // The operators return a new value, so the left operand must still hold what the row gave it.
    expect_time(c.ts, ts);
  }
  if (kWideTime) {
    // Readings after January 2038 move like any other.
    Timestamp wide = make_ts(at(kBeyond, 0));
    clear_log();
    expect_time(at(kBeyond + 1, 500000000), wide + make_diff(at(1, 500000000)));
    expect_time(at(kBeyond - 2, 0), wide - make_diff(at(2, 0)));
    // 2147483648 + 2147483647 is 4294967295 s, so even the longest whole-second interval must be
    // added in more than signed 32 bits.
    expect_time(at(kBeyond + INT32_MAX, 0), wide + make_diff(at(INT32_MAX, 0)));
    EXPECT_TRUE(log_texts().empty());
  }
  if (kWideLong) {
    // Excess nanoseconds are normalised only within limits: 1500000000 is accepted in the table
    // above, while 2 to the power 40 is refused, with code 4 for the sum and 5 for the difference.
    Timestamp odd = make_ts(at(1, 1LL << 40));
    clear_log();
    EXPECT_FALSE((odd + TimeDiff(true)).is_valid());
    EXPECT_FALSE((odd - TimeDiff(true)).is_valid());
    EXPECT_EQ((Lines{"[Timestamp] operator + failed 4", "[Timestamp] operator - diff failed 5"}), log_texts());
  }
}

TEST_F(TimestampTest, DifferenceOfTwoTimestamps) {
  struct Case {
    const char* what;
    Time a;
    Time b;
    bool valid;
    long long sec;
    long long nsec;
    Lines lines;
  };
  // An interval cannot be negative, so an earlier time minus a later one fails. The extra line
  // shows both operands and their raw difference: 1 - 3 = -2 s and 900000000 - 100000000 =
  // 800000000 ns, together -1.2 s. In the last row INT32_MAX - (-1) is 2147483648 s, one more than
  // an interval holds.
  const std::vector<Case> cases = {
      {"later minus earlier", at(3, 100000000), at(1, 900000000), true, 1, 200000000, {}},
      {"equal", at(4, 5), at(4, 5), true, 0, 0, {}},
      {"earlier minus later", at(1, 900000000), at(3, 100000000), false, 0, 0,
       {"[Timestamp] operator - ts failed: sec:1/3/-2, nsec:900000000/100000000/800000000",
        "[Timestamp] operator - ts failed 6"}},
      {"different clocks", at(5, 0, Timestamp::kClockRealtime), at(1, 0, Timestamp::kClockBoottime), false, 0, 0,
       {"[Timestamp] operator - ts: my clock id: 0, his clock id: 7", "[Timestamp] operator - ts failed 4"}},
      {"this invalid", kInvalid, at(1, 0), false, 0, 0, {"[Timestamp] operator - ts failed 2"}},
      {"other invalid", at(1, 0), kInvalid, false, 0, 0, {"[Timestamp] operator - ts failed 3"}},
      {"more seconds than an interval holds", at(INT32_MAX, 0), at(-1, 0), false, 0, 0,
       {"[Timestamp] operator - ts failed 10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Timestamp a = make_ts(c.a);
    Timestamp b = make_ts(c.b);
    clear_log();
    TimeDiff d = a - b;
    Lines lines = log_texts();
    EXPECT_EQ(c.lines, lines);
    EXPECT_EQ(c.valid, d.is_valid());
    if (c.valid) {
      EXPECT_EQ(c.sec, static_cast<long long>(d.getTimeDiffPtr()->tv_sec));
      EXPECT_EQ(c.nsec, static_cast<long long>(d.getTimeDiffPtr()->tv_nsec));
    }
  }
  if (kWideTime) {
    clear_log();
    // The borrow has to work on wide seconds too: 2 s minus 500000000 ns leaves 1 s and 500000000
    // ns.
    TimeDiff d = make_ts(at(kBeyond, 0)) - make_ts(at(kBeyond - 2, 500000000));
    ASSERT_TRUE(d.is_valid());
    EXPECT_EQ(1, d.getTimeDiffPtr()->tv_sec);
    EXPECT_EQ(500000000, d.getTimeDiffPtr()->tv_nsec);
    EXPECT_TRUE(log_texts().empty());
    // More seconds than an interval holds, and more than 64 bits hold.
    EXPECT_FALSE((make_ts(at(kBeyond + 5, 0)) - make_ts(at(1, 0))).is_valid());
    // The two failures have different codes: 10 when the difference can be computed but is too
    // long for an interval, 5 when the subtraction of the seconds itself would overflow.
    EXPECT_FALSE((make_ts(at(kTimeMax, 0)) - make_ts(at(kTimeMin, 0))).is_valid());
    EXPECT_EQ((Lines{"[Timestamp] operator - ts failed 10", "[Timestamp] operator - ts failed 5"}), log_texts());
  }
}

TEST_F(TimestampTest, Comparisons) {
  struct Case {
    const char* what;
    Time a;
    Time b;
    bool at_least;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"equal", at(2, 7), at(2, 7), true, {}},
      {"later second", at(3, 0), at(2, 999999999), true, {}},
      {"earlier nanosecond", at(2, 5), at(2, 6), false, {}},
      {"this invalid", kInvalid, at(2, 6), false, {"[Timestamp] operator >= failed 2"}},
      {"other invalid", at(2, 6), kInvalid, false, {"[Timestamp] operator >= failed 3"}},
      {"different clocks", at(2, 6), at(2, 6, Timestamp::kClockRealtime), false,
       {"[Timestamp] operator >=: my clock id: 1, his clock id: 0", "[Timestamp] operator >= failed 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Timestamp a = make_ts(c.a);
    Timestamp b = make_ts(c.b);
    clear_log();
    EXPECT_EQ(c.at_least, a >= b);
    EXPECT_EQ(c.lines, log_texts());
    // Less-than is the exact negation of at-least, so it is true when an operand is invalid or the
    // clocks differ; callers must check validity first. It runs after the lines are compared, so
    // anything it logs does not count.
    EXPECT_EQ(!c.at_least, a < b);
  }
  if (kWideTime) {
    clear_log();
    EXPECT_TRUE(make_ts(at(kBeyond, 0)) >= make_ts(at(1, 0)));
    EXPECT_FALSE(make_ts(at(1, 0)) >= make_ts(at(kBeyond, 0)));
    EXPECT_TRUE(log_texts().empty());
    // False here means that the comparison failed, not that the left side is earlier; only the
    // logged code 5 tells the two apart.
    EXPECT_FALSE(make_ts(at(kTimeMax, 0)) >= make_ts(at(kTimeMin, 0)));
    EXPECT_EQ((Lines{"[Timestamp] operator >= failed 5"}), log_texts());
  }
}

TEST_F(TimestampTest, ReadingClocks) {
  Timestamp boot(true);
  EXPECT_TRUE(boot.is_valid());
  EXPECT_EQ(Timestamp::kClockBoottime, boot.get_clock_id());
  EXPECT_TRUE(boot.is_valid_and_default());
  // The right side was read first, and two readings of the boot-time clock in this order cannot go
  // backwards.
  EXPECT_TRUE(Timestamp(true) >= boot);

  EXPECT_EQ(0, boot.reset_to_realtime());
  EXPECT_EQ(Timestamp::kClockRealtime, boot.get_clock_id());
  EXPECT_FALSE(boot.is_valid_and_default());

  Timestamp mono(Timestamp::kClockMonotonic);
  EXPECT_TRUE(mono.is_valid());
  Timestamp later(false);
  EXPECT_EQ(0, later.reset_to_monotonic());
  // Subtraction needs both readings from the same clock and the later one on the left, so this
  // must come before the next reset moves the timestamp to another clock.
  EXPECT_TRUE((later - mono).is_valid());
  EXPECT_EQ(0, later.reset_to_boottime());
  EXPECT_EQ(0, later.reset_to_default_clock());
  EXPECT_TRUE(later.is_valid_and_default());
  EXPECT_TRUE(log_texts().empty());

  // A clock that cannot be read also discards the valid reading held before. The check of the
  // fields logs nothing, so the failed reset's line is the only one expected.
  EXPECT_EQ(1, later.reset_to_clock_id(12345));
  expect_time(kInvalid, later);
  EXPECT_EQ((Lines{"[Timestamp] reset_to_clock_id failed: id(12345) errno(" + std::to_string(EINVAL) + ")(" +
                   strerror(EINVAL) + ")"}),
            log_texts());
}

TEST_F(TimestampTest, InvalidAndGivenTimestamps) {
  Timestamp none(false);
  EXPECT_FALSE(none.is_valid());
  EXPECT_EQ(Timestamp::kClockInvalid, none.get_clock_id());
  // One read goes through a const reference and one directly; each logs its own warning, hence two
  // equal lines.
  const Timestamp& view = none;
  EXPECT_EQ(0, view.getTimestampPtr()->tv_sec);
  EXPECT_EQ(0, none.getTimestampPtr()->tv_nsec);
  EXPECT_EQ((Lines{"[Timestamp] getTimestampPtr timestamp is invalid",
                   "[Timestamp] getTimestampPtr timestamp is invalid"}),
            log_texts());

  // Construction and copying keep a reading exactly as given, with negative seconds and
  // nanoseconds above one second; only the arithmetic normalises.
  clear_log();
  timespec odd;
  odd.tv_sec = -5;
  odd.tv_nsec = 1999999999;
  Timestamp given(Timestamp::kClockRealtime, odd);
  expect_time(at(-5, 1999999999, Timestamp::kClockRealtime), given);
  Timestamp copy(given);
  expect_time(at(-5, 1999999999, Timestamp::kClockRealtime), copy);
  // Invalidating the copy must leave the source untouched, which the assignment below shows by
  // bringing the old reading back.
  copy.invalidate();
  expect_time(kInvalid, copy);
  copy = given;
  expect_time(at(-5, 1999999999, Timestamp::kClockRealtime), copy);
  EXPECT_TRUE(log_texts().empty());
}
