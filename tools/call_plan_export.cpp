// The re-run plan of a trace; see call_plan_export.h.
#include "call_plan_export.h"

#include <inttypes.h>
#include <string.h>

#include "exchange_text.h"
#include "loc_service_messages.h"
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
      fprintf(out, " fix %d %" PRIu32 " %d %.17g %d %.17g %d %.9g %d ", fix.tech_valid ? 1 : 0,
              fix.has_tech ? fix.tech : 0, fix.latitude_valid ? 1 : 0, fix.latitude, fix.longitude_valid ? 1 : 0,
              fix.longitude, fix.uncertainty_valid ? 1 : 0, static_cast<double>(fix.uncertainty),
              best || fix.timestamp_valid ? 1 : 0);
      if (best && !fix.timestamp_valid) fputs("local\n", out);
      else fprintf(out, "%" PRIu64 "\n", fix.timestamp_ms);
    } else {
      fputs(" -\n", out);
    }
  } else if (e.id == kMsgCoarsePosition && e.request.size() == sizeof(CoarsePositionReq)) {
    CoarsePositionReq r;
    memcpy(&r, e.request.data(), sizeof r);
    fprintf(out, "coarse %s %" PRIu64 " %" PRId32 " %.17g %.17g %.9g\n", thread, e.call, code, r.latitude, r.longitude,
            static_cast<double>(r.rawUncertainty));
  } else if (e.id == kMsgWifiApInfo && e.request.size() == sizeof(WifiApInfoReq)) {
    WifiApInfoReq r;
    memcpy(&r, e.request.data(), sizeof r);
    fprintf(out, "wifi %s %" PRIu64 " %" PRId32 " %d %.17g %.17g %u", thread, e.call, code, r.positionValid == 1 ? 1 : 0,
            r.latitudeScaled / wifi_injection::kLatitudeScale, r.longitudeScaled / wifi_injection::kLongitudeScale,
            r.rawHepeValid == 1 ? static_cast<unsigned>(r.rawHepe) : 0u);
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
