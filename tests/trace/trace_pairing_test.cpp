// The trace module's streaming reader and pairer: which answer belongs to which
// request in either format version, and what survives a torn or damaged
// card.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "field_trace.h"
#include "trace_cards.h"
#include "trace_pairing.h"
#include "trace_source.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/timestamp.h"

namespace {

using ombrix_trace::Exchange;

struct Collected : ombrix_trace::ExchangeSink {
  std::vector<Exchange> exchanges;
  std::vector<std::pair<uint32_t, uint64_t>> late;  // id, after which call
  uint64_t cards = 0;
  std::string damage;
  uint64_t offset = 0;
  bool torn = false;
  std::vector<uint32_t> pids;  // of the session each exchange belongs to
  void exchange(const Exchange& e) override {
    exchanges.push_back(e);
    exchanges.back().session = nullptr;  // the pairer's, valid during the call only
    pids.push_back(e.session != nullptr ? e.session->pid : 0);
  }
  void lateAnswer(const ombrix_trace::LateAnswer& l) override { late.emplace_back(l.card->id, l.for_call); }
  void end(uint64_t n, const char* why, uint64_t at, bool cut) override {
    cards = n;
    damage = why == nullptr ? "" : why;
    offset = at;
    torn = cut;
  }
  const Exchange* call(uint64_t n) const {
    for (const Exchange& e : exchanges) {
      if (e.call == n) return &e;
    }
    return nullptr;
  }
};

int pair(const std::vector<uint8_t>& bytes, Collected* sink) {
  ombrix_trace::TraceMemorySource source(bytes.data(), bytes.size());
  return ombrix_trace::pair_trace(&source, sink);
}

std::vector<uint8_t> word() { return std::vector<uint8_t>(4, 0); }

// A first-version trace: a time-out must not hand its late answer to the
// next request of the same id.
TEST(TracePairing, FirstVersionTimeOutDoesNotShiftLaterAnswers) {
  Collected got;
  ASSERT_EQ(0, pair(trace_test::trace({
                        {kTraceRequest, 131, 1000, word()},
                        {kTraceAnswer, 131, 1003, trace_test::fix_bytes(131, 1, 2, 3), 0, true},
                        {kTraceRequest, 131, 2000, word()},  // no answer in time
                        {kTraceAnswer, 131, 3100, trace_test::status_bytes(0), 0, false},  // late
                        {kTraceRequest, 131, 3500, word()},
                        {kTraceAnswer, 131, 3502, trace_test::status_bytes(4), 4, true},
                        {kTraceRequest, 103, 5000, word()},  // the trace ends while it waits
                    }),
                    &got));
  ASSERT_EQ(4u, got.exchanges.size());
  const Exchange* c2 = got.call(2);
  const Exchange* c3 = got.call(3);
  ASSERT_NE(nullptr, c2);
  ASSERT_NE(nullptr, c3);
  EXPECT_TRUE(got.call(1)->answered);
  EXPECT_FALSE(c2->answered);
  EXPECT_TRUE(c2->timed_out);
  EXPECT_TRUE(c3->answered);
  EXPECT_EQ(4, c3->status);
  EXPECT_EQ(2 * 1000000, c3->answer_ns - c3->request_ns);
  EXPECT_FALSE(got.call(4)->answered);
  ASSERT_EQ(1u, got.late.size());
  EXPECT_EQ(131u, got.late[0].first);
  EXPECT_EQ(2u, got.late[0].second);
}

// A second-version trace pairs by sequence number, also when two threads
// wait on one id and their answers arrive in the other order, and takes the
// returned code from the outcome card.
TEST(TracePairing, SecondVersionPairsBySequenceNumber) {
  Collected got;
  ASSERT_EQ(0, pair(trace_test::field_trace(), &got));
  ASSERT_EQ(7u, got.exchanges.size());
  struct Want {
    uint64_t call;
    uint32_t thread;
    bool answered;
    int32_t status;
    int32_t code;
    int64_t round_trip_ms;
  } wants[] = {{1, 11, true, 0, 0, 3}, {2, 11, false, 0, 2, 0}, {3, 12, true, 4, 2, 2}, {4, 12, true, 0, 0, 2},
               {5, 12, true, 0, 0, 5},  {6, 11, true, 0, 0, 20}, {7, 12, true, 0, 0, 9}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.call);
    const Exchange* e = got.call(w.call);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(w.call, e->seq);
    EXPECT_EQ(w.thread, e->thread);
    EXPECT_EQ(w.answered, e->answered);
    EXPECT_EQ(!w.answered, e->timed_out);
    EXPECT_TRUE(e->has_code);
    EXPECT_EQ(w.code, e->code);
    if (w.answered) {
      EXPECT_EQ(w.status, e->status);
      EXPECT_EQ(w.round_trip_ms * 1000000, e->answer_ns - e->request_ns);
    }
  }
  EXPECT_EQ("sendWiFiFix", got.call(5)->method);
  ASSERT_EQ(1u, got.late.size());
  EXPECT_EQ(2u, got.late[0].second);
  EXPECT_EQ(std::vector<uint32_t>(7, 4242), got.pids);
}

// The client woke the other waiter of one id than capture named: both
// answers name call 1, and each outcome carries the record its call
// received. Where the last answer naming a call holds that record, its time
// stands; the earlier one is no late answer.
TEST(TracePairing, OutcomeRecordBeatsAnAnswerNamedAfterAnotherWaiter) {
  using trace_test::Card2;
  const std::vector<uint8_t> first = trace_test::fix_bytes(131, 48.1, 11.5, 20.0f);
  const std::vector<uint8_t> second = trace_test::fix_bytes(131, 0, 0, 0, 0, 4);
  std::vector<uint8_t> t = trace_test::header_card(900, 0, 1, 0);
  trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 1000, 11, 1, word()}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 1001, 12, 2, word()}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceAnswer, 131, 1010, 20, 1, first, 0}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 0, 1011, 12, 2, first, 0, kTraceResultAnswered}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceAnswer, 131, 1020, 20, 1, second, 4}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 0, 1021, 11, 1, second, 2, kTraceResultAnswered}));
  Collected got;
  ASSERT_EQ(0, pair(t, &got));
  ASSERT_EQ(2u, got.exchanges.size());
  EXPECT_TRUE(got.late.empty());
  const Exchange* one = got.call(1);
  const Exchange* two = got.call(2);
  ASSERT_TRUE(one != nullptr && two != nullptr);
  EXPECT_TRUE(one->answered && two->answered);
  EXPECT_EQ(second, one->answer);
  EXPECT_EQ(4, one->status);
  EXPECT_EQ(20 * 1000000, one->answer_ns - one->request_ns);
  EXPECT_EQ(first, two->answer);
  EXPECT_EQ(0, two->status);
  // A record that the answer naming the call holds keeps the answer's time.
  std::vector<uint8_t> same = trace_test::header_card(900, 0, 1, 0);
  trace_test::append(&same, trace_test::card2(Card2{kTraceRequest, 131, 1000, 11, 1, word()}));
  trace_test::append(&same, trace_test::card2(Card2{kTraceAnswer, 131, 1010, 20, 1, first, 0}));
  trace_test::append(&same, trace_test::card2(Card2{kTraceOutcome, 0, 1011, 11, 1, first, 0, kTraceResultAnswered}));
  Collected kept;
  ASSERT_EQ(0, pair(same, &kept));
  ASSERT_EQ(1u, kept.exchanges.size());
  EXPECT_EQ(10 * 1000000, kept.exchanges[0].answer_ns - kept.exchanges[0].request_ns);
}

// Whole cards before damage are used; the damage is placed by its offset in
// the file, and a card cut short by the end of the file is told apart.
TEST(TracePairing, WholeCardsBeforeDamageAreUsed) {
  const std::vector<uint8_t> whole = trace_test::field_trace();
  const std::vector<uint8_t> last = trace_test::card2({kTraceOutcome, 0, 13020, 11, 6, {}, 0, kTraceResultAnswered});
  const uint64_t last_offset = whole.size() - last.size();
  std::vector<uint8_t> torn = whole;
  torn.resize(torn.size() - 3);
  std::vector<uint8_t> word_only = whole;
  word_only.resize(last_offset + 2);
  std::vector<uint8_t> zero_length = whole;
  zero_length[last_offset] = zero_length[last_offset + 1] = zero_length[last_offset + 2] = zero_length[last_offset + 3] = 0;
  // A whole last card with a field its getter refuses (a METHOD text whose
  // last byte is not its terminator): damage, never a card without that field.
  std::vector<uint8_t> unreadable(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(last_offset));
  {
    vx_loc_fw::OutPostcard* out = vx_loc_fw::OutPostcard::createInstance();
    vx_loc_fw::Timestamp stamp(vx_loc_fw::Timestamp::kClockBoottime, timespec{13, 20000000});
    ASSERT_TRUE(out != nullptr && out->init() == 0 && out->addUInt32(kTraceFieldKind, kTraceOutcome) == 0 &&
                stamp.insert_into_postcard(out, kTraceFieldTime) == 0 &&
                out->addString(kTraceFieldMethod, "getKelFix") == 0 && out->finalize() == 0);
    const uint8_t* data = static_cast<const uint8_t*>(out->getBuffer()->getBuffer());
    std::vector<uint8_t> last_card(data, data + out->getBuffer()->getSize());
    delete out;
    const char text[] = "getKelFix";
    auto at = std::search(last_card.begin(), last_card.end(), text, text + sizeof text);
    ASSERT_NE(last_card.end(), at);
    at[sizeof text - 1] = 'X';
    unreadable.insert(unreadable.end(), last_card.begin(), last_card.end());
  }
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
    bool torn;
  } cases[] = {{"torn body", &torn, true},
               {"torn length word", &word_only, true},
               {"length 0", &zero_length, false},
               {"an unreadable field", &unreadable, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collected got;
    EXPECT_EQ(1, pair(*c.bytes, &got));
    EXPECT_EQ(22u, got.cards);
    EXPECT_EQ(last_offset, got.offset);
    EXPECT_EQ(c.torn, got.torn) << got.damage;
    // Call 6's outcome is lost; its answer is kept.
    EXPECT_EQ(7u, got.exchanges.size());
    ASSERT_NE(nullptr, got.call(6));
    EXPECT_TRUE(got.call(6)->answered);
    EXPECT_TRUE(got.call(6)->outcome_missing);
  }
}

}  // namespace
