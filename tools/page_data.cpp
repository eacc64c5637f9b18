// The page's data statements; see page_data.h.
#include "page_data.h"

#include <inttypes.h>
#include <math.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "exchange_text.h"
#include "explain_printer.h"
#include "trace_format.h"

namespace trace_tools {

namespace {

// Integers up to this magnitude are exact in the script's doubles; times
// from a chunk's base stay within half of it, so that their differences do.
const int64_t kExact = 1LL << 53;
const int64_t kPlaceable = kExact / 2;

void add(std::string* to, const char* format, ...) __attribute__((format(printf, 2, 3)));
void add(std::string* to, const char* format, ...) {
  char text[128];
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n > 0 && static_cast<size_t>(n) < sizeof text) {
    to->append(text, static_cast<size_t>(n));
  } else if (n > 0) {
    const size_t at = to->size();
    to->resize(at + static_cast<size_t>(n) + 1);
    vsnprintf(&(*to)[at], static_cast<size_t>(n) + 1, format, again);
    to->resize(at + static_cast<size_t>(n));
  }
  va_end(again);
}

// A string for the script inside a <script> element: JSON escapes, and
// "<", ">" and "&" escaped too, so that no text from the trace can end the
// element. Bytes beyond ASCII come from the file and are not taken for UTF-8.
void add_string(std::string* to, const std::string& text) {
  to->push_back('"');
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      to->push_back('\\');
      to->push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f || c == '<' || c == '>' || c == '&') {
      add(to, "\\u%04x", c);
    } else {
      to->push_back(static_cast<char>(c));
    }
  }
  to->push_back('"');
}

// put_escaped's text, as --explain prints it.
std::string escaped(const char* text) {
  char* bytes = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&bytes, &size);
  if (memory == nullptr) return "?";
  put_escaped(text, memory);
  fclose(memory);
  std::string result(bytes, size);
  free(bytes);
  return result;
}

// What a writer of --explain's words writes, as a string.
template <typename Write>
std::string written(Write write) {
  char* bytes = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&bytes, &size);
  if (memory == nullptr) return "?";
  write(memory);
  fclose(memory);
  std::string result(bytes, size);
  free(bytes);
  return result;
}

// A number printed with printf's format, written so that the script gives
// back the same text: as a literal where the double it reads prints so again
// (finite, at most 15 digits; the script keeps a negative zero's sign), else
// as the text.
void add_printed(std::string* to, double value, int decimals) {
  char text[400];
  snprintf(text, sizeof text, "%.*f", decimals, value);
  if (isfinite(value) && fabs(value) < 1e14) {
    to->append(text);
  } else {
    add_string(to, text);
  }
}

// A position's %.7f digits as an integer, or false for "-0.0000000".
bool degree_digits(double degrees, int64_t* digits) {
  char text[32];
  snprintf(text, sizeof text, "%.7f", degrees);
  std::string kept;
  for (const char* p = text; *p != 0; ++p) {
    if (*p != '.') kept.push_back(*p);
  }
  *digits = strtoll(kept.c_str(), nullptr, 10);
  return !(*digits == 0 && text[0] == '-');
}

void add_degrees(std::string* to, double degrees, int64_t* last) {
  int64_t digits = 0;
  if (degree_digits(degrees, &digits)) {
    add(to, "%" PRId64 ",", digits - *last);
  } else {
    add_string(to, "-0.0000000");
    to->push_back(',');
  }
  *last = digits;
}

void add_seven(std::string* to, double degrees) {
  char text[32];
  snprintf(text, sizeof text, "%.7f", degrees);
  add_string(to, text);
}

}  // namespace

const std::string PageData::Chunk::* const PageData::kChunkLists[kChunkListCount] = {
    &Chunk::words,   &Chunk::classes, &Chunk::calls,      &Chunk::kinds, &Chunk::times,     &Chunk::answers,
    &Chunk::offsets, &Chunk::fixes,   &Chunk::injections, &Chunk::lates, &Chunk::callbacks, &Chunk::doubts,
    &Chunk::late_texts, &Chunk::references};

int64_t PageData::place(int64_t ns) {
  int64_t offset = 0;
  if (chunk.has_base && !__builtin_sub_overflow(ns, chunk.base, &offset) && offset <= kPlaceable &&
      offset >= -kPlaceable) {
    return offset;
  }
  flush();
  chunk.has_base = true;
  chunk.base = ns;
  return 0;
}

void PageData::entry() {
  size_t bytes = 0;
  for (const std::string Chunk::*list : kChunkLists) bytes += (chunk.*list).size();
  if (++chunk.entries >= kPageChunkEntries || bytes >= kPageChunkBytes) flush();
}

std::string PageData::word(const std::string& text) {
  auto found = words.find(text);
  std::string ref;
  if (found != words.end()) {
    add(&ref, "%zu", found->second);
    return ref;
  }
  if (words.size() >= kPageMaxWords || table_bytes + text.size() > kPageMaxTableBytes) {
    add_string(&ref, text);
    return ref;
  }
  table_bytes += text.size();
  const size_t index = words.size();
  words.emplace(text, index);
  add_string(&chunk.words, text);
  chunk.words.push_back(',');
  add(&ref, "%zu", index);
  return ref;
}

std::string PageData::classOf(const ombrix_trace::Exchange& e) {
  const char* method = method_of(e);
  if (method_raw != method) {
    method_raw = method;
    method_text = escaped(method);
  }
  FixView fix;
  InjectionView injected;
  const bool has_fix = fix_of(e, &fix);
  const bool has_injection = injection_of(e, &injected);
  uint32_t flags = (e.answered ? kPageAnswered : 0) | (e.timed_out ? kPageTimedOut : 0) |
                   (e.outcome_missing ? kPageOutcomeMissing : 0) | (e.has_outcome ? kPageOutcome : 0) |
                   (e.has_code ? kPageCode : 0) |
                   (e.has_outcome && e.result == kTraceResultFailed ? kPageSendFailed : 0);
  if (has_fix) {
    flags |= kPageFix | (fix.position_valid ? kPageFixPosition : 0) | (fix.latitude_valid ? kPageLatitudeValid : 0) |
             (fix.longitude_valid ? kPageLongitudeValid : 0) | (fix.uncertainty_valid ? kPageUncertaintyValid : 0) |
             (fix.timestamp_valid ? kPageTimestampValid : 0);
  }
  if (has_injection) flags |= kPageInjection | (injected.position_valid ? kPageInjectionPosition : 0);
  std::string tuple = "[";
  if (e.has_thread) add(&tuple, "%" PRIu32 ",", e.thread); else tuple += "null,";
  add(&tuple, "%" PRIu32 ",%" PRIu32 ",%" PRId32 ",", flags, e.id, e.answered ? e.status : 0);
  if (e.has_outcome) {
    tuple += word(result_name(e.result));
    add(&tuple, ",%" PRId32 ",", e.send_rc);
  } else {
    tuple += "null,null,";
  }
  if (e.has_code) add(&tuple, "%" PRId32 ",", e.code); else tuple += "null,";
  tuple += word(method_text) + "," + word(request_name(e.id)) + ",";
  char cause[160];
  tuple += e.has_code ? word(code_cause(e, cause, sizeof cause)) : std::string("null");
  tuple += ",";
  if (!e.has_seq) {
    tuple += "null";
  } else if (e.seq <= static_cast<uint64_t>(kExact) && e.call <= static_cast<uint64_t>(kExact)) {
    add(&tuple, "%" PRId64, static_cast<int64_t>(e.seq) - static_cast<int64_t>(e.call));
  } else {
    add(&tuple, "\"%" PRIu64 "\"", e.seq);
  }
  int32_t request_word = 0;
  if (request_word_of(e, &request_word)) add(&tuple, ",%" PRId32, request_word); else tuple += ",null";
  tuple += ",";
  tuple += e.has_outcome ? word(send_code_meaning(e.send_rc)) : std::string("null");
  const char* given_up = given_up_reason(e.given_up);
  tuple += ",";
  tuple += given_up != nullptr ? word(given_up) : std::string("null");
  tuple += "]";

  auto found = classes.find(tuple);
  if (found != classes.end()) {
    std::string ref;
    add(&ref, "%zu", found->second);
    return ref;
  }
  if (classes.size() >= kPageMaxClasses || table_bytes + tuple.size() > kPageMaxTableBytes) return tuple;
  table_bytes += tuple.size();
  const size_t index = classes.size();
  classes.emplace(tuple, index);
  chunk.classes += tuple + ",";
  std::string ref;
  add(&ref, "%zu", index);
  return ref;
}

void PageData::session(const ombrix_trace::TraceSession& s) {
  flush();
  ++session_index;
  std::string text = "<script>S({v:";
  add(&text, "%" PRIu32 ",lib:", s.version);
  add_string(&text, escaped(s.library.c_str()));
  add(&text, ",pid:%" PRIu32 ",clk:%s,wall:\"%" PRId64 "\",boot:\"%" PRId64 "\",fix:%" PRId32 ",cap:\"%" PRIu64
             "\",rot:%d,off:%" PRIu64 "})</script>\n",
      s.pid, s.has_clocks ? "true" : "false", s.wall_ns, s.boot_ns, s.fix_setting, s.max_bytes,
      s.reason == kTraceStartRotation ? 1 : 0, s.offset);
  fputs(text.c_str(), out);
}

void PageData::call(const ombrix_trace::Exchange& e) {
  const int64_t at = place(e.request_ns);
  add(&chunk.calls, "%" PRId64 ",", static_cast<int64_t>(e.call - last_call));
  last_call = e.call;
  chunk.kinds += classOf(e) + ",";
  add(&chunk.times, "%" PRId64 ",", at - chunk.last_call_time);
  chunk.last_call_time = at;
  // --explain prints the round trip converted to a double; the script
  // reads any integer literal to that same double.
  int64_t round_trip = 0;
  if (!e.answered) {
    chunk.answers += "null,";
  } else if (!__builtin_sub_overflow(e.answer_ns, e.request_ns, &round_trip)) {
    add(&chunk.answers, "%" PRId64 ",", round_trip);
  } else {
    add(&chunk.answers, "%.17g,", static_cast<double>(e.answer_ns) - static_cast<double>(e.request_ns));
  }
  add(&chunk.offsets, "%" PRId64 ",", static_cast<int64_t>(e.request_offset - last_offset));
  last_offset = e.request_offset;
  FixView fix;
  if (fix_of(e, &fix) && fix.position_valid) {
    add_degrees(&chunk.fixes, fix.latitude, &last_latitude);
    add_degrees(&chunk.fixes, fix.longitude, &last_longitude);
    add_printed(&chunk.fixes, static_cast<double>(fix.uncertainty), 1);
    chunk.fixes += ",";
  }
  InjectionView injected;
  if (injection_of(e, &injected)) {
    chunk.injections += "[";
    if (injected.position_valid) {
      add_seven(&chunk.injections, injected.latitude);
      chunk.injections += ",";
      add_seven(&chunk.injections, injected.longitude);
    } else {
      chunk.injections += "null,null";
    }
    add(&chunk.injections, ",%" PRIu32 ",%d],", injected.hepe, injected.ap_count);
  }
  if (e.answered && e.doubt.earlier_call != 0) {
    add(&chunk.doubts, "%zu,", chunk.call_count);
    add_string(&chunk.doubts, written([&](FILE* text) {
                 put_doubt_explain(e.doubt, e.id, e.answer_ns, e.session, false, text);
               }));
    chunk.doubts += ",";
  }
  if (e.extra != nullptr) comparison(e.extra->reference);
  ++chunk.call_count;
  entry();
}

void PageData::comparison(const ReferenceMatch& m) {
  if (m.result != kReferenceCompared) {
    add(&chunk.references, "%d,", static_cast<int>(m.result));
    return;
  }
  add(&chunk.references, "%" PRIu32 ",",
      kPageCompared | (m.has_uncertainty ? kPageHasUncertainty : 0) | (m.within ? kPageWithin : 0));
  add_printed(&chunk.references, m.error_m, 1);
  chunk.references += ",";
  add_degrees(&chunk.references, m.reference_latitude, &last_reference_latitude);
  add_degrees(&chunk.references, m.reference_longitude, &last_reference_longitude);
}

void PageData::reference(const std::string& report, size_t track_points, const TrackOutline& outline) {
  flush();
  std::string text = "<script>R({report:";
  add_string(&text, report);
  text += ",names:[";
  for (int r = kReferenceCompared; r <= kReferenceInGap; ++r) {
    if (r != kReferenceCompared) text += ",";
    add_string(&text, reference_result_name(static_cast<ReferenceResult>(r)));
  }
  add(&text, "],points:%zu,cell:%.9g,base:%.9g,most:%zu,p:[", track_points, outline.cell_degrees, kOutlineCellDegrees,
      kOutlineMaxPoints);
  int64_t latitude = 0, longitude = 0;
  std::string lines;
  for (size_t n = 0; n < outline.points.size(); ++n) {
    const OutlinePoint& point = outline.points[n];
    const int64_t a = llround(point.latitude * 1e7), o = llround(point.longitude * 1e7);
    add(&text, "%s%" PRId64 ",%" PRId64, n == 0 ? "" : ",", a - latitude, o - longitude);
    latitude = a;
    longitude = o;
    if (point.begins_line) add(&lines, "%s%zu", lines.empty() ? "" : ",", n);
  }
  text += "],g:[" + lines + "]})</script>\n";
  fputs(text.c_str(), out);
}

void PageData::late(const ombrix_trace::LateAnswer& late) {
  const ombrix_trace::TraceCard& c = *late.card;
  const int64_t at = place(c.time_ns);
  add(&chunk.lates, "%" PRId64 ",%" PRIu32 ",%" PRId32 ",%" PRIu64 ",%" PRId64 ",", at - chunk.last_late_time, c.id,
      c.status, late.for_call, static_cast<int64_t>(c.offset - last_late_offset));
  if (c.has_thread) add(&chunk.lates, "%" PRIu32 ",", c.thread); else chunk.lates += "null,";
  chunk.last_late_time = at;
  last_late_offset = c.offset;
  // The words of an answer that names a request, or may be an earlier
  // call's; the script has those of the others.
  if (c.has_seq || (late.for_call == 0 && late.doubt.earlier_call != 0)) {
    add(&chunk.late_texts, "%zu,", chunk.late_count);
    add_string(&chunk.late_texts, written([&](FILE* text) {
                 if (c.has_seq) put_named_request_explain(c.seq, text);
                 else put_doubt_explain(late.doubt, c.id, c.time_ns, late.session, true, text);
               }));
    chunk.late_texts += ",";
  }
  ++chunk.late_count;
  entry();
}

void PageData::callback(const ombrix_trace::TraceCard& c) {
  const int64_t at = place(c.time_ns);
  const bool event = c.kind == kTraceEvent;
  add(&chunk.callbacks, "%" PRId64 ",%d,", at - chunk.last_callback_time, event ? 0 : 1);
  if (event) add(&chunk.callbacks, "%" PRIu32 ",", c.id); else add(&chunk.callbacks, "%" PRId32 ",", c.error);
  if (c.has_thread) add(&chunk.callbacks, "%" PRIu32 ",", c.thread); else chunk.callbacks += "null,";
  chunk.last_callback_time = at;
  entry();
}

void PageData::flush() {
  if (chunk.entries > 0) {
    fprintf(out, "<script>X({s:%d,b:\"%" PRId64 "\",", session_index, chunk.base);
    static const char* const kNames[kChunkListCount] = {"w", "k", "c", "t", "q", "a", "o",
                                                         "f", "i", "l", "e", "x", "y", "r"};
    for (size_t n = 0; n < kChunkListCount; ++n) {
      const std::string& list = chunk.*kChunkLists[n];
      fprintf(out, "%s%s:[", n == 0 ? "" : "],", kNames[n]);
      // Every element is written with its comma; the last one goes.
      fwrite(list.data(), 1, list.empty() ? 0 : list.size() - 1, out);
    }
    fputs("]})</script>\n", out);
  }
  chunk = Chunk();
}

}  // namespace trace_tools
