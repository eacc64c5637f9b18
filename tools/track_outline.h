// The reference track as the map of the page of --html draws it: thinned to
// one point per pixel of the map at its largest zoom, and bounded whatever
// the track holds (up to 1,000,000 points).
//
// The rule: the first point is kept, then each point that lies at least one
// cell from the last point kept, and the last point. A cell is one pixel of
// the map at its largest zoom (kOutlineCellDegrees), measured as the map
// measures, in degrees of latitude and of longitude times the cosine of the
// track's middle latitude. Where that keeps more than kOutlineMaxPoints (a
// track that goes back and forth over the same streets), the cell doubles
// until it keeps no more. A point kept after a gap of the track begins a new
// line, also where the gap's first point itself was not kept.
#ifndef OMBRIX_TOOLS_TRACK_OUTLINE_H
#define OMBRIX_TOOLS_TRACK_OUTLINE_H

#include <stddef.h>

#include <vector>

#include "reference_track.h"

namespace trace_tools {

// The map of the page shows at least 0.002 degrees of latitude in 490
// pixels (html_page_script.cpp): its pixel at the largest zoom, about 0.45 m.
constexpr double kOutlineCellDegrees = 0.002 / 490;
constexpr size_t kOutlineMaxPoints = 65536;

struct OutlinePoint {
  double latitude;
  double longitude;
  bool begins_line;  // the first point, or the first kept after a gap
};

struct TrackOutline {
  std::vector<OutlinePoint> points;
  double cell_degrees = kOutlineCellDegrees;  // the cell the rule ended with
};

// The outline of a loaded track.
TrackOutline track_outline(const ombrix_track::ReferenceTrack& track);

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_TRACK_OUTLINE_H
