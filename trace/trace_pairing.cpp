// The streaming pairer of requests, answers and outcomes; see trace_pairing.h.
#include "trace_pairing.h"

#include <string.h>

#include "trace_format.h"

namespace ombrix_trace {

ExchangePairer::ExchangePairer(ExchangeSink* sink) : sink(sink) {}

void ExchangePairer::take(uint32_t slot, const TraceCard& card, int32_t status) {
  Exchange& e = open.at(slot).e;
  const bool first = !e.answered;
  e.answered = true;
  e.answer_ns = card.time_ns;
  e.answer_offset = card.offset;
  e.status = status;
  e.answer_from_outcome = card.kind == kTraceOutcome;
  e.has_answer_thread = card.has_thread;
  e.answer_thread = card.thread;
  if (!open.store(slot, &OpenRequest::answer, card.bytes, card.bytes != nullptr ? card.bytes_size : 0)) fail();
  // Whether an earlier request's answer is what came is judged when the
  // first answer came, in the order the cards came.
  if (first) e.doubt = owed.answered(e.id, e.call, e.request_ns, card.time_ns);
}

void ExchangePairer::close(uint32_t slot) {
  OpenRequest& r = open.at(slot);
  Exchange& e = r.e;
  if (e.timed_out && e.given_up == kGiveUpNone && !r.late_answer_seen &&
      !owed.timedOut(e.id, e.call, e.request_ns)) {
    fail();
  }
  e.request = ByteView(r.request.data(), r.request.size());
  e.answer = ByteView(r.answer.data(), r.answer.size());
  e.method = TextView(r.method.text());
  e.session = &session;
  if (!out_of_memory) sink->exchange(e);
  open.close(slot);
}

void ExchangePairer::giveUp(uint32_t slot, uint32_t why) {
  open.at(slot).e.given_up = why;
  ++given_up;
  close(slot);
}

// Requests are opened in card order; where times run backwards a request
// whose time is up waits behind an older one whose time is not, which the
// bound on open requests keeps finite.
void ExchangePairer::expire(int64_t now_ns) {
  while (open.oldest() != kNone) {
    const uint32_t slot = open.oldest();
    Exchange& front = open.at(slot).e;
    const int64_t waited = now_ns - front.request_ns;
    if (!front.has_seq && waited > kTraceRequestTimeoutNs) {
      front.timed_out = true;
    } else if (front.has_seq && waited > kTraceRequestTimeoutNs + kTraceOutcomeGraceNs) {
      front.outcome_missing = true;
      front.timed_out = !front.answered;
    } else {
      return;
    }
    close(slot);
  }
}

bool same_trace_id(const TraceId& a, const TraceId& b) {
  return a.present == b.present && memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

bool continues_session(const TraceSession& current, const TraceSession& next) {
  return current.has_header && next.pid == current.pid && next.reason == kTraceStartRotation &&
         same_trace_id(current.identity.trace_id, next.identity.trace_id);
}

namespace {

TraceId trace_id_of(const TraceCard& card) {
  TraceId id;
  id.present = card.has_trace_id;
  memcpy(id.bytes, card.trace_id, sizeof id.bytes);
  return id;
}

// A header's text into the pairer's storage, shown by view; an absent text
// stays absent. False when memory is exhausted.
bool keep_text(const char* text, OwnedBytes* storage, OptionalText* view) {
  *view = OptionalText();
  if (text == nullptr) return true;
  if (!storage->assignText(text)) return false;
  *view = OptionalText(storage->text());
  return true;
}

}  // namespace

void ExchangePairer::startSession(const TraceCard& card) {
  TraceSession next;
  next.has_header = true;
  next.version = card.version;
  next.pid = card.pid;
  next.has_clocks = card.has_clocks;
  next.wall_ns = card.wall_ns;
  next.boot_ns = card.boot_ns;
  next.fix_setting = card.fix_setting;
  next.max_bytes = card.max_bytes;
  next.reason = card.reason;
  next.offset = card.offset;
  TraceIdentity& id = next.identity;
  id.trace_id = trace_id_of(card);
  // A header of another session (or the first one) begins a new numbering
  // of requests; a rotation continues the same session.
  if (!continues_session(session, next)) {
    finish();
    // The answers the old process's client owed are gone with it.
    owed.clear();
  }
  // The texts are taken only now: the exchanges finish() closed showed the
  // session before.
  if (!texts.library.assignText(card.library) || !keep_text(card.boot_id, &texts.boot_id, &id.boot_id) ||
      !keep_text(card.process, &texts.process, &id.process) || !keep_text(card.label, &texts.label, &id.label) ||
      !keep_text(card.build, &texts.build, &id.build) || !keep_text(card.firmware, &texts.firmware, &id.firmware)) {
    fail();
    return;
  }
  next.library = TextView(texts.library.text());
  session = next;
  sink->header(session);
}

void ExchangePairer::request(const TraceCard& card) {
  if (!open.ready()) {
    fail();
    return;
  }
  if (card.has_seq) {
    const uint32_t same = open.bySeq(card.seq);
    if (same != kNone) giveUp(same, kGiveUpSeqReused);
  }
  if (open.full()) giveUp(open.oldest(), kGiveUpTooManyOpen);
  const uint32_t slot = open.open(card.id, card.has_seq, card.seq);
  Exchange& e = open.at(slot).e;
  e.call = ++calls;
  e.has_thread = card.has_thread;
  e.thread = card.thread;
  e.request_ns = card.time_ns;
  e.request_offset = card.offset;
  e.request_index = card.index;
  if (!open.store(slot, &OpenRequest::request, card.bytes, card.bytes != nullptr ? card.bytes_size : 0)) fail();
  while (open.overBudget() && open.oldest() != slot) giveUp(open.oldest(), kGiveUpTooManyOpen);
}

void ExchangePairer::unclaimed(const TraceCard& card) {
  LateAnswer late = {&card, 0, &session, AnswerDoubt()};
  if (!card.has_seq) {
    owed.unclaimed(card.id, card.time_ns, &late.for_call, &late.doubt);
    // Its request's time-out may have passed while the request's outcome
    // card is still to come (the thread that returned from the send was
    // slower to write than the one that delivered the answer).
    const uint32_t oldest = open.oldestOf(card.id, true);
    if (late.for_call == 0 && late.doubt.earlier_call == 0 && oldest != kNone) {
      OpenRequest& r = open.at(oldest);
      if (!r.e.answered && !r.late_answer_seen && card.time_ns - r.e.request_ns >= kTraceRequestTimeoutNs) {
        late.for_call = r.e.call;
        r.late_answer_seen = true;
      }
    }
  }
  sink->lateAnswer(late);
}

void ExchangePairer::answer(const TraceCard& card) {
  if (card.has_seq) {
    // A later answer naming a request replaces an earlier one, which went
    // to another waiter (whose outcome carries it).
    const uint32_t slot = open.bySeq(card.seq);
    if (slot != kNone) {
      take(slot, card, card.status);
      return;
    }
  } else if (session.version < 2) {
    // The oldest request of the id still inside its time-out; older ones
    // whose time-out this answer shows to be over are closed on the way.
    for (uint32_t slot = open.oldestOf(card.id, false); slot != kNone; slot = open.oldestOf(card.id, false)) {
      Exchange& e = open.at(slot).e;
      if (card.time_ns - e.request_ns > kTraceRequestTimeoutNs) {
        e.timed_out = true;
        close(slot);
        continue;
      }
      take(slot, card, card.status);
      // A first-version request ends with its answer.
      close(slot);
      return;
    }
  }
  unclaimed(card);
}

void ExchangePairer::outcome(const TraceCard& card) {
  if (!card.has_seq) return;
  const uint32_t slot = open.bySeq(card.seq);
  if (slot == kNone) return;
  OpenRequest& r = open.at(slot);
  Exchange& e = r.e;
  e.has_outcome = true;
  e.result = card.result;
  e.send_rc = card.send_rc;
  if (!open.store(slot, &OpenRequest::method, reinterpret_cast<const uint8_t*>(card.method),
                  static_cast<uint32_t>(strlen(card.method)) + 1)) {
    fail();
  }
  e.has_code = card.has_code;
  e.code = card.code;
  e.timed_out = card.result == kTraceResultTimedOut;
  // The record the send received, unless the answer card naming it holds
  // the same (that one tells when it came).
  if (card.bytes != nullptr && card.bytes_size >= sizeof(int32_t) &&
      (!e.answered || r.answer.size() != card.bytes_size || memcmp(r.answer.data(), card.bytes, card.bytes_size) != 0)) {
    int32_t status = 0;
    memcpy(&status, card.bytes, sizeof status);
    take(slot, card, status);
  }
  close(slot);
}

void ExchangePairer::add(const TraceCard& card) {
  if (out_of_memory) return;
  sink->card(card);
  expire(card.time_ns);
  switch (card.kind) {
    case kTraceHeader:
      startSession(card);
      return;
    case kTraceRequest:
      request(card);
      return;
    case kTraceAnswer:
      answer(card);
      return;
    case kTraceOutcome:
      outcome(card);
      return;
    case kTraceEvent:
    case kTraceError:
      sink->callback(card, session);
      return;
    default:
      return;  // a kind of a later version
  }
}

void ExchangePairer::finish() {
  while (!out_of_memory && open.oldest() != kNone) {
    const uint32_t slot = open.oldest();
    Exchange& e = open.at(slot).e;
    if (e.has_seq) {
      e.outcome_missing = true;
      e.timed_out = !e.answered;
    } else {
      e.timed_out = true;
    }
    close(slot);
  }
}

namespace {

// The rest of one file's cards through the pairer: how many came in all.
uint64_t pair_cards(TraceReader* reader, ExchangePairer* pairer, uint64_t cards) {
  TraceCard card;
  while (!pairer->failed() && reader->next(&card) == 1) {
    pairer->add(card);
    ++cards;
  }
  return cards;
}

// The end of a reading whose last reader is reader.
int end_of(TraceReader* reader, ExchangePairer* pairer, ExchangeSink* sink, uint64_t cards, PairNotes* notes) {
  if (pairer->failed() || reader->outOfMemory()) return kPairOutOfMemory;
  pairer->finish();
  if (pairer->failed()) return kPairOutOfMemory;
  sink->end(cards, reader->damage(), reader->damageOffset(), reader->torn());
  if (reader->readError()) return kPairReadError;
  if (reader->newerVersion() != 0) {
    notes->newer_version = reader->newerVersion();
    return kPairNewerVersion;
  }
  return reader->damaged() ? kPairDamaged : kPairClean;
}

// No whole card at all, and not merely a first card cut short (nor one of a
// newer version).
bool not_a_trace(const TraceReader& reader, uint64_t cards) {
  return cards == 0 && reader.damaged() && !reader.torn() && !reader.readError() && !reader.outOfMemory() &&
         reader.newerVersion() == 0;
}

}  // namespace

int pair_trace(TraceSource* source, ExchangeSink* sink, PairNotes* notes) {
  PairNotes unused;
  if (notes == nullptr) notes = &unused;
  *notes = PairNotes();
  TraceReader reader(source);
  ExchangePairer pairer(sink);
  TraceCard card;
  const int first = reader.next(&card);
  if (first != 1 && not_a_trace(reader, 0)) return kPairNotATrace;
  uint64_t cards = 0;
  if (first == 1) {
    sink->first(card.time_ns);
    pairer.add(card);
    cards = pair_cards(&reader, &pairer, 1);
  }
  return end_of(&reader, &pairer, sink, cards, notes);
}

int pair_rotated(TraceSource* older, TraceSource* newer, ExchangeSink* sink, PairNotes* notes) {
  *notes = PairNotes();
  TraceReader old_reader(older), new_reader(newer);
  TraceCard new_first, old_first;
  // The newer file's first card is held in its reader while the older file
  // is read.
  const int new_got = new_reader.next(&new_first);
  if (new_got == -1 && new_reader.readError()) return kPairReadError;
  if (new_got == -1 && new_reader.outOfMemory()) return kPairOutOfMemory;
  if (new_got == -1 && new_reader.newerVersion() != 0) {
    notes->newer_version = new_reader.newerVersion();
    return kPairNewerVersion;
  }
  if (new_got == -1 || (new_got == 1 && (new_first.kind != kTraceHeader || new_first.reason != kTraceStartRotation))) {
    notes->why = "its first card is not the header card of a rotation";
    return kPairNotRotated;
  }
  const int old_got = old_reader.next(&old_first);
  if (old_got != 1 && not_a_trace(old_reader, 0)) return kPairNotATrace;
  if (old_got == 1 && new_got == 1 && new_first.time_ns < old_first.time_ns) {
    notes->why = "it begins before the older file does: give the older file (FILE.1) first";
    return kPairNotRotated;
  }
  ExchangePairer pairer(sink);
  uint64_t cards = 0;
  if (old_got == 1) {
    sink->first(old_first.time_ns);
    pairer.add(old_first);
    cards = pair_cards(&old_reader, &pairer, 1);
  }
  if (old_reader.damaged() || pairer.failed()) return end_of(&old_reader, &pairer, sink, cards, notes);
  // A header naming its trace must name the one the older file ends in.
  if (new_got == 1 && new_first.has_trace_id && cards > 0) {
    if (!same_trace_id(pairer.currentSession().identity.trace_id, trace_id_of(new_first))) {
      notes->why = "its header names another trace id than the older file's last session";
      const int rc = end_of(&old_reader, &pairer, sink, cards, notes);
      return rc == kPairClean ? kPairNotRotated : rc;
    }
  }
  notes->newer_read = true;
  if (new_got == 1) {
    new_reader.shift(old_reader.bytesRead(), cards);
    new_first.offset += old_reader.bytesRead();
    new_first.index += cards;
    if (cards == 0) sink->first(new_first.time_ns);
    pairer.add(new_first);
    cards = pair_cards(&new_reader, &pairer, cards + 1);
  }
  return end_of(&new_reader, &pairer, sink, cards, notes);
}

}  // namespace ombrix_trace
