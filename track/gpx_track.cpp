// GPX tracks; see gpx_track.h.
#include "gpx_track.h"

#include <string.h>

namespace ombrix_track {

namespace {

// Expat names an element of a namespace "URI local": the separator cannot
// appear in either.
const XML_Char kNamespaceSeparator = ' ';
// No GPX time is longer; a longer text is not read in whole.
const size_t kMaxTimeText = 64;

// The local name of an element and its namespace ("" when it has none).
const char* local_name(const XML_Char* name, std::string* uri) {
  // For example, "urn:x trk" gives the namespace "urn:x" and the local name "trk". The result
  // points into name, so it lasts no longer than name does.
  const char* space = strrchr(name, kNamespaceSeparator);
  if (space == nullptr) {
    uri->clear();
    return name;
  }
  uri->assign(name, static_cast<size_t>(space - name));
  return space + 1;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

GpxTrack::GpxTrack(TrackBuilder* builder) : points(builder) {
  parser = XML_ParserCreateNS("UTF-8", kNamespaceSeparator);
  // A constructor has no result to return, so the null parser is kept and feed refuses the track
  // because of it.
  if (parser == nullptr) return;
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, startElement, endElement);
  XML_SetCharacterDataHandler(parser, text);
  // Entities are declared only in a document type declaration, so refusing
  // that refuses them all.
  XML_SetStartDoctypeDeclHandler(parser, doctype);
  // No external entity or DTD is ever fetched: no handler is set for them,
  // and parameter entities are not parsed.
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

GpxTrack::~GpxTrack() {
  if (parser != nullptr) XML_ParserFree(parser);
}

void GpxTrack::stop() {
  // XML_FALSE makes the stop final: XML_Parse then returns an error, which ends feed. Expat may
  // still deliver a few callbacks after the stop, so the handlers check stopped themselves and
  // leave the first error in place.
  if (stopped) return;
  stopped = true;
  XML_StopParser(parser, XML_FALSE);
}

void XMLCALL GpxTrack::doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  GpxTrack* g = static_cast<GpxTrack*>(self);
  g->points->fail(XML_GetCurrentLineNumber(g->parser),
                  "a document type declaration is not accepted (it could declare entities); a GPX file needs none");
  g->stop();
}

void XMLCALL GpxTrack::startElement(void* self, const XML_Char* name, const XML_Char** attributes) {
  static_cast<GpxTrack*>(self)->start(name, attributes);
}

void XMLCALL GpxTrack::endElement(void* self, const XML_Char*) { static_cast<GpxTrack*>(self)->end(); }

void XMLCALL GpxTrack::text(void* self, const XML_Char* data, int length) {
  GpxTrack* g = static_cast<GpxTrack*>(self);
  // Only text directly inside a point's time counts; text of an element nested in it is skipped.
  if (g->stopped || g->level != kTime || g->skipping != 0) return;
  // Expat may hand over one text in several pieces, so the bound is on the sum, checked before
  // appending. Surrounding white space counts towards it, as it is trimmed only in endPoint.
  if (g->time.size() + static_cast<size_t>(length) > kMaxTimeText) {
    g->points->failPoint(g->point_line, "its time is longer than " + std::to_string(kMaxTimeText) + " characters");
    g->stop();
    return;
  }
  g->time.append(data, static_cast<size_t>(length));
}

void GpxTrack::start(const XML_Char* name, const XML_Char** attributes) {
  if (stopped) return;
  // Inside a skipped element only the depth is kept. For a wpt holding a name, skipping goes 1, 2,
  // 1, 0, and at 0 the level that was current before the wpt applies again.
  if (skipping != 0) {
    ++skipping;
    return;
  }
  std::string uri;
  const char* local = local_name(name, &uri);
  if (level == kOutside) {
    if (strcmp(local, "gpx") != 0) {
      points->fail(XML_GetCurrentLineNumber(parser),
                   "not a GPX file: its root element is <" + shown_text(local, strlen(local)) + ">, not <gpx>");
      stop();
      return;
    }
    // The root may be in any namespace, or none; whichever it uses is the one its track elements
    // must share.
    gpx_namespace = uri;
    level = kGpx;
    return;
  }
  // Only elements of the document's own namespace are the track's.
  const bool ours = uri == gpx_namespace;
  if (ours && level == kGpx && strcmp(local, "trk") == 0) {
    level = kTrk;
    // newSegment only sets a flag that the next added point uses up, so calling it for both trk
    // and trkseg starts one segment, and an empty trkseg adds none.
    points->newSegment();
  } else if (ours && level == kTrk && strcmp(local, "trkseg") == 0) {
    level = kTrkseg;
    points->newSegment();
  } else if (ours && level == kTrkseg && strcmp(local, "trkpt") == 0) {
    level = kTrkpt;
    // The point is checked only at its end tag, so the line of its start tag is kept for the
    // messages.
    point_line = XML_GetCurrentLineNumber(parser);
    // latitude and longitude still hold the previous point's text, so these flags alone tell
    // whether this point gave its own.
    has_latitude = has_longitude = has_time = false;
    time.clear();
    // Expat passes names and values in turn, ended by a null name. An attribute with a prefix
    // arrives with its namespace in front, so it does not match "lat" or "lon".
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
      if (strcmp(a[0], "lat") == 0) {
        latitude = a[1];
        has_latitude = true;
      } else if (strcmp(a[0], "lon") == 0) {
        longitude = a[1];
        has_longitude = true;
      }
    }
  } else if (ours && level == kTrkpt && strcmp(local, "time") == 0) {
    if (has_time) {
      points->failPoint(point_line, "it has more than one time");
      stop();
      return;
    }
    level = kTime;
    has_time = true;
  } else {
    // Besides unknown elements, this takes known ones in the wrong place, such as a trkpt directly
    // under trk.
    skipping = 1;
  }
}

bool GpxTrack::endPoint() {
  // When both attributes are missing, the message names lat.
  if (!has_latitude || !has_longitude) {
    return points->failPoint(point_line, has_latitude ? "it has no lon attribute" : "it has no lat attribute");
  }
  if (!has_time) return points->failPoint(point_line, "it has no time");
  // Writers may put line breaks or indentation around the time; the time parser gets the text
  // without them.
  size_t from = 0, to = time.size();
  while (from < to && blank(time[from])) ++from;
  while (to > from && blank(time[to - 1])) --to;
  return points->add(point_line, TrackBuilder::kIsoTimes, time.data() + from, to - from, latitude.data(),
                     latitude.size(), longitude.data(), longitude.size());
}

void GpxTrack::end() {
  if (stopped) return;
  // The end of the outermost skipped element brings the count to 0 without touching level, since
  // its start did not change level either.
  if (skipping != 0) {
    --skipping;
    return;
  }
  // No name needs comparing: expat has already matched the end tag to its start tag, and skipped
  // elements were dealt with above, so this end belongs to the current level.
  switch (level) {
    case kTime: level = kTrkpt; break;
    case kTrkpt:
      level = kTrkseg;
      // The point is added only here, once its time element has been read.
      if (!endPoint()) stop();
      break;
    case kTrkseg: level = kTrk; break;
    case kTrk: level = kGpx; break;
    case kGpx: level = kDone; break;
    case kOutside:
    case kDone: break;
  }
}

bool GpxTrack::feed(const char* data, size_t size, bool last) {
  if (parser == nullptr) return points->fail(0, "no memory for the XML parser");
  // Expat takes an int length: larger pieces go in parts.
  const size_t kPiece = 1u << 30;
  // The body runs once even for size 0, so that an empty last call still tells expat that the
  // document is complete.
  do {
    const size_t n = size < kPiece ? size : kPiece;
    // Only the piece that uses up the remaining bytes may be marked final; an earlier one would
    // end the document too soon.
    const bool final = last && n == size;
    if (XML_Parse(parser, data, static_cast<int>(n), final ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      // After a stop the builder already holds the real reason, which expat's own message about
      // the aborted parse must not replace.
      if (!stopped) {
        points->fail(XML_GetCurrentLineNumber(parser),
                     std::string("not well-formed XML: ") + XML_ErrorString(XML_GetErrorCode(parser)));
      }
      return false;
    }
    data += n;
    size -= n;
  } while (size > 0);
  if (last && level != kDone) return points->fail(0, "the gpx element does not end");
  return true;
}

}  // namespace ombrix_track
