// Arithmetic helpers shared by TimeDiff and Timestamp. Fields are widened to
// 64 bits and kept within signed 32 bits, so no sum or difference of two
// fields can overflow.
#ifndef VX_LOC_FW_TIME_TIME_RANGE_H
#define VX_LOC_FW_TIME_TIME_RANGE_H

#include <stdint.h>
#include <time.h>

namespace vx_loc_fw {

constexpr long long kNsecPerSec = 1000000000LL;
constexpr long long kNsecPerMsec = 1000000LL;
constexpr long long kFieldMin = INT32_MIN;
constexpr long long kFieldMax = INT32_MAX;

inline bool fits_field(long long value) { return value >= kFieldMin && value <= kFieldMax; }

inline bool fits_fields(const timespec& t) {
  return fits_field(static_cast<long long>(t.tv_sec)) && fits_field(static_cast<long long>(t.tv_nsec));
}

// Brings the nanoseconds into 0 .. 999,999,999, moving whole seconds into
// seconds (the result of repeated carries, without the loop).
inline void normalise(long long* seconds, long long* nanoseconds) {
  long long carry = *nanoseconds / kNsecPerSec;
  long long rest = *nanoseconds % kNsecPerSec;
  if (rest < 0) {
    rest += kNsecPerSec;
    --carry;
  }
  *seconds += carry;
  *nanoseconds = rest;
}

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_TIME_TIME_RANGE_H
