// The texts of the result codes declared in vx_loc_fw/timestamp.h, one table a
// function, so a caller can log or show what a code means.
#include "base/code_text.h"
#include "vx_loc_fw/timestamp.h"

namespace vx_loc_fw {
namespace {

// TimeDiff::add_sec, add_msec and add_nsec.
constexpr CodeText kTimeFnTimediffAdd[] = {
    {TIMEDIFF_ADD_OK, "success"},
    {TIMEDIFF_ADD_INVALID, "the interval is invalid: nothing changed"},
    {TIMEDIFF_ADD_NEGATIVE, "the amount is negative: the interval is now invalid"},
    {TIMEDIFF_ADD_OUT_OF_RANGE, "the seconds would pass the signed 32-bit range: the interval is now invalid"},
};

// Timestamp::reset_to_clock_id and the reset_to_ forms.
constexpr CodeText kTimeFnTimestampReset[] = {
    {TIMESTAMP_RESET_OK, "success"},
    {TIMESTAMP_RESET_CLOCK_FAILED, "the clock could not be read: the timestamp is invalid"},
};

// Timestamp::operator+.
constexpr CodeText kTimeFnTimestampPlus[] = {
    {TIMESTAMP_OP_THIS_INVALID, "this timestamp is invalid"},
    {TIMESTAMP_OP_INTERVAL_INVALID, "the interval is invalid"},
    {TIMESTAMP_PLUS_OUT_OF_RANGE, "the sum is beyond the range"},
};

// Timestamp::operator- with an interval.
constexpr CodeText kTimeFnTimestampMinus[] = {
    {TIMESTAMP_OP_THIS_INVALID, "this timestamp is invalid"},
    {TIMESTAMP_OP_INTERVAL_INVALID, "the interval is invalid"},
    {TIMESTAMP_MINUS_BEFORE_ZERO, "the result is before the clock's zero"},
    {TIMESTAMP_OP_OUT_OF_RANGE, "the result is beyond the range"},
};

// Timestamp::operator- of two timestamps.
constexpr CodeText kTimeFnTimestampDifference[] = {
    {TIMESTAMP_OP_THIS_INVALID, "this timestamp is invalid"},
    {TIMESTAMP_OP_OTHER_INVALID, "the other timestamp is invalid"},
    {TIMESTAMP_OP_CLOCK_MISMATCH, "the timestamps are of different clocks"},
    {TIMESTAMP_OP_OUT_OF_RANGE, "the result is beyond the range"},
    {TIMESTAMP_DIFF_OTHER_LATER, "the other timestamp is later"},
    {TIMESTAMP_DIFF_SECONDS_FAILED, "the interval's seconds could not be formed (more seconds than an interval holds)"},
    {TIMESTAMP_DIFF_NANOSECONDS_FAILED, "the interval's nanoseconds could not be added"},
};

// Timestamp::operator>= and operator<.
constexpr CodeText kTimeFnTimestampCompare[] = {
    {TIMESTAMP_OP_THIS_INVALID, "this timestamp is invalid"},
    {TIMESTAMP_OP_OTHER_INVALID, "the other timestamp is invalid"},
    {TIMESTAMP_OP_CLOCK_MISMATCH, "the timestamps are of different clocks"},
    {TIMESTAMP_OP_OUT_OF_RANGE, "the result is beyond the range"},
};

// Timestamp::insert_into_postcard.
constexpr CodeText kTimeFnTimestampInsert[] = {
    {TIMESTAMP_INSERT_OK, "success"},
    {TIMESTAMP_INSERT_NULL_NAME, "the name is null"},
    {TIMESTAMP_INSERT_NO_MEMORY, "no memory for the nested card"},
    {TIMESTAMP_INSERT_INVALID, "the timestamp is invalid"},
    {TIMESTAMP_INSERT_OUT_OF_RANGE, "the seconds or nanoseconds do not fit the 32-bit fields"},
    {TIMESTAMP_INSERT_INIT_FAILED, "the nested card could not be made or opened"},
    {TIMESTAMP_INSERT_CLOCK_ID_FAILED, "the clock id could not be added"},
    {TIMESTAMP_INSERT_SECONDS_FAILED, "the seconds could not be added"},
    {TIMESTAMP_INSERT_NANOSECONDS_FAILED, "the nanoseconds could not be added"},
    {TIMESTAMP_INSERT_FINALIZE_FAILED, "the nested card could not be finalized"},
    {TIMESTAMP_INSERT_ADD_CARD_FAILED, "the postcard is null, or the nested card could not be added to it"},
};

// Timestamp::retrieve_from_postcard.
constexpr CodeText kTimeFnTimestampRetrieve[] = {
    {TIMESTAMP_RETRIEVE_OK, "success"},
    {TIMESTAMP_RETRIEVE_NULL_NAME, "the name is null"},
    {TIMESTAMP_RETRIEVE_NULL_CARD, "the postcard is null"},
    {TIMESTAMP_RETRIEVE_NO_CARD, "no readable nested card of that name, or no clock id in it"},
    {TIMESTAMP_RETRIEVE_NO_SECONDS, "no seconds in the nested card"},
    {TIMESTAMP_RETRIEVE_NO_NANOSECONDS, "no nanoseconds in the nested card"},
};

// Every function of the header, in the order of TimeFunction.
constexpr CodeTable kTimeTables[] = {
    {TIME_FN_TIMEDIFF_ADD, kTimeFnTimediffAdd},
    {TIME_FN_TIMESTAMP_RESET, kTimeFnTimestampReset},
    {TIME_FN_TIMESTAMP_PLUS, kTimeFnTimestampPlus},
    {TIME_FN_TIMESTAMP_MINUS, kTimeFnTimestampMinus},
    {TIME_FN_TIMESTAMP_DIFFERENCE, kTimeFnTimestampDifference},
    {TIME_FN_TIMESTAMP_COMPARE, kTimeFnTimestampCompare},
    {TIME_FN_TIMESTAMP_INSERT, kTimeFnTimestampInsert},
    {TIME_FN_TIMESTAMP_RETRIEVE, kTimeFnTimestampRetrieve},
};

// Being constexpr, the texts are put together at compile time, so every entry above has to be a
// constant expression; the list of tables goes in as a template argument and must keep static
// storage. A code is unique only inside its own table, which is why each table is filed under its
// function. A new function needs an array and a row in kTimeTables, and a new code needs a row in
// the table of each function that can give it: the clock mismatch stands in both the difference
// and the compare table, as the two share their tests in timestamp.cpp.
constexpr auto kTimeTexts = pool_code_texts<kTimeTables>();

}  // namespace

// The arithmetic operators of Timestamp return no code, so for them the number comes from the log
// line, and the operator named there picks the function: the 4 of "operator - diff failed 4" is
// looked up under TIME_FN_TIMESTAMP_MINUS, the 4 of "operator + failed 4" under
// TIME_FN_TIMESTAMP_PLUS. time_diff.cpp, timestamp.cpp and timestamp_postcard.cpp give their codes
// from constants of their own, not from the header's enumerators. A number changed on one side has
// to be changed on the other, or the text found here describes a different failure.
const char* time_describe_code(TimeFunction function, int code) { return kTimeTexts.find(function, code); }

}  // namespace vx_loc_fw
