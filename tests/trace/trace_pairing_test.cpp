// The trace module's streaming reader and pairer: which answer belongs to which
// request in either format version, and what survives a torn or damaged
// card.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "alloc_faults.h"
#include "field_trace.h"
#include "trace_cards.h"
#include "trace_key_index.h"
#include "trace_pairing.h"
#include "trace_source.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/timestamp.h"

namespace {

// An exchange as the sink saw it, with its bytes and method copied out of
// the pairer's buffers: these members stand in for the views.
struct Exchange : ombrix_trace::Exchange {
  std::vector<uint8_t> request;
  std::vector<uint8_t> answer;
  std::string method;
};

// A session's identity as the sink saw it, its texts copied out of the
// pairer's.
struct Identity {
  ombrix_trace::TraceId trace_id;
  bool present[5];
  std::string text[5];  // boot id, process, label, build, firmware
};

Identity copied(const ombrix_trace::TraceIdentity& from) {
  Identity id;
  id.trace_id = from.trace_id;
  const ombrix_trace::OptionalText* texts[] = {&from.boot_id, &from.process, &from.label, &from.build, &from.firmware};
  for (int i = 0; i < 5; ++i) {
    id.present[i] = texts[i]->present();
    id.text[i] = texts[i]->c_str();
  }
  return id;
}

struct Late {
  uint32_t id;
  uint64_t for_call;
  ombrix_trace::AnswerDoubt doubt;
  bool names_seq;
};

struct Collected : ombrix_trace::ExchangeSink {
  std::vector<Exchange> exchanges;
  std::vector<Late> late;
  std::vector<uint64_t> headers;  // their offsets
  bool ended = false;
  uint64_t cards = 0;
  std::string damage;
  uint64_t offset = 0;
  bool torn = false;
  std::vector<uint32_t> pids;  // of the session each exchange belongs to
  std::vector<Identity> identities;  // the same
  void exchange(const ombrix_trace::Exchange& e) override {
    Exchange kept;
    static_cast<ombrix_trace::Exchange&>(kept) = e;
    kept.session = nullptr;  // the pairer's, valid during the call only
    kept.request.assign(e.request.data(), e.request.data() + e.request.size());
    kept.answer.assign(e.answer.data(), e.answer.data() + e.answer.size());
    kept.method = e.method.c_str();
    exchanges.push_back(kept);
    pids.push_back(e.session != nullptr ? e.session->pid : 0);
    identities.push_back(copied(e.session != nullptr ? e.session->identity : ombrix_trace::TraceIdentity()));
  }
  void header(const ombrix_trace::TraceSession& s) override { headers.push_back(s.offset); }
  void lateAnswer(const ombrix_trace::LateAnswer& l) override {
    late.push_back(Late{l.card->id, l.for_call, l.doubt, l.card->has_seq});
  }
  void end(uint64_t n, const char* why, uint64_t at, bool cut) override {
    ended = true;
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
  EXPECT_EQ(131u, got.late[0].id);
  EXPECT_EQ(2u, got.late[0].for_call);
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
  EXPECT_EQ(2u, got.late[0].for_call);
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

// A rotation's header continues the session only when it names the same
// trace: one of another trace id begins a session of its own, so the call
// open before it closes with its outcome missing and the answer after it is
// nobody's.
TEST(TracePairing, RotationOfAnotherTraceBeginsASessionOfItsOwn) {
  using trace_test::Card2;
  const trace_test::HeaderIdentity named;
  trace_test::HeaderIdentity other = named;
  other.trace_id[15] ^= 1;
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same);
    std::vector<uint8_t> t = trace_test::identity_header_card(900, 0, 1, named);
    trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 1000, 11, 1, word()}));
    trace_test::append(&t, trace_test::identity_header_card(1001, 0, 1, same ? named : other, kTraceStartRotation));
    trace_test::append(&t, trace_test::card2(Card2{kTraceAnswer, 131, 1004, 20, 1, trace_test::status_bytes(0)}));
    trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 0, 1004, 11, 1, {}, 0, kTraceResultAnswered}));
    Collected got;
    ASSERT_EQ(0, pair(t, &got));
    ASSERT_EQ(1u, got.exchanges.size());
    EXPECT_EQ(same, got.exchanges[0].answered);
    EXPECT_EQ(!same, got.exchanges[0].outcome_missing);
    EXPECT_EQ(same ? 0u : 1u, got.late.size());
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
    std::vector<uint8_t> t = known;
    const std::vector<uint8_t> later = trace_test::header_card_of_version(version, 14000);
    ASSERT_FALSE(later.empty());
    trace_test::append(&t, later);
    trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 14100, 11, 1, word()}));
    trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 0, 15100, 11, 1, {}, 2, kTraceResultTimedOut}));
    Collected got;
    ombrix_trace::PairNotes notes;
    notes.newer_version = 99;
    const bool refused = version > kTraceFormatVersion;
    ombrix_trace::TraceMemorySource source(t.data(), t.size());
    EXPECT_EQ(refused ? ombrix_trace::kPairNewerVersion : ombrix_trace::kPairClean,
              ombrix_trace::pair_trace(&source, &got, &notes));
    EXPECT_EQ(refused ? version : 0u, notes.newer_version);
    EXPECT_EQ(refused ? 7u : 8u, got.exchanges.size());
    EXPECT_EQ(refused ? 23u : 26u, got.cards);
    if (refused) {
      EXPECT_EQ(known.size(), got.offset);
      EXPECT_EQ("a header of a newer trace format version", got.damage);
      EXPECT_FALSE(got.torn);
    }
    // A file that begins with such a header is refused as that, not as a
    // file that is no trace.
    Collected alone;
    ombrix_trace::TraceMemorySource only(later.data(), later.size());
    EXPECT_EQ(refused ? ombrix_trace::kPairNewerVersion : ombrix_trace::kPairClean,
              ombrix_trace::pair_trace(&only, &alone, &notes));
    EXPECT_EQ(refused ? version : 0u, notes.newer_version);
  }
}

// A third-version header names the trace; every exchange of the session
// carries it, byte for byte, also once the reader's buffer holds other
// cards, and a header without it leaves every part absent rather than empty.
TEST(TracePairing, HeaderIdentityReachesEveryExchangeAndAbsentStaysAbsent) {
  using trace_test::Card2;
  const trace_test::HeaderIdentity named;
  // A first card larger than the rest (an answer nobody waited for), so that
  // the reader keeps one buffer, which the request's bytes then fill where
  // the header's texts were.
  std::vector<uint8_t> t = trace_test::trace({{kTraceAnswer, 131, 800, std::vector<uint8_t>(4096, 0), 0, false}});
  trace_test::append(&t, trace_test::identity_header_card(900, 0, 1, named));
  trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 1000, 11, 1, std::vector<uint8_t>(2048, 'U')}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 0, 2000, 11, 1, {}, 2, kTraceResultTimedOut}));
  trace_test::append(&t, trace_test::header_card(3000, 0, 2, 0));
  trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 3100, 11, 1, word()}));
  trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 0, 4100, 11, 1, {}, 2, kTraceResultTimedOut}));
  Collected got;
  ASSERT_EQ(0, pair(t, &got));
  ASSERT_EQ(2u, got.identities.size());
  const Identity& id = got.identities[0];
  ASSERT_TRUE(id.trace_id.present);
  EXPECT_EQ(0, memcmp(named.trace_id, id.trace_id.bytes, sizeof id.trace_id.bytes));
  const char* const texts[] = {named.boot_id, named.process, named.label, named.build, named.firmware};
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(id.present[i]);
    EXPECT_EQ(texts[i], id.text[i]);
  }
  const Identity& none = got.identities[1];
  EXPECT_FALSE(none.trace_id.present);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(none.present[i]) << i;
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

using trace_test::Card2;

std::vector<uint8_t> v2(const std::vector<Card2>& cards, uint32_t pid = 7) {
  std::vector<uint8_t> t = trace_test::header_card(900, 0, pid, 0);
  for (const Card2& c : cards) trace_test::append(&t, trace_test::card2(c));
  return t;
}

Card2 request(uint64_t seq, int64_t ms) { return Card2{kTraceRequest, 131, ms, 11, seq, word()}; }
Card2 answer(uint64_t seq, int64_t ms) { return Card2{kTraceAnswer, 131, ms, 20, seq, trace_test::status_bytes(0)}; }
Card2 answered(uint64_t seq, int64_t ms) { return Card2{kTraceOutcome, 0, ms, 11, seq, {}, 0, kTraceResultAnswered}; }
Card2 timed_out(uint64_t seq, int64_t ms) { return Card2{kTraceOutcome, 0, ms, 11, seq, {}, 2, kTraceResultTimedOut}; }

// An answer nobody waited for is the late answer of a timed-out request of
// its id only when it came within the window and nothing was answered in
// between; an answer that came after a time-out, before the id's answers
// caught up, may be the earlier request's, one request late.
TEST(TracePairing, LateAnswersAndAnswersAfterATimeOut) {
  struct Doubt {
    uint64_t call, earlier, timed_out;
  };
  struct LateWant {
    uint64_t for_call, earlier, timed_out;
    bool names_seq;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> trace;
    std::vector<Doubt> doubts;  // every exchange with a doubt
    std::vector<LateWant> late;
  } cases[] = {
      {"a modem that answers after 1.5 s: each call gets the previous call's answer",
       v2({request(1, 1000), timed_out(1, 2000), request(2, 2000), answer(2, 2500), answered(2, 2500),
           request(3, 2500), answer(3, 3450), answered(3, 3450), answer(0, 3950)}),
       {{2, 1, 1}, {3, 2, 1}},
       {{0, 3, 1, false}}},
      {"a late answer with nothing answered before it",
       v2({request(1, 1000), timed_out(1, 2000), answer(0, 2200), request(2, 2300), answer(2, 2302),
           answered(2, 2302)}),
       {},
       {{1, 0, 0, false}}},
      {"an answer too long after the timed-out request is nobody's",
       v2({request(1, 1000), timed_out(1, 2000), answer(0, 11001)}), {}, {{0, 0, 0, false}}},
      {"two time-outs, then an answered request: nothing is late for sure",
       v2({request(1, 1000), timed_out(1, 2000), request(2, 2000), timed_out(2, 3000), request(3, 3000),
           answer(3, 3010), answered(3, 3010), answer(0, 3500), answer(0, 3600), answer(0, 3700)}),
       {{3, 1, 1}},
       {{0, 2, 1, false}, {0, 3, 1, false}, {0, 0, 0, false}}},
      {"another process owes nothing",
       [] {
         std::vector<uint8_t> t = v2({request(1, 1000), timed_out(1, 2000)});
         trace_test::append(&t, trace_test::header_card(2100, 0, 8, 0));
         trace_test::append(&t, trace_test::card2(answer(0, 2200)));
         return t;
       }(),
       {},
       {{0, 0, 0, false}}},
      {"a late answer written before its request's outcome",
       v2({request(1, 1000), answer(0, 2001), timed_out(1, 2002), request(2, 2100), answer(2, 2105),
           answered(2, 2105)}),
       {},
       {{1, 0, 0, false}}},
      {"answers naming requests that are not open: someone waited for them, so they pay no debt",
       v2({request(1, 1000), answered(1, 1003), answer(1, 1004), request(2, 1100), timed_out(2, 2100),
           answer(77, 2200), answer(0, 2300)}),
       {},
       {{0, 0, 0, true}, {0, 0, 0, true}, {2, 0, 0, false}}},
      {"first version, times running backwards: an answer after the time-out is late",
       trace_test::trace({{kTraceRequest, 103, 5000, word()},
                          {kTraceRequest, 131, 1000, word()},
                          {kTraceAnswer, 131, 2500, trace_test::status_bytes(0), 0, true}}),
       {},
       {{2, 0, 0, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collected got;
    ASSERT_EQ(0, pair(c.trace, &got));
    std::vector<Doubt> doubts;
    for (const Exchange& e : got.exchanges) {
      if (e.doubt.earlier_call != 0) doubts.push_back({e.call, e.doubt.earlier_call, e.doubt.timed_out_call});
    }
    ASSERT_EQ(c.doubts.size(), doubts.size());
    for (size_t i = 0; i < doubts.size(); ++i) {
      EXPECT_EQ(c.doubts[i].call, doubts[i].call);
      EXPECT_EQ(c.doubts[i].earlier, doubts[i].earlier);
      EXPECT_EQ(c.doubts[i].timed_out, doubts[i].timed_out);
    }
    ASSERT_EQ(c.late.size(), got.late.size());
    for (size_t i = 0; i < got.late.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(c.late[i].for_call, got.late[i].for_call);
      EXPECT_EQ(c.late[i].earlier, got.late[i].doubt.earlier_call);
      EXPECT_EQ(c.late[i].timed_out, got.late[i].doubt.timed_out_call);
      EXPECT_EQ(c.late[i].names_seq, got.late[i].names_seq);
    }
  }
}

// However the times run, no more requests stay open than the bound, in
// number and in bytes: the oldest is given up first and handed on marked
// so, and a sequence number that comes again gives up the request that had
// it; no more time-outs are kept for late answers than theirs.
TEST(TracePairing, OpenRequestsAreBoundedWhateverTheTimes) {
  const uint32_t extra = 3;
  for (int version = 1; version <= 2; ++version) {
    SCOPED_TRACE(version);
    std::vector<uint8_t> t = version == 2 ? trace_test::header_card(900, 0, 7, 0) : std::vector<uint8_t>();
    for (uint64_t n = 1; n <= ombrix_trace::kMaxOpenRequests + extra; ++n) {
      trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 1000, version == 2 ? 11u : 0u,
                                                     version == 2 ? n : 0, word()}));
    }
    // Times that never advance: only the bound closes anything.
    trace_test::append(&t, trace_test::card2(Card2{kTraceAnswer, 131, 1000, 20, version == 2 ? 1u : 0u,
                                                   trace_test::status_bytes(0)}));
    Collected got;
    ASSERT_EQ(0, pair(t, &got));
    ASSERT_EQ(ombrix_trace::kMaxOpenRequests + extra, got.exchanges.size());
    for (uint64_t n = 1; n <= extra; ++n) {
      EXPECT_EQ(n, got.exchanges[n - 1].call);
      EXPECT_EQ(ombrix_trace::kGiveUpTooManyOpen, got.exchanges[n - 1].given_up);
      EXPECT_FALSE(got.exchanges[n - 1].answered);
    }
    // The answer goes to the oldest request still open; the rest wait.
    const Exchange* first_open = got.call(extra + 1);
    ASSERT_NE(nullptr, first_open);
    EXPECT_EQ(ombrix_trace::kGiveUpNone, first_open->given_up);
    EXPECT_EQ(version == 1, first_open->answered);
    EXPECT_EQ(ombrix_trace::kGiveUpNone, got.exchanges.back().given_up);
  }
  // Requests whose bytes would pass the bound: the oldest go first.
  const uint32_t big = 1u << 19;  // half the largest card
  const uint64_t held = ombrix_trace::OpenRequests::kMaxOpenBytes / big;
  std::vector<Card2> large;
  for (uint64_t n = 1; n <= held + 2; ++n) large.push_back(Card2{kTraceRequest, 131, 1000, 11, n, std::vector<uint8_t>(big, 1)});
  Collected heavy;
  ASSERT_EQ(0, pair(v2(large), &heavy));
  ASSERT_EQ(held + 2, heavy.exchanges.size());
  EXPECT_EQ(ombrix_trace::kGiveUpTooManyOpen, heavy.exchanges[1].given_up);
  EXPECT_EQ(ombrix_trace::kGiveUpNone, heavy.exchanges[2].given_up);
  // Owed answers beyond their bound: the oldest time-out is forgotten, so a
  // late answer is put down to the next one.
  std::vector<Card2> timeouts;
  for (uint64_t n = 1; n <= ombrix_trace::OwedAnswers::kOwedAnswers + 1; ++n) {
    timeouts.push_back(request(n, 1000));
    timeouts.push_back(timed_out(n, 1000));
  }
  timeouts.push_back(answer(0, 1000));
  Collected owed;
  ASSERT_EQ(0, pair(v2(timeouts), &owed));
  ASSERT_EQ(1u, owed.late.size());
  EXPECT_EQ(2u, owed.late[0].for_call);

  Collected again;
  ASSERT_EQ(0, pair(v2({request(5, 1000), request(5, 1001), answered(5, 1002)}), &again));
  ASSERT_EQ(2u, again.exchanges.size());
  EXPECT_EQ(ombrix_trace::kGiveUpSeqReused, again.exchanges[0].given_up);
  EXPECT_EQ(1u, again.exchanges[0].call);
  EXPECT_TRUE(again.exchanges[1].has_outcome);
}

// Memory that runs out at any allocation (the header's texts among them)
// stops the pairing with that said, never an abort, and leaks nothing; the
// pairing before it stands.
TEST(TracePairing, AllocationFailureIsReported) {
  const std::vector<uint8_t> t = trace_test::field_trace_with_identity();
  int refused = 0;
  for (int skip = 0;; ++skip) {
    SCOPED_TRACE(skip);
    Collected got;
    test_support::fail_nothrow_new(1, skip);
    const int rc = pair(t, &got);
    const bool failed = test_support::refused_allocations() > 0;
    test_support::clear_alloc_faults();
    if (!failed) {
      EXPECT_EQ(ombrix_trace::kPairClean, rc);
      break;
    }
    ++refused;
    EXPECT_EQ(ombrix_trace::kPairOutOfMemory, rc);
    EXPECT_FALSE(got.ended);
  }
  EXPECT_GT(refused, 2);
}

// FILE.1 and FILE are one capture: a call open at the rotation closes in the
// newer file, calls are numbered on, and offsets count on through both.
// What does not continue the older file is refused: a newer file that does
// not begin with a rotation's header, or begins before the older one (both
// before anything reaches the sink), or whose header names another trace id
// than the older file's last session (once the older file has been read).
// Damage in the older file, a torn end or a header of a newer format
// version, ends the reading there; the newer file is not read.
TEST(TracePairing, RotatedPairIsReadAsOneCapture) {
  const trace_test::HeaderIdentity named;
  const std::vector<uint8_t> fix = trace_test::fix_bytes(131, 48.1, 11.5, 20.0f);
  std::vector<uint8_t> older = trace_test::identity_header_card(900, 0, 7, named);
  trace_test::append(&older, trace_test::card2(request(1, 1000)));
  trace_test::append(&older, trace_test::card2(Card2{kTraceAnswer, 131, 1003, 20, 1, fix}));
  trace_test::append(&older, trace_test::card2(answered(1, 1003)));
  const std::vector<uint8_t> open_request = trace_test::card2(request(2, 1100));
  trace_test::append(&older, open_request);
  // The newer half: call 2's answer and outcome, then call 3.
  uint64_t answer_at = 0, third_request = 0;
  auto newer_half = [&](const trace_test::HeaderIdentity& id) {
    std::vector<uint8_t> newer = trace_test::identity_header_card(1101, 0, 7, id, kTraceStartRotation);
    answer_at = newer.size();
    trace_test::append(&newer, trace_test::card2(Card2{kTraceAnswer, 131, 1104, 20, 2, fix}));
    trace_test::append(&newer, trace_test::card2(answered(2, 1104)));
    third_request = newer.size();
    trace_test::append(&newer, trace_test::card2(request(3, 1200)));
    trace_test::append(&newer, trace_test::card2(answer(3, 1202)));
    trace_test::append(&newer, trace_test::card2(answered(3, 1202)));
    return newer;
  };
  trace_test::HeaderIdentity other = named;
  other.trace_id[0] ^= 1;
  const std::vector<uint8_t> foreign = newer_half(other);
  const std::vector<uint8_t> newer = newer_half(named);
  std::vector<uint8_t> rotated_older = trace_test::header_card(1000, 0, 7, 0, kTraceStartRotation);
  trace_test::append(&rotated_older, trace_test::card2(request(1, 1100)));
  std::vector<uint8_t> torn = older;
  torn.resize(torn.size() - 3);
  std::vector<uint8_t> newer_version = older;
  trace_test::append(&newer_version, trace_test::header_card_of_version(kTraceFormatVersion + 1, 1050));
  struct Case {
    const char* name;
    std::vector<uint8_t> older, newer;
    int rc;
    bool newer_read;
    const char* why;         // with kPairNotRotated
    bool ended;              // whether anything reached the sink's end
    size_t exchanges;
  } cases[] = {
      {"one capture", older, newer, ombrix_trace::kPairClean, true, "", true, 3},
      {"an empty newer file", older, {}, ombrix_trace::kPairClean, true, "", true, 2},
      {"the newer file begins with a first connect", older, trace_test::header_card(1104, 0, 7, 0),
       ombrix_trace::kPairNotRotated, false, "its first card is not the header card of a rotation", false, 0},
      {"the two the other way round", newer, rotated_older, ombrix_trace::kPairNotRotated, false,
       "it begins before the older file does: give the older file (FILE.1) first", false, 0},
      {"another trace id", older, foreign, ombrix_trace::kPairNotRotated, false,
       "its header names another trace id than the older file's last session", true, 2},
      {"a torn older file", torn, newer, ombrix_trace::kPairDamaged, false, "", true, 1},
      {"a newer format in the older file", newer_version, newer, ombrix_trace::kPairNewerVersion, false, "", true, 2},
      {"a newer format in the newer file", older, trace_test::header_card_of_version(kTraceFormatVersion + 1, 1101),
       ombrix_trace::kPairNewerVersion, false, "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ombrix_trace::TraceMemorySource first(c.older.data(), c.older.size()), second(c.newer.data(), c.newer.size());
    Collected got;
    ombrix_trace::PairNotes notes;
    EXPECT_EQ(c.rc, ombrix_trace::pair_rotated(&first, &second, &got, &notes));
    EXPECT_EQ(c.newer_read, notes.newer_read);
    EXPECT_EQ(c.why, std::string(notes.why != nullptr ? notes.why : ""));
    EXPECT_EQ(c.rc == ombrix_trace::kPairNewerVersion ? kTraceFormatVersion + 1 : 0u, notes.newer_version);
    EXPECT_EQ(c.ended, got.ended);
    EXPECT_EQ(c.exchanges, got.exchanges.size());
    if (!c.ended) {
      EXPECT_TRUE(got.late.empty() && got.headers.empty());
    }
  }
  // The one capture, in detail.
  ombrix_trace::TraceMemorySource first(older.data(), older.size()), second(newer.data(), newer.size());
  Collected got;
  ombrix_trace::PairNotes notes;
  ASSERT_EQ(ombrix_trace::kPairClean, ombrix_trace::pair_rotated(&first, &second, &got, &notes));
  ASSERT_EQ(3u, got.exchanges.size());
  const Exchange* two = got.call(2);
  ASSERT_NE(nullptr, two);
  EXPECT_TRUE(two->answered && two->has_outcome);
  EXPECT_FALSE(two->outcome_missing);
  EXPECT_EQ(fix, two->answer);
  EXPECT_EQ(older.size() + answer_at, two->answer_offset);
  EXPECT_EQ(4 * 1000000, two->answer_ns - two->request_ns);
  ASSERT_NE(nullptr, got.call(3));
  EXPECT_EQ(older.size() + third_request, got.call(3)->request_offset);
  EXPECT_EQ((std::vector<uint64_t>{0, older.size()}), got.headers);
  EXPECT_EQ(11u, got.cards);
  EXPECT_TRUE(got.identities[2].trace_id.present);
  // Cut short, the older file's whole cards are used up to the torn one.
  ombrix_trace::TraceMemorySource cut_first(torn.data(), torn.size()), cut_second(newer.data(), newer.size());
  Collected cut;
  EXPECT_EQ(ombrix_trace::kPairDamaged, ombrix_trace::pair_rotated(&cut_first, &cut_second, &cut, &notes));
  EXPECT_TRUE(cut.torn);
  EXPECT_EQ(4u, cut.cards);
  EXPECT_EQ(older.size() - open_request.size(), cut.offset);
}

// A file that is not a trace reaches the sink with nothing; a first card cut
// short is a torn trace.
TEST(TracePairing, NotATraceIsToldFromATornOne) {
  const std::string text = "call,seq,thread\n1,1,11\n";
  Collected got;
  EXPECT_EQ(ombrix_trace::kPairNotATrace, pair(std::vector<uint8_t>(text.begin(), text.end()), &got));
  EXPECT_FALSE(got.ended);
  std::vector<uint8_t> torn = trace_test::header_card(900, 0, 7, 0);
  torn.resize(10);
  Collected cut;
  EXPECT_EQ(ombrix_trace::kPairDamaged, pair(torn, &cut));
  EXPECT_TRUE(cut.ended && cut.torn);
}

// The key index against a map: keys that crowd a small table, removals that
// must shift the entries behind them back, a full index and its growth.
TEST(TraceKeyIndex, FindsWhatAMapFinds) {
  ombrix_trace::KeyIndex index;
  ASSERT_TRUE(index.reserve(64));
  std::map<uint64_t, uint32_t> model;
  std::mt19937_64 random(12);
  for (int step = 0; step < 20000; ++step) {
    const uint64_t key = random() % 96;
    const uint32_t value = static_cast<uint32_t>(random());
    if (random() % 3 == 0) {
      index.erase(key);
      model.erase(key);
    } else if (model.size() < 64 || model.count(key) != 0) {
      ASSERT_TRUE(index.put(key, value));
      model[key] = value;
    } else {
      ASSERT_FALSE(index.put(key, value));
    }
    ASSERT_EQ(model.size(), index.size());
    for (uint64_t k = 0; k < 96; ++k) {
      uint32_t found = 0;
      const auto it = model.find(k);
      ASSERT_EQ(it != model.end(), index.find(k, &found)) << "key " << k << " at step " << step;
      if (it != model.end()) {
        ASSERT_EQ(it->second, found);
      }
    }
  }
  while (model.size() < 64) {
    const uint64_t key = 1000 + model.size();
    ASSERT_TRUE(index.put(key, 1));
    model[key] = 1;
  }
  EXPECT_FALSE(index.put(5000, 1));
  ASSERT_TRUE(index.grow());
  EXPECT_TRUE(index.put(5000, 2));
  for (const auto& kv : model) {
    uint32_t found = 0;
    EXPECT_TRUE(index.find(kv.first, &found));
    EXPECT_EQ(kv.second, found);
  }
}

}  // namespace
