// Distances and displacements on the WGS-84 ellipsoid, exact to well below a
// millimetre (Karney's geodesic algorithms, from GeographicLib). In a build
// without track support (see reference_track.h) no track loads, so nothing
// calls these; there they return NaN.
#ifndef OMBRIX_TRACK_TRACK_GEODESIC_H
#define OMBRIX_TRACK_TRACK_GEODESIC_H

namespace ombrix_track {

// The length in metres of the shortest path on the ellipsoid between two
// positions in degrees.
double geodesic_distance_m(double latitude1, double longitude1, double latitude2, double longitude2);

// The position east_m metres east and north_m metres north of a position
// (along the geodesic of that bearing and length): how far a fix with that
// error lies from the truth.
void geodesic_displace(double latitude, double longitude, double east_m, double north_m, double* to_latitude,
                       double* to_longitude);

}  // namespace ombrix_track

#endif  // OMBRIX_TRACK_TRACK_GEODESIC_H
