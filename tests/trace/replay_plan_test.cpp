#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "trace_cards_v2.h"
#include "sim_replay.h"
#include "field_trace.h"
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
  ASSERT_EQ(6u, plan.cardCount());

  const ReplayAnswer* answer = nullptr;
  int64_t delay = 0;
  uint32_t expected = 0, card = 0;
  ASSERT_EQ(0, plan.nextRequest(103, &answer, &delay, &expected, &card));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(424u, answer->size);
  EXPECT_EQ(0xab, answer->bytes[423]);
  EXPECT_EQ(40 * kNsPerMs, delay);
  ASSERT_EQ(0, plan.nextRequest(57, &answer, &delay, &expected, &card));
  EXPECT_EQ(5 * kNsPerMs, delay);
  // Nothing further was requested in the trace.
  EXPECT_EQ(-1, plan.nextRequest(103, &answer, &delay, &expected, &card));
  EXPECT_EQ(0u, expected);

  const ReplayEvent* event = nullptr;
  size_t at = 0;
  ASSERT_TRUE(plan.nextEvent(&at, &event));
  EXPECT_EQ(static_cast<uint32_t>(kTraceEvent), event->kind);
  EXPECT_EQ(7u, event->id);
  EXPECT_EQ(200 * kNsPerMs, event->offsetNs);
  ASSERT_TRUE(plan.nextEvent(&at, &event));
  EXPECT_EQ(-3, event->error);
  EXPECT_EQ(300 * kNsPerMs, event->offsetNs);
  EXPECT_FALSE(plan.nextEvent(&at, &event));
}

TEST(ReplayPlan, AnotherRequestThanTheTracesNextIsRefusedWithoutLosingItsPlace) {
  ReplayPlan plan;
  ASSERT_EQ(0, parse(plan, trace_test::trace({{kTraceEvent, 9, 10, {}},
                                              {kTraceRequest, 103, 20, record(4, 0)},
                                              {kTraceAnswer, 103, 25, record(424, 0), 0, true}})));
  const ReplayAnswer* answer = nullptr;
  int64_t delay = 0;
  uint32_t expected = 0, card = 0;
  EXPECT_EQ(-1, plan.nextRequest(131, &answer, &delay, &expected, &card));
  EXPECT_EQ(103u, expected);
  EXPECT_EQ(1u, card);
  EXPECT_EQ(0, plan.nextRequest(103, &answer, &delay, &expected, &card));
  EXPECT_NE(nullptr, answer);
}

// An answer after its request's time-out is late: the next request of the
// same id gets its own answer, and the late one is nobody's.
TEST(ReplayPlan, LateAnswerIsNeverTheNextRequestsAnswer) {
  ReplayPlan plan;
  ASSERT_EQ(0, parse(plan, trace_test::trace({
                               {kTraceRequest, 103, 0, record(4, 0)},
                               {kTraceRequest, 103, 1100, record(4, 0)},
                               {kTraceAnswer, 103, 1200, record(424, 1), 0, true},
                               {kTraceAnswer, 103, 1210, record(424, 2), 0, true},
                               {kTraceRequest, 131, 2000, record(4, 0)},
                           })));
  const ReplayAnswer* answer = nullptr;
  int64_t delay = 0;
  uint32_t expected = 0, card = 0;
  ASSERT_EQ(0, plan.nextRequest(103, &answer, &delay, &expected, &card));
  EXPECT_EQ(nullptr, answer);  // timed out when the trace was taken
  ASSERT_EQ(0, plan.nextRequest(103, &answer, &delay, &expected, &card));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(100 * kNsPerMs, delay);
  EXPECT_EQ(1, answer->bytes[0]);
  // Never answered in the trace: left unanswered in the replay too.
  ASSERT_EQ(0, plan.nextRequest(131, &answer, &delay, &expected, &card));
  EXPECT_EQ(nullptr, answer);
}

// A second-version capture of two threads: each live thread follows one
// recorded thread's order, answers go by SEQ even when they arrived in the
// other order, and an answer without SEQ is nobody's.
TEST(ReplayPlan, EachLiveThreadFollowsOneRecordedThread) {
  ReplayPlan plan;
  std::vector<uint8_t> t = trace_test::field_trace();
  ASSERT_EQ(0, parse(plan, t));
  EXPECT_EQ(2u, plan.threadCount());
  const uint64_t live_a = 501, live_b = 502;
  const ReplayAnswer* answer = nullptr;
  int64_t delay = 0;
  uint32_t expected = 0, card = 0;
  // Thread 11 starts with a 131, thread 12 with a 131 too; the first caller
  // takes the thread whose request came first.
  ASSERT_EQ(0, plan.nextRequest(live_a, 131, &answer, &delay, &expected, &card));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(3 * kNsPerMs, delay);
  ASSERT_EQ(0, plan.nextRequest(live_b, 131, &answer, &delay, &expected, &card));  // call 3, status 4
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(4, answer->status);
  // Calls 4 and 5 on thread 12 are an injection: live_b must make it next.
  EXPECT_EQ(-1, plan.nextRequest(live_b, 131, &answer, &delay, &expected, &card));
  EXPECT_EQ(57u, expected);
  ASSERT_EQ(0, plan.nextRequest(live_b, 57, &answer, &delay, &expected, &card));
  ASSERT_EQ(0, plan.nextRequest(live_b, 71, &answer, &delay, &expected, &card));
  ASSERT_EQ(0, plan.nextRequest(live_a, 131, &answer, &delay, &expected, &card));  // call 2 timed out
  EXPECT_EQ(nullptr, answer);
  ASSERT_EQ(0, plan.nextRequest(live_b, 131, &answer, &delay, &expected, &card));  // call 7
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(9 * kNsPerMs, delay);
  ASSERT_EQ(0, plan.nextRequest(live_a, 131, &answer, &delay, &expected, &card));  // call 6
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(20 * kNsPerMs, delay);
  EXPECT_EQ(-1, plan.nextRequest(live_a, 131, &answer, &delay, &expected, &card));
  EXPECT_EQ(0u, expected);
}

// Live threads are bound, each at its first request, to the earliest
// recorded thread not yet bound that begins with that id; a request no
// unbound thread begins with names the trace's earliest request nobody has
// made yet.
TEST(ReplayPlan, CallersAreBoundToTheEarliestUnboundThreadOfTheirFirstId) {
  using trace_test::Card2;
  // Recorded threads by their first request: 21 a 57, 22 a 131, 23 a 131,
  // 24 a 57, each with a second request of id 103 after it.
  const struct {
    uint32_t thread, id;
  } firsts[] = {{21, 57}, {22, 131}, {23, 131}, {24, 57}};
  std::vector<uint8_t> t = trace_test::header_card(900, 0, 1, 0);
  uint64_t seq = 0;
  for (int round = 0; round < 2; ++round) {
    for (const auto& f : firsts) {
      const uint32_t id = round == 0 ? f.id : 103;
      const int64_t at = 1000 + 10 * static_cast<int64_t>(++seq);
      trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, id, at, f.thread, seq, record(4, 0)}));
      // The answer's last byte says whose it is.
      trace_test::append(&t, trace_test::card2(Card2{kTraceAnswer, id, at + 1, 99, seq, record(id == 103 ? 424 : id == 131 ? 160 : 4,
                                                                                               static_cast<uint8_t>(f.thread))}));
      trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 0, at + 2, f.thread, seq, {}, 0, kTraceResultAnswered}));
    }
  }
  ReplayPlan plan;
  ASSERT_EQ(0, parse(plan, t));
  ASSERT_EQ(4u, plan.threadCount());
  const ReplayAnswer* answer = nullptr;
  int64_t delay = 0;
  uint32_t expected = 0, card = 0;
  // Nobody begins with 103: the earliest request nobody made is thread 21's 57.
  EXPECT_EQ(-1, plan.nextRequest(600, 103, &answer, &delay, &expected, &card));
  EXPECT_EQ(57u, expected);
  const struct {
    uint64_t caller;
    uint32_t id;
    uint8_t thread;
  } binds[] = {{601, 131, 22}, {602, 57, 21}, {603, 131, 23}, {601, 103, 22}, {604, 57, 24}, {602, 103, 21}};
  for (const auto& b : binds) {
    SCOPED_TRACE(b.caller);
    ASSERT_EQ(0, plan.nextRequest(b.caller, b.id, &answer, &delay, &expected, &card));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(b.thread, answer->bytes[answer->size - 1]);
    if (b.caller == 602 && b.id == 57) {
      // 21 and 22 are bound: the earliest request nobody made is 23's 131.
      EXPECT_EQ(-1, plan.nextRequest(610, 103, &answer, &delay, &expected, &card));
      EXPECT_EQ(131u, expected);
    }
  }
  // Every thread is bound: a new caller's request is nobody's.
  EXPECT_EQ(-1, plan.nextRequest(605, 57, &answer, &delay, &expected, &card));
  EXPECT_EQ(0u, expected);
}

// Two requests of one id in flight on two threads: capture named the first
// request on both answers, since it cannot see which waiter the client woke.
// Each outcome carries the record its request received: the second got the
// first answer, the first the second, which names it last and gives the
// delay.
TEST(ReplayPlan, AnswersNamedAfterTheWrongRequestStillAnswerBoth) {
  using trace_test::Card2;
  std::vector<uint8_t> t;
  trace_test::append(&t, trace_test::header_card(900, 0, 1, 0));
  trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 1000, 11, 1, record(4, 0)}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 1001, 12, 2, record(4, 0)}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceAnswer, 131, 1010, 99, 1, record(424, 0x0b)}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 131, 1011, 12, 2, record(424, 0x0b), 0, kTraceResultAnswered}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceAnswer, 131, 1020, 99, 1, record(424, 0x0a)}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 131, 1021, 11, 1, record(424, 0x0a), 0, kTraceResultAnswered}));
  // An outcome written long after its answer came still answers in time.
  trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 2000, 13, 3, record(4, 0)}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 131, 2900, 13, 3, record(424, 0x0c), 0,
                                                 kTraceResultAnswered}));
  ReplayPlan plan;
  ASSERT_EQ(0, parse(plan, t));
  const ReplayAnswer* answer = nullptr;
  int64_t delay = 0;
  uint32_t expected = 0, card = 0;
  ASSERT_EQ(0, plan.nextRequest(501, 131, &answer, &delay, &expected, &card));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(0x0a, answer->bytes[423]);
  EXPECT_EQ(20 * kNsPerMs, delay);
  ASSERT_EQ(0, plan.nextRequest(502, 131, &answer, &delay, &expected, &card));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(0x0b, answer->bytes[423]);
  EXPECT_EQ(10 * kNsPerMs, delay);
  ASSERT_EQ(0, plan.nextRequest(503, 131, &answer, &delay, &expected, &card));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(0x0c, answer->bytes[423]);
  EXPECT_EQ(500 * kNsPerMs, delay);
}

TEST(ReplayPlan, DamagedTracesKeepTheirWholeCardsNamingTheDamage) {
  const std::vector<uint8_t> good = trace_test::card({kTraceRequest, 103, 5, record(4, 0)});
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  std::vector<uint8_t> zeroLength = {0, 0, 0, 0, 0};
  std::vector<uint8_t> unknownType = {9, 0, 0, 0, 23, 0, 2, 0, 'A', 0, 1, 0, 0};
  std::vector<uint8_t> nameWithoutNul = {8, 0, 0, 0, 17, 0, 2, 0, 'A', 'B', 1, 0};
  // A card whose only field is a uint8 named A: no KIND, no TIME.
  std::vector<uint8_t> noKind = {8, 0, 0, 0, 17, 0, 2, 0, 'A', 0, 1, 0};
  // A card whose only field is a uint32 KIND of 3, an event; the same as an
  // int32, which is no KIND of the format.
  std::vector<uint8_t> noTime = {14, 0, 0, 0, 13, 0, 5, 0, 'K', 'I', 'N', 'D', 0, 3, 0, 0, 0, 0};
  std::vector<uint8_t> signedKind = {14, 0, 0, 0, 12, 0, 5, 0, 'K', 'I', 'N', 'D', 0, 3, 0, 0, 0, 0};
  // An outcome whose METHOD lost its terminating 0: a reader must not read past it.
  std::vector<uint8_t> openString = trace_test::card2({kTraceOutcome, 0, 6, 11, 1, {}, 0, kTraceResultAnswered});
  const char method[] = "getKelFix";
  auto at = std::search(openString.begin(), openString.end(), method, method + sizeof method);
  ASSERT_NE(openString.end(), at);
  at[sizeof method - 1] = 'x';

  struct Case {
    const char* name;
    std::vector<uint8_t> second;  // follows one good card
    const char* why;
  } cases[] = {
      {"cut short", cut, "the last card is cut short"},
      {"length 0", zeroLength, "length word 0"},
      {"unknown type", unknownType, "unknown field type"},
      {"name without NUL", nameWithoutNul, "bad name"},
      {"no kind", noKind, "no KIND"},
      {"no time", noTime, "no TIME"},
      {"KIND of another type", signedKind, "no KIND"},
      {"string without its 0", openString, "string without its terminating 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    bytes.insert(bytes.end(), c.second.begin(), c.second.end());
    ReplayPlan plan;
    std::string why;
    // The whole card before the damage is kept and replayed.
    EXPECT_EQ(1, parse(plan, bytes, &why));
    EXPECT_EQ("card 1 at offset " + std::to_string(good.size()) + ": " + c.why, why);
    EXPECT_EQ(1u, plan.cardCount());
  }
}

// Only a regular file within the largest cap is read: a FIFO without a
// writer must not hold the open, a link is not followed, and a file beyond
// the cap is refused before anything is read.
TEST(ReplayPlan, LoadOpensOnlyARegularFileWithinTheCap) {
  const std::string dir = testing::TempDir() + "ombrix_replay_paths_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  const std::string file = dir + "/trace", fifo = dir + "/fifo", link = dir + "/link", big = dir + "/big";
  for (const std::string& p : {file, fifo, link, big}) unlink(p.c_str());  // left by an interrupted run
  const std::vector<uint8_t> bytes = trace_test::field_trace();
  FILE* out = fopen(file.c_str(), "wb");
  ASSERT_NE(nullptr, out);
  ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), out));
  fclose(out);
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  ASSERT_EQ(0, symlink(file.c_str(), link.c_str()));
  int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ftruncate(fd, static_cast<off_t>(kTraceLargestMaxBytes + 1)));
  close(fd);
  struct Case {
    std::string path;
    int rc;
    std::string why;
  } cases[] = {
      {file, 0, ""},
      {fifo, -1, fifo + ": not a file"},
      {link, -1, link + ": cannot open: a symbolic link"},
      {dir, -1, dir + ": not a file"},
      {big, -1, big + ": 1073741825 bytes, larger than the largest trace capture writes (1073741824)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ReplayPlan plan;
    char why[300] = "";
    // A blocking open of the FIFO would never return: the alarm ends the
    // test instead of hanging it.
    alarm(20);
    EXPECT_EQ(c.rc, plan.load(c.path.c_str(), why, sizeof why));
    alarm(0);
    EXPECT_EQ(c.why, why);
  }
  for (const std::string& p : {file, fifo, link, big}) unlink(p.c_str());
  rmdir(dir.c_str());
}

}  // namespace
