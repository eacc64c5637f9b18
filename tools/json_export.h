// postcard_dump --json: one JSON object per line, one line per exchange,
// late answer, callback and session header, and a last line for the end of
// the trace. Every line opens with its "type", the export's "schema" version
// and the "trace_id" of its session, so that the lines of many traces can be
// mixed; the schema of each type is in tools/schema/. With --json-split each
// type goes to a stream of its own, so that a reader sees one shape a file.
#ifndef OMBRIX_TOOLS_JSON_EXPORT_H
#define OMBRIX_TOOLS_JSON_EXPORT_H

#include <stdio.h>

#include "exchange_text.h"
#include "trace_exchange.h"

namespace trace_tools {

// The version of the exported lines, on every line as "schema". Any change
// of a line type's fields raises it, together with tools/schema/.
constexpr int kJsonSchemaVersion = 1;

// Where each line type goes: one stream for all of them, or one each.
struct JsonStreams {
  FILE* header;
  FILE* exchange;
  FILE* late_answer;
  FILE* event;
  FILE* error;
  FILE* end;
  FILE* reference;
  FILE* trace;  // the per-trace lines of --fleet

  static JsonStreams all(FILE* out) { return {out, out, out, out, out, out, out, out}; }
};

class JsonExport : public ombrix_trace::ExchangeSink {
 public:
  explicit JsonExport(const JsonStreams& streams) : streams(streams) {}
  void header(const ombrix_trace::TraceSession& session) override;
  void exchange(const ombrix_trace::Exchange& e) override;
  void lateAnswer(const ombrix_trace::LateAnswer& late) override;
  void callback(const ombrix_trace::TraceCard& card, const ombrix_trace::TraceSession& session) override;
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override;

 private:
  JsonStreams streams;
  // The last session's: the end line's.
  ombrix_trace::TraceId trace_id;
};

// Opens a line: {"type":TYPE,"schema":N,"trace_id":ID (null without one).
void put_json_head(const char* type, const ombrix_trace::TraceId& trace_id, FILE* out);

// A text of a header card as a JSON string, or null when absent.
void put_json_text(const ombrix_trace::OptionalText& text, FILE* out);
// A text from the trace as a JSON string, escaped, with its quotes.
void put_json_string(const char* text, FILE* out);
// The wall-clock time of a boot-time instant as a JSON string, or null when
// the session's header recorded no clocks.
void put_json_wall(const ombrix_trace::TraceSession* session, int64_t ns, FILE* out);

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
