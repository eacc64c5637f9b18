// The data of the page of --html, written as the trace streams past, in
// chunks of columns that the page's own script (html_page_script.cpp) reads
// into typed arrays. A million calls take about 40 bytes each: times and
// offsets are differences, and what calls share (thread, id, flags, status,
// codes and the tool's words for them) is one "class" tuple that a call
// names by number. The script rebuilds --explain's paragraph of a call from
// this record with --explain's words, which the tool writes into the page
// (the method, the request's name, the result, the code's meaning), and
// every number the paragraph prints is carried so that it comes out as
// printf prints it.
//
// The statements, each in a <script> of its own:
//   S({v, lib, pid, clk, wall, boot, fix, cap, rot, off})  a session's header
//   X({s, b, w, k, c, t, q, a, o, f, i, l, e, x, y, r})    a chunk
//   R({report, names, points, cell, base, most, p, g})     the reference track
//   E({n, d, o, t})                                        the end
// In a chunk: s the session (index of its S, -1 before any header); b the
// boot-clock base in ns (a string: int64); w words and k classes new to the
// page, appended to its tables in order. Per call: c the call number's
// difference to the previous call's; t its class (an index, or the tuple
// itself once the table is full); q its request time in ns from b, as a
// difference to the previous call's in the chunk; a the round trip in ns
// (null without an answer); o its request card's offset as a difference. f: for each call whose class has a fix with a valid position,
// latitude and longitude as differences of their %.7f digits (a string
// where that is the text "-0.0000000") and the uncertainty as its %.1f text
// (a string where the number would not read back as that text). i: for each
// injection, [latitude, longitude (%.7f, null without a position), hepe,
// access points]. l: per late answer, 6 numbers: time difference as q, id,
// status, the call it follows (0 none), offset difference, thread (null
// none). e: per callback, 4: time difference, 0 event or 1 error, its id or
// error, thread. x: for each call whose answer may be an earlier call's, its
// place among the chunk's calls and --explain's line that says so. y: for
// each late answer that names a request, or may be an earlier call's, its
// place among the chunk's late answers and --explain's words for it after
// the card's offset. r: with a reference track, per call its comparison:
// the ReferenceResult where the fix was not compared, else kPageCompared
// with kPageHasUncertainty and kPageWithin, then the error's %.1f text (as
// f's uncertainty) and the reference position as differences of its %.7f
// digits (as f's, with a running value of their own).
//
// R, at most once, before E: report, the text the report of --reference
// prints; names, the words of each ReferenceResult; points, the track's;
// cell, the thinning's cell in degrees (track_outline.h), base the cell it
// starts from and most the outline's bound; p, the outline's points as
// differences of their latitude and longitude in 1e-7 degrees; g, the
// indices of the points that begin a line.
//
// A class: [thread or null, flags (kPage... below), id, status, result word,
// send_rc, code, method word, request-name word, code-meaning word (with the
// cause the trace shows), seq (its difference to the call number, or a
// string of the seq itself; null without one), request word, send-code
// word, given-up word (why the pairing gave up on the call)]; a word is an
// index into the words, or the text itself once that table is full. Absent
// values are null.
#ifndef OMBRIX_TOOLS_PAGE_DATA_H
#define OMBRIX_TOOLS_PAGE_DATA_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <unordered_map>

#include "reference_match.h"
#include "trace_exchange.h"
#include "track_outline.h"

namespace trace_tools {

// A class's flags.
constexpr uint32_t kPageAnswered = 1;
constexpr uint32_t kPageTimedOut = 2;
constexpr uint32_t kPageOutcomeMissing = 4;
constexpr uint32_t kPageOutcome = 8;
constexpr uint32_t kPageCode = 16;
constexpr uint32_t kPageFix = 32;
constexpr uint32_t kPageFixPosition = 64;
constexpr uint32_t kPageLatitudeValid = 128;
constexpr uint32_t kPageLongitudeValid = 256;
constexpr uint32_t kPageUncertaintyValid = 512;
constexpr uint32_t kPageTimestampValid = 1024;
constexpr uint32_t kPageInjection = 2048;
constexpr uint32_t kPageInjectionPosition = 4096;
constexpr uint32_t kPageSendFailed = 8192;

// A compared fix's code in r, above every ReferenceResult.
constexpr uint32_t kPageCompared = 8;
constexpr uint32_t kPageHasUncertainty = 2;
constexpr uint32_t kPageWithin = 1;

// Bounds of what the page's tables hold (a crafted trace could name a new
// method or thread on every card): beyond them values are written in place.
const size_t kPageMaxWords = 1 << 16;
const size_t kPageMaxClasses = 1 << 16;
const size_t kPageMaxTableBytes = 8u << 20;
// Calls, late answers and callbacks per chunk, and its bytes: a chunk is
// written when it reaches either.
const size_t kPageChunkEntries = 4096;
const size_t kPageChunkBytes = 4u << 20;

class PageData {
 public:
  explicit PageData(FILE* out) : out(out) {}
  PageData(const PageData&) = delete;
  PageData& operator=(const PageData&) = delete;

  void session(const ombrix_trace::TraceSession& s);
  void call(const ombrix_trace::Exchange& e);
  void late(const ombrix_trace::LateAnswer& late);
  void callback(const ombrix_trace::TraceCard& card);
  // The R statement: the report's text, the track's size and its outline.
  void reference(const std::string& report, size_t track_points, const TrackOutline& outline);
  // Writes what is pending.
  void flush();

 private:
  struct Chunk {
    bool has_base = false;
    int64_t base = 0;
    int64_t last_call_time = 0, last_late_time = 0, last_callback_time = 0;
    size_t entries = 0;
    size_t call_count = 0, late_count = 0;
    std::string words, classes, calls, kinds, times, answers, offsets, fixes, injections, lates, callbacks, doubts,
        late_texts, references;
  };
  // The chunk's lists in the order of the X statement.
  static const size_t kChunkListCount = 14;
  static const std::string Chunk::* const kChunkLists[kChunkListCount];

  // The time of an entry as ns from the chunk's base, starting a new chunk
  // where it would not be exact in a double.
  int64_t place(int64_t ns);
  std::string word(const std::string& text);
  std::string classOf(const ombrix_trace::Exchange& e);
  void entry();
  void comparison(const ReferenceMatch& m);

  FILE* out;
  Chunk chunk;
  int session_index = -1;
  uint64_t last_call = 0, last_offset = 0, last_late_offset = 0;
  int64_t last_latitude = 0, last_longitude = 0;
  int64_t last_reference_latitude = 0, last_reference_longitude = 0;
  std::unordered_map<std::string, size_t> words, classes;
  size_t table_bytes = 0;
  // The last method seen and its escaped text: nearly every call repeats it.
  std::string method_raw, method_text;
};

}  // namespace trace_tools

#endif  // OMBRIX_TOOLS_PAGE_DATA_H
