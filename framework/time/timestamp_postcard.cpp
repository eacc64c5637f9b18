/*
 * Carries a timestamp inside a postcard as a nested card of three 32-bit integers. Inserting fills
 * and finalizes the nested card before adding it to the outer one under the given name; retrieving
 * reads the same fields back by their names. In both, the first failing step picks the code, and
 * the steps after it are skipped. The nested card is then deleted, and a failure is logged at the
 * single exit.
 */
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/timestamp.h"

#include "time_range.h"

namespace vx_loc_fw {

namespace {
const char kTag[] = "Timestamp";
// Field names of the nested card that carries a timestamp.
const char kClockIdField[] = "CLOCK_ID";
const char kSecondsField[] = "TS_SEC";
const char kNanosecondsField[] = "TS_NSEC";

// insert_into_postcard
const int kInsertNullName = 2;
const int kInsertNoWriter = 3;
const int kInsertInvalid = 4;
const int kInsertOutOfRange = 5;
const int kInsertInitFailed = 10;
const int kInsertClockIdFailed = 11;
const int kInsertSecondsFailed = 12;
const int kInsertNanosecondsFailed = 13;
const int kInsertFinalizeFailed = 14;
const int kInsertAddCardFailed = 20;

// retrieve_from_postcard
const int kRetrieveNullName = 2;
const int kRetrieveNullCard = 3;
const int kRetrieveNoCard = 10;  // also: no readable CLOCK_ID in the card
const int kRetrieveNoSeconds = 11;
const int kRetrieveNoNanoseconds = 12;
}  // namespace

int Timestamp::insert_into_postcard(OutPostcard* card, const char* name) const {
  int code = 0;
  OutPostcard* nested = nullptr;
  if (name == nullptr) {
    code = kInsertNullName;
  } else if (card == nullptr) {
    // Refused like a card that is not open: nothing is written anywhere.
    code = kInsertAddCardFailed;
  } else if ((nested = OutPostcard::createInstance()) == nullptr) {
    code = kInsertNoWriter;
  } else {
    // These casts may cut a wide time, 2147483648 s becoming -2147483648, but the values are used
    // only after fits_fields has accepted the time.
    const int seconds = static_cast<int>(time.tv_sec);
    const int nanoseconds = static_cast<int>(time.tv_nsec);
    if (!valid) {
      code = kInsertInvalid;
    } else if (!fits_fields(time)) {
      // The postcard fields are 32-bit: a wider time would be cut silently.
      code = kInsertOutOfRange;
    } else if (nested->init() != 0) {
      code = kInsertInitFailed;
    } else if (nested->addInt32(kClockIdField, clock_id) != 0) {
      code = kInsertClockIdFailed;
    } else if (nested->addInt32(kSecondsField, seconds) != 0) {
      code = kInsertSecondsFailed;
    } else if (nested->addInt32(kNanosecondsField, nanoseconds) != 0) {
      code = kInsertNanosecondsFailed;
    } else if (nested->finalize() != 0) {
      code = kInsertFinalizeFailed;
    } else if (card->addCard(name, nested) != 0) {
      code = kInsertAddCardFailed;
    }
    // Reached on success as well as failure: this method owns the nested card throughout, so the
    // outer card must not need the pointer after addCard returns.
    delete nested;
  }
  if (code != 0) log_error(kTag, "insert_into_postcard failed %d", code);
  return code;
}

int Timestamp::retrieve_from_postcard(InPostcard* card, const char* name) {
  // Done before the arguments are tested, so even a null name or card costs the object its earlier
  // reading.
  invalidate();
  int code = 0;
  InPostcard* nested = nullptr;
  if (name == nullptr) {
    code = kRetrieveNullName;
  } else if (card == nullptr) {
    code = kRetrieveNullCard;
  } else if (card->getCard(name, &nested, 0) != 0 || nested == nullptr) {
    code = kRetrieveNoCard;
  } else {
    int seconds = 0;
    int nanoseconds = 0;
    if (nested->getInt32(kClockIdField, clock_id) != 0) {
      code = kRetrieveNoCard;
    } else if (nested->getInt32(kSecondsField, seconds) != 0) {
      code = kRetrieveNoSeconds;
    } else {
      // A failure on the nanoseconds leaves the clock id and these seconds filled in; valid is
      // still false then, so only is_valid or the result tells whether the time can be used.
      time.tv_sec = seconds;
      if (nested->getInt32(kNanosecondsField, nanoseconds) != 0) {
        code = kRetrieveNoNanoseconds;
      } else {
        time.tv_nsec = nanoseconds;
        valid = true;
      }
    }
    delete nested;
  }
  if (code != 0) log_error(kTag, "retrieve_from_postcard failed %d", code);
  return code;
}

}  // namespace vx_loc_fw
