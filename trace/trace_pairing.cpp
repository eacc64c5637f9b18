// The streaming pairer of requests, answers and outcomes; see trace_pairing.h.
#include "trace_pairing.h"

#include <string.h>

#include "trace_format.h"

namespace ombrix_trace {

ExchangePairer::ExchangePairer(ExchangeSink* sink) : sink(sink) {}

void ExchangePairer::takeAnswer(Exchange* e, const TraceCard& card, int32_t status) {
  e->answered = true;
  e->answer_ns = card.time_ns;
  e->answer_offset = card.offset;
  e->status = status;
  e->answer_from_outcome = card.kind == kTraceOutcome;
  e->has_answer_thread = card.has_thread;
  e->answer_thread = card.thread;
  if (card.bytes != nullptr) e->answer.assign(card.bytes, card.bytes + card.bytes_size); else e->answer.clear();
}

void ExchangePairer::close(size_t at) {
  Exchange& e = open[at];
  if (e.timed_out) {
    bool found = false;
    for (auto& last : last_timed_out) {
      if (last.first == e.id) {
        last.second = e.call;
        found = true;
      }
    }
    if (!found) last_timed_out.emplace_back(e.id, e.call);
  }
  sink->exchange(e);
  open.erase(open.begin() + static_cast<std::ptrdiff_t>(at));
}

// Requests are opened in time order, so the oldest is the first to run out.
void ExchangePairer::expire(int64_t now_ns) {
  while (!open.empty()) {
    Exchange& front = open.front();
    const int64_t waited = now_ns - front.request_ns;
    if (!front.has_seq && waited > kTraceRequestTimeoutNs) {
      front.timed_out = true;
    } else if (front.has_seq && waited > kTraceRequestTimeoutNs + kTraceOutcomeGraceNs) {
      front.outcome_missing = true;
      front.timed_out = !front.answered;
    } else {
      return;
    }
    close(0);
  }
}

bool continues_session(const TraceSession& current, const TraceSession& next) {
  const TraceIdentity &a = current.identity, &b = next.identity;
  return current.has_header && next.pid == current.pid && next.reason == kTraceStartRotation &&
         a.has_trace_id == b.has_trace_id && memcmp(a.trace_id, b.trace_id, sizeof a.trace_id) == 0;
}

void ExchangePairer::startSession(const TraceCard& card) {
  TraceSession next;
  next.has_header = true;
  next.version = card.version;
  next.library = card.library;
  next.pid = card.pid;
  next.has_clocks = card.has_clocks;
  next.wall_ns = card.wall_ns;
  next.boot_ns = card.boot_ns;
  next.fix_setting = card.fix_setting;
  next.max_bytes = card.max_bytes;
  next.reason = card.reason;
  next.offset = card.offset;
  TraceIdentity& id = next.identity;
  id.has_trace_id = card.has_trace_id;
  memcpy(id.trace_id, card.trace_id, sizeof id.trace_id);
  id.boot_id.take(card.boot_id);
  id.process.take(card.process);
  id.label.take(card.label);
  id.build.take(card.build);
  id.firmware.take(card.firmware);
  // A header of another session (or the first one) begins a new numbering
  // of requests; a rotation continues the same session.
  if (!continues_session(session, next)) finish();
  session = next;
  sink->header(session);
}

void ExchangePairer::add(const TraceCard& card) {
  expire(card.time_ns);
  switch (card.kind) {
    case kTraceHeader:
      startSession(card);
      return;
    case kTraceRequest: {
      open.emplace_back();
      Exchange& e = open.back();
      e.call = ++calls;
      e.has_seq = card.has_seq;
      e.seq = card.seq;
      e.has_thread = card.has_thread;
      e.thread = card.thread;
      e.id = card.id;
      e.request_ns = card.time_ns;
      e.request_offset = card.offset;
      e.request_index = card.index;
      if (card.bytes != nullptr) e.request.assign(card.bytes, card.bytes + card.bytes_size);
      e.session = &session;
      return;
    }
    case kTraceAnswer: {
      size_t at = open.size();
      if (card.has_seq) {
        // A later answer naming a request replaces an earlier one, which
        // went to another waiter (whose outcome carries it).
        for (size_t k = 0; k < open.size(); ++k) {
          if (open[k].has_seq && open[k].seq == card.seq) at = k;
        }
      } else if (session.version < 2) {
        for (size_t k = 0; k < open.size() && at == open.size(); ++k) {
          const Exchange& e = open[k];
          if (!e.has_seq && e.id == card.id && !e.answered && card.time_ns - e.request_ns <= kTraceRequestTimeoutNs) at = k;
        }
      }
      if (at == open.size()) {
        LateAnswer late = {&card, 0, &session};
        for (const auto& last : last_timed_out) {
          if (last.first == card.id) late.for_call = last.second;
        }
        sink->lateAnswer(late);
        return;
      }
      Exchange& e = open[at];
      takeAnswer(&e, card, card.status);
      // A first-version request ends with its answer; a second-version one
      // waits for its outcome card.
      if (!e.has_seq) close(at);
      return;
    }
    case kTraceOutcome: {
      if (!card.has_seq) return;
      for (size_t k = 0; k < open.size(); ++k) {
        Exchange& e = open[k];
        if (!e.has_seq || e.seq != card.seq) continue;
        e.has_outcome = true;
        e.result = card.result;
        e.send_rc = card.send_rc;
        e.method = card.method;
        e.has_code = card.has_code;
        e.code = card.code;
        e.timed_out = card.result == kTraceResultTimedOut;
        // The record the send received, unless the answer card naming it
        // holds the same (that one tells when it came).
        if (card.bytes != nullptr && card.bytes_size >= sizeof(int32_t) &&
            (!e.answered || e.answer.size() != card.bytes_size ||
             memcmp(e.answer.data(), card.bytes, card.bytes_size) != 0)) {
          int32_t status = 0;
          memcpy(&status, card.bytes, sizeof status);
          takeAnswer(&e, card, status);
        }
        close(k);
        return;
      }
      return;
    }
    case kTraceEvent:
    case kTraceError:
      sink->callback(card, session);
      return;
    default:
      return;  // a kind of a later version
  }
}

void ExchangePairer::finish() {
  while (!open.empty()) {
    Exchange& e = open.front();
    if (e.has_seq) {
      e.outcome_missing = true;
      e.timed_out = !e.answered;
    } else {
      e.timed_out = true;
    }
    close(0);
  }
}

int pair_trace(TraceSource* source, ExchangeSink* sink) { return pair_trace_files(&source, 1, sink); }

int pair_trace_files(TraceSource* const* sources, size_t count, ExchangeSink* sink, uint32_t* newer_version) {
  TraceReader reader(sources[0]);
  ExchangePairer pairer(sink);
  TraceCard card;
  uint64_t cards = 0;
  for (size_t k = 0; k < count && reader.continueWith(sources[k]); ++k) {
    while (reader.next(&card) == 1) {
      if (cards == 0) sink->first(card.time_ns);
      sink->card(card);
      pairer.add(card);
      ++cards;
    }
  }
  pairer.finish();
  sink->end(cards, reader.damage(), reader.damageOffset(), reader.torn());
  if (newer_version != nullptr) *newer_version = reader.newerVersion();
  if (reader.readError() || reader.newerVersion() != 0) return 2;
  return reader.damaged() ? 1 : 0;
}

}  // namespace ombrix_trace
