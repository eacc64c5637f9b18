// Capture of the modem exchange, driven through the native methods, each
// case in a child process of its own (capture_child.h).
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture_child.h"
#include "etc_overlay.h"
#include "trace_format.h"
#include "fake_jni.h"
#include "held_sends.h"
#include "loc_api_channel.h"
#include "loc_service_messages.h"
#include "loc_sim_control.h"
#include "log_capture.h"
#include "random_faults.h"
#include "read_cards.h"
#include "trace_cards.h"
#include "trace_pairing.h"
#include "trace_source.h"

// The platform's property call, which the library finds among the
// process's symbols as it would on a device: a case sets the properties in
// its child before the library reads them.
std::map<std::string, std::string> g_properties;

extern "C" __attribute__((visibility("default"))) int __system_property_get(const char* name, char* value) {
  const auto found = g_properties.find(name);
  if (found == g_properties.end()) {
    value[0] = '\0';
    return 0;
  }
  snprintf(value, 92, "%s", found->second.c_str());
  return static_cast<int>(strlen(value));
}

namespace {

const char kTraceFileProperty[] = "persist.vendor.ombrix.trace";
const char kTraceMaxBytesProperty[] = "persist.vendor.ombrix.trace.max_bytes";
const char kTraceLabelProperty[] = "persist.vendor.ombrix.trace.label";

using test_support::FakeJni;
using trace_test::capture_warnings;
using trace_test::fixes_with_one_warning;
using trace_test::get_fix;
using trace_test::in_child;
using trace_test::kChildOk;
using trace_test::read_file;
using trace_test::ReadCard;
using trace_test::ReadTrace;
using trace_test::run_library;
using trace_test::scratch_path;
using trace_test::send_wifi;
using trace_test::write_file;

ReadTrace read_trace_file(const std::string& path) { return trace_test::read_trace(read_file(path)); }

// What the trace module's pairer makes of a capture.
struct Paired : ombrix_trace::ExchangeSink {
  std::vector<ombrix_trace::Exchange> exchanges;  // their views are not kept
  std::vector<ombrix_trace::LateAnswer> late;     // nor their cards
  void exchange(const ombrix_trace::Exchange& e) override {
    exchanges.push_back(e);
    exchanges.back().request = exchanges.back().answer = ombrix_trace::ByteView();
    exchanges.back().method = ombrix_trace::TextView();
    exchanges.back().session = nullptr;
  }
  void lateAnswer(const ombrix_trace::LateAnswer& l) override {
    late.push_back(l);
    late.back().card = nullptr;
    late.back().session = nullptr;
  }
};

const ReadCard* find_seq(const std::vector<ReadCard>& cards, uint64_t seq) {
  for (const ReadCard& c : cards) {
    if (c.has_seq && c.seq == seq) return &c;
  }
  return nullptr;
}

TEST(ExchangeTrace, RecordsHeaderRequestsOutcomesAnswersAndCallbacksInOrder) {
  const std::string path = scratch_path("all");
  unlink(path.c_str());
  ASSERT_EQ(kChildOk, in_child(path, nullptr, [](FakeJni& jni) {
              if (get_fix(jni, 0x11223344) != 0) return 11;
              if (send_wifi(jni) != 0) return 12;
              if (loc_sim_emit_event(5) != 0 || loc_sim_emit_error(-7) != 0) return 13;
              return 0;
            }));
  struct stat info;
  ASSERT_EQ(0, stat(path.c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777u);
  ReadTrace trace = read_trace_file(path);
  unlink(path.c_str());
  ASSERT_FALSE(trace.torn);

  ASSERT_GE(trace.cards.size(), 2u);
  const ReadCard& header = trace.cards[0];
  EXPECT_EQ(static_cast<uint32_t>(kTraceHeader), header.kind);
  EXPECT_EQ(kTraceFormatVersion, header.version);
  EXPECT_EQ(static_cast<uint32_t>(kTraceStartFirstConnect), header.reason);
  EXPECT_EQ(kTraceDefaultMaxBytes, header.max_bytes);
  EXPECT_EQ(OMBRIX_PROJECT_VERSION, header.library);  // the version the build declares
  EXPECT_NE(0u, header.pid);
  EXPECT_GT(header.wall_ns, 0);
  EXPECT_GT(header.boot_ns, 0);
  EXPECT_EQ(-1, header.fix_setting);  // no fix asked for yet at connect

  // The fix request is 103 or 131, as the machine's configuration file says.
  const uint32_t fixId = trace.cards[1].id;
  ASSERT_TRUE(fixId == 103 || fixId == 131) << fixId;
  const size_t fixSize = fixId == 103 ? 424 : 160;
  const uint32_t none = 0;
  struct Expected {
    uint32_t kind, id;
    size_t size;
    uint64_t seq;  // 0: no SEQ
    const char* method;
  } expected[] = {
      {kTraceHeader, none, 0, 0, ""},
      {kTraceRequest, fixId, 4, 1, ""},
      {kTraceAnswer, fixId, fixSize, 1, ""},
      {kTraceOutcome, none, fixSize, 1, "getKelFix"},  // with the record the send received
      {kTraceRequest, 57, 144, 2, ""},
      {kTraceAnswer, 57, 4, 2, ""},
      {kTraceRequest, 71, 2520, 3, ""},
      {kTraceAnswer, 71, 4, 3, ""},
      {kTraceOutcome, none, 4, 2, "sendWiFiFix"},
      {kTraceOutcome, none, 4, 3, "sendWiFiFix"},
      {kTraceEvent, 5, 0, 0, ""},
      {kTraceError, none, 0, 0, ""},
  };
  ASSERT_EQ(sizeof expected / sizeof expected[0], trace.cards.size());
  // The cards of the caller and of the simulator's thread interleave in the
  // order they were handed over: each is found by its kind, id and SEQ.
  std::vector<size_t> at;
  for (const Expected& e : expected) {
    SCOPED_TRACE(at.size());
    size_t i = 0;
    while (i < trace.cards.size() && (trace.cards[i].kind != e.kind || trace.cards[i].id != e.id ||
                                      trace.cards[i].has_seq != (e.seq != 0) || trace.cards[i].seq != e.seq)) {
      ++i;
    }
    ASSERT_LT(i, trace.cards.size()) << "no card of kind " << e.kind << " and SEQ " << e.seq;
    at.push_back(i);
    const ReadCard& c = trace.cards[i];
    EXPECT_EQ(e.size, c.bytes.size());
    EXPECT_EQ(e.method, c.method);
    EXPECT_TRUE(c.has_thread && c.thread != 0);
    EXPECT_GT(c.time_ns, 0);
    if (c.kind == kTraceAnswer) {
      EXPECT_TRUE(c.waiting);
      // After its request.
      EXPECT_GT(i, at[at.size() - 2]);
    }
    if (c.kind == kTraceOutcome) {
      EXPECT_EQ(static_cast<uint32_t>(kTraceResultAnswered), c.result);
      EXPECT_EQ(0, c.send_rc);
      EXPECT_TRUE(c.has_code);
      EXPECT_EQ(0, c.code);
    }
  }
  const ReadCard& fixRequest = trace.cards[at[1]];
  const std::vector<uint8_t> word = {0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(word, fixRequest.bytes);
  EXPECT_EQ(-7, trace.cards[at[11]].error);
  // The caller's thread sends, the simulator's thread answers; the caller's
  // cards come in the order it made them.
  EXPECT_EQ(fixRequest.thread, trace.cards[at[3]].thread);
  EXPECT_NE(fixRequest.thread, trace.cards[at[2]].thread);
  size_t last = 0;
  for (size_t i : at) {
    if (trace.cards[i].thread != fixRequest.thread) continue;
    EXPECT_LE(last, i);
    last = i;
  }
}

// Overlapping requests of one id, each held on its way out of the send so
// that it is still registered when the next answer arrives: an answer names
// the request it completed, never one that already has its answer or whose
// time-out has passed, and the timed-out request's outcome says so.
TEST(ExchangeTrace, AnswersNameTheRequestTheyCompleted) {
  const std::string path = scratch_path("overlap");
  unlink(path.c_str());
  ASSERT_EQ(kChildOk, in_child(path, nullptr, [](FakeJni&) {
              loc_sim_set_timeout(kMsgBestPosition, 1);
              loc_sim_set_timeout(kMsgWwanPosition, 1);
              loc_sim_clear_requests();
              trace_test::hold_returning_sends(true);
              const uint32_t kRequests = 3;
              std::atomic<int> codes[kRequests] = {{-1}, {-1}, {-1}};
              std::vector<std::thread> threads;
              // Each request is sent once the one before waits, so that the
              // simulator hands the answers out in the order they were sent.
              auto send = [&](uint32_t n) {
                threads.emplace_back([&codes, n] {
                  FakeJni own;  // the fake records calls unsynchronised: one per thread
                  codes[n] = get_fix(own, static_cast<jint>(n));
                });
                for (int i = 0; i < 2000 && loc_sim_request_count() <= n; ++i) usleep(1000);
              };
              send(0);
              send(1);
              uint32_t id = 0;
              if (loc_sim_request(0, &id, nullptr, 0) < 0) return 11;
              // The first answer completes request 1, the second request 2
              // while request 1 is still on its way out.
              if (loc_sim_emit_response(id) != 0 || !trace_test::wait_for_held_sends(1)) return 12;
              if (loc_sim_emit_response(id) != 0 || !trace_test::wait_for_held_sends(2)) return 13;
              // Request 3 times out; an answer after that reaches nobody,
              // though request 3 is still on its way out.
              send(2);
              if (!trace_test::wait_for_held_sends(3)) return 14;
              if (loc_sim_emit_response(id) != 0 || loc_sim_wait_idle(3000) != 0) return 15;
              trace_test::release_held_sends();
              for (std::thread& t : threads) t.join();
              return codes[0] == 0 && codes[1] == 0 && codes[2] == 2 ? 0 : 16;
            }));
  ReadTrace trace = read_trace_file(path);
  unlink(path.c_str());
  ASSERT_FALSE(trace.torn);
  const std::vector<ReadCard> requests = trace_test::of_kind(trace, kTraceRequest);
  const std::vector<ReadCard> answers = trace_test::of_kind(trace, kTraceAnswer);
  const std::vector<ReadCard> outcomes = trace_test::of_kind(trace, kTraceOutcome);
  ASSERT_EQ(3u, requests.size());
  ASSERT_EQ(3u, answers.size());
  ASSERT_EQ(3u, outcomes.size());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(answers[i].has_seq && answers[i].waiting);
    EXPECT_EQ(requests[i].seq, answers[i].seq);
    const ReadCard* outcome = find_seq(outcomes, requests[i].seq);
    ASSERT_TRUE(outcome != nullptr);
    EXPECT_EQ(static_cast<uint32_t>(kTraceResultAnswered), outcome->result);
    EXPECT_EQ(0, outcome->code);
  }
  EXPECT_FALSE(answers[2].has_seq);
  EXPECT_FALSE(answers[2].waiting);
  const ReadCard* timedOut = find_seq(outcomes, requests[2].seq);
  ASSERT_TRUE(timedOut != nullptr);
  EXPECT_EQ(static_cast<uint32_t>(kTraceResultTimedOut), timedOut->result);
  EXPECT_NE(0, timedOut->send_rc);
  EXPECT_EQ(2, timedOut->code);
}

// The simulator sees the first request after the second, so the first
// answer wakes the second while capture names the first; when the second is
// still on its way out as the next answer comes, capture names the second on
// it though it wakes the first. Either way each outcome carries the record
// its request received.
TEST(ExchangeTrace, OutcomeCarriesTheRecordWhenAnotherWaiterWasWoken) {
  for (const bool second_held : {false, true}) {
    SCOPED_TRACE(second_held ? "second held on its way out" : "second returned");
    const std::string path = scratch_path("woken");
    unlink(path.c_str());
    ASSERT_EQ(kChildOk, in_child(path, nullptr, [second_held](FakeJni&) {
                loc_sim_set_timeout(kMsgBestPosition, 1);
                loc_sim_set_timeout(kMsgWwanPosition, 1);
                loc_sim_clear_requests();
                std::atomic<int> codes[2] = {{-1}, {-1}};
                auto fix = [&codes](int n) {
                  FakeJni own;  // the fake records calls unsynchronised: one per thread
                  codes[n] = get_fix(own, n);
                };
                trace_test::hold_entering_sends(true);
                std::thread first(fix, 0);
                if (!trace_test::wait_for_entering_sends(1)) return 11;
                trace_test::hold_entering_sends(false);
                trace_test::hold_returning_sends(second_held);
                std::thread second(fix, 1);
                for (int i = 0; i < 2000 && loc_sim_request_count() < 1; ++i) usleep(1000);
                uint32_t id = 0;
                if (loc_sim_request(0, &id, nullptr, 0) < 0 || loc_sim_emit_response(id) != 0) return 12;
                if (second_held ? !trace_test::wait_for_held_sends(1) : (second.join(), false)) return 13;
                trace_test::release_entering_sends();
                for (int i = 0; i < 2000 && loc_sim_request_count() < 2; ++i) usleep(1000);
                if (loc_sim_set_status(id, 4) != 0 || loc_sim_emit_response(id) != 0) return 14;
                if (second_held && !trace_test::wait_for_held_sends(2)) return 15;
                trace_test::release_held_sends();
                first.join();
                if (second.joinable()) second.join();
                return codes[0] == 2 && codes[1] == 0 ? 0 : 16;
              }));
    ReadTrace trace = read_trace_file(path);
    unlink(path.c_str());
    const std::vector<ReadCard> requests = trace_test::of_kind(trace, kTraceRequest);
    const std::vector<ReadCard> answers = trace_test::of_kind(trace, kTraceAnswer);
    const std::vector<ReadCard> outcomes = trace_test::of_kind(trace, kTraceOutcome);
    ASSERT_EQ(2u, requests.size());
    ASSERT_EQ(2u, answers.size());
    ASSERT_EQ(2u, outcomes.size());
    EXPECT_EQ(requests[0].seq, answers[0].seq);
    EXPECT_EQ(requests[second_held ? 1 : 0].seq, answers[1].seq);
    EXPECT_EQ(0, answers[0].status);
    EXPECT_EQ(4, answers[1].status);
    const ReadCard* first = find_seq(outcomes, requests[0].seq);
    const ReadCard* second = find_seq(outcomes, requests[1].seq);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(answers[1].bytes, first->bytes);
    EXPECT_EQ(answers[0].bytes, second->bytes);
  }
}

// Whatever sits at the path, capture refuses it with one warning, never
// hangs, writes nowhere else, and the fixes are what they are without it.
TEST(ExchangeTrace, HostilePathsAreRefusedWithOneWarning) {
  const std::string dir = scratch_path("paths");
  mkdir(dir.c_str(), 0700);
  const std::string target = dir + "/target", link = dir + "/link", fifo = dir + "/fifo",
                    stalled = dir + "/stalled", foreign = dir + "/foreign", other_kind = dir + "/other_kind";
  write_file(target, {});
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  ASSERT_EQ(0, mkfifo(stalled.c_str(), 0600));
  const std::vector<uint8_t> foreignBytes = {'h', 'e', 'l', 'l', 'o', '\n'};
  write_file(foreign, foreignBytes);
  // A postcard of another program, whose first card is of no kind of the
  // trace format.
  const std::vector<uint8_t> otherKindBytes = trace_test::card({99, 1, 5, {}});
  write_file(other_kind, otherKindBytes);
  // Ours and closed to others: refused for what they hold.
  ASSERT_EQ(0, chmod(foreign.c_str(), 0600));
  ASSERT_EQ(0, chmod(other_kind.c_str(), 0600));
  // A reader that never reads.
  int reader = open(stalled.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  struct Case {
    const char* name;
    std::string path;
    const char* warning;
  } cases[] = {
      {"symlink", link, "cannot open"},
      {"fifo without reader", fifo, "is not a regular file"},
      {"fifo with a stalled reader", stalled, "is not a regular file"},
      {"directory", dir, "cannot open"},
      {"character device", "/dev/full", "is not a regular file"},
      {"foreign file", foreign, "holds something other than a trace, left alone"},
      {"postcard of another kind", other_kind, "holds something other than a trace, left alone"},
      {"missing directory", dir + "/missing/trace", "cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string warning = c.warning;
    EXPECT_EQ(kChildOk, in_child(c.path, nullptr, [&warning](FakeJni& jni) {
                return fixes_with_one_warning(jni, warning);
              }));
  }
  close(reader);
  EXPECT_TRUE(read_file(target).empty());
  EXPECT_EQ(foreignBytes, read_file(foreign));
  EXPECT_EQ(otherKindBytes, read_file(other_kind));
  for (const std::string& p : {target, link, fifo, stalled, foreign, other_kind}) unlink(p.c_str());
  rmdir(dir.c_str());
}

// A cap is digits only, from 1 to the largest; anything else keeps the
// default with one warning. A cap too small for a header and one card stops
// capture with one warning.
TEST(ExchangeTrace, CapsAreDigitsOnlyAndBounded) {
  const std::string path = scratch_path("caps");
  const std::string tooLarge = std::to_string(kTraceLargestMaxBytes + 1);
  const std::string largest = std::to_string(kTraceLargestMaxBytes);
  struct Case {
    std::string text;
    uint64_t cap;         // in the header; 0: no header
    const char* warning;  // null: no warning
  } cases[] = {
      {" -1", kTraceDefaultMaxBytes, "is not a byte count"},
      {"-4096", kTraceDefaultMaxBytes, "is not a byte count"},
      {"0", kTraceDefaultMaxBytes, "is not a byte count"},
      {"+5", kTraceDefaultMaxBytes, "is not a byte count"},
      {"0x10", kTraceDefaultMaxBytes, "is not a byte count"},
      {"12 ", kTraceDefaultMaxBytes, "is not a byte count"},
      {"", kTraceDefaultMaxBytes, "is not a byte count"},
      {tooLarge, kTraceDefaultMaxBytes, "is not a byte count"},
      {largest, kTraceLargestMaxBytes, nullptr},
      {"100000", 100000, nullptr},
      {"60", 0, "too small for a header card and one more card"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cap \"" + c.text + "\"");
    unlink(path.c_str());
    const char* warning = c.warning;
    EXPECT_EQ(kChildOk, in_child(path, c.text.c_str(), [warning](FakeJni& jni) {
                if (warning != nullptr) return fixes_with_one_warning(jni, warning);
                for (int i = 0; i < 3; ++i) {
                  if (get_fix(jni, i) != 0) return 11 + i;
                }
                return capture_warnings() == 0 ? 0 : 15;
              }));
    ReadTrace trace = read_trace_file(path);
    EXPECT_FALSE(trace.torn);
    if (c.cap == 0) {
      EXPECT_TRUE(trace.cards.empty());
    } else {
      ASSERT_FALSE(trace.cards.empty());
      EXPECT_EQ(c.cap, trace.cards[0].max_bytes);
      EXPECT_EQ(10u, trace.cards.size());  // header and three fixes
    }
  }
  unlink(path.c_str());
}

// A write cut short by the file-size limit is cut back to the last whole
// card and stops capture with one warning; the fixes go on.
TEST(ExchangeTrace, ShortWriteLeavesOnlyWholeCards) {
  const std::string path = scratch_path("short");
  unlink(path.c_str());
  const rlim_t limit = 1500;
  ASSERT_EQ(kChildOk, in_child(
                          path, nullptr,
                          [](FakeJni& jni) {
                            for (int i = 0; i < 6; ++i) {
                              if (get_fix(jni, i) != 0) return 11 + i;
                            }
                            if (!trace_test::flush_cards()) return 19;
                            if (test_support::count_logged_containing("exchange trace: write failed") != 1) return 20;
                            return 0;
                          },
                          [limit] {
                            signal(SIGXFSZ, SIG_IGN);
                            struct rlimit r = {limit, limit};
                            setrlimit(RLIMIT_FSIZE, &r);
                          }));
  const std::vector<uint8_t> file = read_file(path);
  unlink(path.c_str());
  EXPECT_LT(file.size(), limit);
  ReadTrace trace = trace_test::read_trace(file);
  EXPECT_FALSE(trace.torn);
  ASSERT_GE(trace.cards.size(), 2u);
  EXPECT_EQ(static_cast<uint32_t>(kTraceHeader), trace.cards[0].kind);
}

// At the cap the file moves to FILE.1 and a new one begins with a header:
// the newest exchanges are kept, each file within the cap, and no card is
// lost between the two files.
TEST(ExchangeTrace, RotationKeepsTheNewestWithinTheCap) {
  const std::string path = scratch_path("rotate"), older = path + ".1";
  unlink(path.c_str());
  unlink(older.c_str());
  const int kFixes = 20;
  // A cap at which, with today's card sizes, the last rotation falls between
  // a fix's request and its answer.
  const uint64_t cap = 4100;
  ASSERT_EQ(kChildOk, in_child(path, "4100", [](FakeJni& jni) {
              for (int i = 0; i < kFixes; ++i) {
                if (get_fix(jni, i) != 0) return 11;
              }
              return capture_warnings() == 0 ? 0 : 12;
            }));
  const std::vector<uint8_t> newest = read_file(path), previous = read_file(older);
  unlink(path.c_str());
  unlink(older.c_str());
  EXPECT_LE(newest.size(), cap);
  EXPECT_LE(previous.size(), cap);
  ReadTrace a = trace_test::read_trace(previous), b = trace_test::read_trace(newest);
  ASSERT_FALSE(a.torn);
  ASSERT_FALSE(b.torn);
  ASSERT_FALSE(a.cards.empty());
  ASSERT_FALSE(b.cards.empty());
  EXPECT_EQ(static_cast<uint32_t>(kTraceHeader), a.cards[0].kind);
  EXPECT_EQ(static_cast<uint32_t>(kTraceHeader), b.cards[0].kind);
  EXPECT_EQ(static_cast<uint32_t>(kTraceStartRotation), b.cards[0].reason);
  // The requests of both files, oldest first, are numbered without a gap and
  // end with the last fix.
  std::vector<uint64_t> seqs;
  for (const ReadTrace* t : {&a, &b}) {
    for (const ReadCard& c : t->cards) {
      if (c.kind == kTraceRequest) seqs.push_back(c.seq);
    }
  }
  ASSERT_FALSE(seqs.empty());
  EXPECT_EQ(static_cast<uint64_t>(kFixes), seqs.back());
  for (size_t i = 1; i < seqs.size(); ++i) EXPECT_EQ(seqs[i - 1] + 1, seqs[i]);
  // The last fix's answer and outcome end the file, in either order: the
  // answer's card is handed over once its waiter has the record, so it may
  // come after the outcome.
  ASSERT_GE(b.cards.size(), 2u);
  const uint32_t last = b.cards.back().kind, before_last = b.cards[b.cards.size() - 2].kind;
  EXPECT_TRUE((last == kTraceOutcome && before_last == kTraceAnswer) ||
              (last == kTraceAnswer && before_last == kTraceOutcome))
      << before_last << " then " << last;
  // Read as one capture, the pair closes every request with its outcome;
  // the newer file alone misses the request that began in the older one.
  const auto closed = [](const std::vector<ombrix_trace::Exchange>& exchanges) {
    size_t n = 0;
    for (const ombrix_trace::Exchange& e : exchanges) n += e.has_outcome && e.answered && e.code == 0 ? 1 : 0;
    return n;
  };
  ombrix_trace::TraceMemorySource first(previous.data(), previous.size()), second(newest.data(), newest.size());
  Paired both;
  ombrix_trace::PairNotes notes;
  ASSERT_EQ(ombrix_trace::kPairClean, ombrix_trace::pair_rotated(&first, &second, &both, &notes));
  EXPECT_EQ(seqs.size(), both.exchanges.size());
  EXPECT_EQ(seqs.size(), closed(both.exchanges));
  ombrix_trace::TraceMemorySource older_alone(previous.data(), previous.size()), newer_alone(newest.data(), newest.size());
  Paired old_one, new_one;
  ASSERT_EQ(ombrix_trace::kPairClean, ombrix_trace::pair_trace(&older_alone, &old_one));
  ASSERT_EQ(ombrix_trace::kPairClean, ombrix_trace::pair_trace(&newer_alone, &new_one));
  // Each file alone loses the request whose cards the rotation split.
  const size_t split = b.cards.size() > 1 && b.cards[1].kind != kTraceRequest ? 1 : 0;
  EXPECT_EQ(seqs.size() - split, closed(old_one.exchanges) + closed(new_one.exchanges));
}

// A modem that answers after 1.5 s: the first fix times out, and the second
// gets the first one's answer as its own, which is all capture can see. The
// pairer says that answer may be the first call's, and the second call's
// own answer, which comes when nobody waits, may be the second call's
// rather than the late answer of the first.
TEST(ExchangeTrace, AnswersOfASlowModemMayBeTheCallBeforesAnswer) {
  const std::string path = scratch_path("slow");
  unlink(path.c_str());
  ASSERT_EQ(kChildOk, in_child(path, nullptr, [](FakeJni& jni) {
              loc_sim_set_delay_ms(1500);
              if (get_fix(jni, 0) != 2) return 11;  // timed out
              if (get_fix(jni, 0) != 0) return 12;  // the first call's answer
              return 0;                              // the second's comes while the child waits
            }));
  const std::vector<uint8_t> bytes = read_file(path);
  unlink(path.c_str());
  ombrix_trace::TraceMemorySource source(bytes.data(), bytes.size());
  Paired got;
  ASSERT_EQ(ombrix_trace::kPairClean, ombrix_trace::pair_trace(&source, &got));
  ASSERT_EQ(2u, got.exchanges.size());
  EXPECT_TRUE(got.exchanges[0].timed_out);
  const ombrix_trace::Exchange& second = got.exchanges[1];
  EXPECT_TRUE(second.answered);
  EXPECT_EQ(1u, second.doubt.earlier_call);
  EXPECT_EQ(1u, second.doubt.timed_out_call);
  // Its answer came about 1.5 s after the first call's request.
  const int64_t after_first = second.answer_ns - second.doubt.earlier_request_ns;
  EXPECT_GE(after_first, 1400 * 1000000LL);
  ASSERT_EQ(1u, got.late.size());
  EXPECT_EQ(0u, got.late[0].for_call);
  EXPECT_EQ(2u, got.late[0].doubt.earlier_call);
}

// Every header card of a session names it: a random trace id that its
// rotated file keeps and another process does not share, the boot, the
// process and the label; the build fingerprint and modem firmware come from
// the platform's properties, and where it has none (a Linux host) they are
// left out rather than written empty.
TEST(ExchangeTrace, HeadersNameTheSession) {
  const std::string path = scratch_path("identity"), older = path + ".1", other = scratch_path("identity_other");
  for (const std::string& p : {path, older, other}) unlink(p.c_str());
  auto labelled = [] { setenv(kTraceLabelVariable, "lab bench-7 #2", 1); };
  ASSERT_EQ(kChildOk, in_child(path, "4000", [](FakeJni& jni) {
              for (int i = 0; i < 20; ++i) {
                if (get_fix(jni, i) != 0) return 11;
              }
              return capture_warnings() == 0 ? 0 : 12;
            }, labelled));
  ASSERT_EQ(kChildOk, in_child(other, nullptr, [](FakeJni& jni) { return get_fix(jni, 0); }, [] {
              g_properties["ro.build.fingerprint"] = "vendor/board:14/UQ1A/7:user/release-keys";
              g_properties["gsm.version.baseband"] = "MPSS.DE.3.1";
            }));
  const ReadTrace first = read_trace_file(older), rotated = read_trace_file(path), second = read_trace_file(other);
  for (const std::string& p : {path, older, other}) unlink(p.c_str());
  ASSERT_FALSE(first.cards.empty());
  ASSERT_FALSE(rotated.cards.empty());
  ASSERT_FALSE(second.cards.empty());
  const ReadCard &a = first.cards[0], &b = rotated.cards[0], &c = second.cards[0];
  ASSERT_TRUE(a.has_trace_id && b.has_trace_id && c.has_trace_id);
  EXPECT_EQ(0, memcmp(a.trace_id, b.trace_id, kTraceIdBytes));
  EXPECT_NE(0, memcmp(a.trace_id, c.trace_id, kTraceIdBytes));
  const std::vector<uint8_t> boot = read_file("/proc/sys/kernel/random/boot_id");
  ASSERT_EQ(37u, boot.size());
  for (const ReadCard* h : {&a, &b}) {
    EXPECT_EQ(std::string(boot.begin(), boot.end() - 1), h->boot_text.text);
    EXPECT_TRUE(h->process_text.present && h->process_text.text == program_invocation_short_name) << h->process_text.text;
    EXPECT_TRUE(h->label_text.present && h->label_text.text == "lab bench-7 #2") << h->label_text.text;
    EXPECT_FALSE(h->build_text.present);
    EXPECT_FALSE(h->firmware_text.present);
  }
  EXPECT_FALSE(c.label_text.present);  // none set
  EXPECT_TRUE(c.build_text.present && c.build_text.text == "vendor/board:14/UQ1A/7:user/release-keys") << c.build_text.text;
  EXPECT_TRUE(c.firmware_text.present && c.firmware_text.text == "MPSS.DE.3.1") << c.firmware_text.text;
}

// A label is 1 to 64 printable ASCII characters; anything else leaves the
// trace without one, with one warning that does not repeat the bytes.
TEST(ExchangeTrace, LabelsArePrintableAsciiOfBoundedLength) {
  const std::string path = scratch_path("label");
  const std::string longest(kTraceLabelLongest, 'x');
  struct Case {
    std::string label;
    bool kept;
    bool warned;
  } cases[] = {
      {"bench 7 (lab) #2", true, false}, {longest, true, false},           {longest + "x", false, true},
      {"caf\xc3\xa9", false, true},      {"tab\there", false, true},       {"del\x7f", false, true},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("label \"" + c.label + "\"");
    unlink(path.c_str());
    const bool warned = c.warned;
    const std::string label = c.label;
    EXPECT_EQ(kChildOk, in_child(path, nullptr, [warned](FakeJni& jni) {
                if (warned) return fixes_with_one_warning(jni, "OMBRIX_TRACE_LABEL is not 1 to 64 printable ASCII");
                return get_fix(jni, 0) == 0 && capture_warnings() == 0 ? 0 : 11;
              }, [label] { setenv(kTraceLabelVariable, label.c_str(), 1); }));
    ReadTrace trace = read_trace_file(path);
    ASSERT_FALSE(trace.cards.empty());
    EXPECT_EQ(c.kept, trace.cards[0].label_text.present);
    if (c.kept) {
      EXPECT_EQ(c.label, trace.cards[0].label_text.text);
    }
  }
  unlink(path.c_str());
}

// Without random bytes at once (early in a boot) the session has no trace
// id, says so once, and captures and answers as ever.
TEST(ExchangeTrace, NoRandomBytesMeansNoTraceIdAndOneWarning) {
  const std::string path = scratch_path("no_random");
  unlink(path.c_str());
  ASSERT_EQ(kChildOk, in_child(path, nullptr, [](FakeJni& jni) {
              return fixes_with_one_warning(jni, "no trace id, getrandom failed: 11");
            }, [] { trace_test::fail_random_bytes(EAGAIN); }));
  ReadTrace trace = read_trace_file(path);
  unlink(path.c_str());
  ASSERT_EQ(10u, trace.cards.size());
  EXPECT_FALSE(trace.cards[0].has_trace_id);
  EXPECT_TRUE(trace.cards[0].boot_text.present);
}

// An existing trace is appended to, behind a header of the new session.
TEST(ExchangeTrace, EarlierTraceIsContinued) {
  const std::string path = scratch_path("continue");
  const std::vector<uint8_t> earlier = trace_test::trace({{kTraceRequest, 131, 5, {0, 0, 0, 0}}});
  ASSERT_FALSE(earlier.empty());
  write_file(path, earlier);
  ASSERT_EQ(0, chmod(path.c_str(), 0600));
  ASSERT_EQ(kChildOk, in_child(path, nullptr, [](FakeJni& jni) { return get_fix(jni, 0); }));
  const std::vector<uint8_t> file = read_file(path);
  unlink(path.c_str());
  ASSERT_GT(file.size(), earlier.size());
  EXPECT_TRUE(std::equal(earlier.begin(), earlier.end(), file.begin()));
  ReadTrace trace = trace_test::read_trace(file);
  EXPECT_FALSE(trace.torn);
  ASSERT_EQ(5u, trace.cards.size());
  EXPECT_EQ(static_cast<uint32_t>(kTraceHeader), trace.cards[1].kind);
}

// Eight threads fetching fixes and injecting positions with capture on: only
// whole cards, and as many requests, outcomes and answers as calls made, each
// answer and outcome naming a request of the trace.
TEST(ExchangeTrace, SoakOfEightThreadsLeavesWholeCardsAndMatchingCounts) {
  const std::string path = scratch_path("soak");
  unlink(path.c_str());
  const int kThreads = 8, kRounds = 40;
  ASSERT_EQ(kChildOk, in_child(path, "100000000", [](FakeJni&) {
              return trace_test::fix_and_inject_on_threads(kThreads, kRounds) == 0 ? 0 : 11;
            }));
  ReadTrace trace = read_trace_file(path);
  unlink(path.c_str());
  ASSERT_FALSE(trace.torn);
  const size_t calls = static_cast<size_t>(kThreads) * kRounds * 3;  // a fix is one request, an injection two
  const std::vector<ReadCard> requests = trace_test::of_kind(trace, kTraceRequest);
  const std::vector<ReadCard> outcomes = trace_test::of_kind(trace, kTraceOutcome);
  const std::vector<ReadCard> answers = trace_test::of_kind(trace, kTraceAnswer);
  EXPECT_EQ(calls, requests.size());
  EXPECT_EQ(calls, outcomes.size());
  EXPECT_EQ(calls, answers.size());
  std::set<uint64_t> sent, closed;
  for (const ReadCard& c : requests) sent.insert(c.seq);
  for (const ReadCard& c : outcomes) {
    closed.insert(c.seq);
    EXPECT_EQ(static_cast<uint32_t>(kTraceResultAnswered), c.result);
  }
  EXPECT_EQ(calls, sent.size());
  EXPECT_EQ(sent, closed);
  // Every answer was awaited. Which of two requests of one id sent at the
  // same moment took it, the client does not tell: only that it was one of
  // the trace's.
  for (const ReadCard& c : answers) {
    EXPECT_TRUE(c.waiting && c.has_seq);
    EXPECT_EQ(1u, sent.count(c.seq));
  }
}

// The vendor properties name the trace and its cap; the environment wins,
// key by key.
TEST(ExchangeTrace, VendorPropertiesTurnCaptureOn) {
  const std::string fromProperty = scratch_path("property"), fromEnv = scratch_path("env_over_property");
  struct Case {
    const char* name;
    const char* env_file;
    const char* env_cap;
    const std::string* written;
    uint64_t cap;
  } cases[] = {
      {"properties only", nullptr, nullptr, &fromProperty, 60000},
      {"environment's file, property's cap", fromEnv.c_str(), nullptr, &fromEnv, 60000},
      {"property's file, environment's cap", nullptr, "70000", &fromProperty, 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(fromProperty.c_str());
    unlink(fromEnv.c_str());
    const std::string property_file = fromProperty;
    EXPECT_EQ(kChildOk, in_child(c.env_file != nullptr ? c.env_file : "", c.env_cap,
                                 [](FakeJni& jni) { return get_fix(jni, 0); },
                                 [property_file] {
                                   g_properties[kTraceFileProperty] = property_file;
                                   g_properties[kTraceMaxBytesProperty] = "60000";
                                 }));
    ReadTrace trace = read_trace_file(*c.written);
    ASSERT_EQ(4u, trace.cards.size());  // header, request, answer, outcome
    EXPECT_EQ(c.cap, trace.cards[0].max_bytes);
    if (c.written != &fromProperty) {
      EXPECT_NE(0, access(fromProperty.c_str(), F_OK));
    }
  }
  unlink(fromProperty.c_str());
  unlink(fromEnv.c_str());
}

// The settings file names the trace and its cap; the environment and the
// vendor properties win.
TEST(ExchangeTrace, SettingsFileTurnsCaptureOn) {
  if (!test_support::can_overlay_etc()) GTEST_SKIP() << "needs root for a private mount namespace";
  const std::string fromFile = scratch_path("conf"), fromEnv = scratch_path("env");
  const std::string fromProperty = scratch_path("conf_property");
  const std::string settings =
      "OMBRIX_TRACE = " + fromFile + "\nOMBRIX_TRACE_MAX_BYTES = 50000\nOMBRIX_TRACE_LABEL = from the file\n";
  struct Case {
    const char* name;
    bool env;
    bool property;
    const std::string* written;
    const std::string* untouched;
    const char* label;
  } cases[] = {
      {"file only", false, false, &fromFile, &fromEnv, "from the file"},
      {"environment wins", true, false, &fromEnv, &fromFile, "from the environment"},
      {"property wins", false, true, &fromProperty, &fromFile, "from the property"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(fromFile.c_str());
    unlink(fromEnv.c_str());
    const bool env = c.env, property = c.property;
    const std::string envPath = fromEnv, propertyPath = fromProperty;
    EXPECT_EQ(kChildOk, test_support::run_with_ombrix_conf(settings.c_str(), [env, envPath, property, propertyPath] {
                unsetenv(kTraceFileVariable);
                unsetenv(kTraceMaxBytesVariable);
                unsetenv(kTraceLabelVariable);
                if (env) setenv(kTraceFileVariable, envPath.c_str(), 1);
                if (env) setenv(kTraceLabelVariable, "from the environment", 1);
                if (property) g_properties[kTraceFileProperty] = propertyPath;
                if (property) g_properties[kTraceLabelProperty] = "from the property";
                return run_library([](FakeJni& jni) { return get_fix(jni, 0); });
              }));
    ReadTrace trace = read_trace_file(*c.written);
    ASSERT_EQ(4u, trace.cards.size());  // header, request, answer, outcome
    EXPECT_EQ(50000u, trace.cards[0].max_bytes);
    EXPECT_EQ(c.label, trace.cards[0].label_text.text);
    EXPECT_NE(0, access(c.untouched->c_str(), F_OK));
  }
  unlink(fromFile.c_str());
  unlink(fromEnv.c_str());
  unlink(fromProperty.c_str());
}

}  // namespace
