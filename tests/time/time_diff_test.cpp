/*
 * Checks how an interval adds up seconds, milliseconds and nanoseconds and how it reports failure.
 * Rows of a table feed sequences of additions through apply(), and the test compares each return
 * code and then the final state. The other tests cover the floating-point totals and the log lines
 * that failing calls leave. The captured log is shared by the tests, so the fixture empties it and
 * sets the level to verbose before each one.
 */
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/timestamp.h"

using namespace vx_loc_fw;
using test_support::clear_log;
using test_support::log_texts;

namespace {

class TimeDiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_global_level(EL_VERBOSE);
    clear_log();
  }
  void TearDown() override { log_set_global_level(static_cast<ERROR_LEVEL>(0)); }
};

enum Unit { kSec, kMsec, kNsec };

struct Add {
  Unit unit;
  int amount;
  int code;
};

int apply(TimeDiff* d, const Add& add) {
  switch (add.unit) {
    case kSec: return d->add_sec(add.amount);
    case kMsec: return d->add_msec(add.amount);
    case kNsec: return d->add_nsec(add.amount);
  }
  return -1;
}

// An addition's code is 0 on success, 3 for a negative amount, 4 when the seconds no longer fit a
// signed 32-bit integer, and 2 when an earlier failure has already made the interval invalid. The
// last three fields describe the interval after the whole sequence; an invalid one reads as zero.
struct AdditionCase {
  const char* what;
  std::vector<Add> adds;
  bool valid;
  long long sec;
  long long nsec;
};

}  // namespace

// The row with the large remainder adds 999999999 and 2147483647 nanoseconds: the sum, 3147483646,
// does not fit a signed 32-bit integer, yet must come out as 3 s and 147483646 ns.
TEST_F(TimeDiffTest, AdditionsCarryAndFailAsDocumented) {
  const AdditionCase cases[] = {
      {"msec split into sec and nsec", {{kMsec, 1500, 0}}, true, 1, 500000000},
      {"nsec carry of one second", {{kNsec, 1999999999, 0}}, true, 1, 999999999},
      {"carry exactly once", {{kNsec, 1, 0}, {kNsec, 999999999, 0}}, true, 1, 0},
      {"msec remainders carry", {{kMsec, 999, 0}, {kMsec, 999, 0}}, true, 1, 998000000},
      {"seconds leave nanoseconds alone", {{kNsec, 7, 0}, {kSec, 3, 0}}, true, 3, 7},
      {"zero amounts change nothing", {{kSec, 0, 0}, {kMsec, 0, 0}, {kNsec, 0, 0}}, true, 0, 0},
      {"negative amount invalidates", {{kSec, -1, 3}, {kSec, 1, 2}}, false, 0, 0},
      {"negative msec", {{kMsec, 5, 0}, {kMsec, -1, 3}, {kMsec, 0, 2}}, false, 0, 0},
      {"negative nsec", {{kNsec, -1, 3}, {kNsec, 1, 2}}, false, 0, 0},
      {"largest interval", {{kSec, INT32_MAX, 0}, {kNsec, 999999999, 0}}, true, INT32_MAX, 999999999},
      {"seconds beyond 32 bits", {{kSec, INT32_MAX, 0}, {kSec, 1, 4}, {kSec, 0, 2}}, false, 0, 0},
      {"nanosecond carry beyond 32 bits", {{kSec, INT32_MAX, 0}, {kNsec, 999999999, 0}, {kNsec, 1, 4}},
       false, 0, 0},
      {"large nanoseconds onto a large remainder",
       {{kNsec, 999999999, 0}, {kNsec, INT32_MAX, 0}},
       true, 3, 147483646},
      {"msec beyond 32 bits", {{kSec, INT32_MAX - 1, 0}, {kMsec, 2000, 4}}, false, 0, 0},
  };
  for (const AdditionCase& c : cases) {
    SCOPED_TRACE(c.what);
    TimeDiff d(true);
    for (const Add& add : c.adds) EXPECT_EQ(add.code, apply(&d, add));
    EXPECT_EQ(c.valid, d.is_valid());
    const timespec* t = d.getTimeDiffPtr();
    EXPECT_EQ(c.sec, static_cast<long long>(t->tv_sec));
    EXPECT_EQ(c.nsec, static_cast<long long>(t->tv_nsec));
  }
}

TEST_F(TimeDiffTest, TotalsOfAValidInterval) {
  TimeDiff d(true);
  ASSERT_EQ(0, d.add_msec(1500));
  EXPECT_FLOAT_EQ(1500.0f, d.get_total_msec());
  EXPECT_FLOAT_EQ(1.5f, d.get_total_sec());
  EXPECT_TRUE(log_texts().empty());
}

TEST_F(TimeDiffTest, InvalidIntervalIsReportedByEveryOperation) {
  TimeDiff d(true);
  ASSERT_EQ(0, d.add_sec(4));
  d.reset(false);
  EXPECT_FALSE(d.is_valid());
  // The 4 s added before are gone, but the pointer can still be read. Each call on an invalid
  // interval logs a line: this one and the pointer comparison below account for the first two
  // expected lines.
  const timespec* t = d.getTimeDiffPtr();
  EXPECT_EQ(0, t->tv_sec);
  EXPECT_EQ(0, t->tv_nsec);
  EXPECT_EQ(t, d.getTimeDiffPtr());
  EXPECT_FLOAT_EQ(-1.0f, d.get_total_sec());
  EXPECT_FLOAT_EQ(-1.0f, d.get_total_msec());
  EXPECT_EQ(2, d.add_msec(0));
  EXPECT_EQ((std::vector<std::string>{
                "[TimerDiff] getTimeDiffPtr time diff is invalid",
                "[TimerDiff] getTimeDiffPtr time diff is invalid",
                "[TimerDiff] get_total_sec failed 2",
                "[TimerDiff] get_total_msec failed 2",
                "[TimerDiff] add_msec failed 2",
            }),
            log_texts());

  clear_log();
  TimeDiff e(true);
  EXPECT_EQ(3, e.add_nsec(-5));
  TimeDiff f(true);
  ASSERT_EQ(0, f.add_sec(INT32_MAX));
  EXPECT_EQ(4, f.add_sec(1));
  EXPECT_EQ((std::vector<std::string>{"[TimerDiff] add_nsec failed 3", "[TimerDiff] add_sec failed 4"}),
            log_texts());

  // A reset to valid makes the interval usable again: the addition returns 0, not 2.
  d.reset(true);
  EXPECT_TRUE(d.is_valid());
  EXPECT_EQ(0, d.add_sec(1));
}
