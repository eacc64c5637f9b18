// Pairs the requests of a trace with their answers and outcomes while the
// trace streams past, and hands each finished exchange to a sink.
//
// A second-version trace says it itself: an answer carries the SEQ of the
// request it most likely completed (none when nobody waited; a later one
// naming the same request replaces the earlier), and an outcome card closes
// the request with the code its native method returned and the record the
// request really received, which wins where the two differ (the client woke
// another waiter of the id). In a first-version trace a request is answered
// by the first answer of its id that arrives before the request's time-out;
// a later one is late, never the answer of the next request.
//
// An answer nobody waited for is put down to a timed-out request of its id
// only when that request timed out within kLateAnswerWindowNs before it and
// no request of the id was answered in between; and an answer that comes
// after a time-out of its id, before the id's answers have caught up, is
// marked as possibly an earlier request's (trace_owed_answers.h).
//
// Time and memory are linear in the trace and bounded per card whatever its
// times say: open requests are found by sequence number and by id in
// constant time (trace_open_requests.h), closed when the time-out (plus, in
// the second version, kTraceOutcomeGraceNs for the outcome) has passed in
// trace time, and at most kMaxOpenRequests are kept open: the oldest is
// given up first, and handed to the sink marked so (Exchange::given_up).
// Allocation never throws: a failure stops the pairing (failed()).
#ifndef OMBRIX_TRACE_TRACE_PAIRING_H
#define OMBRIX_TRACE_TRACE_PAIRING_H

#include <stdint.h>

#include "trace_exchange.h"
#include "trace_open_requests.h"
#include "trace_owed_answers.h"
#include "trace_owned_bytes.h"
#include "trace_reader.h"
#include "trace_source.h"

namespace ombrix_trace {

constexpr uint32_t kMaxOpenRequests = OpenRequests::kMaxOpenRequests;

class ExchangePairer {
 public:
  explicit ExchangePairer(ExchangeSink* sink);
  ExchangePairer(const ExchangePairer&) = delete;
  ExchangePairer& operator=(const ExchangePairer&) = delete;

  // Hands card to the sink's card() first, then pairs it.
  void add(const TraceCard& card);
  // Flushes every open request (timed out, or its outcome missing).
  void finish();

  // Memory ran out: nothing more is paired after that card.
  bool failed() const { return out_of_memory; }
  // Requests given up on so far.
  uint64_t givenUp() const { return given_up; }
  // The session of the last header card.
  const TraceSession& currentSession() const { return session; }

 private:
  static const uint32_t kNone = OpenRequests::kNone;

  void expire(int64_t now_ns);
  void request(const TraceCard& card);
  void answer(const TraceCard& card);
  void outcome(const TraceCard& card);
  // An answer that completed no open request.
  void unclaimed(const TraceCard& card);
  // The request in slot is answered by the record card holds, with that
  // status.
  void take(uint32_t slot, const TraceCard& card, int32_t status);
  void close(uint32_t slot);
  void giveUp(uint32_t slot, uint32_t why);
  void startSession(const TraceCard& card);
  void fail() { out_of_memory = true; }

  // The texts of the session's header card, which its views show.
  struct SessionTexts {
    OwnedBytes library, boot_id, process, label, build, firmware;
  };

  ExchangeSink* sink;
  TraceSession session;
  SessionTexts texts;
  OpenRequests open;
  OwedAnswers owed;
  uint64_t calls = 0;
  uint64_t given_up = 0;
  bool out_of_memory = false;
};

// What reading a trace through a pairer came to.
enum PairResult : int {
  kPairClean = 0,
  kPairDamaged = 1,      // the whole cards before the damage were used
  kPairReadError = 2,    // errno says why
  kPairNotATrace = 3,    // its first card is no trace card: nothing was used
  kPairOutOfMemory = 4,  // the cards before were used; the sink saw no end
  kPairNotRotated = 5,   // the newer file of a pair is not its continuation
  // A header of a format version newer than the reader's: the cards before
  // it were used, as before damage; what the newer writer meant by the
  // cards after it is not guessed at.
  kPairNewerVersion = 6,
};

// What a reading says besides its PairResult.
struct PairNotes {
  // kPairNewerVersion: the VERSION of the header that stopped the reading.
  uint32_t newer_version = 0;
  // A rotated pair: whether its newer file was read, and, with
  // kPairNotRotated, why it does not continue the older one.
  bool newer_read = false;
  const char* why = nullptr;
};

// Reads source to its end through a pairer into sink: a PairResult. A trace
// that is not one reaches the sink with nothing at all. notes may be null.
int pair_trace(TraceSource* source, ExchangeSink* sink, PairNotes* notes = nullptr);

// Reads a rotated pair as one capture, through one pairer: older (FILE.1) to
// its end, then newer (FILE). Newer's first card must be the header of a
// rotation (an empty newer file adds nothing) and must not come before
// older's first card in time; when that header names a trace id and older
// holds cards, it must be the id of older's last session. Offsets and indexes of newer's cards
// count on from where older ends, as in the two files put together. Damage
// in older ends the reading there, and newer is not read (notes->newer_read
// false). kPairNotRotated with notes->why when newer does not continue
// older: before anything reaches the sink, but for a trace id, which is
// known only once older has been read (its cards are then used, and newer
// is not read).
int pair_rotated(TraceSource* older, TraceSource* newer, ExchangeSink* sink, PairNotes* notes);

}  // namespace ombrix_trace

#endif  // OMBRIX_TRACE_TRACE_PAIRING_H
