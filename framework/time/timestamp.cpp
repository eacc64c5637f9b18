/*
 * Holds a reading of one clock with its id and a valid flag, and does range-checked arithmetic on
 * it. Moving by an interval goes through shifted in both directions, while the difference of two
 * timestamps and operator>= share difference, so each pair keeps the same order of tests. The
 * operators cannot return a code: it goes to the log, and the caller gets an invalid Timestamp or
 * TimeDiff, or false from operator>=.
 */
#include <errno.h>
#include <string.h>

#include "vx_loc_fw/log.h"
#include "vx_loc_fw/timestamp.h"

#include "time_range.h"

namespace vx_loc_fw {

// The ids are passed to clock_gettime unconverted, so they must equal the platform's.
static_assert(Timestamp::kClockRealtime == CLOCK_REALTIME, "realtime clock id");
static_assert(Timestamp::kClockMonotonic == CLOCK_MONOTONIC, "monotonic clock id");
static_assert(Timestamp::kClockBoottime == CLOCK_BOOTTIME, "boot-time clock id");

namespace {

const char kTag[] = "Timestamp";
const int kClockReadFailed = 1;
const int kThisInvalid = 2;
const int kOtherInvalid = 3;
const int kClockMismatch = 4;
const int kSumOutOfRange = 4;
const int kBeforeZero = 4;
const int kOutOfRange = 5;
const int kOtherLater = 6;
const int kAddSecFailed = 10;
const int kAddNsecFailed = 11;

// ts moved forward (or back) by diff, for operator+ and operator-: the
// codes of the two operators, in their order, and one failure line.
Timestamp shifted(const Timestamp& ts, const TimeDiff& diff, bool back) {
  int code = 0;
  if (!ts.is_valid()) {
    code = kThisInvalid;
  } else if (!diff.is_valid()) {
    code = kOtherInvalid;
  } else {
    long long sec = 0;
    long long nsec = 0;
    if (!combine(*ts.getTimestampPtr(), *diff.getTimeDiffPtr(), back, &sec, &nsec)) {
      code = back ? kOutOfRange : kSumOutOfRange;
    } else if (back && sec < 0) {
      // The nanoseconds are never negative after combine, so the sign of the seconds alone
      // decides: 5 s minus 5 s 1 ns gives -1 s 999,999,999 ns, which is before zero.
      code = kBeforeZero;
    } else if (!fits_time(sec)) {
      code = back ? kOutOfRange : kSumOutOfRange;
    } else {
      return Timestamp(ts.get_clock_id(), make_time(sec, nsec));
    }
  }
  log_error(kTag, "operator %s failed %d", back ? "- diff" : "+", code);
  return Timestamp(false);
}

// a - b with the nanoseconds normalised, for operator- and operator>=: 0, or
// the code of the tests the two operators share, in their order. A clock
// mismatch writes its line under the operator's name.
int difference(const Timestamp& a, const Timestamp& b, const char* op, long long* sec, long long* nsec) {
  // The first failing test picks the code; sec and nsec hold a result only when 0 is returned.
  if (!a.is_valid()) return kThisInvalid;
  if (!b.is_valid()) return kOtherInvalid;
  if (a.get_clock_id() != b.get_clock_id()) {
    log_error(kTag, "operator %s: my clock id: %d, his clock id: %d", op, a.get_clock_id(), b.get_clock_id());
    return kClockMismatch;
  }
  if (!combine(*a.getTimestampPtr(), *b.getTimestampPtr(), true, sec, nsec)) return kOutOfRange;
  return 0;
}

}  // namespace

Timestamp::Timestamp(bool now) {
  invalidate();
  if (now) reset_to_default_clock();
}

Timestamp::Timestamp(int id) { reset_to_clock_id(id); }

// Takes the reading as it is and marks it valid, so range and normalisation are the caller's work,
// as in shifted.
Timestamp::Timestamp(int id, const timespec& reading) : valid(true), clock_id(id), time(reading) {}

const timespec* Timestamp::getTimestampPtr() const {
  if (!valid) log_warning(kTag, "getTimestampPtr timestamp is invalid");
  return &time;
}

// Writing through this pointer changes the reading but neither valid nor clock_id.
timespec* Timestamp::getTimestampPtr() {
  if (!valid) log_warning(kTag, "getTimestampPtr timestamp is invalid");
  return &time;
}

void Timestamp::invalidate() {
  valid = false;
  clock_id = kClockInvalid;
  time.tv_sec = 0;
  time.tv_nsec = 0;
}

int Timestamp::reset_to_clock_id(int id) {
  // Cleared first, so that a failed read leaves an invalid timestamp and not the earlier reading.
  invalidate();
  timespec reading;
  if (clock_gettime(static_cast<clockid_t>(id), &reading) != 0) {
    // Saved at once, as later library calls may change errno.
    int err = errno;
    log_error(kTag, "reset_to_clock_id failed: id(%d) errno(%d)(%s)", id, err, strerror(err));
    return kClockReadFailed;
  }
  time = reading;
  clock_id = id;
  valid = true;
  return 0;
}

Timestamp Timestamp::operator+(const TimeDiff& diff) const { return shifted(*this, diff, false); }

Timestamp Timestamp::operator-(const TimeDiff& diff) const { return shifted(*this, diff, true); }

TimeDiff Timestamp::operator-(const Timestamp& other) const {
  TimeDiff result(false);
  long long sec = 0;
  long long nsec = 0;
  int code = difference(*this, other, "- ts", &sec, &nsec);
  if (code == 0 && sec < 0) {
    log_error(kTag, "operator - ts failed: sec:%lld/%lld/%lld, nsec:%lld/%lld/%lld", static_cast<long long>(time.tv_sec),
              static_cast<long long>(other.time.tv_sec), sec, static_cast<long long>(time.tv_nsec),
              static_cast<long long>(other.time.tv_nsec), nsec);
    code = kOtherLater;
  } else if (code == 0) {
    result.reset(true);
    // An interval holds at most the 32-bit range of seconds.
    if (sec > kFieldMax || result.add_sec(static_cast<int>(sec)) != 0) {
      code = kAddSecFailed;
    } else if (result.add_nsec(static_cast<int>(nsec)) != 0) {
      code = kAddNsecFailed;
    }
    // When sec is beyond kFieldMax, add_sec is never called and result is still the valid zero
    // made by reset(true); without this line the caller would take it for an interval of no
    // length.
    if (code != 0) result.reset(false);
  }
  if (code != 0) log_error(kTag, "operator - ts failed %d", code);
  return result;
}

bool Timestamp::operator>=(const Timestamp& other) const {
  long long sec = 0;
  long long nsec = 0;
  const int code = difference(*this, other, ">=", &sec, &nsec);
  if (code != 0) {
    log_error(kTag, "operator >= failed %d", code);
    return false;
  }
  // Normalised seconds carry the sign: 10.2 s against 10.7 s gives -1 s 500,000,000 ns, so false;
  // equal times give 0, so true.
  return sec >= 0;
}

}  // namespace vx_loc_fw
