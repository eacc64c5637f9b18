// The page's data statements, written in process.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page_data.h"
#include "reference_track.h"
#include "track_outline.h"

namespace {

// Once the page's tables are full, a crafted trace whose every outcome names
// a new long method puts each text in place; the chunks must still be
// written as they reach their byte bound, never held until their count.
TEST(PageData, ChunksStayWithinTheirByteBound) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ASSERT_NE(nullptr, out);
  {
    trace_tools::PageData data(out);
    ombrix_trace::Exchange e;
    e.has_outcome = true;
    const size_t long_method = 64 << 10;
    const size_t calls = trace_tools::kPageMaxTableBytes / long_method + 3 * trace_tools::kPageChunkBytes / long_method;
    for (size_t n = 0; n < calls; ++n) {
      e.call = n + 1;
      e.request_ns = static_cast<int64_t>(n) * 1000000;
      // The pairer's text, valid while the sink is called.
      const std::string method = std::string(long_method, 'm') + std::to_string(n);
      e.method = ombrix_trace::TextView(method.c_str());
      data.call(e);
    }
    data.flush();
  }
  fclose(out);
  const std::string page(text, size);
  free(text);
  size_t chunks = 0, largest = 0;
  for (size_t at = page.find("<script>X("); at != std::string::npos; at = page.find("<script>X(", at + 1)) {
    const size_t end = page.find("</script>", at);
    ASSERT_NE(std::string::npos, end);
    largest = std::max(largest, end - at);
    ++chunks;
  }
  EXPECT_GT(chunks, 3u);
  EXPECT_LT(largest, trace_tools::kPageChunkBytes + 2 * (64 << 10));
}

ombrix_track::ReferenceTrack track_of(const std::vector<ombrix_track::TrackPoint>& points,
                                      std::vector<size_t> segment_starts = {}) {
  ombrix_track::ReferenceTrack track;
  std::vector<ombrix_track::TrackPoint> taken = points;
  track.adopt(&taken, &segment_starts);
  return track;
}

// Points along a meridian, north_cells[i] cells of the outline north of the
// start, a second apart.
std::vector<ombrix_track::TrackPoint> along(const std::vector<double>& north_cells) {
  std::vector<ombrix_track::TrackPoint> points;
  for (size_t i = 0; i < north_cells.size(); ++i) {
    points.push_back({static_cast<int64_t>(i) * 1000, 48.0 + north_cells[i] * trace_tools::kOutlineCellDegrees, 11.5});
  }
  return points;
}

// The outline keeps the first point, each point a cell or more from the last
// one kept, and the last; a gap begins a new line even where its own first
// point was dropped.
TEST(TrackOutline, KeepsAPointACellAndTheLinesBreaks) {
  struct Case {
    const char* what;
    std::vector<double> north_cells;
    std::vector<size_t> segment_starts;
    std::vector<double> kept_cells;
    std::vector<bool> begins_line;
  } cases[] = {
      {"moving", {0, 1.1, 2.5, 4}, {}, {0, 1.1, 2.5, 4}, {true, false, false, false}},
      {"standing, then on", {0, 0.2, 0.4, 0.2, 1.2, 1.3, 1.35}, {}, {0, 1.2, 1.35}, {true, false, false}},
      {"a gap within a cell", {0, 1.1, 1.5, 2.2, 3.3}, {2}, {0, 1.1, 2.2, 3.3}, {true, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ombrix_track::ReferenceTrack track = track_of(along(c.north_cells), c.segment_starts);
    const trace_tools::TrackOutline outline = trace_tools::track_outline(track);
    EXPECT_EQ(trace_tools::kOutlineCellDegrees, outline.cell_degrees);
    ASSERT_EQ(c.kept_cells.size(), outline.points.size());
    for (size_t i = 0; i < outline.points.size(); ++i) {
      EXPECT_NEAR(48.0 + c.kept_cells[i] * trace_tools::kOutlineCellDegrees, outline.points[i].latitude, 1e-12) << i;
      EXPECT_EQ(c.begins_line[i], outline.points[i].begins_line) << i;
    }
  }
}

// A million points driven back and forth along one kilometre: the cell grows
// until the outline holds no more than its bound, and every point kept but
// the last still lies a cell from the one before.
TEST(TrackOutline, StaysWithinItsBoundOnAnyTrack) {
  std::vector<ombrix_track::TrackPoint> points;
  const size_t kPoints = ombrix_track::ReferenceTrack::kMaxPoints;
  for (size_t i = 0; i < kPoints; ++i) {
    const double along_km = fabs(static_cast<double>(i % 2000) - 1000) / 1000;
    points.push_back({static_cast<int64_t>(i) * 1000, 48.0 + along_km / 111.32, 11.5});
  }
  const trace_tools::TrackOutline outline = trace_tools::track_outline(track_of(points));
  EXPECT_LE(outline.points.size(), trace_tools::kOutlineMaxPoints);
  EXPECT_GT(outline.points.size(), trace_tools::kOutlineMaxPoints / 2);
  EXPECT_GT(outline.cell_degrees, trace_tools::kOutlineCellDegrees);
  for (size_t i = 1; i + 1 < outline.points.size(); ++i) {
    ASSERT_GE(fabs(outline.points[i].latitude - outline.points[i - 1].latitude), outline.cell_degrees) << i;
  }
  EXPECT_EQ(points.back().latitude, outline.points.back().latitude);
}

}  // namespace
