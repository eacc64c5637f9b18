// postcard_dump --geojson: the trace's fixes as points with their
// uncertainty and validity, and each injected WiFi position with its HEPE and
// access points, as one RFC 7946 FeatureCollection a map viewer opens.
// Features are written as the trace streams; a position that is not valid
// keeps its feature with a null geometry, so nothing is silently dropped.
#ifndef OMBRIX_TOOLS_GEOJSON_EXPORT_H
#define OMBRIX_TOOLS_GEOJSON_EXPORT_H

#include <stdio.h>

#include "trace_exchange.h"

namespace trace_tools {

class GeoJsonExport : public ombrix_trace::ExchangeSink {
 public:
  GeoJsonExport(FILE* out, FILE* err);
  void exchange(const ombrix_trace::Exchange& e) override;
  void end(uint64_t cards, const char* damage, uint64_t offset, bool torn) override;

 private:
  void begin_feature(bool valid, double latitude, double longitude);

  FILE* out;
  FILE* err;
  bool any = false;
};

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_GEOJSON_EXPORT_H
