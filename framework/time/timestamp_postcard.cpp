#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/timestamp.h"

#include "time/time_range.h"

namespace vx_loc_fw {

namespace {
const char kTag[] = "Timestamp";
// Field names of the nested card that carries a timestamp.
const char kClockIdField[] = "CLOCK_ID";
const char kSecondsField[] = "TS_SEC";
const char kNanosecondsField[] = "TS_NSEC";
}  // namespace

int Timestamp::insert_into_postcard(OutPostcard* card, const char* name) const {
  int code = 0;
  OutPostcard* nested = nullptr;
  if (name == nullptr) {
    code = 2;
  } else if (card == nullptr) {
    // Refused like a card that is not open: nothing is written anywhere.
    code = 20;
  } else if ((nested = OutPostcard::createInstance()) == nullptr) {
    code = 3;
  } else {
    const int seconds = static_cast<int>(time.tv_sec);
    const int nanoseconds = static_cast<int>(time.tv_nsec);
    if (!valid) {
      code = 4;
    } else if (!fits_fields(time)) {
      // The postcard fields are 32-bit: a wider time would be cut silently.
      code = 5;
    } else if (nested->init() != 0) {
      code = 10;
    } else if (nested->addInt32(kClockIdField, clock_id) != 0) {
      code = 11;
    } else if (nested->addInt32(kSecondsField, seconds) != 0) {
      code = 12;
    } else if (nested->addInt32(kNanosecondsField, nanoseconds) != 0) {
      code = 13;
    } else if (nested->finalize() != 0) {
      code = 14;
    } else if (card->addCard(name, nested) != 0) {
      code = 20;
    }
    delete nested;
  }
  if (code != 0) log_error(kTag, "insert_into_postcard failed %d", code);
  return code;
}

int Timestamp::retrieve_from_postcard(InPostcard* card, const char* name) {
  invalidate();
  int code = 0;
  InPostcard* nested = nullptr;
  if (name == nullptr) {
    code = 2;
  } else if (card == nullptr) {
    code = 3;
  } else if (card->getCard(name, &nested, 0) != 0 || nested == nullptr) {
    code = 10;
  } else {
    int seconds = 0;
    int nanoseconds = 0;
    if (nested->getInt32(kClockIdField, clock_id) != 0) {
      code = 10;
    } else if (nested->getInt32(kSecondsField, seconds) != 0) {
      code = 11;
    } else {
      time.tv_sec = seconds;
      if (nested->getInt32(kNanosecondsField, nanoseconds) != 0) {
        code = 12;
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
