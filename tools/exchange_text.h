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
// "answered", "timed out", "failed", or "?".
const char* result_name(uint32_t result);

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
