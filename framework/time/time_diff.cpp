/*
 * Builds an interval from zero by checked additions, kept as normalised seconds and nanoseconds
 * beside a valid flag. The three add methods hand checked_add a lambda that runs add_normalised
 * once the shared tests have passed. A failed addition clears the interval, and later additions
 * then fail too until reset(true), so a chain of them can be checked once at its end.
 */
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/timestamp.h"

#include "time_range.h"

namespace vx_loc_fw {

namespace {
const char kTag[] = "TimerDiff";
const int kInvalid = 2;
const int kNegative = 3;
const int kOutOfRange = 4;

// The tests every addition makes, in their order, then add() itself; a
// failure is logged as "<operation> failed %d" and, except for an interval
// that was already invalid, leaves the interval invalid.
template <typename Add>
int checked_add(TimeDiff& diff, const char* operation, int amount, Add add) {
  int code = 0;
  if (!diff.is_valid()) {
    code = kInvalid;
  } else if (amount < 0) {
    code = kNegative;
  } else if (!add()) {
    code = kOutOfRange;
  }
  if (code == 0) return 0;
  if (code != kInvalid) diff.reset(false);
  log_error(kTag, "%s failed %d", operation, code);
  return code;
}
}  // namespace

TimeDiff::TimeDiff(bool is_valid) { reset(is_valid); }

void TimeDiff::reset(bool is_valid) {
  valid = is_valid;
  interval.tv_sec = 0;
  interval.tv_nsec = 0;
}

const timespec* TimeDiff::getTimeDiffPtr() const {
  // The pointer is never null: an invalid interval gives its zeroed fields and a warning.
  if (!valid) log_warning(kTag, "getTimeDiffPtr time diff is invalid");
  return &interval;
}

float TimeDiff::get_total_sec() const {
  if (!valid) {
    log_error(kTag, "get_total_sec failed %d", kInvalid);
    return -1.0f;
  }
  float fraction = static_cast<float>(static_cast<double>(interval.tv_nsec) / 1e9);
  return fraction + static_cast<float>(interval.tv_sec);
}

float TimeDiff::get_total_msec() const {
  if (!valid) {
    log_error(kTag, "get_total_msec failed %d", kInvalid);
    return -1.0f;
  }
  return static_cast<float>(interval.tv_nsec) / 1e6f + static_cast<float>(interval.tv_sec) * 1000.0f;
}

bool TimeDiff::add_normalised(long long seconds, long long nanoseconds) {
  long long sec = static_cast<long long>(interval.tv_sec) + seconds;
  long long nsec = static_cast<long long>(interval.tv_nsec) + nanoseconds;
  // The fields are stored only after this test, so a refused sum changes nothing here; checked_add
  // does the clearing. 2147483647 s 999999999 ns plus 1 ns carries to 2147483648 s and is refused.
  if (!normalise(&sec, &nsec) || sec > kFieldMax) return false;
  interval.tv_sec = static_cast<time_t>(sec);
  interval.tv_nsec = static_cast<long>(nsec);
  return true;
}

int TimeDiff::add_sec(int seconds) {
  return checked_add(*this, "add_sec", seconds, [&] { return add_normalised(seconds, 0); });
}

int TimeDiff::add_msec(int milliseconds) {
  // 2500 ms goes in as 2 s and 500,000,000 ns.
  return checked_add(*this, "add_msec", milliseconds,
                     [&] { return add_normalised(milliseconds / 1000, (milliseconds % 1000) * kNsecPerMsec); });
}

int TimeDiff::add_nsec(int nanoseconds) {
  return checked_add(*this, "add_nsec", nanoseconds, [&] { return add_normalised(0, nanoseconds); });
}

}  // namespace vx_loc_fw
