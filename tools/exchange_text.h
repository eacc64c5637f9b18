// What the field tools say about an exchange: the native method behind a
// request id, the meaning of its return code, the fix or the injected
// position inside the records, clock conversions and escaping for text, JSON
// and HTML output. Shared by every output mode so they agree word for word.
#ifndef OMBRIX_TOOLS_EXCHANGE_TEXT_H
#define OMBRIX_TOOLS_EXCHANGE_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "trace_exchange.h"

namespace trace_tools {

// The native method that sends request id ("getKelFix", "sendWiFiFix"), or
// "?" for an id the adaptor does not send.
const char* method_of(uint32_t id);
// The method the exchange records, else the one its id implies.
const char* method_of(const ombrix_trace::Exchange& e);
// A short name of the request ("best available position", ...).
const char* request_name(uint32_t id);
// What code means when method returns it to Java.
const char* code_meaning(const char* method, int32_t code);
// What the exchange's code means, with the cause the trace shows where the
// code stands for several ("no answer came in time" rather than "channel
// not open, no answer in time, or a non-zero status"); text is the buffer
// the words may be put together in.
const char* code_cause(const ombrix_trace::Exchange& e, char* text, size_t size);
// What a send returned, in the client's words: "success", "no indication
// within the time-out", ..., or "a code of the client this tool does not
// know".
const char* send_code_meaning(int32_t rc);
// "answered", "timed out", "failed", or "?".
const char* result_name(uint32_t result);
// How the exchange ended, for the exports: the send's result, but "failed"
// for an answer with a failure status; null when no outcome is recorded.
const char* exchange_result(const ombrix_trace::Exchange& e);
// Why the pairer gave up on a request (an ombrix_trace::GiveUp), or null.
const char* given_up_reason(uint32_t why);

// ns in units of unit_ns (1000000 for ms, 1000000000 for s) with decimals
// places, as printf prints the quotient, but never "-0.000": a value that
// rounds to 0 has no sign.
void format_fixed(int64_t ns, int64_t unit_ns, int decimals, char* text, size_t size);
void put_fixed(int64_t ns, int64_t unit_ns, int decimals, FILE* out);
// The same right-aligned in width characters, as "%*.*f" would.
void put_fixed_width(int64_t ns, int64_t unit_ns, int decimals, int width, FILE* out);

struct FixView {
  bool latitude_valid, longitude_valid, uncertainty_valid, timestamp_valid;
  double latitude, longitude;
  float uncertainty;
  uint64_t timestamp_ms;
  bool has_tech;
  bool tech_valid;
  uint32_t tech;
  // Both coordinates flagged valid, finite and on the globe.
  bool position_valid;
};
// The fix in an exchange's answer (requests 103 and 131 whose record has its
// full size); false otherwise.
bool fix_of(const ombrix_trace::Exchange& e, FixView* fix);

struct InjectionView {
  bool position_valid;
  double latitude, longitude;  // degrees, from the scaled record values
  uint32_t hepe;
  int ap_count;  // within the record's list
  const uint8_t* record;  // the WifiApInfoReq bytes, for the access points
};
// The position of a request 71; false for other requests or a short record.
bool injection_of(const ombrix_trace::Exchange& e, InjectionView* view);
// The index-th access point of a viewed injection.
void access_point(const InjectionView& view, int index, char mac[18], int32_t* rssi, uint32_t* channel);

// The request word of a fix request, when the payload holds one.
bool request_word_of(const ombrix_trace::Exchange& e, int32_t* word);

// Wall-clock text ("2026-12-30T12:00:01.500Z") of a boot-time instant, when
// the session's header recorded its clocks; false otherwise.
bool wall_text(const ombrix_trace::TraceSession* session, int64_t boot_ns, char* text, size_t size);

// Writes text escaped for a JSON string (without the quotes).
void put_json(const char* text, FILE* out);
// Writes text escaped for HTML.
void put_html(const char* text, FILE* out);
// Writes text as the tree printer does: printable ASCII as it is, quote and
// backslash behind a backslash, every other byte as \xNN.
void put_escaped(const char* text, FILE* out);

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_EXCHANGE_TEXT_H
