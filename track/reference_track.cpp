// Positions along a loaded track; see reference_track.h.
#include "reference_track.h"

#include <algorithm>

namespace ombrix_track {

namespace {

// A longitude difference the short way round, in [-180, 180].
double short_way(double delta) {
  if (delta > 180.0) return delta - 360.0;
  if (delta < -180.0) return delta + 360.0;
  return delta;
}

double wrapped_longitude(double longitude) {
  if (longitude > 180.0) return longitude - 360.0;
  if (longitude < -180.0) return longitude + 360.0;
  return longitude;
}

TrackPosition position_of(TrackWhere where, const TrackPoint& p) { return TrackPosition{where, p.latitude, p.longitude}; }

}  // namespace

void ReferenceTrack::adopt(std::vector<TrackPoint>* points, std::vector<size_t>* starts) {
  track_points.swap(*points);
  segment_starts.swap(*starts);
  points->clear();
  starts->clear();
}

bool ReferenceTrack::beginsSegment(size_t index) const {
  return std::binary_search(segment_starts.begin(), segment_starts.end(), index);
}

TrackPosition ReferenceTrack::at(int64_t time_ms) const {
  const TrackPoint& first = track_points.front();
  const TrackPoint& last = track_points.back();
  if (time_ms < first.time_ms) return position_of(kBeforeStart, first);
  if (time_ms > last.time_ms) return position_of(kAfterEnd, last);
  // The last point at or before the time: of several points at one time,
  // the last of them.
  auto later = std::upper_bound(track_points.begin(), track_points.end(), time_ms,
                                [](int64_t t, const TrackPoint& p) { return t < p.time_ms; });
  const size_t i = static_cast<size_t>(later - track_points.begin()) - 1;
  const TrackPoint& a = track_points[i];
  if (a.time_ms == time_ms || i + 1 == track_points.size()) return position_of(kOnTrack, a);
  const TrackPoint& b = track_points[i + 1];
  // b is later than a, so the span is positive.
  const double f = static_cast<double>(time_ms - a.time_ms) / static_cast<double>(b.time_ms - a.time_ms);
  TrackPosition p;
  p.where = beginsSegment(i + 1) ? kInGap : kOnTrack;
  p.latitude = a.latitude + f * (b.latitude - a.latitude);
  p.longitude = wrapped_longitude(a.longitude + f * short_way(b.longitude - a.longitude));
  return p;
}

}  // namespace ombrix_track
