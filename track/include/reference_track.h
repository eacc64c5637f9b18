// A reference track: where a receiver of known quality (the reference on a
// drive test's car) was at each moment, read from a GPX 1.1 file (trk, trkseg
// and trkpt elements with a time each) or a CSV file of time,lat,lon rows.
// The modem simulator drives along one; the field tools compare fixes with
// one.
//
//   ombrix_track::ReferenceTrack track;
//   std::string error, warning;
//   if (!track.load("drive.gpx", &error, &warning)) { report(error); return 2; }
//   if (!warning.empty()) report(warning);
//   ombrix_track::TrackPosition at = track.at(fix_time_ms);
//   if (at.where == ombrix_track::kOnTrack) ... at.latitude, at.longitude ...
//
// Between two neighbouring points of a segment the position is interpolated
// linearly in latitude and longitude by time (longitude the short way round
// the antimeridian): points a few seconds apart are a few tens of metres
// apart, where the straight line in degrees and the geodesic differ by far
// less than any fix error.
//
// What a file may hold, and what happens otherwise (a refusal names the file,
// the point and its line):
//   - at most kMaxFileBytes bytes and kMaxPoints points, a regular file only
//     (a FIFO or a device is refused without waiting on it);
//   - GPX without any document type declaration (so no entity can be
//     declared, let alone expanded), each trkpt with lat and lon attributes
//     in decimal degrees and one time (ISO 8601, UTC unless an offset is
//     given);
//   - CSV lines "time,lat,lon", time in ISO 8601 or Unix seconds, an optional
//     header line "time,lat,lon", blank lines skipped, at most
//     kMaxCsvLineBytes bytes a line;
//   - latitude from -90 to 90 and longitude from -180 to 180, as decimals
//     (NaN, infinities and exponents are refused);
//   - at least two points, at two different times.
// Points out of time order are sorted by time (a stable sort, so points of
// one time keep their order), with one warning that names the first of them;
// the sorted track is one segment. Points of one time are kept; the position
// at that time is the last of them.
//
// A build without the XML and geodesy libraries (the 32-bit ARM cross build)
// reads no track: load and parse refuse with kUnavailableReason.
#ifndef OMBRIX_TRACK_REFERENCE_TRACK_H
#define OMBRIX_TRACK_REFERENCE_TRACK_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace ombrix_track {

struct TrackPoint {
  int64_t time_ms;  // Unix time in milliseconds
  double latitude;  // degrees
  double longitude;
};

// Where a moment lies against the track.
enum TrackWhere {
  kOnTrack = 0,      // within a segment: the position is the reference
  kBeforeStart = 1,  // before the first point: the position is the first point
  kAfterEnd = 2,     // after the last point: the position is the last point
  kInGap = 3         // between two segments: the position bridges the gap
                     // linearly, and is no reference
};

struct TrackPosition {
  TrackWhere where;
  double latitude;
  double longitude;
};

class ReferenceTrack {
 public:
  static constexpr uint64_t kMaxFileBytes = 128u << 20;
  static constexpr size_t kMaxPoints = 1000000;
  static constexpr size_t kMaxCsvLineBytes = 256;
  // Why a build without track support refuses every track.
  static const char kUnavailableReason[];

  // Whether this build reads tracks at all.
  static bool supported();

  // Reads the file at path, replacing what the track held. false when it is
  // refused: *error says why, naming the file ("PATH: ...") and the point.
  // *warning is empty, or one line (points sorted into time order).
  bool load(const char* path, std::string* error, std::string* warning);
  // The same for bytes in memory; name stands for the file in messages.
  bool parse(const char* name, const char* data, size_t size, std::string* error, std::string* warning);

  // The position at a Unix time in milliseconds, and where it lies. Only
  // for a loaded track.
  TrackPosition at(int64_t time_ms) const;

  size_t size() const { return track_points.size(); }
  const TrackPoint& point(size_t index) const { return track_points[index]; }
  // Whether point index (> 0) begins a new segment, after a gap.
  bool beginsSegment(size_t index) const;
  int64_t startMs() const { return track_points.front().time_ms; }
  int64_t endMs() const { return track_points.back().time_ms; }

  // Takes points read in file order; segment_starts holds, ascending, the
  // indices (> 0) at which a new segment begins. Used by the readers.
  void adopt(std::vector<TrackPoint>* points, std::vector<size_t>* segment_starts);

 private:
  std::vector<TrackPoint> track_points;
  std::vector<size_t> segment_starts;
};

}  // namespace ombrix_track

#endif  // OMBRIX_TRACK_REFERENCE_TRACK_H
