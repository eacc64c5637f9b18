// Reads a GPX track as it streams past, with expat: every trkpt of every
// trkseg of every trk under the gpx root, its lat and lon attributes and its
// time element; everything else (waypoints, routes, elevations, extensions)
// is skipped. A document type declaration, and with it any entity
// declaration, is refused outright; expat's own bound on entity
// amplification stays on as a second wall.
#ifndef OMBRIX_TRACK_GPX_TRACK_H
#define OMBRIX_TRACK_GPX_TRACK_H

#include <expat.h>
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "track_builder.h"

namespace ombrix_track {

class GpxTrack {
 public:
  explicit GpxTrack(TrackBuilder* builder);
  ~GpxTrack();
  GpxTrack(const GpxTrack&) = delete;
  GpxTrack& operator=(const GpxTrack&) = delete;

  // The next bytes of the file; last: no more follow. false when the track
  // is refused (the builder's error says why).
  bool feed(const char* data, size_t size, bool last);

 private:
  // Where in the document the parser is.
  enum Level { kOutside, kGpx, kTrk, kTrkseg, kTrkpt, kTime, kDone };

  static void XMLCALL startElement(void* self, const XML_Char* name, const XML_Char** attributes);
  static void XMLCALL endElement(void* self, const XML_Char* name);
  static void XMLCALL text(void* self, const XML_Char* data, int length);
  static void XMLCALL doctype(void* self, const XML_Char* name, const XML_Char* system_id,
                              const XML_Char* public_id, int has_internal_subset);

  void start(const XML_Char* name, const XML_Char** attributes);
  void end();
  bool endPoint();
  // Stops the parser with the builder's error set.
  void stop();

  TrackBuilder* points;
  XML_Parser parser;
  bool stopped = false;
  Level level = kOutside;
  // Depth of elements being skipped inside the current level.
  uint64_t skipping = 0;
  std::string gpx_namespace;
  uint64_t point_line = 0;
  std::string latitude, longitude, time;
  bool has_latitude = false, has_longitude = false, has_time = false;
};

}  // namespace ombrix_track

#endif  // OMBRIX_TRACK_GPX_TRACK_H
