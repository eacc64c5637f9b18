// Time intervals and clock-tagged timestamps of the vx_loc_fw framework.
//
// TimeDiff is a non-negative interval that only grows, with a validity flag.
// An invalid TimeDiff is a value in its own right: given to a wait it means
// "no time-out", while a valid zero interval means "do not wait".
//
//   vx_loc_fw::TimeDiff timeout(true);
//   timeout.add_msec(250);
//   queue->pop(&element, timeout, &closed);
//
// Timestamp is one reading of a POSIX clock together with that clock's id.
// Timestamps of the same clock can be compared and subtracted (giving a
// TimeDiff) and moved by a TimeDiff; mixing clocks is refused and logged.
// The default clock is the boot-time clock, which keeps counting while the
// device sleeps.
//
//   vx_loc_fw::Timestamp start(true);
//   ... work ...
//   vx_loc_fw::TimeDiff took = vx_loc_fw::Timestamp(true) - start;
//
// Range: the seconds of a timestamp span what time_t holds, as a clock
// reading does (signed 32 bits on the 32-bit target, 64 bits elsewhere, so
// readings after January 2038 work there); nanoseconds and the seconds of an
// interval are kept within signed 32 bits, as is each field of the postcard
// form, which refuses a timestamp beyond it. Operations refuse, rather than
// wrap or saturate, anything beyond these ranges: the add_* operations of
// TimeDiff fail with 4 and leave the interval invalid, and the Timestamp
// operators return an invalid result. Values are plain and owned by one
// thread at a time; failures are logged under "TimerDiff" and "Timestamp".
#ifndef VX_LOC_FW_TIMESTAMP_H
#define VX_LOC_FW_TIMESTAMP_H

#include <time.h>

#include "vx_loc_fw/export.h"

// TimeDiff and Timestamp hold a timespec, so their layout follows the width
// of time_t, which a 32-bit C library may offer in two widths (_TIME_BITS).
// Code built with another width than the library would read garbage, so it
// is refused here. The build records the library's width in time_t_width.h;
// without that header (a build from another build system) the width is the
// platform's own, that of long, and the library's own sources check it.
#if __has_include("vx_loc_fw/time_t_width.h")
#include "vx_loc_fw/time_t_width.h"
#else
#define VX_LOC_FW_TIME_T_BITS (__SIZEOF_LONG__ * 8)
#endif

#if VX_LOC_FW_TIME_T_BITS == 32
static_assert(sizeof(time_t) == 4,
              "libombrix_kel_adaptor was built with a 32-bit time_t: build this code without "
              "-D_TIME_BITS=64, or the library with it");
#else
static_assert(sizeof(time_t) * 8 == VX_LOC_FW_TIME_T_BITS,
              "libombrix_kel_adaptor was built with a 64-bit time_t: build this code with "
              "-D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64, as the library was");
#endif

VX_LOC_FW_EXPORTS_BEGIN

namespace vx_loc_fw {

class OutPostcard;
class InPostcard;

class TimeDiff {
 public:
  // Same as reset(valid).
  explicit TimeDiff(bool valid);

  // Sets the flag and zeroes both counts.
  void reset(bool valid);
  bool is_valid() const { return valid; }

  // The interval as a timespec; warns (and still returns it) when invalid.
  const timespec* getTimeDiffPtr() const;

  // The interval in seconds or milliseconds; -1.0 (logged) when invalid.
  float get_total_sec() const;
  float get_total_msec() const;

  // 0 on success; 2 the interval is invalid (nothing changes); 3 the amount
  // is negative, and 4 the sum would pass the signed 32-bit range of the
  // seconds: in both cases the interval becomes invalid. Once invalid, an
  // interval stays so until reset(true).
  int add_sec(int seconds);
  int add_msec(int milliseconds);
  int add_nsec(int nanoseconds);

 private:
  // Adds whole seconds and nanoseconds (both >= 0) with the carry of the
  // nanoseconds; false when the seconds would leave the 32-bit range.
  bool add_normalised(long long seconds, long long nanoseconds);

  bool valid;
  timespec interval;
};

class Timestamp {
 public:
  // POSIX clock ids, as stored in a timestamp and in its postcard form.
  static constexpr int kClockRealtime = 0;
  static constexpr int kClockMonotonic = 1;
  static constexpr int kClockBoottime = 7;
  static constexpr int kClockDefault = kClockBoottime;
  static constexpr int kClockInvalid = -1;

  // Invalid; when now is true, reads the default clock.
  explicit Timestamp(bool now);
  // Reads the clock clock_id (invalid when that fails).
  explicit Timestamp(int clock_id);
  // A valid timestamp of clock_id holding time exactly as given.
  Timestamp(int clock_id, const timespec& time);

  bool is_valid() const { return valid; }
  // The clock id, valid or not (kClockInvalid after invalidate()).
  int get_clock_id() const { return clock_id; }
  bool is_valid_and_default() const { return valid && clock_id == kClockDefault; }

  // The time as a timespec; warns (and still returns it) when invalid.
  const timespec* getTimestampPtr() const;
  timespec* getTimestampPtr();

  void invalidate();
  // 0 when the clock was read; 1 (logged, timestamp invalid) when not.
  int reset_to_clock_id(int clock_id);
  int reset_to_realtime() { return reset_to_clock_id(kClockRealtime); }
  int reset_to_monotonic() { return reset_to_clock_id(kClockMonotonic); }
  int reset_to_boottime() { return reset_to_clock_id(kClockBoottime); }
  int reset_to_default_clock() { return reset_to_clock_id(kClockDefault); }

  // A failed operator logs its code and returns an invalid result.
  // operator+: 2 this invalid, 3 interval invalid, 4 beyond the range.
  Timestamp operator+(const TimeDiff& diff) const;
  // 2 this invalid, 3 interval invalid, 4 result before the clock's zero,
  // 5 beyond the range.
  Timestamp operator-(const TimeDiff& diff) const;
  // 2 this invalid, 3 other invalid, 4 different clocks, 5 beyond the range,
  // 6 other is later, 10 and 11 building the interval failed (10 also
  // when the difference has more seconds than an interval holds).
  TimeDiff operator-(const Timestamp& other) const;
  // False on failure (2, 3, 4 and 5 as for the difference); so operator<
  // is true for an invalid operand or different clocks.
  bool operator>=(const Timestamp& other) const;
  bool operator<(const Timestamp& other) const { return !(*this >= other); }

  // The postcard form of a timestamp: a nested card of its clock id,
  // seconds and nanoseconds under the given name.
  int insert_into_postcard(OutPostcard* card, const char* name) const;
  int retrieve_from_postcard(InPostcard* card, const char* name);

 private:
  bool valid;
  int clock_id;
  timespec time;
};

// ---------------------------------------------------------------------------
// Result codes

// Codes by function, with the values the functions return; 0 is success. time_describe_code gives
// the text of a code.

// Codes of TimeDiff::add_sec, add_msec and add_nsec.
enum TimeDiffAddCode : int {
  TIMEDIFF_ADD_OK = 0,
  TIMEDIFF_ADD_INVALID = 2,
  TIMEDIFF_ADD_NEGATIVE = 3,
  TIMEDIFF_ADD_OUT_OF_RANGE = 4,
};

// Codes of Timestamp::reset_to_clock_id and the reset_to_ forms.
enum TimestampResetCode : int {
  TIMESTAMP_RESET_OK = 0,
  TIMESTAMP_RESET_CLOCK_FAILED = 1,
};

// Codes of the Timestamp operators, which log the code and return an invalid result.
enum TimestampOperatorCode : int {
  TIMESTAMP_OP_THIS_INVALID = 2,
  TIMESTAMP_OP_INTERVAL_INVALID = 3,
  TIMESTAMP_OP_OTHER_INVALID = 3,
  TIMESTAMP_PLUS_OUT_OF_RANGE = 4,
  TIMESTAMP_MINUS_BEFORE_ZERO = 4,
  TIMESTAMP_OP_CLOCK_MISMATCH = 4,
  TIMESTAMP_OP_OUT_OF_RANGE = 5,
  TIMESTAMP_DIFF_OTHER_LATER = 6,
  TIMESTAMP_DIFF_SECONDS_FAILED = 10,
  TIMESTAMP_DIFF_NANOSECONDS_FAILED = 11,
};

// Codes of Timestamp::insert_into_postcard.
enum TimestampInsertCode : int {
  TIMESTAMP_INSERT_OK = 0,
  TIMESTAMP_INSERT_NULL_NAME = 2,
  TIMESTAMP_INSERT_NO_MEMORY = 3,
  TIMESTAMP_INSERT_INVALID = 4,
  TIMESTAMP_INSERT_OUT_OF_RANGE = 5,
  TIMESTAMP_INSERT_INIT_FAILED = 10,
  TIMESTAMP_INSERT_CLOCK_ID_FAILED = 11,
  TIMESTAMP_INSERT_SECONDS_FAILED = 12,
  TIMESTAMP_INSERT_NANOSECONDS_FAILED = 13,
  TIMESTAMP_INSERT_FINALIZE_FAILED = 14,
  TIMESTAMP_INSERT_ADD_CARD_FAILED = 20,
};

// Codes of Timestamp::retrieve_from_postcard.
enum TimestampRetrieveCode : int {
  TIMESTAMP_RETRIEVE_OK = 0,
  TIMESTAMP_RETRIEVE_NULL_NAME = 2,
  TIMESTAMP_RETRIEVE_NULL_CARD = 3,
  TIMESTAMP_RETRIEVE_NO_CARD = 10,
  TIMESTAMP_RETRIEVE_NO_SECONDS = 11,
  TIMESTAMP_RETRIEVE_NO_NANOSECONDS = 12,
};

// The functions whose codes time_describe_code describes.
enum TimeFunction : int {
  TIME_FN_TIMEDIFF_ADD,  // TimeDiff::add_sec, add_msec and add_nsec
  TIME_FN_TIMESTAMP_RESET,  // Timestamp::reset_to_clock_id and the reset_to_ forms
  TIME_FN_TIMESTAMP_PLUS,  // Timestamp::operator+
  TIME_FN_TIMESTAMP_MINUS,  // Timestamp::operator- with an interval
  TIME_FN_TIMESTAMP_DIFFERENCE,  // Timestamp::operator- of two timestamps
  TIME_FN_TIMESTAMP_COMPARE,  // Timestamp::operator>= and operator<
  TIME_FN_TIMESTAMP_INSERT,  // Timestamp::insert_into_postcard
  TIME_FN_TIMESTAMP_RETRIEVE,  // Timestamp::retrieve_from_postcard
};

// The text of a code that function returned: a short lower-case phrase, "success" for 0, and
// "unknown code" for a code the function never returns. The text is static.
const char* time_describe_code(TimeFunction function, int code);

}  // namespace vx_loc_fw

VX_LOC_FW_EXPORTS_END

#endif  // VX_LOC_FW_TIMESTAMP_H
