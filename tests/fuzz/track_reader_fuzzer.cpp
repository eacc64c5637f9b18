// The reference track reader on arbitrary bytes (GPX, CSV or neither). A
// track it accepts must hold what its positions promise: two to a million
// points in time order, and for any time a finite position on the globe.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <string>

#include "reference_track.h"
#include "track_geodesic.h"

namespace {

void check_position(const ombrix_track::ReferenceTrack& track, int64_t time_ms) {
  const ombrix_track::TrackPosition p = track.at(time_ms);
  if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude) || std::fabs(p.latitude) > 90.0 ||
      std::fabs(p.longitude) > 180.0) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ombrix_track::ReferenceTrack track;
  std::string error, warning;
  if (!track.parse("fuzz", reinterpret_cast<const char*>(data), size, &error, &warning)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (track.size() < 2 || track.size() > ombrix_track::ReferenceTrack::kMaxPoints ||
      track.startMs() >= track.endMs()) {
    __builtin_trap();
  }
  for (size_t i = 1; i < track.size(); ++i) {
    if (track.point(i).time_ms < track.point(i - 1).time_ms) __builtin_trap();
  }
  const int64_t start = track.startMs(), end = track.endMs();
  const int64_t times[] = {start - 1, start, start + (end - start) / 3, end - 1, end, end + 1};
  for (int64_t t : times) check_position(track, t);
  // Times taken from the input's last bytes, anywhere.
  if (size >= 8) {
    int64_t t;
    memcpy(&t, data + size - 8, sizeof t);
    check_position(track, t);
  }
  const ombrix_track::TrackPoint& a = track.point(0);
  const ombrix_track::TrackPoint& b = track.point(track.size() - 1);
  if (!std::isfinite(ombrix_track::geodesic_distance_m(a.latitude, a.longitude, b.latitude, b.longitude))) {
    __builtin_trap();
  }
  return 0;
}
