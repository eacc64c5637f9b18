// The map export of a trace; see geojson_export.h.
#include "geojson_export.h"

#include <inttypes.h>

#include "exchange_text.h"
#include "json_export.h"
#include "reference_match.h"
#include "summary_printer.h"

namespace trace_tools {

// The constructor opens the collection and end() closes it, so the output is complete JSON only
// after end(), also for a trace without features.
GeoJsonExport::GeoJsonExport(FILE* out, FILE* err) : out(out), err(err) { fputs("{\"type\":\"FeatureCollection\",\"features\":[", out); }

// Writes the separator and the geometry and leaves the feature object open; the caller adds the
// properties and the closing braces. The comma goes before a feature, since a stream does not know
// which one is its last.
void GeoJsonExport::begin_feature(bool valid, double latitude, double longitude) {
  fputs(any ? ",\n" : "\n", out);
  any = true;
  fputs("{\"type\":\"Feature\",\"geometry\":", out);
  if (valid) {
    // RFC 7946 orders a position longitude first.
    fputs("{\"type\":\"Point\",\"coordinates\":[", out);
    put_json_number(longitude, 7, out);
    fputc(',', out);
    put_json_number(latitude, 7, out);
    fputs("]}", out);
  } else {
    fputs("null", out);
  }
}

void GeoJsonExport::exchange(const ombrix_trace::Exchange& e) {
  char wall[48];
  // Taken once for both kinds of feature, from the request's time and not the answer's.
  const bool has_wall = wall_text(e.session, e.request_ns, wall, sizeof wall);
  FixView fix;
  InjectionView injected;
  // An exchange that is neither a readable fix nor an injection adds nothing to the map.
  if (fix_of(e, &fix)) {
    begin_feature(fix.position_valid, fix.latitude, fix.longitude);
    fprintf(out, ",\"properties\":{\"kind\":\"fix\",\"call\":%" PRIu64 ",\"request\":%" PRIu32 ",\"status\":%" PRId32
                 ",\"position_valid\":%s,\"uncertainty_m\":",
            e.call, e.id, e.status, fix.position_valid ? "true" : "false");
    put_json_number(fix.uncertainty, 1, out);
    // The last three %s write either a quoted time or a bare null, so a missing clock does not
    // become the string "null".
    fprintf(out, ",\"uncertainty_valid\":%s,\"timestamp_valid\":%s,\"timestamp_ms\":%" PRIu64 ",\"wall_time\":%s%s%s",
            fix.uncertainty_valid ? "true" : "false", fix.timestamp_valid ? "true" : "false", fix.timestamp_ms,
            has_wall ? "\"" : "", has_wall ? wall : "null", has_wall ? "\"" : "");
    // A fix that may be an earlier call's says so.
    put_json_doubt(e.doubt, e.answer_ns, out);
    if (e.extra != nullptr) put_reference_json(e.extra->reference, out);
    // Closes the properties and then the feature; the injection branch closes its access point
    // array first.
    fputs("}}", out);
  } else if (injection_of(e, &injected)) {
    begin_feature(injected.position_valid, injected.latitude, injected.longitude);
    fprintf(out, ",\"properties\":{\"kind\":\"injection\",\"call\":%" PRIu64 ",\"position_valid\":%s,\"hepe_m\":%" PRIu32
                 ",\"wall_time\":%s%s%s,\"access_points\":[",
            e.call, injected.position_valid ? "true" : "false", injected.hepe, has_wall ? "\"" : "",
            has_wall ? wall : "null", has_wall ? "\"" : "");
    put_json_access_points(injected, out);
    fputs("]}}", out);
  }
}

void GeoJsonExport::end(uint64_t cards, const char* damage, uint64_t offset, bool torn) {
  // Closes the array and the collection even after damage, which is reported on err.
  fputs("\n]}\n", out);
  report_end(cards, damage, offset, torn, err);
}

}  // namespace trace_tools
