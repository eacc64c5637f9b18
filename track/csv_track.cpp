// CSV tracks; see csv_track.h.
#include "csv_track.h"

#include <string.h>
#include <strings.h>

#include "reference_track.h"

namespace ombrix_track {

namespace {

// A carriage return counts as blank, so the end of a CRLF line is trimmed away with the last cell.
// A newline needs no mention here because feed cuts lines at it.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void trim(const char** text, size_t* length) {
  while (*length > 0 && blank(**text)) {
    ++*text;
    --*length;
  }
  while (*length > 0 && blank((*text)[*length - 1])) --*length;
}

}  // namespace

bool CsvTrack::line(const char* text, size_t length) {
  ++line_number;
  trim(&text, &length);
  if (length == 0) return true;
  // Blank lines have returned already, so the header may follow some of them. It is accepted only
  // as the first line with content; a later one is read as a row.
  const bool first = !seen_content;
  seen_content = true;
  static const char kHeader[] = "time,lat,lon";
  if (first && length == sizeof kHeader - 1 && strncasecmp(text, kHeader, length) == 0) return true;
  const char* cells[3];
  size_t lengths[3];
  size_t n = 0;
  const char* end = text + length;
  // n ends as the number of cells found: "a,b" leaves it at 2 and is refused below, while a comma
  // after the third cell, as in "a,b,c,", is refused inside the loop.
  for (const char* at = text; n < 3; ++n) {
    const char* comma = static_cast<const char*>(memchr(at, ',', static_cast<size_t>(end - at)));
    cells[n] = at;
    lengths[n] = static_cast<size_t>((comma != nullptr ? comma : end) - at);
    trim(&cells[n], &lengths[n]);
    if (comma == nullptr) {
      ++n;
      break;
    }
    at = comma + 1;
    if (n == 2) return points->fail(line_number, "more than three cells; expected time,lat,lon");
  }
  if (n != 3) return points->fail(line_number, "fewer than three cells; expected time,lat,lon");
  return points->add(line_number, TrackBuilder::kIsoOrUnixTimes, cells[0], lengths[0], cells[1], lengths[1],
                     cells[2], lengths[2]);
}

bool CsvTrack::feed(const char* data, size_t size, bool last) {
  const char* end = data + size;
  while (data < end) {
    const char* newline = static_cast<const char*>(memchr(data, '\n', static_cast<size_t>(end - data)));
    const size_t piece = static_cast<size_t>((newline != nullptr ? newline : end) - data);
    // Checked before anything is appended, so partial never outgrows the bound even if no newline
    // ever comes. The line is not counted until line() runs, hence the + 1.
    if (partial.size() + piece > ReferenceTrack::kMaxCsvLineBytes) {
      return points->fail(line_number + 1, "longer than the " + std::to_string(ReferenceTrack::kMaxCsvLineBytes) +
                                               " bytes a line may have");
    }
    if (newline == nullptr) {
      partial.append(data, piece);
      break;
    }
    bool ok;
    // A line that lies whole within this piece is parsed in place; only one split across calls is
    // joined in partial first.
    if (partial.empty()) {
      ok = line(data, piece);
    } else {
      partial.append(data, piece);
      ok = line(partial.data(), partial.size());
      partial.clear();
    }
    if (!ok) return false;
    data = newline + 1;
  }
  // The file's last line may lack its newline.
  if (last && !partial.empty()) {
    std::string rest;
    rest.swap(partial);
    return line(rest.data(), rest.size());
  }
  return true;
}

}  // namespace ombrix_track
