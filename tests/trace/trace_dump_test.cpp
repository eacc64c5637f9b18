// postcard_dump on a captured exchange: every mode on traces of fixed times
// and records, and on damaged traces.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "field_trace.h"
#include "loc_service_messages.h"
#include "trace_cards.h"

namespace {

using trace_test::CardFields;

struct ToolRun {
  int status;
  std::string out;
};

// Runs the tool on bytes written to a scratch file.
ToolRun dump(const char* mode, const std::vector<uint8_t>& bytes) {
  char path[] = "/tmp/ombrix_trace_dump_XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
  close(fd);
  std::string command = std::string(POSTCARD_DUMP) + " " + mode + " " + path + " 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  unlink(path);
  return run;
}

std::vector<uint8_t> fix_record(double latitude, double longitude, float uncertainty) {
  BestPositionInd ind = {};
  ind.fix.latitudeValid = ind.fix.longitudeValid = ind.fix.uncertaintyValid = 1;
  ind.fix.latitude = latitude;
  ind.fix.longitude = longitude;
  ind.fix.uncertainty = uncertainty;
  ind.fix.timestampValid = 1;
  ind.fix.timestampMs = 1767052800123ULL;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&ind);
  return std::vector<uint8_t>(p, p + sizeof ind);
}

std::vector<uint8_t> sample_trace() {
  return trace_test::trace({
      {kTraceRequest, 103, 10000, std::vector<uint8_t>(4, 0)},
      {kTraceAnswer, 103, 10003, fix_record(48.1372640, 11.5754970, 25.0f), 0, true},
      {kTraceRequest, 131, 10500, std::vector<uint8_t>(4, 0)},
      {kTraceEvent, 9, 10600, {}},
      {kTraceAnswer, 131, 11700, std::vector<uint8_t>(160, 0), 0, false},
      {kTraceError, 0, 12000, {}, -4},
  });
}

// An answer after its request's time-out is late, and an answer whose
// position is not flagged valid is no fix.
TEST(TraceDump, SummaryHasOneLinePerExchange) {
  ToolRun run = dump("--summary", sample_trace());
  EXPECT_EQ(0, run.status) << run.out;
  EXPECT_EQ(
      "     0.000 s  request 103  status 0  fix 48.1372640 11.5754970 25.0 m  round trip 3.0 ms\n"
      "     0.600 s  event 9\n"
      "     0.500 s  request 131  no answer (timed out)\n"
      "     1.700 s  answer 131 status 0  late: after call 2 timed out; nobody got it\n"
      "     2.000 s  error -4\n",
      run.out);
  run = dump("--summary", trace_test::field_trace());
  EXPECT_EQ(0, run.status) << run.out;
  for (const char* line : {"     2.300 s  request 131  status 4  no valid position (latitude valid 0, longitude valid 0)"
                           "  round trip 2.0 ms  -> getKelFix 2\n",
                           "     2.200 s  answer 131 status 0  late: after call 2 timed out; nobody got it\n",
                           "     3.000 s  request 131  status 0  fix 48.1370000 11.5755000 18.0 m  round trip 20.0 ms"
                           "  -> getKelFix 0\n"}) {
    EXPECT_NE(std::string::npos, run.out.find(line)) << line << "\n" << run.out;
  }
}

TEST(TraceDump, ExplainSaysWhatHappenedToACall) {
  ToolRun run = dump("--explain 2", trace_test::field_trace());
  EXPECT_EQ(0, run.status) << run.out;
  EXPECT_EQ(
      "call 2: getKelFix sent request 131 (available WWAN position, request word 0) as request #2 on thread 11 at "
      "11.000 s boot time (2026-12-30T12:00:01.000Z), card at offset 897.\n"
      "  No answer came within the 1000 ms time-out.\n"
      "  The send timed out (it returned 1); getKelFix returned 2 to Java: the request failed (channel not open, no "
      "answer in time, or a non-zero status).\n"
      "  Settings: fix request setting 0 (request 131), cap 4194304 bytes, process 4242.\n\n"
      "answer 131 with status 0 at 12.200 s boot time (2026-12-30T12:00:02.200Z), card at offset 1217: late, after "
      "call 2 had timed out; nobody got it.\n\n",
      run.out);
  run = dump("--explain 9", trace_test::field_trace());
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("the trace holds no call 9\n", run.out);
  // Header clocks that would carry a later card's wall time past the int64
  // range give no wall time, never a wrong one.
  std::vector<uint8_t> far = trace_test::header_card(1000, INT64_MAX / 1000000, 1, 0);
  trace_test::append(&far, trace_test::card2({kTraceRequest, 131, 2000, 11, 1, std::vector<uint8_t>(4, 0)}));
  run = dump("--explain 1", far);
  EXPECT_EQ(0, run.status) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("at 2.000 s boot time, card at offset")) << run.out;
}

// The exports carry the same pairing: one line or row per exchange, and the
// map's features in RFC 7946 order (longitude first).
TEST(TraceDump, ExportsHaveOneRecordPerExchange) {
  struct Case {
    const char* mode;
    size_t lines;
    std::vector<const char*> has;
  } cases[] = {
      {"--json", 11,
       {"{\"type\":\"exchange\",\"schema\":1,\"trace_id\":null,\"label\":null,\"call\":2,\"id\":131,"
        "\"method\":\"getKelFix\",\"seq\":2,\"thread\":11,"
        "\"request_ns\":11000000000,\"wall_time\":\"2026-12-30T12:00:01.000Z\",\"request_offset\":897,"
        "\"answered\":false,",
        "\"timed_out\":true,\"outcome_missing\":false,\"result\":\"timed out\",\"send_rc\":1,\"code\":2}\n",
        "{\"type\":\"late_answer\",\"schema\":1,\"trace_id\":null,\"id\":131,\"time_ns\":12200000000,",
        "\"after_call\":2}\n",
        "\"access_points\":[{\"mac\":\"00:11:22:33:44:55\",\"rssi_dbm\":-60,\"channel\":6},",
        "{\"type\":\"end\",\"schema\":1,\"trace_id\":null,\"cards\":23,\"damage\":null,\"offset\":null,"
        "\"torn\":false}\n"}},
      {"--csv", 8,
       {"call,seq,thread,id,method,request_ns,wall_time,answered,round_trip_ms,status,latitude,longitude,"
        "uncertainty_m,position_valid,timed_out,result,code\n",
        "\n2,2,11,131,getKelFix,11000000000,2026-12-30T12:00:01.000Z,0,,,,,,0,1,timed out,2\n",
        "\n3,3,12,131,getKelFix,12300000000,2026-12-30T12:00:02.300Z,1,2.000,4,,,,0,0,answered,2\n"}},
      {"--geojson", 7,
       {"{\"type\":\"FeatureCollection\",\"features\":[\n",
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[11.5754970,48.1372640]},",
        "{\"type\":\"Feature\",\"geometry\":null,\"properties\":{\"kind\":\"fix\",\"call\":3,",
        "\"kind\":\"injection\",\"call\":5,\"position_valid\":true,\"hepe_m\":1000,", "}}\n]}\n"}},
      // Boot-clock microseconds; call 1's slice and its answer on the
      // callback thread share a flow; call 2 times out at its request + 1 s.
      {"--trace-events", 22,
       {"{\"ph\":\"X\",\"pid\":4242,\"tid\":11,\"ts\":10100000.000,\"dur\":3000.000,\"name\":\"getKelFix 131\","
        "\"cat\":\"call\",\"bind_id\":1,\"flow_out\":true,\"args\":{\"call\":1,",
        "{\"ph\":\"X\",\"pid\":4242,\"tid\":20,\"ts\":10103000.000,\"dur\":0,\"name\":\"answer 131\",\"cat\":\"answer\","
        "\"bind_id\":1,\"flow_in\":true,",
        "{\"ph\":\"i\",\"pid\":4242,\"tid\":11,\"ts\":12000000.000,\"s\":\"t\",\"name\":\"time-out\",",
        "{\"ph\":\"i\",\"pid\":4242,\"tid\":20,\"ts\":12200000.000,\"s\":\"t\",\"name\":\"late answer 131\",",
        "\"name\":\"thread_name\",\"args\":{\"name\":\"modem callback thread 20\"}}",
        "\n],\"displayTimeUnit\":\"ms\",\"otherData\":{\"clock\":\"boot time\",\"cards\":23,\"damage\":null}}\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ToolRun run = dump(c.mode, trace_test::field_trace());
    EXPECT_EQ(0, run.status) << run.out;
    EXPECT_EQ(c.lines, static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n'))) << run.out;
    for (const char* text : c.has) EXPECT_NE(std::string::npos, run.out.find(text)) << text << "\n" << run.out;
  }
}

TEST(TraceDump, ModemDecodesTheRecordsBelowEachCard) {
  ToolRun run = dump("--modem", sample_trace());
  EXPECT_EQ(0, run.status) << run.out;
  for (const char* line : {"card 0 at offset 0\n", "  answer 103:\n", "    latitude [valid 1] 48.1372640 deg\n",
                           "    uncertainty [valid 1] 25.0 m\n",
                           "    timestamp [valid 1] 1767052800123 ms (2025-12-30T00:00:00.123Z)\n",
                           "card 5 at offset "}) {
    EXPECT_NE(std::string::npos, run.out.find(line)) << line << "\n" << run.out;
  }
}

// A torn last card is damage, but the whole cards before it are still
// reported, with the torn card placed by its offset in the file.
TEST(TraceDump, DamagedTracesKeepTheCardReporting) {
  std::vector<uint8_t> cut = sample_trace();
  const size_t last = cut.size() - trace_test::card({kTraceError, 0, 12000, {}, -4}).size();
  cut.resize(cut.size() - 3);
  const std::string torn = "the last card, at offset " + std::to_string(last) + ", is cut short; the 5 whole cards";
  struct Case {
    const char* mode;
    std::string says;
  // The error card lost its terminator and two bytes of its last int32,
  // whose value so begins 2 bytes before the file's end.
  } cases[] = {{"--trace", "damaged at offset " + std::to_string(cut.size() - 2) + ": value cut short (the input ends at offset " +
                               std::to_string(cut.size()) + ", the length word promises"},
               {"--modem", "card 5 at offset " + std::to_string(last) + "\n"},
               {"--summary", "     0.000 s  request 103  status 0  fix 48.1372640 11.5754970 25.0 m"},
               {"--summary", torn},
               {"--explain", torn},
               {"--json", "{\"type\":\"end\",\"schema\":1,\"trace_id\":null,\"cards\":5,"
                          "\"damage\":\"the last card is cut short\",\"offset\":" +
                              std::to_string(last) + ",\"torn\":true}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ToolRun run = dump(c.mode, cut);
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.out.find(c.says)) << run.out;
  }
}

// The page is written over its own file: never over the trace it draws.
TEST(TraceDump, HtmlPageIsNeverTheTraceItself) {
  const std::vector<uint8_t> bytes = trace_test::field_trace();
  char path[] = "/tmp/ombrix_trace_page_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
  close(fd);
  const std::string command = std::string(POSTCARD_DUMP) + " --html " + path + " " + path + " 2>/dev/null";
  const int status = system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
  struct stat info;
  ASSERT_EQ(0, stat(path, &info));
  EXPECT_EQ(static_cast<off_t>(bytes.size()), info.st_size);
  unlink(path);
}

// A link at the page's path is refused, never followed: neither its target
// nor a file it dangles to is written. A hard link to the trace is the trace.
// An ordinary earlier page is replaced whole.
TEST(TraceDump, HtmlPageIsNeverWrittenThroughALink) {
  const std::string dir = "/tmp/ombrix_page_links_" + std::to_string(getpid());
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  const std::string trace = dir + "/field.trace", kept = dir + "/kept", page = dir + "/page.html";
  const std::vector<uint8_t> bytes = trace_test::field_trace();
  const std::string old_text(1 << 21, 'x');
  FILE* f = fopen(trace.c_str(), "wb");
  ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), f));
  fclose(f);
  f = fopen(kept.c_str(), "w");
  fputs(old_text.c_str(), f);
  fclose(f);
  auto size_of = [](const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1L;
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* says;
  } cases[] = {
      {"a link to a file", [&] { symlink(kept.c_str(), page.c_str()); }, "is a symbolic link"},
      {"a dangling link", [&] { symlink((dir + "/new").c_str(), page.c_str()); }, "is a symbolic link"},
      {"a hard link to the trace", [&] { link(trace.c_str(), page.c_str()); }, "is the trace itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const std::string command = std::string(POSTCARD_DUMP) + " --html " + page + " " + trace + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char said[512] = "";
    const size_t n = fread(said, 1, sizeof said - 1, pipe);
    said[n] = 0;
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << said;
    EXPECT_NE(nullptr, strstr(said, c.says)) << said;
    EXPECT_EQ(static_cast<long>(old_text.size()), size_of(kept));
    EXPECT_EQ(-1L, size_of(dir + "/new"));
    EXPECT_EQ(static_cast<long>(bytes.size()), size_of(trace));
    unlink(page.c_str());
  }
  // A plain file is emptied and written anew.
  rename(kept.c_str(), page.c_str());
  const std::string command = std::string(POSTCARD_DUMP) + " --html " + page + " " + trace;
  EXPECT_EQ(0, system(command.c_str()));
  std::string written;
  f = fopen(page.c_str(), "r");
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) written.append(chunk, got);
  fclose(f);
  EXPECT_EQ(0u, written.find("<!DOCTYPE html>"));
  EXPECT_EQ(written.size() - 8, written.rfind("</html>\n")) << "the old bytes were left behind the page";
  EXPECT_EQ(0, system(("rm -rf " + dir).c_str()));
}

}  // namespace
