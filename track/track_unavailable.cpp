// A build without the XML and geodesy libraries (the 32-bit ARM cross build,
// where Debian's armhf development packages cannot be installed beside the
// cross tool chain): every track is refused with the reason, so nothing ever
// asks for a distance.
#include <math.h>

#include "reference_track.h"
#include "track_geodesic.h"

namespace ombrix_track {

const char ReferenceTrack::kUnavailableReason[] =
    "reference tracks are not supported by this build: it was made without expat and GeographicLib "
    "(a cross build for 32-bit ARM has neither); use a host build";

bool ReferenceTrack::supported() { return false; }

namespace {

bool refuse(const char* name, std::string* error, std::string* warning) {
  warning->clear();
  *error = std::string(name) + ": " + ReferenceTrack::kUnavailableReason;
  return false;
}

}  // namespace

bool ReferenceTrack::load(const char* path, std::string* error, std::string* warning) {
  return refuse(path, error, warning);
}

bool ReferenceTrack::parse(const char* name, const char*, size_t, std::string* error, std::string* warning) {
  return refuse(name, error, warning);
}

double geodesic_distance_m(double, double, double, double) { return NAN; }

void geodesic_displace(double, double, double, double, double* to_latitude, double* to_longitude) {
  *to_latitude = NAN;
  *to_longitude = NAN;
}

}  // namespace ombrix_track
