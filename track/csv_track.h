// Reads a CSV track as it streams past, line by line: "time,lat,lon" rows,
// an optional header line of those names, blank lines skipped, CR before
// the newline allowed.
#ifndef OMBRIX_TRACK_CSV_TRACK_H
#define OMBRIX_TRACK_CSV_TRACK_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "track_builder.h"

namespace ombrix_track {

class CsvTrack {
 public:
  explicit CsvTrack(TrackBuilder* builder) : points(builder) {}
  // The next bytes of the file; last: no more follow. false when the track
  // is refused (the builder's error says why).
  bool feed(const char* data, size_t size, bool last);

 private:
  bool line(const char* text, size_t length);

  TrackBuilder* points;
  std::string partial;  // a line not yet ended, at most the bound
  uint64_t line_number = 0;
  bool seen_content = false;
};

}  // namespace ombrix_track

#endif  // OMBRIX_TRACK_CSV_TRACK_H
