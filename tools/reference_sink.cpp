// The comparison of a trace's fixes with a reference track; see
// reference_sink.h.
#include "reference_sink.h"

#include <inttypes.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "exchange_text.h"
#include "json_export.h"
#include "loc_service_messages.h"
#include "summary_printer.h"
#include "track_geodesic.h"
#include "track_outline.h"

namespace trace_tools {

namespace {

// The share of fixes an honest 68 % radius holds.
const double kHonestShare = 0.68;
// How many of the largest errors the report names.
const size_t kLargest = 5;
// Room for "2030-01-02T03:04:05.678Z" with its closing 0, and for the longest 64-bit number
// followed by " ms".
const size_t kTimeText = 32;

// A Unix time as ISO 8601 UTC; as milliseconds where a time_t cannot hold
// it (a 32-bit one after 2038).
void time_text(int64_t unix_ms, char* text, size_t size) {
  const int64_t whole = unix_ms / 1000;
  const time_t seconds = static_cast<time_t>(whole);
  struct tm parts;
  // Converting back and comparing shows whether time_t lost bits. Negative times take the
  // milliseconds form too, as their remainder below would be negative and spoil the three digits.
  if (unix_ms < 0 || static_cast<int64_t>(seconds) != whole || gmtime_r(&seconds, &parts) == nullptr ||
      strftime(text, size, "%Y-%m-%dT%H:%M:%S", &parts) == 0) {
    snprintf(text, size, "%" PRId64 " ms", unix_ms);
    return;
  }
  const size_t used = strlen(text);
  // 1500 ms ends as 1970-01-01T00:00:01.500Z: whole seconds from strftime, the remainder of 500
  // from here.
  snprintf(text + used, size - used, ".%03dZ", static_cast<int>(unix_ms % 1000));
}

// The track's first and last time as text.
struct TrackSpan {
  explicit TrackSpan(const ombrix_track::ReferenceTrack& track) {
    time_text(track.startMs(), start, sizeof start);
    time_text(track.endMs(), stop, sizeof stop);
  }
  char start[kTimeText];
  char stop[kTimeText];
};

// Adds up the distances between neighbouring points, but not the jump to a point that begins a
// segment, so gaps add nothing. Fewer than two points give 0.
double track_length_m(const ombrix_track::ReferenceTrack& track) {
  double length = 0;
  for (size_t i = 1; i < track.size(); ++i) {
    if (track.beginsSegment(i)) continue;
    const ombrix_track::TrackPoint& a = track.point(i - 1);
    const ombrix_track::TrackPoint& b = track.point(i);
    length += ombrix_track::geodesic_distance_m(a.latitude, a.longitude, b.latitude, b.longitude);
  }
  return length;
}

double share_percent(uint64_t part, uint64_t whole) {
  // No requests at all read as 0 % instead of a division by zero.
  return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// Two binomial standard deviations around the honest share, for n fixes:
// where the share of an honest modem's fixes lies in about 95 % of drives.
void honest_range(uint64_t n, double* low, double* high) {
  // For 100 fixes the spread is 2 * sqrt(0.68 * 0.32 / 100), about 0.093, which gives 58.7 % to
  // 77.3 %. For one fix it is 0.93 and both ends are clamped, to 0 % and 100 %. n must not be 0.
  const double spread = 2.0 * sqrt(kHonestShare * (1.0 - kHonestShare) / static_cast<double>(n));
  *low = 100.0 * std::max(0.0, kHonestShare - spread);
  *high = 100.0 * std::min(1.0, kHonestShare + spread);
}

}  // namespace

ReferenceSink::ReferenceSink(const ombrix_track::ReferenceTrack& track, const char* name, ombrix_trace::ExchangeSink* inner,
                             FILE* out, ReferenceReport report)
    : track(track), track_name(name), inner(inner), out(out), report(report) {}

// Each result is set before the test that may return with it, so the match names the first
// condition the fix failed. The order matters: a later test reads fields that only the earlier
// ones make meaningful.
ReferenceMatch ReferenceSink::match(const ombrix_trace::Exchange& e) const {
  ReferenceMatch m;
  if (e.id != kMsgBestPosition && e.id != kMsgWwanPosition) return m;
  FixView fix;
  m.result = kReferenceNoUsableFix;
  // fix_of() is tried only on an exchange answered with status 0, and the fix is looked at only
  // once it succeeds.
  if (!e.answered || e.status != 0 || !fix_of(e, &fix) || !fix.position_valid) return m;
  m.result = kReferenceNoFixTime;
  if (!fix.timestamp_valid) return m;
  // A time beyond any track's is after it.
  m.fix_time_ms = fix.timestamp_ms > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                       : static_cast<int64_t>(fix.timestamp_ms);
  const ombrix_track::TrackPosition truth = track.at(m.fix_time_ms);
  switch (truth.where) {
    case ombrix_track::kBeforeStart: m.result = kReferenceBeforeTrack; return m;
    case ombrix_track::kAfterEnd: m.result = kReferenceAfterTrack; return m;
    case ombrix_track::kInGap: m.result = kReferenceInGap; return m;
    case ombrix_track::kOnTrack: break;
  }
  m.result = kReferenceCompared;
  m.reference_latitude = truth.latitude;
  m.reference_longitude = truth.longitude;
  m.error_m = ombrix_track::geodesic_distance_m(truth.latitude, truth.longitude, fix.latitude, fix.longitude);
  // An infinite or NaN uncertainty counts as none, so it neither passes as a radius that holds
  // everything nor enters the share. uncertainty_m is copied regardless and means something only
  // with this flag.
  m.has_uncertainty = fix.uncertainty_valid && isfinite(fix.uncertainty);
  m.uncertainty_m = fix.uncertainty;
  m.within = m.has_uncertainty && m.error_m <= m.uncertainty_m;
  return m;
}

// Counts the exchange first, then hands a copy with the match attached to the inner sink. Each fix
// request adds to fix_calls, and a usable one also ends in exactly one of the error list and the
// four counters of uncompared fixes.
void ReferenceSink::exchange(const ombrix_trace::Exchange& e) {
  const ReferenceMatch m = match(e);
  if (m.result != kReferenceNotAFix) ++fix_calls;
  if (m.result != kReferenceNotAFix && m.result != kReferenceNoUsableFix) ++usable_fixes;
  switch (m.result) {
    case kReferenceNoFixTime: ++no_fix_time; break;
    case kReferenceBeforeTrack: ++before_track; break;
    case kReferenceAfterTrack: ++after_track; break;
    case kReferenceInGap: ++in_gap; break;
    case kReferenceCompared:
      // The error comes first in the pair so that the plain sort orders by error. Each addition
      // clears the sorted flag, which lets percentiles be asked for midway and again later.
      errors.emplace_back(m.error_m, e.call);
      sorted = false;
      if (m.has_uncertainty) ++with_uncertainty;
      if (m.within) ++within_uncertainty;
      break;
    default: break;
  }
  const ombrix_trace::ExchangeExtra extra{m};
  ombrix_trace::Exchange with = e;
  // A copy is needed because e is const. extra lives on this stack frame, so the inner sink may
  // use the pointer only during the call and must copy what it wants to keep.
  with.extra = &extra;
  inner->exchange(with);
}

void ReferenceSink::sortErrors() {
  if (sorted) return;
  std::sort(errors.begin(), errors.end());
  sorted = true;
}

// For 10 errors, 68 % gives rank ceil(6.8) = 7 and so index 6, the seventh smallest; 100 % gives
// index 9, the largest. A rank below 1 takes the smallest and one beyond the end the largest. Not
// const, as it may sort the list.
double ReferenceSink::percentile(double percent) {
  if (errors.empty()) return NAN;
  sortErrors();
  const double rank = ceil(percent / 100.0 * static_cast<double>(errors.size()));
  const size_t index = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
  return errors[std::min(index, errors.size() - 1)].first;
}

std::vector<std::pair<double, uint64_t>> ReferenceSink::largestErrors() const {
  // The largest first; of equal errors the earlier call.
  std::vector<std::pair<double, uint64_t>> largest(std::min(kLargest, errors.size()));
  // Copies the top entries out without reordering errors, so the method works on a sorted or
  // unsorted list and leaves the sorted flag true to its meaning. The target's size, at most
  // kLargest, decides how many are taken.
  std::partial_sort_copy(errors.begin(), errors.end(), largest.begin(), largest.end(),
                         [](const std::pair<double, uint64_t>& a, const std::pair<double, uint64_t>& b) {
                           return a.first != b.first ? a.first > b.first : a.second < b.second;
                         });
  return largest;
}

// Reads only the totals gathered so far and can run more than once, since sorting the errors is
// the only change it makes.
void ReferenceSink::writeText(FILE* to) {
  const TrackSpan span(track);
  fputs("reference track ", to);
  put_escaped(track_name.c_str(), to);
  fprintf(to, ": %zu points from %s to %s (%.1f s, %.2f km)\n", track.size(), span.start, span.stop,
          static_cast<double>(track.endMs() - track.startMs()) / 1000.0, track_length_m(track) / 1000.0);
  fprintf(to, "availability: %" PRIu64 " of %" PRIu64 " fix requests got a usable fix (%.1f %%)\n", usable_fixes,
          fix_calls, share_percent(usable_fixes, fix_calls));
  fprintf(to,
          "compared with the track: %zu fixes; not compared: %" PRIu64 " outside the track's time span (%" PRIu64
          " before it, %" PRIu64 " after it, %" PRIu64 " in its gaps), %" PRIu64 " without a fix time\n",
          errors.size(), outsideTrack(), before_track, after_track, in_gap, no_fix_time);
  // Without a compared fix the percentiles would be NaN and the list of largest errors empty, so
  // the report ends after the counts.
  if (errors.empty()) return;
  fprintf(to, "horizontal error: 50 %% %.1f m, 68 %% %.1f m, 95 %% %.1f m, max %.1f m\n", percentile(50),
          percentile(68), percentile(95), percentile(100));
  // Fixes can be compared without any of them reporting an uncertainty. This branch also keeps 0
  // away from honest_range(), which divides by it.
  if (with_uncertainty == 0) {
    fputs("within the reported uncertainty: no compared fix reports a valid uncertainty\n", to);
  } else {
    double low, high;
    honest_range(with_uncertainty, &low, &high);
    fprintf(to,
            "within the reported uncertainty: %" PRIu64 " of %" PRIu64
            " fixes (%.1f %%); an honest 68 %% radius gives 68 %% (%.1f %% to %.1f %% for %" PRIu64 " fixes)\n",
            within_uncertainty, with_uncertainty, share_percent(within_uncertainty, with_uncertainty), low, high,
            with_uncertainty);
  }
  const std::vector<std::pair<double, uint64_t>> largest = largestErrors();
  fputs("largest errors:", to);
  for (size_t i = 0; i < largest.size(); ++i) {
    fprintf(to, "%s call %" PRIu64 " %.1f m", i == 0 ? "" : ",", largest[i].second, largest[i].first);
  }
  fputc('\n', to);
}

// Runs writeText() into a growing memory stream, so the text is the same as that of the text
// modes. If the stream cannot be opened the result is an empty string.
std::string ReferenceSink::reportText() {
  char* bytes = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&bytes, &size);
  if (memory == nullptr) return std::string();
  writeText(memory);
  // The buffer and its size are final only after the close, and the buffer then belongs to this
  // method, which copies and frees it.
  fclose(memory);
  std::string text(bytes, size);
  free(bytes);
  return text;
}

// Writes the whole report as one object on one line. The track's name goes through put_json()
// because it comes from outside; the other strings are built here from fixed characters.
void ReferenceSink::writeJson() {
  const TrackSpan span(track);
  put_json_head("reference", trace_id, out);
  fputs(",\"track\":\"", out);
  put_json(track_name.c_str(), out);
  fprintf(out,
          "\",\"points\":%zu,\"points_drawn\":%zu,\"start\":\"%s\",\"end\":\"%s\",\"length_m\":%.1f,"
          "\"fix_requests\":%" PRIu64 ",\"usable_fixes\":%" PRIu64 ",\"compared\":%zu,\"before_track\":%" PRIu64
          ",\"after_track\":%" PRIu64 ",\"in_gap\":%" PRIu64 ",\"no_fix_time\":%" PRIu64 ",\"error_m\":{",
          track.size(), track_outline(track).points.size(), span.start, span.stop, track_length_m(track), fix_calls,
          usable_fixes, errors.size(), before_track, after_track, in_gap, no_fix_time);
  // Has to stay in step with kNames and the loop's count of 4. "max" is simply the 100 %
  // percentile, which takes the last of the sorted errors.
  static const double kPercents[] = {50, 68, 95, 100};
  static const char* const kNames[] = {"p50", "p68", "p95", "max"};
  for (size_t i = 0; i < 4; ++i) {
    fprintf(out, "%s\"%s\":", i == 0 ? "" : ",", kNames[i]);
    put_json_number(percentile(kPercents[i]), 3, out);
  }
  fprintf(out, "},\"with_uncertainty\":%" PRIu64 ",\"within_uncertainty\":%" PRIu64 ",\"honest_share\":%.2f,\"largest\":[",
          with_uncertainty, within_uncertainty, kHonestShare);
  const std::vector<std::pair<double, uint64_t>> largest = largestErrors();
  for (size_t i = 0; i < largest.size(); ++i) {
    fprintf(out, "%s{\"call\":%" PRIu64 ",\"error_m\":%.3f}", i == 0 ? "" : ",", largest[i].second, largest[i].first);
  }
  fputs("]}\n", out);
}

// The report comes before the inner sink's end, so it stands ahead of anything that sink writes
// there. kReportNone writes nothing here but still passes the end on.
void ReferenceSink::end(uint64_t cards, const char* damage, uint64_t offset, bool torn) {
  if (report == kReportText) writeText(out);
  if (report == kReportJson) writeJson();
  inner->end(cards, damage, offset, torn);
}

void ReportOnlySink::end(uint64_t cards, const char* damage, uint64_t offset, bool torn) {
  report_end(cards, damage, offset, torn, err);
}

}  // namespace trace_tools
