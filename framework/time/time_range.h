// Arithmetic helpers shared by TimeDiff, Timestamp and the waits. Seconds of
// a timestamp span the range of time_t, what a clock reading can hold;
// intervals and the postcard fields are signed 32-bit. Sums are formed in
// 64 bits and checked, so none of them can overflow.
#ifndef VX_LOC_FW_TIME_TIME_RANGE_H
#define VX_LOC_FW_TIME_TIME_RANGE_H

#include <stdint.h>
#include <time.h>

#include <limits>

#include "vx_loc_fw/timestamp.h"

namespace vx_loc_fw {

constexpr long long kNsecPerSec = 1000000000LL;
constexpr long long kNsecPerMsec = 1000000LL;
constexpr long long kFieldMin = INT32_MIN;
constexpr long long kFieldMax = INT32_MAX;
constexpr long long kTimeMin = std::numeric_limits<time_t>::min();
constexpr long long kTimeMax = std::numeric_limits<time_t>::max();

inline bool fits_field(long long value) { return value >= kFieldMin && value <= kFieldMax; }

inline bool fits_fields(const timespec& t) {
  return fits_field(static_cast<long long>(t.tv_sec)) && fits_field(static_cast<long long>(t.tv_nsec));
}

inline bool fits_time(long long seconds) { return seconds >= kTimeMin && seconds <= kTimeMax; }

inline timespec make_time(long long seconds, long long nanoseconds) {
  timespec t;
  t.tv_sec = static_cast<time_t>(seconds);
  t.tv_nsec = static_cast<long>(nanoseconds);
  return t;
}

// Brings the nanoseconds into 0 .. 999,999,999, moving whole seconds into
// seconds (the result of repeated carries, without the loop); false when the
// seconds would overflow.
inline bool normalise(long long* seconds, long long* nanoseconds) {
  long long carry = *nanoseconds / kNsecPerSec;
  long long rest = *nanoseconds % kNsecPerSec;
  if (rest < 0) {
    rest += kNsecPerSec;
    --carry;
  }
  *nanoseconds = rest;
  return !__builtin_add_overflow(*seconds, carry, seconds);
}

// a + b, or a - b when subtract, with the nanoseconds normalised. False when
// a nanosecond field lies beyond 32 bits or the seconds overflow 64 bits;
// whether the result fits time_t is the caller's test.
inline bool combine(const timespec& a, const timespec& b, bool subtract, long long* seconds,
                    long long* nanoseconds) {
  const long long a_nsec = a.tv_nsec;
  const long long b_nsec = b.tv_nsec;
  if (!fits_field(a_nsec) || !fits_field(b_nsec)) return false;
  const long long a_sec = a.tv_sec;
  const long long b_sec = b.tv_sec;
  const bool overflow = subtract ? __builtin_sub_overflow(a_sec, b_sec, seconds)
                                 : __builtin_add_overflow(a_sec, b_sec, seconds);
  if (overflow) return false;
  *nanoseconds = subtract ? a_nsec - b_nsec : a_nsec + b_nsec;
  return normalise(seconds, nanoseconds);
}

// now + timeout, the absolute deadline of a wait. A sum beyond what time_t
// can express becomes the latest time it can, so a caller asking for a very
// long wait gets one instead of a failure. Otherwise the sum, with its
// failure lines (an unreadable clock gives an invalid now, and so an invalid
// deadline).
inline Timestamp deadline_after(const Timestamp& now, const TimeDiff& timeout) {
  long long seconds = 0;
  long long nanoseconds = 0;
  if (now.is_valid() && timeout.is_valid()) {
    // A valid time-out is not negative: the sum can only pass the top, of
    // 64 bits (combine fails) or of time_t.
    if (!combine(*now.getTimestampPtr(), *timeout.getTimeDiffPtr(), false, &seconds, &nanoseconds) ||
        seconds > kTimeMax) {
      return Timestamp(now.get_clock_id(), make_time(kTimeMax, kNsecPerSec - 1));
    }
  }
  return now + timeout;
}

// end - now as a time-out, for an end on the same clock that is not before
// now. A span longer than an interval holds becomes the longest interval,
// which waits as long as any caller can tell.
inline TimeDiff timeout_until(const Timestamp& now, const Timestamp& end) {
  long long seconds = 0;
  long long nanoseconds = 0;
  if (combine(*end.getTimestampPtr(), *now.getTimestampPtr(), true, &seconds, &nanoseconds) &&
      seconds <= kFieldMax) {
    return end - now;
  }
  TimeDiff longest(true);
  longest.add_sec(static_cast<int>(kFieldMax));
  longest.add_nsec(static_cast<int>(kNsecPerSec - 1));
  return longest;
}

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_TIME_TIME_RANGE_H
