// Geodesics on WGS-84 with GeographicLib; see track_geodesic.h.
#include "track_geodesic.h"

#include <GeographicLib/Geodesic.hpp>
#include <cmath>

namespace ombrix_track {

// Answers both questions on the WGS-84 ellipsoid: the metres between two points given in degrees,
// and the point that an east and north offset in metres leads to.
double geodesic_distance_m(double latitude1, double longitude1, double latitude2, double longitude2) {
  double distance = 0;
  GeographicLib::Geodesic::WGS84().Inverse(latitude1, longitude1, latitude2, longitude2, distance);
  return distance;
}

void geodesic_displace(double latitude, double longitude, double east_m, double north_m, double* to_latitude,
                       double* to_longitude) {
  // The bearing clockwise from north, in degrees.
  const double azimuth = std::atan2(east_m, north_m) / GeographicLib::Math::degree();
  // The offset is followed as one geodesic: 3 m east and 4 m north is 5 m at about 36.87 degrees.
  GeographicLib::Geodesic::WGS84().Direct(latitude, longitude, azimuth, std::hypot(east_m, north_m), *to_latitude,
                                          *to_longitude);
}

}  // namespace ombrix_track
