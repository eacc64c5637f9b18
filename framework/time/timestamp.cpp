#include <errno.h>
#include <string.h>

#include "vx_loc_fw/log.h"
#include "vx_loc_fw/timestamp.h"

#include "time/time_range.h"

namespace vx_loc_fw {

static_assert(Timestamp::kClockRealtime == CLOCK_REALTIME, "realtime clock id");
static_assert(Timestamp::kClockMonotonic == CLOCK_MONOTONIC, "monotonic clock id");
static_assert(Timestamp::kClockBoottime == CLOCK_BOOTTIME, "boot-time clock id");

namespace {

const char kTag[] = "Timestamp";
const int kThisInvalid = 2;
const int kOtherInvalid = 3;
const int kClockMismatch = 4;
const int kSumOutOfRange = 4;
const int kBeforeZero = 4;
const int kOutOfRange = 5;
const int kOtherLater = 6;
const int kAddSecFailed = 10;
const int kAddNsecFailed = 11;

timespec make_time(long long seconds, long long nanoseconds) {
  timespec t;
  t.tv_sec = static_cast<time_t>(seconds);
  t.tv_nsec = static_cast<long>(nanoseconds);
  return t;
}

}  // namespace

Timestamp::Timestamp(bool now) {
  invalidate();
  if (now) reset_to_default_clock();
}

Timestamp::Timestamp(int clock_id) { reset_to_clock_id(clock_id); }

Timestamp::Timestamp(int clock_id, const timespec& time) : valid(true), clock_id(clock_id), time(time) {}

const timespec* Timestamp::getTimestampPtr() const {
  if (!valid) log_warning(kTag, "getTimestampPtr timestamp is invalid");
  return &time;
}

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

int Timestamp::reset_to_clock_id(int clock_id) {
  invalidate();
  timespec reading;
  if (clock_gettime(static_cast<clockid_t>(clock_id), &reading) != 0) {
    int err = errno;
    log_error(kTag, "reset_to_clock_id failed: id(%d) errno(%d)(%s)", clock_id, err, strerror(err));
    return 1;
  }
  time = reading;
  this->clock_id = clock_id;
  valid = true;
  return 0;
}

Timestamp Timestamp::operator+(const TimeDiff& diff) const {
  Timestamp result(false);
  int code = 0;
  if (!valid) {
    code = kThisInvalid;
  } else if (!diff.is_valid()) {
    code = kOtherInvalid;
  } else if (!fits_fields(time)) {
    code = kSumOutOfRange;
  } else {
    const timespec& d = *diff.getTimeDiffPtr();
    long long sec = static_cast<long long>(time.tv_sec) + d.tv_sec;
    long long nsec = static_cast<long long>(time.tv_nsec) + d.tv_nsec;
    normalise(&sec, &nsec);
    if (!fits_field(sec)) {
      code = kSumOutOfRange;
    } else {
      result = Timestamp(clock_id, make_time(sec, nsec));
      return result;
    }
  }
  log_error(kTag, "operator + failed %d", code);
  return result;
}

Timestamp Timestamp::operator-(const TimeDiff& diff) const {
  Timestamp result(false);
  int code = 0;
  if (!valid) {
    code = kThisInvalid;
  } else if (!diff.is_valid()) {
    code = kOtherInvalid;
  } else if (!fits_fields(time)) {
    code = kOutOfRange;
  } else {
    const timespec& d = *diff.getTimeDiffPtr();
    long long sec = static_cast<long long>(time.tv_sec) - d.tv_sec;
    long long nsec = static_cast<long long>(time.tv_nsec) - d.tv_nsec;
    normalise(&sec, &nsec);
    if (sec < 0) {
      code = kBeforeZero;
    } else if (!fits_field(sec)) {
      code = kOutOfRange;
    } else {
      result = Timestamp(clock_id, make_time(sec, nsec));
      return result;
    }
  }
  log_error(kTag, "operator - diff failed %d", code);
  return result;
}

TimeDiff Timestamp::operator-(const Timestamp& other) const {
  TimeDiff result(false);
  int code = 0;
  if (!valid) {
    code = kThisInvalid;
  } else if (!other.valid) {
    code = kOtherInvalid;
  } else if (clock_id != other.clock_id) {
    log_error(kTag, "operator - ts: my clock id: %d, his clock id: %d", clock_id, other.clock_id);
    code = kClockMismatch;
  } else if (!fits_fields(time) || !fits_fields(other.time)) {
    code = kOutOfRange;
  } else {
    long long sec = static_cast<long long>(time.tv_sec) - other.time.tv_sec;
    long long nsec = static_cast<long long>(time.tv_nsec) - other.time.tv_nsec;
    normalise(&sec, &nsec);
    if (sec < 0) {
      log_error(kTag, "operator - ts failed: sec:%lld/%lld/%lld, nsec:%lld/%lld/%lld",
                static_cast<long long>(time.tv_sec), static_cast<long long>(other.time.tv_sec), sec,
                static_cast<long long>(time.tv_nsec), static_cast<long long>(other.time.tv_nsec), nsec);
      code = kOtherLater;
    } else {
      result.reset(true);
      // An interval holds at most the 32-bit range of seconds.
      if (sec > kFieldMax || result.add_sec(static_cast<int>(sec)) != 0) {
        code = kAddSecFailed;
      } else if (result.add_nsec(static_cast<int>(nsec)) != 0) {
        code = kAddNsecFailed;
      }
      if (code != 0) result.reset(false);
    }
  }
  if (code != 0) log_error(kTag, "operator - ts failed %d", code);
  return result;
}

bool Timestamp::operator>=(const Timestamp& other) const {
  int code = 0;
  if (!valid) {
    code = kThisInvalid;
  } else if (!other.valid) {
    code = kOtherInvalid;
  } else if (clock_id != other.clock_id) {
    log_error(kTag, "operator >=: my clock id: %d, his clock id: %d", clock_id, other.clock_id);
    code = kClockMismatch;
  } else if (!fits_fields(time) || !fits_fields(other.time)) {
    code = kOutOfRange;
  }
  if (code != 0) {
    log_error(kTag, "operator >= failed %d", code);
    return false;
  }
  long long sec = static_cast<long long>(time.tv_sec) - other.time.tv_sec;
  long long nsec = static_cast<long long>(time.tv_nsec) - other.time.tv_nsec;
  normalise(&sec, &nsec);
  return sec >= 0;
}

}  // namespace vx_loc_fw
