// Modem record decoding for postcard_dump; see modem_records.h.
#include "modem_records.h"

#include <inttypes.h>
#include <string.h>
#include <time.h>

#include "loc_service_messages.h"

namespace postcard_dump {

namespace {

// A Unix time in milliseconds as UTC text.
void utc_text(uint64_t ms, char* text, size_t size) {
  time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm parts;
  if (gmtime_r(&seconds, &parts) == nullptr ||
      strftime(text, size, "%Y-%m-%dT%H:%M:%S", &parts) == 0) {
    snprintf(text, size, "?");
    return;
  }
  size_t used = strlen(text);
  snprintf(text + used, size - used, ".%03uZ", static_cast<unsigned>(ms % 1000));
}

// Copies a record into its struct when the size is the record's own.
template <typename Record>
bool take(const uint8_t* bytes, uint32_t size, Record* record, int indent, FILE* out) {
  if (size != sizeof(Record)) {
    fprintf(out, "%*s(%" PRIu32 " bytes, not the %zu of the record)\n", indent, "", size, sizeof(Record));
    return false;
  }
  memcpy(record, bytes, sizeof(Record));
  return true;
}

void print_fix(const PositionFixFields& fix, int indent, FILE* out) {
  char when[40];
  utc_text(fix.timestampMs, when, sizeof when);
  fprintf(out, "%*sstatus %" PRIu32 "\n", indent, "", fix.status);
  fprintf(out, "%*slatitude [valid %u] %.7f deg\n", indent, "", fix.latitudeValid, fix.latitude);
  fprintf(out, "%*slongitude [valid %u] %.7f deg\n", indent, "", fix.longitudeValid, fix.longitude);
  fprintf(out, "%*suncertainty [valid %u] %.1f m\n", indent, "", fix.uncertaintyValid,
          static_cast<double>(fix.uncertainty));
  fprintf(out, "%*stimestamp [valid %u] %" PRIu64 " ms (%s)\n", indent, "", fix.timestampValid, fix.timestampMs,
          when);
}

void print_coarse(const CoarsePositionReq& r, int indent, FILE* out) {
  char when[40];
  utc_text(r.timestampMs, when, sizeof when);
  fprintf(out, "%*slatitude [valid %u] %.7f deg\n", indent, "", r.latitudeValid, r.latitude);
  fprintf(out, "%*slongitude [valid %u] %.7f deg\n", indent, "", r.longitudeValid, r.longitude);
  fprintf(out, "%*suncertainty [valid %u] %.1f m, confidence [valid %u] %u %%\n", indent, "", r.uncertaintyValid,
          static_cast<double>(r.uncertainty), r.confidenceValid, r.confidence);
  fprintf(out, "%*sraw uncertainty [valid %u] %.1f m, raw confidence [valid %u] %u %%\n", indent, "",
          r.rawUncertaintyValid, static_cast<double>(r.rawUncertainty), r.rawConfidenceValid, r.rawConfidence);
  fprintf(out, "%*stimestamp [valid %u] %" PRIu64 " ms (%s)\n", indent, "", r.timestampValid, r.timestampMs, when);
  fprintf(out, "%*sflags %u %u %u, codes %" PRIu32 " %" PRIu32 "\n", indent, "", r.flag42, r.flag112, r.flag120,
          r.code44, r.code124);
}

void print_ap_info(const WifiApInfoReq& r, int indent, FILE* out) {
  fprintf(out, "%*sposition [valid %u] latitude %.7f deg (scaled %.0f), longitude %.7f deg (scaled %.0f)\n",
          indent, "", r.positionValid, r.latitudeScaled / wifi_injection::kLatitudeScale, r.latitudeScaled,
          r.longitudeScaled / wifi_injection::kLongitudeScale, r.longitudeScaled);
  fprintf(out, "%*shepe %u m, raw hepe [valid %u] %u m, code %" PRId32 "\n", indent, "", r.hepe, r.rawHepeValid,
          r.rawHepe, r.code36);
  const int count = r.apCount;
  fprintf(out, "%*saccess points [valid %u] %d\n", indent, "", r.apListValid, count);
  if (count < 0 || count > WifiApInfoReq::kMaxAccessPoints) {
    fprintf(out, "%*s(the count is beyond the list's %d entries)\n", indent + 2, "", WifiApInfoReq::kMaxAccessPoints);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const WifiApEntry& e = r.apList[i];
    fprintf(out, "%*s[%d] %02x:%02x:%02x:%02x:%02x:%02x rssi %" PRId32 " dBm channel %u\n", indent + 2, "", i,
            e.mac[0], e.mac[1], e.mac[2], e.mac[3], e.mac[4], e.mac[5], e.rssi, e.channel);
  }
}

}  // namespace

void print_modem_record(bool request, uint32_t id, const uint8_t* bytes, uint32_t size, int indent, FILE* out) {
  if (request && id == kMsgCoarsePosition) {
    CoarsePositionReq r;
    if (take(bytes, size, &r, indent, out)) print_coarse(r, indent, out);
  } else if (request && id == kMsgWifiApInfo) {
    WifiApInfoReq r;
    if (take(bytes, size, &r, indent, out)) print_ap_info(r, indent, out);
  } else if (request && (id == kMsgBestPosition || id == kMsgWwanPosition)) {
    PositionReq r;
    if (take(bytes, size, &r, indent, out)) fprintf(out, "%*srequest word %" PRId32 "\n", indent, "", r.requestWord);
  } else if (!request && id == kMsgBestPosition) {
    BestPositionInd r;
    if (take(bytes, size, &r, indent, out)) {
      print_fix(r.fix, indent, out);
      fprintf(out, "%*stechnology [valid %u] 0x%" PRIx32 "\n", indent, "", r.techValid, r.tech);
    }
  } else if (!request && id == kMsgWwanPosition) {
    WwanPositionInd r;
    if (take(bytes, size, &r, indent, out)) print_fix(r.fix, indent, out);
  } else if (!request && size >= sizeof(StatusInd)) {
    StatusInd r;
    memcpy(&r, bytes, sizeof r);
    fprintf(out, "%*sstatus %" PRIu32 "\n", indent, "", r.status);
  }
}

}  // namespace postcard_dump
