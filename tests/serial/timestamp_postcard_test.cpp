#include <gtest/gtest.h>
#include <time.h>

#include "log_capture.h"
#include "serial_fixture.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/timestamp.h"

using namespace vx_loc_fw;
using serial_test::Bytes;
using serial_test::bytes_of;
using serial_test::open_writer;
using test_support::clear_log;
using test_support::logged;

namespace {

class TimestampPostcardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_global_level(EL_VERBOSE);
    clear_log();
  }
  void TearDown() override { log_set_global_level(static_cast<ERROR_LEVEL>(0)); }
};

timespec at(long sec, long nsec) {
  timespec t;
  t.tv_sec = sec;
  t.tv_nsec = nsec;
  return t;
}

TEST_F(TimestampPostcardTest, EachClockRoundTripsEqual) {
  for (int clock : {Timestamp::kClockRealtime, Timestamp::kClockMonotonic, Timestamp::kClockBoottime}) {
    Timestamp written(clock);
    ASSERT_TRUE(written.is_valid()) << clock;
    OutPostcard* w = open_writer();
    ASSERT_EQ(0, written.insert_into_postcard(w, "when"));
    ASSERT_EQ(0, w->finalize());
    InPostcard* r = InPostcard::createInstance(w);
    Timestamp read(false);
    ASSERT_EQ(0, read.retrieve_from_postcard(r, "when")) << clock;
    EXPECT_TRUE(read.is_valid());
    EXPECT_EQ(clock, read.get_clock_id());
    EXPECT_EQ(written.getTimestampPtr()->tv_sec, read.getTimestampPtr()->tv_sec);
    EXPECT_EQ(written.getTimestampPtr()->tv_nsec, read.getTimestampPtr()->tv_nsec);
    delete r;
    delete w;
  }
}

TEST_F(TimestampPostcardTest, InsertRefusalsLeaveTheCardUnchanged) {
  OutPostcard* w = open_writer();
  const Bytes before = bytes_of(w);
  Timestamp invalid(false);
  Timestamp good(Timestamp::kClockRealtime, at(5, 6));
  EXPECT_EQ(4, invalid.insert_into_postcard(w, "t"));
  EXPECT_EQ(2, good.insert_into_postcard(w, nullptr));
  EXPECT_EQ(20, good.insert_into_postcard(nullptr, "t"));
  EXPECT_EQ(20, good.insert_into_postcard(w, ""));
  if (sizeof(time_t) > 4) {
    // Seconds beyond the 32-bit field are refused, not cut.
    timespec wide = at(0, 0);
    wide.tv_sec = static_cast<time_t>(1LL << 40);
    EXPECT_EQ(5, Timestamp(Timestamp::kClockRealtime, wide).insert_into_postcard(w, "t"));
  }
  EXPECT_EQ(before, bytes_of(w));
  EXPECT_TRUE(logged("[Timestamp] insert_into_postcard failed 4"));
  EXPECT_TRUE(logged("[Timestamp] insert_into_postcard failed 20"));
  delete w;
}

TEST_F(TimestampPostcardTest, RetrieveFailuresLeaveTheTimestampInvalid) {
  // "first" twice (the first one wins), and "partial" without its TS_NSEC.
  OutPostcard* partial = open_writer();
  const int seven = 7, nine = 9;
  partial->addInt32("CLOCK_ID", seven);
  partial->addInt32("TS_SEC", nine);
  partial->finalize();
  OutPostcard* w = open_writer();
  ASSERT_EQ(0, Timestamp(Timestamp::kClockMonotonic, at(1, 2)).insert_into_postcard(w, "first"));
  ASSERT_EQ(0, Timestamp(Timestamp::kClockBoottime, at(3, 4)).insert_into_postcard(w, "first"));
  ASSERT_EQ(0, w->addCard("partial", partial));
  ASSERT_EQ(0, w->finalize());
  InPostcard* r = InPostcard::createInstance(w);

  Timestamp t(Timestamp::kClockRealtime, at(8, 8));
  ASSERT_EQ(0, t.retrieve_from_postcard(r, "first"));
  EXPECT_EQ(Timestamp::kClockMonotonic, t.get_clock_id());
  EXPECT_EQ(1, t.getTimestampPtr()->tv_sec);
  EXPECT_EQ(2, t.getTimestampPtr()->tv_nsec);

  struct Case {
    InPostcard* card;
    const char* name;
    int code, clock_after;
  } cases[] = {
      {r, "missing", 10, Timestamp::kClockInvalid},
      {r, "partial", 12, 7},
      {r, nullptr, 2, Timestamp::kClockInvalid},
      {nullptr, "first", 3, Timestamp::kClockInvalid},
  };
  for (const Case& c : cases) {
    Timestamp got(Timestamp::kClockRealtime, at(8, 8));
    EXPECT_EQ(c.code, got.retrieve_from_postcard(c.card, c.name)) << c.code;
    EXPECT_FALSE(got.is_valid()) << c.code;
    EXPECT_EQ(c.clock_after, got.get_clock_id()) << c.code;
  }
  EXPECT_TRUE(logged("[Timestamp] retrieve_from_postcard failed 12"));
  delete r;
  delete w;
  delete partial;
}

}  // namespace
