// What a position field must hold to be used as one: a latitude within
// [-90, 90], a longitude within [-180, 180], an uncertainty or HEPE that is
// finite and not negative. NaN fails every comparison and so every test.
// Both directions use it: WiFi injection refuses what fails, and a fix from
// the modem reaches Java with a failing field flagged invalid.
#ifndef OMBRIX_MODEM_CLIENT_POSITION_RANGE_H
#define OMBRIX_MODEM_CLIENT_POSITION_RANGE_H

#include <math.h>

const double kMaxLatitude = 90.0;
const double kMaxLongitude = 180.0;

inline bool latitude_in_range(double latitude) { return latitude >= -kMaxLatitude && latitude <= kMaxLatitude; }

inline bool longitude_in_range(double longitude) {
  return longitude >= -kMaxLongitude && longitude <= kMaxLongitude;
}

inline bool uncertainty_in_range(float metres) { return isfinite(metres) && metres >= 0.0f; }

#endif  // OMBRIX_MODEM_CLIENT_POSITION_RANGE_H
