// Shared wording and record views of the field tools; see exchange_text.h.
#include "exchange_text.h"

#include <math.h>
#include <string.h>
#include <time.h>

#include <inttypes.h>

#include "loc_client_codes.h"
#include "loc_service_messages.h"
#include "trace_format.h"

namespace trace_tools {

const char* method_of(uint32_t id) {
  if (id == kMsgBestPosition || id == kMsgWwanPosition) return "getKelFix";
  if (id == kMsgCoarsePosition || id == kMsgWifiApInfo) return "sendWiFiFix";
  return "?";
}

const char* method_of(const ombrix_trace::Exchange& e) { return e.method.empty() ? method_of(e.id) : e.method.c_str(); }

const char* request_name(uint32_t id) {
  switch (id) {
    case kMsgBestPosition: return "best available position";
    case kMsgWwanPosition: return "available WWAN position";
    case kMsgCoarsePosition: return "coarse position injection";
    case kMsgWifiApInfo: return "access-point information injection";
    default: return "unknown request";
  }
}

const char* code_meaning(const char* method, int32_t code) {
  if (code == 0) return strcmp(method, "getKelFix") == 0 ? "the fix was reported to Java" : "success";
  if (strcmp(method, "getKelFix") == 0) {
    if (code == 2) return "the request failed (channel not open, no answer in time, or a non-zero status)";
    if (code == 3) return "init had not found location_report: nothing reported";
  } else if (strcmp(method, "sendWiFiFix") == 0) {
    switch (code) {
      case 2: return "the MAC array's length is not a multiple of 6";
      case 3: return "the arrays' lengths disagree";
      case 4: return "an array's elements could not be had";
      case 5: return "a position value is not a number or off the globe";
      case 10: return "the injection failed (channel not open, or a request failed or timed out)";
      default: break;
    }
  }
  return "a code this tool does not know";
}

const char* send_code_meaning(int32_t rc) {
  switch (rc) {
    case 0: return "success";
    case kLocClientBadArgument: return "a null payload or indication buffer";
    case kLocClientBadHandle: return "not the open client's handle";
    case kLocClientNoMemory: return "the client ran out of memory";
    case kLocClientRefused: return "the service refused the request at once";
    case kLocClientTimeout: return "no indication within the time-out";
    case kLocClientOpenFailed: return "the client could not be opened";
    default: return "a code of the client this tool does not know";
  }
}

namespace {

// How the send of e went wrong, or null when it did not.
const char* send_failure(const ombrix_trace::Exchange& e, char* text, size_t size) {
  if (e.given_up != ombrix_trace::kGiveUpNone) return nullptr;
  if (e.timed_out) return "no answer came in time";
  if (e.answered && e.status != 0) {
    snprintf(text, size, "the answer's status %" PRId32 " is a failure", e.status);
    return text;
  }
  if (e.has_outcome && e.result == kTraceResultFailed) {
    snprintf(text, size, "the send failed at once (it returned %" PRId32 ": %s)", e.send_rc,
             send_code_meaning(e.send_rc));
    return text;
  }
  return nullptr;
}

}  // namespace

const char* code_cause(const ombrix_trace::Exchange& e, char* text, size_t size) {
  const char* method = method_of(e);
  const bool fix = strcmp(method, "getKelFix") == 0 && e.code == 2;
  const bool injection = strcmp(method, "sendWiFiFix") == 0 && e.code == 10;
  if (!fix && !injection) return code_meaning(method, e.code);
  char failure[96];
  const char* why = send_failure(e, failure, sizeof failure);
  if (fix && why != nullptr) {
    snprintf(text, size, "the request failed: %s", why);
  } else if (injection && why != nullptr) {
    snprintf(text, size, "the injection failed: at this %s request, %s",
             e.id == kMsgCoarsePosition ? "coarse position" : "access-point", why);
  } else if (injection && e.id == kMsgCoarsePosition && e.answered && e.status == 0) {
    // The coarse position went through; only the access-point request that
    // follows it can have failed.
    snprintf(text, size, "the injection failed: at the access-point request after this one");
  } else {
    return code_meaning(method, e.code);
  }
  return text;
}

const char* exchange_result(const ombrix_trace::Exchange& e) {
  if (!e.has_outcome) return nullptr;
  if (e.result == kTraceResultAnswered && e.answered && e.status != 0) return "failed";
  return result_name(e.result);
}

const char* given_up_reason(uint32_t why) {
  switch (why) {
    case ombrix_trace::kGiveUpTooManyOpen: return "more requests were open at once than the pairer keeps";
    case ombrix_trace::kGiveUpSeqReused: return "a later request came with the same sequence number";
    default: return nullptr;
  }
}

void format_fixed(int64_t ns, int64_t unit_ns, int decimals, char* text, size_t size) {
  if (decimals < 0) decimals = 0;
  if (decimals > 9) decimals = 9;
  snprintf(text, size, "%.*f", decimals, static_cast<double>(ns) / static_cast<double>(unit_ns));
  // A value that rounds to zero has no sign.
  if (text[0] == '-' && strspn(text + 1, "0.") == strlen(text + 1)) memmove(text, text + 1, strlen(text));
}

void put_fixed(int64_t ns, int64_t unit_ns, int decimals, FILE* out) { put_fixed_width(ns, unit_ns, decimals, 0, out); }

void put_fixed_width(int64_t ns, int64_t unit_ns, int decimals, int width, FILE* out) {
  char text[48];
  format_fixed(ns, unit_ns, decimals, text, sizeof text);
  fprintf(out, "%*s", width, text);
}

const char* result_name(uint32_t result) {
  switch (result) {
    case kTraceResultAnswered: return "answered";
    case kTraceResultTimedOut: return "timed out";
    case kTraceResultFailed: return "failed";
    default: return "?";
  }
}

bool fix_of(const ombrix_trace::Exchange& e, FixView* fix) {
  const bool best = e.id == kMsgBestPosition && e.answer.size() == sizeof(BestPositionInd);
  const bool wwan = e.id == kMsgWwanPosition && e.answer.size() == sizeof(WwanPositionInd);
  if (!e.answered || (!best && !wwan)) return false;
  PositionFixFields f;
  memcpy(&f, e.answer.data(), sizeof f);
  fix->latitude_valid = f.latitudeValid == 1;
  fix->longitude_valid = f.longitudeValid == 1;
  fix->uncertainty_valid = f.uncertaintyValid == 1;
  fix->timestamp_valid = f.timestampValid == 1;
  fix->latitude = f.latitude;
  fix->longitude = f.longitude;
  fix->uncertainty = f.uncertainty;
  fix->timestamp_ms = f.timestampMs;
  fix->has_tech = best;
  fix->tech_valid = false;
  fix->tech = 0;
  if (best) {
    BestPositionInd b;
    memcpy(&b, e.answer.data(), sizeof b);
    fix->tech_valid = b.techValid == 1;
    fix->tech = b.tech;
  }
  fix->position_valid = fix->latitude_valid && fix->longitude_valid && isfinite(f.latitude) && isfinite(f.longitude) &&
                        fabs(f.latitude) <= 90 && fabs(f.longitude) <= 180;
  return true;
}

bool injection_of(const ombrix_trace::Exchange& e, InjectionView* view) {
  if (e.id != kMsgWifiApInfo || e.request.size() != sizeof(WifiApInfoReq)) return false;
  WifiApInfoReq r;
  memcpy(&r, e.request.data(), sizeof r);
  view->latitude = r.latitudeScaled / wifi_injection::kLatitudeScale;
  view->longitude = r.longitudeScaled / wifi_injection::kLongitudeScale;
  view->position_valid = r.positionValid == 1 && isfinite(view->latitude) && isfinite(view->longitude) &&
                         fabs(view->latitude) <= 90 && fabs(view->longitude) <= 180;
  view->hepe = r.hepe;
  view->ap_count = r.apListValid == 1 && r.apCount > 0
                       ? (r.apCount < WifiApInfoReq::kMaxAccessPoints ? r.apCount : WifiApInfoReq::kMaxAccessPoints)
                       : 0;
  view->record = e.request.data();
  return true;
}

void access_point(const InjectionView& view, int index, char mac[18], int32_t* rssi, uint32_t* channel) {
  WifiApEntry entry;
  memcpy(&entry, view.record + offsetof(WifiApInfoReq, apList) + static_cast<size_t>(index) * sizeof entry,
         sizeof entry);
  snprintf(mac, 18, "%02x:%02x:%02x:%02x:%02x:%02x", entry.mac[0], entry.mac[1], entry.mac[2], entry.mac[3],
           entry.mac[4], entry.mac[5]);
  *rssi = entry.rssi;
  *channel = entry.channel;
}

bool request_word_of(const ombrix_trace::Exchange& e, int32_t* word) {
  if ((e.id != kMsgBestPosition && e.id != kMsgWwanPosition) || e.request.size() != sizeof(PositionReq)) return false;
  memcpy(word, e.request.data(), sizeof *word);
  return true;
}

bool wall_text(const ombrix_trace::TraceSession* session, int64_t boot_ns, char* text, size_t size) {
  if (session == nullptr || !session->has_clocks) return false;
  // The header's clocks come from the file: any pair of values must be safe.
  int64_t since_header = 0, wall = 0;
  if (__builtin_sub_overflow(boot_ns, session->boot_ns, &since_header) ||
      __builtin_add_overflow(session->wall_ns, since_header, &wall) || wall < 0) {
    return false;
  }
  const time_t seconds = static_cast<time_t>(wall / 1000000000);
  struct tm parts;
  if (gmtime_r(&seconds, &parts) == nullptr || strftime(text, size, "%Y-%m-%dT%H:%M:%S", &parts) == 0) return false;
  const size_t used = strlen(text);
  snprintf(text + used, size - used, ".%03dZ", static_cast<int>(wall / 1000000 % 1000));
  return true;
}

void put_json(const char* text, FILE* out) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p == '"' || *p == '\\') {
      fprintf(out, "\\%c", *p);
    } else if (*p < 0x20 || *p >= 0x7f) {
      // Bytes beyond ASCII are not taken for UTF-8: the text came from a file.
      fprintf(out, "\\u%04x", *p);
    } else {
      fputc(*p, out);
    }
  }
}

void put_html(const char* text, FILE* out) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p == '<' || *p == '>' || *p == '&' || *p == '"' || *p == '\'' || *p < 0x20 || *p >= 0x7f) {
      fprintf(out, "&#%u;", *p);
    } else {
      fputc(*p, out);
    }
  }
}

void put_escaped(const char* text, FILE* out) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p == '"' || *p == '\\') {
      fputc('\\', out);
      fputc(*p, out);
    } else if (*p < 0x20 || *p >= 0x7f) {
      fprintf(out, "\\x%02x", *p);
    } else {
      fputc(*p, out);
    }
  }
}

}  // namespace trace_tools
