// The re-run plan of a trace; see call_plan_export.h.
#include "call_plan_export.h"

#include <inttypes.h>
#include <math.h>
#include <string.h>

#include "exchange_text.h"
#include "loc_service_messages.h"
#include "position_range.h"
#include "summary_printer.h"

namespace trace_tools {

namespace {

// What the method returned: recorded, or what a first-version answer implies
// (a fix or an injection whose request completed with status 0 succeeded).
int32_t code_of(const ombrix_trace::Exchange& e) {
  if (e.has_code) return e.code;
  if (e.id == kMsgBestPosition || e.id == kMsgWwanPosition) return e.answered && e.status == 0 ? 0 : 2;
  if (e.id == kMsgCoarsePosition) return e.answered && e.status == 0 ? 0 : 10;
  return e.answered ? 0 : 10;  // request 71: its status is only logged
}

// A number as Java's Double.parseDouble and Float.parseFloat read it back
// exactly: digits enough for the type, and NaN and the infinities by the
// names Java gives them.
void put_exact(double value, int digits, FILE* out) {
  if (isnan(value)) {
    fputs("NaN", out);
  } else if (isinf(value)) {
    fputs(value > 0 ? "Infinity" : "-Infinity", out);
  } else {
    fprintf(out, "%.*g", digits, value);
  }
}

const int kDoubleDigits = 17;
const int kFloatDigits = 9;

// The records' sentinel scan, sent when the caller passed no access points.
bool is_placeholder(const WifiApInfoReq& r) {
  if (r.apCount != wifi_injection::kPlaceholderCount) return false;
  for (int i = 0; i < wifi_injection::kPlaceholderCount; ++i) {
    const WifiApEntry& entry = r.apList[i];
    for (int octet = 0; octet < 6; ++octet) {
      if (entry.mac[octet] != i) return false;
    }
    if (entry.rssi != wifi_injection::kPlaceholderRssi || entry.channel != wifi_injection::kPlaceholderChannel) {
      return false;
    }
  }
  return true;
}

}  // namespace

void CallPlanExport::exchange(const ombrix_trace::Exchange& e) {
  const int32_t code = code_of(e);
  char thread[16] = "-";
  if (e.has_thread) snprintf(thread, sizeof thread, "%" PRIu32, e.thread);
  int32_t word = 0;
  if (request_word_of(e, &word)) {
    fprintf(out, "getKelFix %s %" PRIu64 " %" PRId32 " %" PRId32, thread, e.call, word, code);
    FixView fix;
    if (code == 0 && fix_of(e, &fix)) {
      const bool best = e.id == kMsgBestPosition;
      // Java receives a field the modem flags valid as invalid when its
      // value is no usable position (NaN, off the globe, a negative
      // uncertainty), as the library's fix retrieval does.
      fprintf(out, " fix %d %" PRIu32 " %d ", fix.tech_valid ? 1 : 0, fix.has_tech ? fix.tech : 0,
              fix.latitude_valid && latitude_in_range(fix.latitude) ? 1 : 0);
      put_exact(fix.latitude, kDoubleDigits, out);
      fprintf(out, " %d ", fix.longitude_valid && longitude_in_range(fix.longitude) ? 1 : 0);
      put_exact(fix.longitude, kDoubleDigits, out);
      fprintf(out, " %d ", fix.uncertainty_valid && uncertainty_in_range(fix.uncertainty) ? 1 : 0);
      put_exact(static_cast<double>(fix.uncertainty), kFloatDigits, out);
      fprintf(out, " %d ", best || fix.timestamp_valid ? 1 : 0);
      if (best && !fix.timestamp_valid) fputs("local\n", out);
      else fprintf(out, "%" PRIu64 "\n", fix.timestamp_ms);
    } else {
      fputs(" -\n", out);
    }
  } else if (e.id == kMsgCoarsePosition && e.request.size() == sizeof(CoarsePositionReq)) {
    CoarsePositionReq r;
    memcpy(&r, e.request.data(), sizeof r);
    fprintf(out, "coarse %s %" PRIu64 " %" PRId32 " ", thread, e.call, code);
    put_exact(r.latitude, kDoubleDigits, out);
    fputc(' ', out);
    put_exact(r.longitude, kDoubleDigits, out);
    fputc(' ', out);
    put_exact(static_cast<double>(r.rawUncertainty), kFloatDigits, out);
    fputc('\n', out);
  } else if (e.id == kMsgWifiApInfo && e.request.size() == sizeof(WifiApInfoReq)) {
    WifiApInfoReq r;
    memcpy(&r, e.request.data(), sizeof r);
    fprintf(out, "wifi %s %" PRIu64 " %" PRId32 " %d ", thread, e.call, code, r.positionValid == 1 ? 1 : 0);
    put_exact(r.latitudeScaled / wifi_injection::kLatitudeScale, kDoubleDigits, out);
    fputc(' ', out);
    put_exact(r.longitudeScaled / wifi_injection::kLongitudeScale, kDoubleDigits, out);
    fprintf(out, " %u", r.rawHepeValid == 1 ? static_cast<unsigned>(r.rawHepe) : 0u);
    if (is_placeholder(r)) {
      fputs(" placeholder\n", out);
    } else {
      const int n = r.apCount < 0 ? 0 : r.apCount > WifiApInfoReq::kMaxAccessPoints ? WifiApInfoReq::kMaxAccessPoints
                                                                                    : r.apCount;
      fprintf(out, " %d", n);
      for (int i = 0; i < n; ++i) {
        const WifiApEntry& a = r.apList[i];
        fprintf(out, " %02x:%02x:%02x:%02x:%02x:%02x %" PRId32 " %u", a.mac[0], a.mac[1], a.mac[2], a.mac[3], a.mac[4],
                a.mac[5], a.rssi, static_cast<unsigned>(a.channel));
      }
      fputc('\n', out);
    }
  } else {
    fprintf(out, "other %s %" PRIu64 " %" PRIu32 "\n", thread, e.call, e.id);
  }
}

void CallPlanExport::end(uint64_t cards, const char* damage, uint64_t offset, bool torn) {
  report_end(cards, damage, offset, torn, stderr);
}

}  // namespace trace_tools
