// postcard_dump on many traces: several files and directories read in
// parallel with each trace's output together and in order, rotated pairs as
// one trace, the per-trace lines of --fleet, the files of --json-split, and
// the refusal of a trace of a newer format.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "field_trace.h"
#include "tool_run.h"
#include "trace_cards_v2.h"

namespace {

using trace_test::Card2;

using test_support::has;
using test_support::lines;
using test_support::ToolRun;

std::string scratch(const std::string& name) { return "/tmp/ombrix_fleet_" + std::to_string(getpid()) + "_" + name; }

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), f));
  ASSERT_EQ(0, fclose(f));
}

std::string read_text(const std::string& path) {
  std::string text;
  FILE* f = fopen(path.c_str(), "rb");
  char chunk[4096];
  size_t n;
  while (f != nullptr && (n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  if (f != nullptr) fclose(f);
  return text;
}

// Runs postcard_dump with arguments (paths without blanks).
ToolRun dump(const std::string& arguments) { return test_support::run_tool(std::string(POSTCARD_DUMP) + " " + arguments); }


// A session of threads callers making calls each, its header naming id.
std::vector<uint8_t> session(const trace_test::HeaderIdentity& id, uint32_t first_round, uint32_t rounds, uint32_t reason,
                             uint64_t* seq) {
  std::vector<uint8_t> t = trace_test::identity_header_card(trace_test::kFieldBootMs + first_round * 40, trace_test::kFieldWallMs,
                                                            5000, id, reason);
  for (uint32_t round = first_round; round < first_round + rounds; ++round) {
    trace_test::append(&t, trace_test::threaded_round(3, round, seq));
  }
  return t;
}

// A directory of traces: a.trace, b.trace, the rotated pair c.trace.1 and
// c.trace, and what a reader must leave alone: a hidden file of other
// bytes, a FIFO nobody writes, a subdirectory.
class TraceDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch("dir");
    ASSERT_EQ(0, system(("rm -rf " + dir + " && mkdir -p " + dir + "/sub").c_str()));
    write_bytes(dir + "/a.trace", trace_test::field_trace());
    write_bytes(dir + "/b.trace", trace_test::threaded_trace(4, 30));
    trace_test::HeaderIdentity id;
    uint64_t seq = 0;
    write_bytes(dir + "/c.trace.1", session(id, 0, 5, kTraceStartFirstConnect, &seq));
    write_bytes(dir + "/c.trace", session(id, 5, 5, kTraceStartRotation, &seq));
    write_bytes(dir + "/.hidden", {1, 2, 3});
    write_bytes(dir + "/sub/d.trace", trace_test::field_trace());
    ASSERT_EQ(0, mkfifo((dir + "/fifo").c_str(), 0600));
  }
  void TearDown() override { system(("rm -rf " + dir).c_str()); }

  std::string dir;
};

// However many threads read them, the traces' lines come out as one thread
// writes them: each trace's together, in name order, the rotated pair as one.
TEST_F(TraceDirectory, ThreadsKeepEachTracesLinesTogetherInOrder) {
  const ToolRun one = dump("--json -j 1 " + dir);
  ASSERT_EQ(0, one.status) << one.err;
  for (const char* jobs : {"-j 2", "-j 4", "-j3", ""}) {
    SCOPED_TRACE(jobs);
    const ToolRun many = dump(std::string("--json ") + jobs + " " + dir);
    EXPECT_EQ(0, many.status) << many.err;
    EXPECT_EQ(one.out, many.out);
  }
  std::vector<std::string> ends, pids;
  for (const std::string& line : lines(one.out)) {
    if (has(line, "\"type\":\"end\"")) ends.push_back(line);
    if (has(line, "\"type\":\"header\"")) pids.push_back(line.substr(line.find("\"pid\":"), 10));
  }
  // a, b, then the pair: its two headers, and one end.
  ASSERT_EQ(3u, ends.size());
  EXPECT_EQ((std::vector<std::string>{"\"pid\":4242", "\"pid\":4343", "\"pid\":5000", "\"pid\":5000"}), pids);
  EXPECT_TRUE(has(ends[2], "\"cards\":" + std::to_string(2 + 3 * 3 * 10)));

  const ToolRun summary = dump("--summary -j 4 " + dir);
  EXPECT_EQ(0, summary.status);
  const std::vector<std::string> text = lines(summary.out);
  std::vector<std::string> headings;
  std::copy_if(text.begin(), text.end(), std::back_inserter(headings),
               [](const std::string& l) { return l.compare(0, 4, "==> ") == 0; });
  EXPECT_EQ((std::vector<std::string>{"==> " + dir + "/a.trace <==", "==> " + dir + "/b.trace <==",
                                      "==> " + dir + "/c.trace.1 + " + dir + "/c.trace <=="}),
            headings);

  // Named one by one, the pair is read at its newer half's place.
  const ToolRun named = dump("--fleet " + dir + "/c.trace " + dir + "/b.trace " + dir + "/c.trace.1");
  EXPECT_EQ(0, named.status);
  const std::vector<std::string> traces = lines(named.out);
  ASSERT_EQ(2u, traces.size());
  EXPECT_TRUE(has(traces[0], "\"pid\":5000") && has(traces[0], "\"calls\":30,"));
  EXPECT_TRUE(has(traces[1], "\"pid\":4343") && has(traces[1], "\"calls\":120,"));
}

// Traces waiting for those before them keep their output open: however many
// threads are asked for, no more wait than the process may still open files,
// counting the 40 descriptors it inherits here.
TEST(FleetDump, ThreadsStayWithinTheOpenFileLimit) {
  const std::string dir = scratch("many");
  ASSERT_EQ(0, system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()));
  for (int k = 0; k < 40; ++k) write_bytes(dir + "/t" + std::to_string(100 + k) + ".trace", trace_test::field_trace());
  const ToolRun one = dump("--json -j 1 " + dir);
  const ToolRun limited =
      test_support::run_tool("bash -c 'for fd in $(seq 20 59); do eval \"exec $fd</dev/null\"; done; ulimit -n 64 && exec " +
                             std::string(POSTCARD_DUMP) + " --json -j 40 " + dir + "'");
  system(("rm -rf " + dir).c_str());
  EXPECT_EQ(0, one.status);
  EXPECT_EQ(0, limited.status) << limited.err;
  EXPECT_EQ(one.out, limited.out);
}

// A trace's line: who, when, and how its calls went, counted from the
// field trace (a fix, a time-out with its late answer, a status 4, an
// injection of two requests, two overlapping fixes).
TEST(FleetDump, OneLinePerTraceCountsItsCalls) {
  const std::string path = scratch("field.trace");
  write_bytes(path, trace_test::field_trace_with_identity());
  const ToolRun run = dump("--fleet " + path);
  unlink(path.c_str());
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(
      "{\"type\":\"trace\",\"schema\":1,\"trace_id\":\"5e55104e0001ff7f800a225c1b9fc3a9\",\"label\":\"lab \\\\ bench-7\","
      "\"boot_id\":\"6c1a9d52-3f1e-4b7a-9e0c-2d8f4a6b1c3e\",\"process\":\"com.example.loc \\\"svc\\\"\\u0001\\u00ff\","
      "\"build\":\"vendor/fp:14/\\u001b[31mred\\u001b[0m\",\"firmware\":\"MPSS.\\u00c3\\u00a9.1\\u00092\",\"version\":3,"
      "\"library\":\"1.0.0\",\"pid\":4242,\"cards\":24,\"first_ns\":10000000000,\"last_ns\":13100000000,"
      "\"first_wall_time\":\"2026-12-30T12:00:00.000Z\",\"last_wall_time\":\"2026-12-30T12:00:03.100Z\",\"calls\":7,"
      "\"answered\":6,\"failed_by_status\":[{\"status\":4,\"count\":1}],\"timed_out\":1,\"send_failed\":0,"
      "\"outcome_missing\":0,\"late_answers\":1,\"dropped_cards\":0,\"round_trip_p50_ms\":3.000,"
      "\"round_trip_p95_ms\":20.000,\"round_trip_p99_ms\":20.000,\"damage\":null}\n",
      run.out);
}

// Two sessions in one file (another process appended to it) are two traces,
// each line naming its own session's identity.
TEST(FleetDump, EachSessionOfAFileIsATraceOfItsOwn) {
  trace_test::HeaderIdentity first, second;
  second.trace_id[0] ^= 1;
  second.label = "bench-8";
  second.process = "other";
  uint64_t seq = 0;
  std::vector<uint8_t> t = session(first, 0, 2, kTraceStartFirstConnect, &seq);
  seq = 0;
  trace_test::append(&t, session(second, 10, 2, kTraceStartFirstConnect, &seq));
  const std::string path = scratch("two_sessions.trace");
  write_bytes(path, t);
  const ToolRun run = dump("--fleet " + path);
  unlink(path.c_str());
  EXPECT_EQ(0, run.status) << run.err;
  const std::vector<std::string> traces = lines(run.out);
  ASSERT_EQ(2u, traces.size()) << run.out;
  EXPECT_TRUE(has(traces[0], "\"trace_id\":\"5e55104e0001ff7f800a225c1b9fc3a9\",\"label\":\"lab \\\\ bench-7\","))
      << traces[0];
  EXPECT_TRUE(has(traces[0], "\"process\":\"com.example.loc \\\"svc\\\"\\u0001\\u00ff\","));
  EXPECT_TRUE(has(traces[1], "\"trace_id\":\"5f55104e0001ff7f800a225c1b9fc3a9\",\"label\":\"bench-8\","))
      << traces[1];
  EXPECT_TRUE(has(traces[1], "\"process\":\"other\","));
}

// Percentiles are nearest-rank: of n round trips the P % one is the value of
// rank ceil(P / 100 * n), so of 20 round trips of 1 to 20 ms the 95th is the
// 19th, and of 101 the 50th is the 51st.
TEST(FleetDump, PercentilesAreNearestRank) {
  struct Case {
    uint32_t answered;
    const char* p50;
    const char* p95;
    const char* p99;
  } cases[] = {{0, "null", "null", "null"},
               {1, "1.000", "1.000", "1.000"},
               {20, "10.000", "19.000", "20.000"},
               {100, "50.000", "95.000", "99.000"},
               {101, "51.000", "96.000", "100.000"}};
  const std::string path = scratch("ranks.trace");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answered);
    // In an order other than their sizes', and one call that times out.
    std::vector<uint8_t> t = trace_test::header_card(1000, 0, 1, 0);
    uint64_t seq = 0;
    for (uint32_t k = 0; k < c.answered; ++k) {
      const int64_t at = 2000 + 2000 * static_cast<int64_t>(k), trip = 1 + (k * 7) % c.answered;
      ++seq;
      trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, at, 11, seq, std::vector<uint8_t>(4, 0)}));
      trace_test::append(&t, trace_test::card2(Card2{kTraceAnswer, 131, at + trip, 20, seq, trace_test::status_bytes(0)}));
      trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 0, at + trip, 11, seq, {}, 0, kTraceResultAnswered}));
    }
    ++seq;
    trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 900000, 11, seq, std::vector<uint8_t>(4, 0)}));
    trace_test::append(&t, trace_test::card2(Card2{kTraceOutcome, 0, 901000, 11, seq, {}, 2, kTraceResultTimedOut}));
    write_bytes(path, t);
    const ToolRun run = dump("--fleet " + path);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(has(run.out, std::string("\"round_trip_p50_ms\":") + c.p50 + ",\"round_trip_p95_ms\":" + c.p95 +
                                 ",\"round_trip_p99_ms\":" + c.p99 + ","))
        << run.out;
    EXPECT_TRUE(has(run.out, "\"calls\":" + std::to_string(c.answered + 1) + ",\"answered\":" + std::to_string(c.answered) +
                                 ",\"failed_by_status\":[],\"timed_out\":1,"));
  }
  unlink(path.c_str());
}

// --json-split: each line type in a file of its own, together exactly the
// lines of --json and --fleet; never over a trace being read.
TEST_F(TraceDirectory, JsonSplitWritesEachTypeToItsOwnFile) {
  const std::string out = dir + "/split";
  const ToolRun split = dump("--json-split " + out + " -j 3 " + dir);
  ASSERT_EQ(0, split.status) << split.err;
  const ToolRun json = dump("--json " + dir), fleet = dump("--fleet " + dir);
  std::vector<std::string> expected = lines(json.out + fleet.out), got;
  const std::pair<const char*, const char*> files[] = {
      {"headers", "header"}, {"exchanges", "exchange"}, {"answers", "late_answer"}, {"events", "event"},
      {"errors", "error"},   {"ends", "end"},           {"traces", "trace"}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.first);
    const std::vector<std::string> held = lines(read_text(out + "/" + file.first + ".jsonl"));
    for (const std::string& line : held) {
      EXPECT_EQ(0u, line.find(std::string("{\"type\":\"") + file.second + "\",")) << line;
    }
    got.insert(got.end(), held.begin(), held.end());
  }
  EXPECT_NE(0, access((out + "/references.jsonl").c_str(), F_OK));  // only with --reference
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(expected, got);

  // A trace that has an export file's name, in the directory written to.
  const std::string trace = read_text(dir + "/a.trace");
  ASSERT_EQ(0, rename((dir + "/a.trace").c_str(), (dir + "/exchanges.jsonl").c_str()));
  const ToolRun over = dump("--json-split " + dir + " " + dir + "/exchanges.jsonl");
  EXPECT_EQ(2, over.status);
  EXPECT_TRUE(has(over.err, "exchanges.jsonl: is a trace being read")) << over.err;
  EXPECT_EQ(trace, read_text(dir + "/exchanges.jsonl"));
}

// A trace of a newer format version is refused, naming the version, once
// every card before its header has been used: never misread.
TEST(FleetDump, NewerFormatIsRefusedNamingItsVersion) {
  std::vector<uint8_t> t = trace_test::field_trace();
  trace_test::append(&t, trace_test::header_card_of_version(kTraceFormatVersion + 1, 14000));
  trace_test::append(&t, trace_test::card2(Card2{kTraceRequest, 131, 14100, 11, 1, std::vector<uint8_t>(4, 0)}));
  const std::string path = scratch("newer.trace");
  write_bytes(path, t);
  const std::string says = "written in trace format version " + std::to_string(kTraceFormatVersion + 1) +
                           "; this postcard_dump reads versions 1 to " + std::to_string(kTraceFormatVersion);
  struct Case {
    const char* mode;
    const char* before;  // what the cards before the newer header still give
  } cases[] = {{"--summary", "request 131  status 0  fix 48.1380000"},
               {"--explain", "call 7: getKelFix"},
               {"--json", "\"call\":7,"},
               {"--fleet", "\"calls\":7,"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const ToolRun run = dump(std::string(c.mode) + " " + path);
    EXPECT_EQ(2, run.status);
    EXPECT_TRUE(has(run.err, path + ": " + says)) << run.err;
    EXPECT_TRUE(has(run.out, c.before)) << run.out;
  }
  unlink(path.c_str());
}

// The modes that write one whole of their own take one trace, and the tree
// one file; -j takes a count of threads.
TEST(FleetDump, UsageRefusals) {
  const std::string a = scratch("usage_a.trace"), b = scratch("usage_b.trace");
  write_bytes(a, trace_test::field_trace());
  write_bytes(a + ".1", trace_test::field_trace());
  write_bytes(b, trace_test::field_trace());
  struct Case {
    std::string arguments;
    const char* says;
  } cases[] = {
      {"--csv " + a + " " + b, "this mode reads one trace"},
      {"--geojson " + a + " " + b, "this mode reads one trace"},
      {"--calls " + a + " " + b, "this mode reads one trace"},
      {"--explain 2 " + a + " " + b, "this mode reads one trace"},
      {"--html " + scratch("page.html") + " " + a + " " + b, "this mode reads one trace"},
      {a + " " + b, "this mode reads one trace"},
      {"--fleet --reference " + a + " " + a, "--reference goes alone or with"},
      {a + ".1 " + a, "the tree is of one postcard; a rotated pair goes with the modes that read traces"},
      {"-j 0 --json " + a, "-j needs a number of threads from 1 to 1024"},
      {"-j 1025 --json " + a, "-j needs a number of threads from 1 to 1024"},
      {"--json -j many " + a, "-j needs a number of threads from 1 to 1024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = dump(c.arguments);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_TRUE(has(run.err, c.says)) << run.err;
  }
  unlink(a.c_str());
  unlink((a + ".1").c_str());
  unlink(b.c_str());
}

}  // namespace
