#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "sim_replay.h"
#include "trace_cards.h"

namespace {

using trace_test::CardFields;

const int64_t kNsPerMs = 1000000;

std::vector<uint8_t> record(size_t size, uint8_t fill) { return std::vector<uint8_t>(size, fill); }

int parse(ReplayPlan& plan, const std::vector<uint8_t>& bytes, std::string* why = nullptr) {
  char text[200] = "";
  int rc = plan.parse(bytes.data(), bytes.size(), text, sizeof text);
  if (why != nullptr) *why = text;
  return rc;
}

TEST(ReplayPlan, AnswersEachRequestWithItsRecordedAnswerAndDelay) {
  ReplayPlan plan;
  ASSERT_EQ(0, parse(plan, trace_test::trace({
                               {kTraceRequest, 103, 1000, record(4, 0)},
                               {kTraceAnswer, 103, 1040, record(424, 0xab), 0, true},
                               {kTraceRequest, 57, 1100, record(144, 1)},
                               {kTraceAnswer, 57, 1105, record(4, 0), 0, true},
                               {kTraceEvent, 7, 1200, {}},
                               {kTraceError, 0, 1300, {}, -3},
                           })));
  ASSERT_EQ(6u, plan.stepCount());

  const ReplayStep* answer = nullptr;
  int64_t delay = 0;
  uint32_t expected = 0, card = 0;
  ASSERT_EQ(0, plan.nextRequest(103, &answer, &delay, &expected, &card));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(424u, answer->size);
  EXPECT_EQ(0xab, answer->bytes[423]);
  EXPECT_TRUE(answer->waiting);
  EXPECT_EQ(40 * kNsPerMs, delay);
  ASSERT_EQ(0, plan.nextRequest(57, &answer, &delay, &expected, &card));
  EXPECT_EQ(5 * kNsPerMs, delay);
  // Nothing further was requested in the trace.
  EXPECT_EQ(-1, plan.nextRequest(103, &answer, &delay, &expected, &card));
  EXPECT_EQ(0u, expected);

  const ReplayStep* step = nullptr;
  int64_t offset = 0;
  size_t at = 0;
  ASSERT_TRUE(plan.nextEvent(&at, &step, &offset));
  EXPECT_EQ(static_cast<uint32_t>(kTraceEvent), step->kind);
  EXPECT_EQ(7u, step->id);
  EXPECT_EQ(200 * kNsPerMs, offset);
  ASSERT_TRUE(plan.nextEvent(&at, &step, &offset));
  EXPECT_EQ(-3, step->error);
  EXPECT_EQ(300 * kNsPerMs, offset);
  EXPECT_FALSE(plan.nextEvent(&at, &step, &offset));
}

TEST(ReplayPlan, AnotherRequestThanTheTracesNextIsRefusedWithoutLosingItsPlace) {
  ReplayPlan plan;
  ASSERT_EQ(0, parse(plan, trace_test::trace({{kTraceEvent, 9, 10, {}},
                                              {kTraceRequest, 103, 20, record(4, 0)},
                                              {kTraceAnswer, 103, 25, record(424, 0), 0, true}})));
  const ReplayStep* answer = nullptr;
  int64_t delay = 0;
  uint32_t expected = 0, card = 0;
  EXPECT_EQ(-1, plan.nextRequest(131, &answer, &delay, &expected, &card));
  EXPECT_EQ(103u, expected);
  EXPECT_EQ(1u, card);
  EXPECT_EQ(0, plan.nextRequest(103, &answer, &delay, &expected, &card));
  EXPECT_NE(nullptr, answer);
}

TEST(ReplayPlan, LateAnswerStaysWithTheRequestThatTimedOut) {
  ReplayPlan plan;
  ASSERT_EQ(0, parse(plan, trace_test::trace({
                               {kTraceRequest, 103, 0, record(4, 0)},
                               {kTraceRequest, 103, 1100, record(4, 0)},
                               {kTraceAnswer, 103, 1200, record(424, 1), 0, true},
                               {kTraceAnswer, 103, 1210, record(424, 2), 0, true},
                               {kTraceRequest, 131, 2000, record(4, 0)},
                           })));
  const ReplayStep* answer = nullptr;
  int64_t delay = 0;
  uint32_t expected = 0, card = 0;
  ASSERT_EQ(0, plan.nextRequest(103, &answer, &delay, &expected, &card));
  EXPECT_EQ(1200 * kNsPerMs, delay);  // past the caller's time-out again
  EXPECT_EQ(1, answer->bytes[0]);
  ASSERT_EQ(0, plan.nextRequest(103, &answer, &delay, &expected, &card));
  EXPECT_EQ(110 * kNsPerMs, delay);
  EXPECT_EQ(2, answer->bytes[0]);
  // Never answered in the trace: left unanswered in the replay too.
  ASSERT_EQ(0, plan.nextRequest(131, &answer, &delay, &expected, &card));
  EXPECT_EQ(nullptr, answer);
}

TEST(ReplayPlan, DamagedTracesAreRefusedNamingTheCard) {
  const std::vector<uint8_t> good = trace_test::card({kTraceRequest, 103, 5, record(4, 0)});
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  std::vector<uint8_t> zeroLength = {0, 0, 0, 0, 0};
  std::vector<uint8_t> unknownType = {9, 0, 0, 0, 23, 0, 2, 0, 'A', 0, 1, 0, 0};
  std::vector<uint8_t> nameWithoutNul = {8, 0, 0, 0, 17, 0, 2, 0, 'A', 'B', 1, 0};
  // A card whose only field is a uint8 named A: no KIND, no TIME.
  std::vector<uint8_t> noKind = {8, 0, 0, 0, 17, 0, 2, 0, 'A', 0, 1, 0};
  vx_loc_fw::OutPostcard* out = vx_loc_fw::OutPostcard::createInstance();
  ASSERT_EQ(0, out->init());
  ASSERT_EQ(0, out->addUInt32(kTraceFieldKind, kTraceEvent));
  ASSERT_EQ(0, out->finalize());
  const uint8_t* noTimeBytes = static_cast<const uint8_t*>(out->getBuffer()->getBuffer());
  std::vector<uint8_t> noTime(noTimeBytes, noTimeBytes + out->getBuffer()->getSize());
  delete out;

  struct Case {
    const char* name;
    std::vector<uint8_t> second;  // follows one good card
    const char* why;
  } cases[] = {
      {"cut short", cut, "length word beyond the end of the file"},
      {"length 0", zeroLength, "length word 0"},
      {"unknown type", unknownType, "unknown field type"},
      {"name without NUL", nameWithoutNul, "bad name"},
      {"no kind", noKind, "no known KIND"},
      {"no time", noTime, "no valid TIME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    bytes.insert(bytes.end(), c.second.begin(), c.second.end());
    ReplayPlan plan;
    std::string why;
    EXPECT_EQ(-1, parse(plan, bytes, &why));
    EXPECT_EQ("card 1 at offset " + std::to_string(good.size()) + ": " + c.why, why);
    EXPECT_EQ(0u, plan.stepCount());
  }
}

}  // namespace
