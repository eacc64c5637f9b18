// postcard_dump --json: one JSON object per line, one line per exchange,
// late answer, callback and session header, and a last line for the end of
// the trace; the schema is in the README.
#ifndef OMBRIX_TOOLS_JSON_EXPORT_H
#define OMBRIX_TOOLS_JSON_EXPORT_H

#include <stdio.h>

#include "exchange_text.h"
#include "trace_exchange.h"

namespace trace_tools {

class JsonExport : public ombrix_trace::ExchangeSink {
 public:
  explicit JsonExport(FILE* out) : out(out) {}
  void header(const ombrix_trace::TraceSession& session) override;
  void exchange(const ombrix_trace::Exchange& e) override;
  void lateAnswer(const ombrix_trace::LateAnswer& late) override;
  void callback(const ombrix_trace::TraceCard& card, const ombrix_trace::TraceSession& session) override;
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override;

 private:
  FILE* out;
};

// A double as JSON: null when it is not finite.
void put_json_number(double value, int decimals, FILE* out);

// maybe_answer_of, maybe_round_trip_ms and after_timeout_of of an answer
// that came at answer_ns, each null when there is no doubt.
void put_json_doubt(const ombrix_trace::AnswerDoubt& doubt, int64_t answer_ns, FILE* out);

// The injection's access points as the members of a JSON array, comma
// separated, without the brackets.
void put_json_access_points(const InjectionView& injected, FILE* out);

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_JSON_EXPORT_H
