// postcard_dump --explain [N]: a short paragraph per call (or for call N
// only): the native method and its return code with its meaning, the request
// decoded, the answer or the time-out, late or unsolicited answers and who got
// them, the settings in force, and wall-clock times that line up with logcat.
#ifndef OMBRIX_TOOLS_EXPLAIN_PRINTER_H
#define OMBRIX_TOOLS_EXPLAIN_PRINTER_H

#include <stdint.h>
#include <stdio.h>

#include "trace_exchange.h"

namespace trace_tools {

class ExplainPrinter : public ombrix_trace::ExchangeSink {
 public:
  // only 0: every call.
  ExplainPrinter(uint64_t only, FILE* out, FILE* err) : only(only), out(out), err(err) {}
  void header(const ombrix_trace::TraceSession& session) override;
  void exchange(const ombrix_trace::Exchange& e) override;
  void lateAnswer(const ombrix_trace::LateAnswer& late) override;
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override;

  bool found() const { return seen; }

 private:
  void when(const ombrix_trace::TraceSession* session, int64_t ns);

  uint64_t only;
  FILE* out;
  FILE* err;
  bool seen = false;
  uint64_t given_up_count = 0;
};

// Parts of the paragraphs, for the page that shows them (html_page_script.cpp
// builds the rest itself, word for word).
//
// "12.300 s boot time (2026-12-30T12:00:02.300Z)".
void put_boot_time(const ombrix_trace::TraceSession* session, int64_t ns, FILE* out);
// The line that says an answer of id that came at answer_ns may be an
// earlier call's, with the time-out and the round trip from that call's
// request; late: the words after the card's offset of an answer nobody
// waited for.
void put_doubt_explain(const ombrix_trace::AnswerDoubt& doubt, uint32_t id, int64_t answer_ns,
                       const ombrix_trace::TraceSession* session, bool late, FILE* out);
// The words after the card's offset of an answer that names request seq,
// which is not open.
void put_named_request_explain(uint64_t seq, FILE* out);
// The lines of a request the pairer gave up on: without an answer, and why.
extern const char kGivenUpNoAnswer[];
void put_given_up_explain(const char* reason, FILE* out);

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_EXPLAIN_PRINTER_H
