// Two sinks fed by one pairing of a trace, each seeing every call in turn:
// the export of --json-split and its per-trace lines.
#ifndef OMBRIX_TOOLS_SINK_PAIR_H
#define OMBRIX_TOOLS_SINK_PAIR_H

#include "trace_exchange.h"

namespace trace_tools {

class SinkPair : public ombrix_trace::ExchangeSink {
 public:
  SinkPair(ombrix_trace::ExchangeSink* a, ombrix_trace::ExchangeSink* b) : a(a), b(b) {}
  void first(int64_t time_ns) override {
    a->first(time_ns);
    b->first(time_ns);
  }
  void card(const ombrix_trace::TraceCard& card) override {
    a->card(card);
    b->card(card);
  }
  void header(const ombrix_trace::TraceSession& session) override {
    a->header(session);
    b->header(session);
  }
  void exchange(const ombrix_trace::Exchange& e) override {
    a->exchange(e);
    b->exchange(e);
  }
  void lateAnswer(const ombrix_trace::LateAnswer& late) override {
    a->lateAnswer(late);
    b->lateAnswer(late);
  }
  void callback(const ombrix_trace::TraceCard& card, const ombrix_trace::TraceSession& session) override {
    a->callback(card, session);
    b->callback(card, session);
  }
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override {
    a->end(cards, damage, offset, torn);
    b->end(cards, damage, offset, torn);
  }

 private:
  ombrix_trace::ExchangeSink* const a;
  ombrix_trace::ExchangeSink* const b;
};

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_SINK_PAIR_H
