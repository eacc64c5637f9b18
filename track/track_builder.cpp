// Checks and collects track points; see track_builder.h.
#include "track_builder.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "track_time.h"

namespace ombrix_track {

namespace {

// A decimal as GPX writes degrees (xsd:decimal): an optional sign, digits
// and at most one decimal point. from_chars in fixed form takes no exponent
// and must consume the whole text; it does take "nan" and "inf", which are
// not finite. It ignores the process's locale.
bool parse_degrees(const char* text, size_t length, double* value) {
  // from_chars takes no plus sign.
  const size_t from = length > 1 && text[0] == '+' && text[1] != '-' ? 1 : 0;
  // Text left over refuses the value: "1e3" stops at the e and "12.5x" at the x. In "+-5" the plus
  // was kept on purpose, so from_chars finds no number there instead of reading -5.
  const std::from_chars_result r = std::from_chars(text + from, text + length, *value, std::chars_format::fixed);
  return r.ec == std::errc() && r.ptr == text + length && std::isfinite(*value);
}

std::string point_text(const char* what, const char* text, size_t length, const char* expected) {
  return std::string(what) + " \"" + shown_text(text, length) + "\" is not " + expected;
}

}  // namespace

std::string shown_text(const char* text, size_t length, size_t max_bytes) {
  std::string shown;
  // max_bytes bounds the bytes read, not the text produced: an escaped byte becomes four
  // characters, so 40 bytes may show as 160 before the dots. Quotes and backslashes are escaped
  // too, so the quoted text in a message has a clear end.
  for (size_t i = 0; i < length && i < max_bytes; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02x", c);
      shown += escaped;
    }
  }
  if (length > max_bytes) shown += "...";
  return shown;
}

bool TrackBuilder::fail(uint64_t line, const std::string& what) {
  problem = shown_text(file_name, strlen(file_name), 4096) + ": ";
  // Lines count from 1, which leaves 0 free to mean that no line applies.
  if (line != 0) problem += "line " + std::to_string(line) + ": ";
  problem += what;
  return false;
}

bool TrackBuilder::failPoint(uint64_t line, const std::string& what) {
  // The point is not yet stored, so its number, counted from 1, is the stored count plus one. The
  // line is already in the text, so fail gets 0 and does not write it a second time.
  return fail(0, "point " + std::to_string(points.size() + 1) + " (line " + std::to_string(line) + "): " + what);
}

bool TrackBuilder::add(uint64_t line, TimeForms forms, const char* time_text, size_t time_length,
                       const char* latitude_text, size_t latitude_length, const char* longitude_text,
                       size_t longitude_length) {
  // Tested before any parsing: a track may hold exactly kMaxPoints points, and the next one is
  // refused whatever its text.
  if (points.size() == ReferenceTrack::kMaxPoints) {
    return failPoint(line, "more points than the " + std::to_string(ReferenceTrack::kMaxPoints) +
                               " a track may hold");
  }
  TrackPoint p;
  // Unix seconds hold no date separator.
  const bool iso = forms == kIsoTimes || memchr(time_text, 'T', time_length) != nullptr;
  // Where both forms are allowed, a capital T decides: "2026-12-30T12:00:00Z" is read as ISO and
  // "1700000000" as Unix seconds. The forms are not tried in turn, so a bad ISO time is not given
  // a second chance as seconds.
  if (!(iso ? parse_iso_time(time_text, time_length, &p.time_ms)
            : parse_unix_seconds(time_text, time_length, &p.time_ms))) {
    return failPoint(line, point_text("time", time_text, time_length,
                                      forms == kIsoTimes ? "an ISO 8601 time such as 2026-12-30T12:00:00Z"
                                                         : "an ISO 8601 time or Unix seconds"));
  }
  // The range is tested only after a successful parse, as p.latitude may hold no value otherwise.
  // Both ends, -90 and 90, are allowed.
  if (!parse_degrees(latitude_text, latitude_length, &p.latitude) || p.latitude < -90.0 || p.latitude > 90.0) {
    return failPoint(line, point_text("latitude", latitude_text, latitude_length,
                                      "a decimal number of degrees from -90 to 90"));
  }
  if (!parse_degrees(longitude_text, longitude_length, &p.longitude) || p.longitude < -180.0 ||
      p.longitude > 180.0) {
    return failPoint(line, point_text("longitude", longitude_text, longitude_length,
                                      "a decimal number of degrees from -180 to 180"));
  }
  // The first point starts no new segment, as segment_starts holds only indices above 0; a request
  // made before it is dropped below.
  if (!points.empty()) {
    if (segment_pending) segment_starts.push_back(points.size());
    // Each point is compared with the one just before it, not with the latest so far: times 10, 5,
    // 7 count one point out of order. The counter rises only for an earlier point, and its old
    // value of 0 picks out the first, whose index is the size before it is pushed.
    if (p.time_ms < points.back().time_ms && out_of_order++ == 0) {
      first_out_of_order = points.size();
      first_out_of_order_line = line;
    }
  }
  segment_pending = false;
  points.push_back(p);
  return true;
}

bool TrackBuilder::finish(ReferenceTrack* track, std::string* warning) {
  warning->clear();
  if (points.size() < 2) {
    return fail(0, "holds " + std::to_string(points.size()) + (points.size() == 1 ? " point" : " points") +
                       "; a track needs at least two, at different times");
  }
  if (out_of_order > 0) {
    // The times must be taken before the sort, because first_out_of_order is an index in file
    // order. It is at least 1, so the point before it exists.
    char was[kTimeTextSize], before[kTimeTextSize];
    format_time(points[first_out_of_order].time_ms, was, sizeof was);
    format_time(points[first_out_of_order - 1].time_ms, before, sizeof before);
    *warning = shown_text(file_name, strlen(file_name), 4096) + ": " +
               std::to_string(out_of_order) + (out_of_order == 1 ? " point is" : " points are") +
               " earlier than the point before (the first: point " + std::to_string(first_out_of_order + 1) +
               " (line " + std::to_string(first_out_of_order_line) + ") at " + was + ", after " + before +
               "); the track is used sorted by time, as one segment";
    std::stable_sort(points.begin(), points.end(),
                     [](const TrackPoint& a, const TrackPoint& b) { return a.time_ms < b.time_ms; });
    // The starts are indices in file order and would mark the wrong points after sorting, so at()
    // would report gaps that are not there.
    segment_starts.clear();
  }
  // The points are in time order by now, sorted above or never out of order, so equal ends mean
  // that all times are equal.
  if (points.front().time_ms == points.back().time_ms) {
    char at[kTimeTextSize];
    format_time(points.front().time_ms, at, sizeof at);
    return fail(0, "spans no time: all " + std::to_string(points.size()) + " points are at " + at);
  }
  // adopt swaps the vectors out and clears them, so the builder holds no points afterwards and a
  // second finish would refuse.
  track->adopt(&points, &segment_starts);
  return true;
}

}  // namespace ombrix_track
