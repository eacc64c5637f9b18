// The thinned reference track of the page's map; see track_outline.h.
#include "track_outline.h"

#include <math.h>

#include <algorithm>

namespace trace_tools {

namespace {

// Keeps the outline's points at cell; false when that would keep more than
// the bound.
bool thin(const ombrix_track::ReferenceTrack& track, double east_scale, double cell, std::vector<OutlinePoint>* out) {
  out->clear();
  const ombrix_track::TrackPoint& first = track.point(0);
  out->push_back(OutlinePoint{first.latitude, first.longitude, true});
  const double reach = cell * cell;
  bool after_gap = false;
  for (size_t i = 1; i < track.size(); ++i) {
    const ombrix_track::TrackPoint& p = track.point(i);
    if (track.beginsSegment(i)) after_gap = true;
    const OutlinePoint& kept = out->back();
    const double north = p.latitude - kept.latitude;
    const double east = (p.longitude - kept.longitude) * east_scale;
    if (north * north + east * east < reach && i + 1 < track.size()) continue;
    if (out->size() == kOutlineMaxPoints) return false;
    out->push_back(OutlinePoint{p.latitude, p.longitude, after_gap});
    after_gap = false;
  }
  return true;
}

}  // namespace

TrackOutline track_outline(const ombrix_track::ReferenceTrack& track) {
  TrackOutline outline;
  if (track.size() == 0) return outline;
  double south = track.point(0).latitude, north = south;
  for (size_t i = 1; i < track.size(); ++i) {
    south = std::min(south, track.point(i).latitude);
    north = std::max(north, track.point(i).latitude);
  }
  const double east_scale = cos((south + north) / 2 * M_PI / 180);
  // Ends: a cell wider than the globe keeps the first and the last point.
  while (!thin(track, east_scale, outline.cell_degrees, &outline.points)) outline.cell_degrees *= 2;
  return outline;
}

}  // namespace trace_tools
