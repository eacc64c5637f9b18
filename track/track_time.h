// Times of track points: ISO 8601 date-times as GPX and most CSV exports
// write them, Unix seconds, and the text of a Unix time in messages.
#ifndef OMBRIX_TRACK_TRACK_TIME_H
#define OMBRIX_TRACK_TRACK_TIME_H

#include <stddef.h>
#include <stdint.h>

namespace ombrix_track {

// "2026-12-30T12:00:00Z", with optional fraction digits (".5", ".123456")
// and a zone "Z", "+hh:mm" or "-hh:mm" (none: UTC, as GPX defines), years
// 0001 to 9999: Unix milliseconds, rounded to the nearest. false for any
// other text, or a date or time that does not exist (February 30, 25:00).
bool parse_iso_time(const char* text, size_t length, int64_t* unix_ms);

// "1798632000" or "1798632000.25": Unix seconds, no sign, at most 12
// integer digits; Unix milliseconds, rounded to the nearest.
bool parse_unix_seconds(const char* text, size_t length, int64_t* unix_ms);

// "2026-12-30T12:00:00.000Z". size of at least kTimeTextSize.
const size_t kTimeTextSize = 32;
void format_time(int64_t unix_ms, char* text, size_t size);

}  // namespace ombrix_track

#endif  // OMBRIX_TRACK_TRACK_TIME_H
