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
#include "trace_pairing.h"

namespace {

using trace_test::CardFields;

// Taken from the pairer so that the given-up test can open exactly one request more than the cap.
// The 4096 in that test's expected text is a literal and must change together with the constant.
const uint64_t kMaxOpenRequestsForTest = ombrix_trace::kMaxOpenRequests;

struct ToolRun {
  // The tool's exit code, or -1 if the shell did not exit normally. The tests expect 0 for a trace
  // read whole, 1 for damage or a call number the trace does not hold, and 2 for refused input.
  int status;
  // Standard output and standard error in one string, since the command redirects 2>&1. An exact
  // match therefore also shows that nothing was said on standard error.
  std::string out;
};

// Runs the tool on one file holding bytes, or on two named as a rotated
// pair, FILE.1 holding files[0] and FILE files[1], named in that order.
ToolRun dump_files(const char* mode, const std::vector<std::vector<uint8_t>>& files) {
  // mkstemp fills in the X's in place, so this must be a writable array. The empty file it creates
  // holds the name until the bytes are written to it by path below.
  char base[] = "/tmp/ombrix_trace_dump_XXXXXX";
  const int made = mkstemp(base);
  EXPECT_GE(made, 0);
  close(made);
  std::vector<std::string> paths = {base};
  // The older file is named first on the command line, so its .1 path goes to the front: paths is
  // then base.1, base, matching files[0] and files[1].
  if (files.size() == 2) paths.insert(paths.begin(), std::string(base) + ".1");
  EXPECT_EQ(files.size(), paths.size());
  std::string command = std::string(POSTCARD_DUMP) + " " + mode;
  // Bounded by both lists, so a caller that passes neither one nor two files fails the count check
  // above without indexing past the end of either.
  for (size_t i = 0; i < paths.size() && i < files.size(); ++i) {
    FILE* f = fopen(paths[i].c_str(), "wb");
    EXPECT_NE(nullptr, f);
    // A path that could not be opened is left out of the command and the run goes on; the
    // expectation above has already failed the test.
    if (f == nullptr) continue;
    EXPECT_EQ(files[i].size(), fwrite(files[i].data(), 1, files[i].size(), f));
    fclose(f);
    command += " " + paths[i];
  }
  command += " 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, n);
  // pclose gives a wait status, not an exit code, so the code has to be taken out with
  // WEXITSTATUS. It comes after the loop has met end of file, as closing earlier could cut the
  // tool off while it still writes.
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (const std::string& path : paths) unlink(path.c_str());
  return run;
}

ToolRun dump(const char* mode, const std::vector<uint8_t>& bytes) { return dump_files(mode, {bytes}); }

// The record is the struct's own memory copied byte for byte, so it has the layout of the build
// that runs the test. Fields not set here stay zero.
std::vector<uint8_t> fix_record(double latitude, double longitude, float uncertainty) {
  BestPositionInd ind = {};
  ind.fix.latitudeValid = ind.fix.longitudeValid = ind.fix.uncertaintyValid = 1;
  ind.fix.latitude = latitude;
  ind.fix.longitude = longitude;
  ind.fix.uncertainty = uncertainty;
  ind.fix.timestampValid = 1;
  // The --modem test expects this back as 2025-12-30T00:00:00.123Z; the odd 123 shows that
  // milliseconds survive the decoding.
  ind.fix.timestampMs = 1767052800123ULL;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&ind);
  return std::vector<uint8_t>(p, p + sizeof ind);
}

// Six cards and no header card. Call 1 is answered after 10003 - 10000 = 3 ms. Call 2 is sent at
// 10500 and its answer comes at 11700, 1200 ms later and so past the 1000 ms time-out. Summary
// times count from the first card, so the error at 12000 prints as 2.000 s.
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
  // The expected lines are not sorted by start time. Event 9 at 0.600 s stands before call 2,
  // which was sent at 0.500 s but is settled only when its time-out passes at 1.500 s.
  ToolRun run = dump("--summary", sample_trace());
  EXPECT_EQ(0, run.status) << run.out;
  EXPECT_EQ(
      "     0.000 s  call 1  request 103  status 0  fix 48.1372640 11.5754970 25.0 m  round trip 3.0 ms\n"
      "     0.600 s  event 9\n"
      "     0.500 s  call 2  request 131  no answer (timed out)\n"
      "     1.700 s  answer 131 status 0  late: after call 2 timed out; nobody got it\n"
      "     2.000 s  error -4\n",
      run.out);
  // Call 3 is answered in 2.0 ms, but with status 4 and neither coordinate flagged valid, so its
  // line has a round trip and no fix. The "-> getKelFix" endings need outcome cards, which
  // sample_trace does not have.
  run = dump("--summary", trace_test::field_trace());
  EXPECT_EQ(0, run.status) << run.out;
  for (const char* line : {"     2.300 s  call 3  request 131  status 4  no valid position (latitude valid 0, longitude "
                           "valid 0)  round trip 2.0 ms  -> getKelFix 2\n",
                           "     2.200 s  answer 131 status 0  late: after call 2 timed out; nobody got it\n",
                           "     3.000 s  call 6  request 131  status 0  fix 48.1370000 11.5755000 18.0 m  round trip "
                           "20.0 ms  -> getKelFix 0\n"}) {
    EXPECT_NE(std::string::npos, run.out.find(line)) << line << "\n" << run.out;
  }
}

TEST(TraceDump, ExplainSaysWhatHappenedToACall) {
  // Call 2 is sent at 11.000 s and answered at 12.200 s, 200 ms past its time-out. The late answer
  // is explained along with the call it came after, so one call number gives two paragraphs, each
  // closed by a blank line.
  ToolRun run = dump("--explain 2", trace_test::field_trace());
  EXPECT_EQ(0, run.status) << run.out;
  EXPECT_EQ(
      "call 2: getKelFix sent request 131 (available WWAN position, request word 0) with sequence number 2 on thread 11 "
      "at 11.000 s boot time (2026-12-30T12:00:01.000Z), card at offset 897.\n"
      "  No answer came within the 1000 ms time-out.\n"
      "  The send timed out (it returned -5: no indication within the time-out); getKelFix returned 2 to Java: the "
      "request failed: no answer came in time.\n"
      "  Settings: fix request setting 0 (request 131), cap 4194304 bytes, process 4242.\n\n"
      "answer 131 with status 0 at 12.200 s boot time (2026-12-30T12:00:02.200Z), card at offset 1217: late, after "
      "call 2 had timed out; nobody got it.\n\n",
      run.out);
  // A call number that the trace does not hold is exit 1, not 2: the file is a sound trace and
  // only the question has no answer.
  run = dump("--explain 9", trace_test::field_trace());
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("the trace holds no call 9\n", run.out);
  // Header clocks that would carry a later card's wall time past the int64
  // range give no wall time, never a wrong one.
  std::vector<uint8_t> far = trace_test::header_card(1000, INT64_MAX / 1000000, 1, 0);
  // INT64_MAX / 1000000 is 9223372036854 ms, which as nanoseconds is less than 1 ms below the
  // int64 limit. The header is at 1000 ms and this request at 2000 ms, so adding the second
  // between them would overflow.
  trace_test::append(&far, trace_test::card2({kTraceRequest, 131, 2000, 11, 1, std::vector<uint8_t>(4, 0)}));
  run = dump("--explain 1", far);
  EXPECT_EQ(0, run.status) << run.out;
  // The comma directly after "boot time" is the point of the check: a known wall time would stand
  // there in brackets, as it does for call 2 above.
  EXPECT_NE(std::string::npos, run.out.find("at 2.000 s boot time, card at offset")) << run.out;
}

// The exports carry the same pairing: one line or row per exchange, and the
// map's features in RFC 7946 order (longitude first).
TEST(TraceDump, ExportsHaveOneRecordPerExchange) {
  // The 23 cards of field_trace fold into far fewer records: 10 JSON lines and an end record, or a
  // CSV heading and 7 rows. A change to field_trace shifts these counts as well as the offsets in
  // the texts.
  struct Case {
    const char* mode;
    // Newlines in the whole output, headings and closing lines included. A record printed twice or
    // left out fails here even when each text in has is found.
    size_t lines;
    std::vector<const char*> has;
  } cases[] = {
      {"--json", 11,
       {"{\"type\":\"exchange\",\"schema\":1,\"trace_id\":null,\"label\":null,\"call\":2,\"id\":131,"
        "\"method\":\"getKelFix\",\"seq\":2,\"thread\":11,"
        "\"request_ns\":11000000000,\"wall_time\":\"2026-12-30T12:00:01.000Z\",\"request_offset\":897,"
        "\"answered\":false,",
        "\"timed_out\":true,\"outcome_missing\":false,\"result\":\"timed out\",\"send_rc\":-5,\"code\":2,"
        "\"given_up\":null,\"maybe_answer_of\":null,\"maybe_round_trip_ms\":null,\"after_timeout_of\":null}\n",
        // A status failure is a failed call.
        "\"status\":4,\"fix\":{\"latitude\":0.0000000,",
        "\"result\":\"failed\",\"send_rc\":0,\"code\":2,",
        "{\"type\":\"late_answer\",\"schema\":1,\"trace_id\":null,\"id\":131,\"time_ns\":12200000000,",
        "\"after_call\":2,\"seq\":null,\"maybe_answer_of\":null,",
        "\"access_points\":[{\"mac\":\"00:11:22:33:44:55\",\"rssi_dbm\":-60,\"channel\":6},",
        "{\"type\":\"end\",\"schema\":1,\"trace_id\":null,\"cards\":23,\"damage\":null,\"offset\":null,"
        "\"torn\":false}\n"}},
      {"--csv", 8,
       {"call,seq,thread,id,method,request_ns,wall_time,answered,round_trip_ms,status,latitude,longitude,"
        "uncertainty_m,position_valid,timed_out,result,code,pid,request_offset,answer_offset,outcome_missing,send_rc,"
        "latitude_valid,longitude_valid,uncertainty_valid,timestamp_valid,timestamp_ms,tech_valid,tech,"
        "injection_latitude,injection_longitude,injection_position_valid,hepe_m,access_point_count,given_up,"
        "maybe_answer_of,maybe_round_trip_ms,after_timeout_of,trace_id,label\n",
        "\n2,2,11,131,getKelFix,11000000000,2026-12-30T12:00:01.000Z,0,,,,,,0,1,timed out,2,4242,897,,0,-5,,,,,,,,,,,,,,"
        ",,,,\n",
        // A status failure, with its fix time, validity flags and send code.
        "\n3,3,12,131,getKelFix,12300000000,2026-12-30T12:00:02.300Z,1,2.000,4,,,,0,0,failed,2,4242,1525,1665,0,0,0,0,"
        "1,1,1798632000500,,,,,,,,,,,,,\n",
        // An injection's position and access points.
        ",48.1375000,11.5760000,1,1000,2,,,,,,\n"}},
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
  // The formats differ on purpose for the answer with status 4: JSON keeps the raw 0.0000000
  // latitude, CSV leaves the position cells empty and GeoJSON gives a null geometry. A reader of
  // the exports would otherwise plot a point at 0, 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ToolRun run = dump(c.mode, trace_test::field_trace());
    EXPECT_EQ(0, run.status) << run.out;
    EXPECT_EQ(c.lines, static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n'))) << run.out;
    for (const char* text : c.has) EXPECT_NE(std::string::npos, run.out.find(text)) << text << "\n" << run.out;
  }
}

TEST(TraceDump, ModemDecodesTheRecordsBelowEachCard) {
  // Cards are numbered from 0, so the six cards of sample_trace are 0 to 5. The values looked for
  // are those fix_record stored, each printed with its valid flag.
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
  // The error card is encoded once more on its own to learn its length. Whole size minus that
  // length is the offset where the last card begins, so this copy must stay equal to the last card
  // in sample_trace.
  const size_t last = cut.size() - trace_test::card({kTraceError, 0, 12000, {}, -4}).size();
  // Must follow the line above, which needs the uncut size. Three bytes spoil the sixth card and
  // leave the other five whole.
  cut.resize(cut.size() - 3);
  const std::string torn = "the last card, at offset " + std::to_string(last) + ", is cut short; the 5 whole cards";
  struct Case {
    // A mode may appear twice: --summary is checked both for a call from the whole cards and for
    // the notice about the torn one.
    const char* mode;
    std::string says;
  // The error card lost its terminator and two bytes of its last int32,
  // whose value so begins 2 bytes before the file's end.
  } cases[] = {{"--trace", "damaged at offset " + std::to_string(cut.size() - 2) + ": value cut short (the input ends at offset " +
                               std::to_string(cut.size()) + ", the length word promises"},
               {"--modem", "card 5 at offset " + std::to_string(last) + "\n"},
               {"--summary", "     0.000 s  call 1  request 103  status 0  fix 48.1372640 11.5754970 25.0 m"},
               {"--summary", torn},
               {"--explain", torn},
               {"--json", "{\"type\":\"end\",\"schema\":1,\"trace_id\":null,\"cards\":5,"
                          "\"damage\":\"the last card is cut short\",\"offset\":" +
                              std::to_string(last) + ",\"torn\":true}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ToolRun run = dump(c.mode, cut);
    // Each mode prints what it could read and still exits 1, so a script that looks at the exit
    // code does not take a cut trace for a whole one.
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.out.find(c.says)) << run.out;
  }
}

using trace_test::Card2;

// Puts a header card in front, by default at 900 ms, so a request at 1000 ms is 0.100 s into the
// summary and has the wall time 12:00:00.100Z. The default fix_setting of -1 is a setting not yet
// known when the header was written; --explain then says "other than 1".
std::vector<uint8_t> with_header(const std::vector<Card2>& cards, int32_t fix_setting = -1,
                                 uint32_t reason = kTraceStartFirstConnect, int64_t at_ms = 900) {
  std::vector<uint8_t> t = trace_test::header_card(at_ms, trace_test::kFieldWallMs, 4242, fix_setting, reason);
  for (const Card2& c : cards) trace_test::append(&t, trace_test::card2(c));
  return t;
}

// Requests are put on thread 11 and answers on thread 20, as a callback thread would deliver them;
// the shared seq is what ties the two cards together.
Card2 fix_request(uint64_t seq, int64_t ms) { return Card2{kTraceRequest, 131, ms, 11, seq, std::vector<uint8_t>(4, 0)}; }
// A seq of 0 makes an answer that no request was waiting for, as the last card of the next test
// does.
Card2 fix_answer(uint64_t seq, int64_t ms) {
  return Card2{kTraceAnswer, 131, ms, 20, seq, trace_test::fix_bytes(131, 48.1, 11.5, 20.0f)};
}
// The parameters take result before code, but Card2 takes code before result. Both are integers,
// so a swap would compile without an error. The id is 0 because seq alone points to the request.
Card2 outcome(uint64_t seq, int64_t ms, uint32_t result, int32_t code, const char* method = "getKelFix") {
  return Card2{kTraceOutcome, 0, ms, 11, seq, {}, code, result, method};
}

// A modem that answers after 1.5 s: call 1 times out, and each later call
// gets the call before it's answer. Every mode says which answers may be an
// earlier call's, with the time-out and the round trips; the last answer,
// which nobody waited for, is not blamed on call 1.
TEST(TraceDump, AnswersAfterATimeOutMayBeAnEarlierCalls) {
  // Call 2 is sent at 2000 and answered at 2500: 500 ms after its own request, 1500 ms after call
  // 1's. Call 3 is sent at 2500 and answered at 3450: 950 ms after its own, 1450 ms after call
  // 2's. The stray answer at 3950 is 1450 ms after call 3's request. With the header at 900, call
  // 2 prints at 1.100 s and the stray answer at 3.050 s.
  const std::vector<uint8_t> t = with_header({
      fix_request(1, 1000), outcome(1, 2000, kTraceResultTimedOut, 2),
      fix_request(2, 2000), fix_answer(2, 2500), outcome(2, 2500, kTraceResultAnswered, 0),
      fix_request(3, 2500), fix_answer(3, 3450), outcome(3, 3450, kTraceResultAnswered, 0),
      fix_answer(0, 3950)});
  struct Case {
    const char* mode;
    std::vector<const char*> has;
  } cases[] = {
      {"--summary",
       {"     1.100 s  call 2  request 131  status 0  fix 48.1000000 11.5000000 20.0 m  round trip 500.0 ms  may be "
        "call 1's answer (1500.0 ms after its request; answers of 131 may be one request late since call 1 timed "
        "out)  -> getKelFix 0\n",
        "  call 3  request 131  status 0  fix 48.1000000 11.5000000 20.0 m  round trip 950.0 ms  may be call 2's "
        "answer (1450.0 ms after its request;",
        "     3.050 s  answer 131 status 0  nobody waited for it; may be call 3's answer (1450.0 ms after its request; "
        "answers of 131 may be one request late since call 1 timed out)\n"}},
      {"--explain 2",
       {"  The answer came after 500.0 ms with status 0 (success): fix 48.1000000 11.5000000, uncertainty 20.0 m.\n"
        "  This answer may be call 1's instead: since call 1 of request 131 timed out (sent at 1.000 s boot time "
        "(2026-12-30T12:00:00.100Z)), an answer of that id may come one request late, and this one came 1500.0 ms "
        "after call 1's request.\n",
        // The header was written at connect, before the setting was read.
        "  Settings: fix request setting other than 1 (request 131; the trace does not record which value), cap "}},
      {"--explain 3",
       {"card at offset 1861: no request was waiting for it; nobody got it. It may be call 3's answer: since call 1 "
        "of request 131 timed out"}},
      {"--json",
       {"\"code\":0,\"given_up\":null,\"maybe_answer_of\":1,\"maybe_round_trip_ms\":1500.000,\"after_timeout_of\":1}",
        "\"after_call\":null,\"seq\":null,\"maybe_answer_of\":3,\"maybe_round_trip_ms\":1450.000,"
        "\"after_timeout_of\":1}"}},
      {"--csv", {",,1,1500.000,1,,\n", ",,2,1450.000,1,,\n"}},
      {"--geojson", {"\"maybe_answer_of\":2,\"maybe_round_trip_ms\":1450.000,\"after_timeout_of\":1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ToolRun run = dump(c.mode, t);
    // A doubtful pairing is a remark, not damage, so the exit code stays 0 in each mode.
    EXPECT_EQ(0, run.status) << run.out;
    for (const char* text : c.has) EXPECT_NE(std::string::npos, run.out.find(text)) << text << "\n" << run.out;
  }
}

// The Java code's cause as the trace shows it, the send's code by its name,
// and the setting a rotated file's header already knew.
TEST(TraceDump, ExplainNamesTheActualCause) {
  // Calls 1 and 2 belong to one sendWiFiFix: a coarse position (57), then the access points (71).
  // Both outcomes carry code 10, though request 57 itself was answered with status 0. The tool has
  // to look on to call 2 for the cause, and must not blame the position request.
  const std::vector<uint8_t> t = with_header(
      {{kTraceRequest, 57, 1000, 12, 1, trace_test::coarse_bytes(48.1, 11.5, 40.0f)},
       {kTraceAnswer, 57, 1002, 20, 1, trace_test::status_bytes(0)},
       {kTraceRequest, 71, 1003, 12, 2, trace_test::injection_bytes(48.1, 11.5, 40)},
       outcome(2, 1004, kTraceResultFailed, 10, "sendWiFiFix"), outcome(1, 1004, kTraceResultAnswered, 10, "sendWiFiFix"),
       {kTraceRequest, 103, 1100, 11, 3, std::vector<uint8_t>(4, 0)},
       {kTraceAnswer, 103, 1102, 20, 3, trace_test::fix_bytes(103, 48.1, 11.5, 20.0f, 1, 5), 5},
       outcome(3, 1102, kTraceResultAnswered, 2)},
      1, kTraceStartRotation);
  // Without a call number the mode explains the whole trace, so one run holds the texts for all
  // three calls. The two sendWiFiFix calls have no fix request setting in their Settings line, as
  // that setting concerns getKelFix.
  ToolRun run = dump("--explain", t);
  EXPECT_EQ(0, run.status) << run.out;
  for (const char* text :
       {"sendWiFiFix returned 10 to Java: the injection failed: at the access-point request after this one.\n"
        "  Settings: cap 4194304 bytes, process 4242.\n",
        "  The send failed (it returned -4: the service refused the request at once); sendWiFiFix returned 10 to "
        "Java: the injection failed: at this access-point request, the send failed at once (it returned -4: the "
        "service refused the request at once).\n",
        "getKelFix returned 2 to Java: the request failed: the answer's status 5 is a failure.\n"
        "  Settings: fix request setting 1 (request 103), cap "}) {
    EXPECT_NE(std::string::npos, run.out.find(text)) << text << "\n" << run.out;
  }
}

// Inputs that are no trace, or no rotated pair, exit 2 naming why; a pair
// is read as one capture, numbered through both files.
TEST(TraceDump, FilesThatAreNoTraceOrAPairInOrder) {
  const std::string text = "time,lat,lon\n2026-03-01T10:00:00Z,48.1,11.5\n";
  const std::vector<uint8_t> not_a_trace(text.begin(), text.end());
  // Ends with call 1 answered but its outcome not yet written, so the call is open across the
  // rotation.
  const std::vector<uint8_t> older = with_header({fix_request(1, 1000), fix_answer(1, 1003)});
  // Opens with the outcome of call 1, which only the older file explains. Read as a pair, the
  // request at 1100 is call 2 at 1100 - 900 = 0.200 s. Read alone, it is call 1 at 1100 - 1004 =
  // 0.096 s, because numbering and time start again from this file's header.
  const std::vector<uint8_t> newer =
      with_header({outcome(1, 1004, kTraceResultAnswered, 0), fix_request(2, 1100)}, 0, kTraceStartRotation, 1004);
  std::vector<uint8_t> torn = older;
  // One lost byte is enough to tear the last card. The newer file is then not read at all, since
  // cards may be absent between the two, and the exit code is 1 rather than 2.
  torn.resize(torn.size() - 1);
  struct Case {
    const char* name;
    const char* mode;
    // In command-line order, older first; the case with the order reversed relies on this.
    std::vector<std::vector<uint8_t>> files;
    int status;
    std::vector<const char*> has;
  } cases[] = {
      {"not a trace", "--summary", {not_a_trace}, 2, {": not a trace: its first card is no card of a capture\n"}},
      {"not a trace, as JSON", "--json", {not_a_trace}, 2, {": not a trace:"}},
      {"a pair", "--summary", {older, newer}, 0,
       {"     0.100 s  call 1  request 131  status 0  fix 48.1000000 11.5000000 20.0 m  round trip 3.0 ms  -> "
        "getKelFix 0\n",
        "     0.200 s  call 2  request 131  no answer (no outcome recorded)\n"}},
      {"the newer file alone", "--summary", {newer}, 0, {"     0.096 s  call 1  request 131  no answer"}},
      {"a pair the other way round", "--summary", {newer, older}, 2,
       {": does not continue ", " as its rotation: its first card is not the header card of a rotation\n"}},
      {"a torn older file", "--summary", {torn, newer}, 1, {"is cut short", ": not read, since "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run = dump_files(c.mode, c.files);
    EXPECT_EQ(c.status, run.status) << run.out;
    for (const char* t : c.has) EXPECT_NE(std::string::npos, run.out.find(t)) << t << "\n" << run.out;
  }
}

// A card written after another but timed a little before it (a rotation's
// header and an answer of the same moment) is at 0.000 s, never -0.000 s;
// requests given up on are counted and said.
TEST(TraceDump, TimesHaveNoNegativeZeroAndGivenUpRequestsAreSaid) {
  std::vector<uint8_t> t = trace_test::header_card(1000, trace_test::kFieldWallMs, 4242, 0, kTraceStartRotation);
  ombrix_trace::TraceCardFields f;
  f.kind = kTraceEvent;
  // 0.4 ms before the header, set in nanoseconds because the card helpers take whole milliseconds.
  // Relative to the header this is -0.0004 s, which printed plainly with three decimals would read
  // -0.000.
  f.time_ns = 1000 * 1000000LL - 400000;
  f.has_id = true;
  f.id = 9;
  ombrix_trace::EncodedTraceCard event;
  ASSERT_TRUE(ombrix_trace::encode_trace_card(f, &event));
  trace_test::append(&t, trace_test::bytes_of(event));
  // One request more than the cap, none of them answered or closed. The last one pushes out
  // exactly one, the oldest, which is why call 1 is the one given up and the count is 1.
  for (uint64_t seq = 1; seq <= kMaxOpenRequestsForTest + 1; ++seq) {
    trace_test::append(&t, trace_test::card2(fix_request(seq, 1000)));
  }
  ToolRun run = dump("--summary", t);
  EXPECT_EQ(0, run.status);
  // The output has thousands of lines, so a failure shows just the first 400 characters, where the
  // event stands.
  EXPECT_EQ(std::string::npos, run.out.find("-0.")) << run.out.substr(0, 400);
  EXPECT_NE(std::string::npos, run.out.find("     0.000 s  event 9\n"));
  EXPECT_NE(std::string::npos, run.out.find("     0.000 s  call 1  request 131  no answer (given up: more requests "
                                            "were open at once than the pairer keeps)\n"));
  EXPECT_NE(std::string::npos, run.out.find("requests given up on before they closed: 1 (more than 4096 were open"));
}

// The page is written over its own file: never over the trace it draws,
// nor over either file of a rotated pair.
TEST(TraceDump, HtmlPageIsNeverTheTraceItself) {
  const std::vector<uint8_t> bytes = trace_test::field_trace();
  char path[] = "/tmp/ombrix_trace_page_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
  close(fd);
  // Both files get the same bytes, so one size check serves for either. The tool refuses before it
  // would need the pair to make sense.
  const std::string older = std::string(path) + ".1";
  FILE* f = fopen(older.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), f));
  fclose(f);
  // Tries each file as the page, against the single trace and against the pair.
  for (const std::string& page : {std::string(path), older}) {
    SCOPED_TRACE(page);
    for (const std::string& traces : {std::string(path), older + " " + path}) {
      // With the single trace, the .1 file is not among the inputs, so writing the page there is
      // no clash and no refusal is expected. Three combinations remain.
      if (traces == path && page == older) continue;
      const std::string command = std::string(POSTCARD_DUMP) + " --html " + page + " " + traces + " 2>/dev/null";
      const int status = system(command.c_str());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << traces;
      struct stat info;
      ASSERT_EQ(0, stat(page.c_str(), &info));
      // The size is compared after each run because opening the page for writing would already
      // have emptied the trace, even if the tool then failed with exit code 2.
      EXPECT_EQ(static_cast<off_t>(bytes.size()), info.st_size);
    }
  }
  unlink(path);
  unlink(older.c_str());
}

// A link at the page's path is refused, never followed: neither its target
// nor a file it dangles to is written. A hard link to the trace is the trace.
// An ordinary earlier page is replaced whole.
TEST(TraceDump, HtmlPageIsNeverWrittenThroughALink) {
  // The process id keeps test runs at the same time apart. mkdir fails if the directory is already
  // there, so the test does not start among old files.
  const std::string dir = "/tmp/ombrix_page_links_" + std::to_string(getpid());
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  const std::string trace = dir + "/field.trace", kept = dir + "/kept", page = dir + "/page.html";
  const std::vector<uint8_t> bytes = trace_test::field_trace();
  // 2 MiB of x, long enough that a shorter page written over it without emptying the file first
  // would leave x's after the page's end.
  const std::string old_text(1 << 21, 'x');
  FILE* f = fopen(trace.c_str(), "wb");
  ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), f));
  fclose(f);
  f = fopen(kept.c_str(), "w");
  fputs(old_text.c_str(), f);
  fclose(f);
  // lstat looks at the path itself and does not follow a link, so -1 means that nothing of that
  // name exists. The dangling-link case depends on this to show that its target was not created.
  auto size_of = [](const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1L;
  };
  struct Case {
    const char* what;
    // Run just before the tool, as the three cases use the same page path in turn and only one
    // link can stand there at a time.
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
    // One byte is held back for the terminator that strstr needs.
    const size_t n = fread(said, 1, sizeof said - 1, pipe);
    said[n] = 0;
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << said;
    EXPECT_NE(nullptr, strstr(said, c.says)) << said;
    // These three checks run after each case, whichever link it made: the link's target keeps its
    // size, the dangling target still does not exist, and the trace is as long as before.
    EXPECT_EQ(static_cast<long>(old_text.size()), size_of(kept));
    EXPECT_EQ(-1L, size_of(dir + "/new"));
    EXPECT_EQ(static_cast<long>(bytes.size()), size_of(trace));
    // Removes the link's name only. For the hard link the trace keeps its own name and its bytes,
    // and the path is free for the next case.
    unlink(page.c_str());
  }
  // A plain file is emptied and written anew.
  rename(kept.c_str(), page.c_str());
  // The page path now holds the 2 MiB of old text as an ordinary file, with no link involved, so
  // here the tool has to succeed.
  const std::string command = std::string(POSTCARD_DUMP) + " --html " + page + " " + trace;
  EXPECT_EQ(0, system(command.c_str()));
  std::string written;
  f = fopen(page.c_str(), "r");
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) written.append(chunk, got);
  fclose(f);
  EXPECT_EQ(0u, written.find("<!DOCTYPE html>"));
  // "</html>\n" is 8 characters, so its last occurrence must start 8 before the end. Any x's left
  // over would come after it and move the end away.
  EXPECT_EQ(written.size() - 8, written.rfind("</html>\n")) << "the old bytes were left behind the page";
  EXPECT_EQ(0, system(("rm -rf " + dir).c_str()));
}

}  // namespace
