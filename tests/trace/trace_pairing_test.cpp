// The trace module's streaming reader and pairer: which answer belongs to which
// request in either format version, and what survives a torn or damaged
// card.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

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
  std::vector<ombrix_trace::TraceIdentity> identities;  // the same
  void exchange(const Exchange& e) override {
    exchanges.push_back(e);
    exchanges.back().session = nullptr;  // the pairer's, valid during the call only
    pids.push_back(e.session != nullptr ? e.session->pid : 0);
    identities.push_back(e.session != nullptr ? e.session->identity : ombrix_trace::TraceIdentity());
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

// Pairs older then newer as the two files of one trace.
int pair_files(const std::vector<uint8_t>& older, const std::vector<uint8_t>& newer, Collected* sink,
               uint32_t* newer_version = nullptr) {
  ombrix_trace::TraceMemorySource a(older.data(), older.size()), b(newer.data(), newer.size());
  ombrix_trace::TraceSource* files[] = {&a, &b};
  return ombrix_trace::pair_trace_files(files, 2, sink, newer_version);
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

// A third-version header names the trace; every exchange of the session
// carries it, byte for byte, and a header without it leaves every part
// absent rather than empty.
TEST(TracePairing, HeaderIdentityReachesEveryExchangeAndAbsentStaysAbsent) {
  using trace_test::Card2;
  const trace_test::HeaderIdentity named;
  std::vector<uint8_t> t = trace_test::identity_header_card(900, 0, 1, named);
  trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 1000, 11, 1, word()}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 0, 2000, 11, 1, {}, 2, kTraceResultTimedOut}));
  trace_test::append(&t, trace_test::header_card(3000, 0, 2, 0));
  trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 3100, 11, 1, word()}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 0, 4100, 11, 1, {}, 2, kTraceResultTimedOut}));
  Collected got;
  ASSERT_EQ(0, pair(t, &got));
  ASSERT_EQ(2u, got.identities.size());
  const ombrix_trace::TraceIdentity& id = got.identities[0];
  ASSERT_TRUE(id.has_trace_id);
  EXPECT_EQ(0, memcmp(named.trace_id, id.trace_id, sizeof id.trace_id));
  const std::pair<const ombrix_trace::OptionalText*, const char*> texts[] = {
      {&id.boot_id, named.boot_id}, {&id.process, named.process}, {&id.label, named.label},
      {&id.build, named.build},     {&id.firmware, named.firmware}};
  for (const auto& text : texts) {
    EXPECT_TRUE(text.first->present);
    EXPECT_EQ(text.second, text.first->text);
  }
  const ombrix_trace::TraceIdentity& none = got.identities[1];
  EXPECT_FALSE(none.has_trace_id);
  for (const ombrix_trace::OptionalText* text : {&none.boot_id, &none.process, &none.label, &none.build, &none.firmware}) {
    EXPECT_FALSE(text->present);
  }
}

// A trace id is exactly 16 bytes: a TRACE_ID of another size is no id.
TEST(TracePairing, TraceIdOfAnotherSizeIsNone) {
  for (const uint32_t size : {15u, 16u, 17u}) {
    SCOPED_TRACE(size);
    vx_loc_fw::OutPostcard* card = vx_loc_fw::OutPostcard::createInstance();
    ASSERT_NE(nullptr, card);
    const uint8_t id[17] = {1, 2, 3};
    const timespec at = {1, 0};
    ASSERT_EQ(0, card->init());
    ASSERT_EQ(0, card->addUInt32(kTraceFieldKind, kTraceHeader));
    ASSERT_EQ(0, vx_loc_fw::Timestamp(vx_loc_fw::Timestamp::kClockBoottime, at).insert_into_postcard(card, kTraceFieldTime));
    ASSERT_EQ(0, card->addUInt32(kTraceFieldVersion, kTraceFormatVersion));
    ASSERT_EQ(0, card->addBlob(kTraceFieldTraceId, id, size));
    ASSERT_EQ(0, card->finalize());
    const uint8_t* bytes = static_cast<const uint8_t*>(card->getBuffer()->getBuffer());
    ombrix_trace::TraceCard decoded;
    const char* why = nullptr;
    EXPECT_TRUE(ombrix_trace::decode_trace_card(bytes, card->getBuffer()->getSize(), &decoded, &why)) << why;
    EXPECT_EQ(size == 16, decoded.has_trace_id);
    delete card;
  }
}

// What a newer writer meant is never guessed at: reading stops at a header
// of a newer version, after every card before it was used; the reader's own
// version and the earlier ones still read.
TEST(TracePairing, NewerFormatVersionStopsReadingAtItsHeader) {
  using trace_test::Card2;
  const std::vector<uint8_t> known = trace_test::field_trace();
  for (const uint32_t version : {2u, kTraceFormatVersion, kTraceFormatVersion + 1, 0xffffffffu}) {
    SCOPED_TRACE(version);
    std::vector<uint8_t> later = trace_test::header_card_of_version(version, 14000);
    ASSERT_FALSE(later.empty());
    trace_test::append(&later, trace_test::card2(Card2{kTraceRequest, 131, 14100, 11, 1, word()}));
    trace_test::append(&later, trace_test::card2(Card2{kTraceOutcome, 0, 15100, 11, 1, {}, 2, kTraceResultTimedOut}));
    Collected got;
    uint32_t newer = 99;
    const bool refused = version > kTraceFormatVersion;
    EXPECT_EQ(refused ? 2 : 0, pair_files(known, later, &got, &newer));
    EXPECT_EQ(refused ? version : 0u, newer);
    EXPECT_EQ(refused ? 7u : 8u, got.exchanges.size());
    EXPECT_EQ(refused ? 23u : 26u, got.cards);
    if (refused) {
      EXPECT_EQ(known.size(), got.offset);
      EXPECT_EQ("a header of a newer trace format version", got.damage);
      EXPECT_FALSE(got.torn);
    }
  }
}

// FILE.1 and FILE are one trace: a call open at the rotation closes in the
// newer file, calls are numbered on, and offsets count on through both. A
// rotation header of another trace id begins a session of its own, and a
// torn end of the older file is damage that is never read on into the newer.
TEST(TracePairing, RotatedPairIsOneTrace) {
  using trace_test::Card2;
  const trace_test::HeaderIdentity named;
  const std::vector<uint8_t> fix = trace_test::fix_bytes(131, 48.1, 11.5, 20.0f);
  std::vector<uint8_t> older = trace_test::identity_header_card(900, 0, 1, named);
  trace_test::append(&older, trace_test::card2(Card2{kTraceRequest, 131, 1000, 11, 1, word()}));
  trace_test::append(&older, trace_test::card2(Card2{kTraceAnswer, 131, 1003, 20, 1, fix}));
  trace_test::append(&older, trace_test::card2(Card2{kTraceOutcome, 0, 1003, 11, 1, {}, 0, kTraceResultAnswered}));
  trace_test::append(&older, trace_test::card2(Card2{kTraceRequest, 131, 1100, 11, 2, word()}));
  auto newer_half = [&](const trace_test::HeaderIdentity& id, uint64_t* answer_at) {
    std::vector<uint8_t> newer = trace_test::identity_header_card(1101, 0, 1, id, kTraceStartRotation);
    *answer_at = newer.size();
    trace_test::append(&newer, trace_test::card2(Card2{kTraceAnswer, 131, 1104, 20, 2, fix}));
    trace_test::append(&newer, trace_test::card2(Card2{kTraceOutcome, 0, 1104, 11, 2, {}, 0, kTraceResultAnswered}));
    return newer;
  };
  uint64_t answer_at = 0;
  const std::vector<uint8_t> newer = newer_half(named, &answer_at);
  Collected got;
  ASSERT_EQ(0, pair_files(older, newer, &got));
  ASSERT_EQ(2u, got.exchanges.size());
  const Exchange* two = got.call(2);
  ASSERT_NE(nullptr, two);
  EXPECT_TRUE(two->answered);
  EXPECT_FALSE(two->outcome_missing);
  EXPECT_EQ(older.size() + answer_at, two->answer_offset);
  EXPECT_EQ(4 * 1000000, two->answer_ns - two->request_ns);

  trace_test::HeaderIdentity other;
  other.trace_id[0] ^= 1;
  const std::vector<uint8_t> foreign = newer_half(other, &answer_at);
  Collected split;
  ASSERT_EQ(0, pair_files(older, foreign, &split));
  ASSERT_NE(nullptr, split.call(2));
  EXPECT_TRUE(split.call(2)->outcome_missing);
  EXPECT_FALSE(split.call(2)->answered);
  EXPECT_EQ(1u, split.late.size());

  std::vector<uint8_t> torn = older;
  torn.resize(torn.size() - 3);
  Collected cut;
  EXPECT_EQ(1, pair_files(torn, newer, &cut));
  EXPECT_TRUE(cut.torn);
  EXPECT_EQ(4u, cut.cards);
  EXPECT_EQ(1u, cut.exchanges.size());  // the newer file's answer is not read
  EXPECT_EQ(older.size() - trace_test::card2(Card2{kTraceRequest, 131, 1100, 11, 2, word()}).size(), cut.offset);
}

}  // namespace
