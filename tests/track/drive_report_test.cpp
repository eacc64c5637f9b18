// Drive tests end to end: the simulator drives along a track, the library
// captures the exchange in a child process (capture starts once a process),
// and the field tools compare the captured fixes with the track, in process
// for the error statistics and as the postcard_dump program for its output.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_jni.h"
#include "loc_api_channel.h"
#include "loc_sim_control.h"
#include "reference_sink.h"
#include "reference_track.h"
#include "trace_format.h"
#include "trace_pairing.h"
#include "trace_source.h"
#include "tool_run.h"
#include "track_files.h"

namespace {

using test_support::FakeJni;

const unsigned kChildAlarmSeconds = 120;

using track_test::scratch;
using track_test::write_file;

// Captures to trace what body does in a child process with a fresh library,
// after the settings; 0 when every call in body gave 0.
int capture(const std::string& trace, const std::vector<std::pair<const char*, std::string>>& settings,
            const std::function<int(FakeJni&)>& body) {
  unlink(trace.c_str());
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(kChildAlarmSeconds);
    setenv(kTraceFileVariable, trace.c_str(), 1);
    setenv(kTraceMaxBytesVariable, "67108864", 1);
    for (const auto& s : settings) {
      if (loc_sim_set(s.first, s.second.c_str()) != 0) _exit(3);
    }
    FakeJni jni;
    int code = Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), 1);
    if (code == 0) code = Java_com_vantorix_location_ombrix_KelAdaptor_connect(jni.env(), jni.object());
    if (code == 0) code = body(jni);
    loc_sim_wait_idle(3000);
    _exit(code == 0 ? 0 : 4);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int get_fixes(FakeJni& jni, int count) {
  for (int i = 0; i < count; ++i) {
    if (Java_com_vantorix_location_ombrix_KelAdaptor_getKelFix(jni.env(), jni.object(), 0) != 0) return 1;
  }
  return 0;
}

// The comparison of a trace with a track, as postcard_dump --reference makes
// it, and its numbers.
struct Comparison {
  double p68;
  uint64_t compared, with_uncertainty, within;
};

Comparison compare(const std::string& trace, const ombrix_track::ReferenceTrack& track) {
  trace_tools::ReportOnlySink quiet(stderr);
  trace_tools::ReferenceSink sink(track, "track", &quiet, stdout, trace_tools::kReportNone);
  FILE* in = fopen(trace.c_str(), "rb");
  EXPECT_NE(nullptr, in) << trace;
  Comparison c = {};
  if (in == nullptr) return c;
  ombrix_trace::TraceStreamSource source(in);
  EXPECT_EQ(0, ombrix_trace::pair_trace(&source, &sink));
  fclose(in);
  c.p68 = sink.percentile(68);
  c.compared = sink.compared();
  c.with_uncertainty = sink.withUncertainty();
  c.within = sink.within();
  return c;
}

}  // namespace

// 2,000 fixes along the shipped track (a fix a second, looping), with an
// error of sigma = 5 m on each axis, once from a modem that reports the true
// 68 % radius and once from one that reports half of it.
//
// The true 68 % radius of a two-dimensional Gaussian with sigma per axis is
// r68 = sigma sqrt(-2 ln 0.32) = 1.5096 sigma = 7.548 m. The sample 68th
// percentile of n errors spreads by sqrt(p (1 - p) / n) / f(r68), with f the
// error's density (Rayleigh) at r68: f = (r68 / sigma^2) exp(-r68^2 / 2
// sigma^2) = 0.32 * 1.5096 / sigma = 0.4831 / sigma, so the spread is
// sqrt(0.68 * 0.32 / 2000) / 0.4831 sigma = 0.0216 sigma, 1.4 % of r68. The
// 10 % bound is seven of those: a correct tool passes with any seed, and a
// wrong percentile (the median is 1.177 sigma, 22 % short) fails.
//
// The share of fixes within an honest radius is binomial with p = 0.68:
// spread sqrt(0.68 * 0.32 / 2000) = 1.04 %, so four spreads give 63.8 % to
// 72.2 %. Half the radius, 0.7548 sigma, holds 1 - exp(-0.7548^2 / 2) =
// 24.8 % of the errors, spread sqrt(0.248 * 0.752 / 2000) = 0.97 %: four
// spreads give 20.9 % to 28.7 %, far outside the honest band.
TEST(DriveReport, ErrorStatisticsMatchTheModel) {
  const int kFixes = 2000;
  const double kSigma = 5.0;
  const double kRadius68 = 1.5096 * kSigma;
  ombrix_track::ReferenceTrack track;
  std::string error, warning;
  ASSERT_TRUE(track.load(OMBRIX_DRIVE_TRACK, &error, &warning)) << error;
  struct Case {
    const char* factor;
    double low, high;  // the within-uncertainty share's bounds
  } cases[] = {{"1", 0.638, 0.722}, {"0.5", 0.209, 0.287}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    const std::string trace = scratch("statistics.trace");
    ASSERT_EQ(0, capture(trace,
                         {{"delay_ms", "0"},
                          {"track.file", OMBRIX_DRIVE_TRACK},
                          {"track.end", "loop"},
                          {"track.step_ms", "1000"},
                          {"track.seed", "34"},
                          {"track.sigma_m", "5"},
                          {"track.uncertainty_factor", c.factor}},
                         [&](FakeJni& jni) { return get_fixes(jni, kFixes); }));
    const Comparison got = compare(trace, track);
    EXPECT_EQ(static_cast<uint64_t>(kFixes), got.compared);
    EXPECT_EQ(got.compared, got.with_uncertainty);
    EXPECT_NEAR(kRadius68, got.p68, 0.1 * kRadius68);
    const double share = static_cast<double>(got.within) / static_cast<double>(got.with_uncertainty);
    EXPECT_GT(share, c.low);
    EXPECT_LT(share, c.high);
    unlink(trace.c_str());
  }
}

namespace {

using test_support::has;
using test_support::lines;
using test_support::ToolRun;

// Runs postcard_dump with arguments (already quoted as needed).
ToolRun dump(const std::string& arguments) { return test_support::run_tool(std::string(POSTCARD_DUMP) + " " + arguments); }


// A drive along a short track (11 points a second apart along a meridian),
// one fix a second, each fix an outlier of a known size: calls 1 to 10 are
// 10, 20, ... 100 m off, calls 1 to 5 report 25 m and calls 6 to 10 report
// 75 m (so calls 1, 2, 6 and 7 lie within); call 11 is answered with status
// 3, calls 12 to 15 come after the track's end; then a WiFi injection
// (calls 16 and 17).
class DriveDump : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    track_path = new std::string(scratch("short.csv"));
    trace_path = new std::string(scratch("short.trace"));
    std::string csv = "time,lat,lon\n";
    char row[64];
    for (int i = 0; i <= 10; ++i) {
      snprintf(row, sizeof row, "%d,%.4f,11.5\n", 1772359200 + i, 48.0 + 0.0001 * i);
      csv += row;
    }
    write_file(*track_path, csv);
    ASSERT_EQ(0, capture(*trace_path,
                         {{"delay_ms", "0"},
                          {"track.file", *track_path},
                          {"track.step_ms", "1000"},
                          {"track.outlier_share", "1"},
                          {"track.outlier_m", "10"}},
                         [](FakeJni& jni) {
                           int failed = 0;
                           for (int call = 1; call <= 10; ++call) {
                             loc_sim_set("track.outlier_m", std::to_string(10 * call).c_str());
                             loc_sim_set("track.uncertainty_m", call <= 5 ? "25" : "75");
                             failed += get_fixes(jni, 1);
                           }
                           loc_sim_set("status.131", "3");
                           failed += get_fixes(jni, 1) == 0;  // this one fails
                           loc_sim_set("status.131", "0");
                           failed += get_fixes(jni, 4);
                           jintArray macs = jni.new_int_array({1, 2, 3, 4, 5, 6});
                           jintArray rssis = jni.new_int_array({-50});
                           jintArray channels = jni.new_int_array({6});
                           failed += Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(
                               jni.env(), jni.object(), JNI_TRUE, 48.1, 11.5, 30.0f, macs, rssis, channels);
                           return failed;
                         }));
  }

  static void TearDownTestSuite() {
    unlink(track_path->c_str());
    unlink(trace_path->c_str());
    delete track_path;
    delete trace_path;
  }

  static ToolRun run(const std::string& mode) { return dump(mode + " --reference " + *track_path + " " + *trace_path); }

  static std::string* track_path;
  static std::string* trace_path;
};

std::string* DriveDump::track_path = nullptr;
std::string* DriveDump::trace_path = nullptr;

}  // namespace

// Alone, --reference prints the drive test's report.
TEST_F(DriveDump, ReportCountsEveryFixOnce) {
  const ToolRun r = run("");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ("reference track " + *track_path +
                ": 11 points from 2026-03-01T10:00:00.000Z to 2026-03-01T10:00:10.000Z (10.0 s, 0.11 km)\n"
                "availability: 14 of 15 fix requests got a usable fix (93.3 %)\n"
                "compared with the track: 10 fixes; not compared: 4 outside the track's time span (0 before it, 4 "
                "after it, 0 in its gaps), 0 without a fix time\n"
                "horizontal error: 50 % 50.0 m, 68 % 70.0 m, 95 % 100.0 m, max 100.0 m\n"
                "within the reported uncertainty: 4 of 10 fixes (40.0 %); an honest 68 % radius gives 68 % (38.5 % "
                "to 97.5 % for 10 fixes)\n"
                "largest errors: call 10 100.0 m, call 9 90.0 m, call 8 80.0 m, call 7 70.0 m, call 6 60.0 m\n",
            r.out);
}

// Each exchange carries its error and whether it lies within its
// uncertainty, or why it was not compared, in every mode that lists them.
TEST_F(DriveDump, EveryModeCarriesEachFixsError) {
  const ToolRun json = run("--json");
  ASSERT_EQ(0, json.status) << json.err;
  std::vector<std::string> exchanges;
  for (const std::string& line : lines(json.out)) {
    if (has(line, "\"type\":\"exchange\"")) exchanges.push_back(line);
  }
  ASSERT_EQ(17u, exchanges.size());
  for (size_t i = 0; i < exchanges.size(); ++i) {
    SCOPED_TRACE(exchanges[i]);
    std::string expected;
    if (i < 10) {
      const bool within = i == 0 || i == 1 || i == 5 || i == 6;
      expected = "\"error_m\":" + std::to_string(10 * (i + 1)) + ".000,\"within_uncertainty\":" +
                 (within ? "true" : "false") + ",\"reference\":\"compared\"";
    } else {
      expected = std::string("\"error_m\":null,\"within_uncertainty\":null,\"reference\":\"") +
                 (i == 10 ? "no usable fix" : i < 15 ? "after the track" : "not a fix") + "\"";
    }
    EXPECT_TRUE(has(exchanges[i], expected));
  }
  const std::vector<std::string> all = lines(json.out);
  ASSERT_GE(all.size(), 2u);
  EXPECT_TRUE(has(all[all.size() - 2], "{\"type\":\"reference\",\"schema\":1,\"trace_id\":")) << all[all.size() - 2];
  EXPECT_TRUE(has(all[all.size() - 2], ",\"track\":"));
  EXPECT_TRUE(has(all[all.size() - 2], ",\"fix_requests\":15,\"usable_fixes\":14,\"compared\":10,\"before_track\":0,"
                                       "\"after_track\":4,\"in_gap\":0,\"no_fix_time\":0,\"error_m\":{\"p50\":50.000,"
                                       "\"p68\":70.000,\"p95\":100.000,\"max\":100.000},\"with_uncertainty\":10,"
                                       "\"within_uncertainty\":4,\"honest_share\":0.68,\"largest\":[{\"call\":10,"
                                       "\"error_m\":100.000},{\"call\":9,"));
  EXPECT_TRUE(has(all.back(), "{\"type\":\"end\","));

  const std::vector<std::string> csv = lines(run("--csv").out);
  ASSERT_EQ(18u, csv.size());
  // The reference's columns end each row, but for the session's trace id
  // and label, which come last.
  const auto ends = [](const std::string& line, const std::string& tail) {
    const size_t label = line.rfind(','), id = label == 0 || label == std::string::npos ? label : line.rfind(',', label - 1);
    const std::string before = id == std::string::npos ? line : line.substr(0, id);
    return before.size() >= tail.size() && before.compare(before.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_TRUE(has(csv[0], ",error_m,within_uncertainty,reference,trace_id,label")) << csv[0];
  EXPECT_TRUE(ends(csv[1], ",10.000,1,compared")) << csv[1];
  EXPECT_TRUE(ends(csv[3], ",30.000,0,compared"));
  EXPECT_TRUE(ends(csv[12], ",,,after the track"));

  const std::vector<std::string> summary = lines(run("--summary").out);
  ASSERT_GE(summary.size(), 17u);
  EXPECT_TRUE(has(summary[2], "  error 30.0 m (outside 25.0 m)  round trip"));
  EXPECT_TRUE(has(summary[5], "  error 60.0 m (within 75.0 m)  round trip"));
  EXPECT_TRUE(has(summary[11], "  no reference: after the track  round trip"));
  EXPECT_EQ("availability: 14 of 15 fix requests got a usable fix (93.3 %)", summary[18]);

  const ToolRun explain = run("--explain 6");
  EXPECT_EQ(0, explain.status);
  EXPECT_TRUE(has(explain.out,
                  "\n  Against the reference track: the fix lies 60.0 m from the reference position 48.0005000 "
                  "11.5000000 at its time, within its reported uncertainty of 75.0 m.\n"))
      << explain.out;
  EXPECT_FALSE(has(explain.out, "availability")) << "one call's paragraph is no report";
  EXPECT_TRUE(has(run("--explain 13").out, "not compared, the fix's time is after the track."));

  const ToolRun map = run("--geojson");
  EXPECT_EQ(0, map.status);
  EXPECT_TRUE(has(map.out, ",\"error_m\":70.000,\"within_uncertainty\":true,\"reference\":\"compared\"}}"));
}

// A track that cannot be used ends the tool with status 2 before it reads
// the trace; a track out of order is sorted with its warning.
TEST_F(DriveDump, BadTracksExitTwo) {
  const std::string bad = scratch("bad.csv");
  write_file(bad, "0,48,11\n1,NaN,11\n");
  struct Case {
    std::string arguments, error;
  } cases[] = {
      {"--reference " + bad, bad + ": point 2 (line 2): latitude \"NaN\" is not a decimal number of degrees from -90 "
                                   "to 90\n"},
      {"--summary --reference " + bad + ".missing", bad + ".missing: cannot open: No such file or directory\n"},
      // No page is begun with a track that is refused.
      {"--html " + bad + ".html --reference " + bad, bad + ": point 2 (line 2): latitude \"NaN\""},
      {"--calls --reference " + *track_path,
       "--reference goes alone or with --summary, --explain, --json, --json-split, --csv, --geojson or --html\n"},
      {"--trace --reference " + *track_path, "--reference goes alone or with"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun r = dump(c.arguments + " " + *trace_path);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, r.err.find(c.error)) << r.err;
  }
  EXPECT_NE(0, access((bad + ".html").c_str(), F_OK));
  write_file(bad, "1772359205,48.0005,11.5\n1772359200,48,11.5\n1772359210,48.001,11.5\n");
  const ToolRun sorted = dump("--reference " + bad + " " + *trace_path);
  EXPECT_EQ(0, sorted.status);
  EXPECT_EQ(bad + ": 1 point is earlier than the point before (the first: point 2 (line 2) at "
                  "2026-03-01T10:00:00.000Z, after 2026-03-01T10:00:05.000Z); the track is used sorted by time, as "
                  "one segment\n",
            sorted.err);
  unlink(bad.c_str());
}
