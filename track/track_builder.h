// Collects the points a reader finds, in file order: checks each one, keeps
// to the point bound, notes segments and points out of time order, and hands
// the finished track over. Its messages name the file, the point and the line.
#ifndef OMBRIX_TRACK_TRACK_BUILDER_H
#define OMBRIX_TRACK_TRACK_BUILDER_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "reference_track.h"

namespace ombrix_track {

class TrackBuilder {
 public:
  explicit TrackBuilder(const char* name) : file_name(name) {}

  // The points that follow begin a new segment.
  void newSegment() { segment_pending = true; }
  // How a file writes its times: GPX in ISO 8601 only, CSV in ISO 8601 or
  // Unix seconds.
  enum TimeForms { kIsoTimes, kIsoOrUnixTimes };
  // Text of one point as the file holds it; false (and error() set) when the
  // point is refused or one point too many.
  bool add(uint64_t line, TimeForms forms, const char* time_text, size_t time_length, const char* latitude_text,
           size_t latitude_length, const char* longitude_text, size_t longitude_length);
  // Refuses the track with "FILE: line N: what" (line 0: no line).
  bool fail(uint64_t line, const std::string& what);
  // "FILE: point N (line L): what", for the point about to be added.
  bool failPoint(uint64_t line, const std::string& what);
  size_t count() const { return points.size(); }
  // The track is complete: false (and error() set) when it holds fewer than
  // two points or spans no time.
  bool finish(ReferenceTrack* track, std::string* warning);

  const std::string& error() const { return problem; }
  const char* name() const { return file_name; }

 private:
  const char* file_name;
  std::vector<TrackPoint> points;
  std::vector<size_t> segment_starts;
  bool segment_pending = false;
  std::string problem;
  // Points earlier than the point before them, and the first of them.
  size_t out_of_order = 0;
  size_t first_out_of_order = 0;
  uint64_t first_out_of_order_line = 0;
};

// Text from a file for a message: printable ASCII as it is, every other
// byte as \xNN, at most max_bytes of it (then "...").
std::string shown_text(const char* text, size_t length, size_t max_bytes = 40);

}  // namespace ombrix_track

#endif  // OMBRIX_TRACK_TRACK_BUILDER_H
