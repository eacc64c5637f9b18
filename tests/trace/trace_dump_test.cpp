// postcard_dump on a captured exchange: --trace, --modem and --summary on a
// trace of fixed times and records, and on damaged traces.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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

TEST(TraceDump, SummaryHasOneLinePerExchange) {
  ToolRun run = dump("--summary", sample_trace());
  EXPECT_EQ(0, run.status) << run.out;
  EXPECT_EQ(
      "     0.000 s  request 103  status 0  fix 48.1372640 11.5754970 25.0 m  round trip 3.0 ms\n"
      "     0.500 s  request 131  status 0  fix 0.0000000 0.0000000 0.0 m  round trip 1200.0 ms (too late: nobody "
      "waited)\n"
      "     0.600 s  event 9\n"
      "     2.000 s  error -4\n",
      run.out);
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

TEST(TraceDump, DamagedTracesKeepTheCardReporting) {
  std::vector<uint8_t> cut = sample_trace();
  cut.resize(cut.size() - 3);
  struct Case {
    const char* mode;
    const char* says;
  } cases[] = {{"--trace", "damaged at offset"}, {"--modem", "damaged at offset"}, {"--summary", "damaged trace"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ToolRun run = dump(c.mode, cut);
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.out.find(c.says)) << run.out;
  }
}

}  // namespace
