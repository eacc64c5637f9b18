// Capture of the modem exchange, driven through the native methods. Capture
// starts at the first connect that finds OMBRIX_TRACE set and the channel opens
// once per process, so every case runs in a child process of its own; the
// parent reads what the child left in the trace.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "exchange_trace_format.h"
#include "fake_jni.h"
#include "loc_api_channel.h"
#include "loc_sim_control.h"
#include "log_capture.h"
#include "sim_replay.h"

namespace {

using test_support::FakeJni;

// Exit codes of a child: 0 all calls gave 0, 10 + n the n-th call did not.
const int kChildOk = 0;

std::string scratch_path(const char* name) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/ombrix_trace_" + std::to_string(getpid()) + "_" + name;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs body in a child with the environment set; returns its exit status.
template <typename Body>
int in_child(const std::string& trace, const char* maxBytes, Body body) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setenv(kTraceFileVariable, trace.c_str(), 1);
    if (maxBytes != nullptr) setenv(kTraceMaxBytesVariable, maxBytes, 1);
    FakeJni jni;
    int code = Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), 2);
    if (code == 0) code = Java_com_vantorix_location_ombrix_KelAdaptor_connect(jni.env(), jni.object());
    if (code == 0) code = body(jni);
    loc_sim_wait_idle(3000);
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int get_fix(FakeJni& jni, jint word) {
  return Java_com_vantorix_location_ombrix_KelAdaptor_getKelFix(jni.env(), jni.object(), word);
}

int send_wifi(FakeJni& jni) {
  jintArray macs = jni.new_int_array({1, 2, 3, 4, 5, 6});
  jintArray rssis = jni.new_int_array({-50});
  jintArray channels = jni.new_int_array({6});
  return Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(jni.env(), jni.object(), JNI_TRUE, 48.1, 11.5,
                                                                  30.0f, macs, rssis, channels);
}

struct Parsed {
  int rc;
  std::string why;
  std::vector<ReplayStep> steps;
  std::vector<std::vector<uint8_t>> bytes;
};

Parsed parse_trace(const std::vector<uint8_t>& file) {
  ReplayPlan plan;
  char why[200] = "";
  Parsed parsed;
  parsed.rc = plan.parse(file.data(), file.size(), why, sizeof why);
  parsed.why = why;
  for (size_t i = 0; i < plan.stepCount(); ++i) {
    parsed.steps.push_back(plan.step(i));
    const ReplayStep& s = plan.step(i);
    parsed.bytes.emplace_back(s.bytes, s.bytes + s.size);
  }
  return parsed;
}

TEST(ExchangeTrace, RecordsEveryRequestAnswerAndCallbackInOrder) {
  const std::string path = scratch_path("all");
  unlink(path.c_str());
  ASSERT_EQ(kChildOk, in_child(path, nullptr, [](FakeJni& jni) {
              if (get_fix(jni, 0x11223344) != 0) return 11;
              if (send_wifi(jni) != 0) return 12;
              if (loc_sim_emit_event(5) != 0 || loc_sim_emit_error(-7) != 0) return 13;
              return 0;
            }));
  Parsed trace = parse_trace(read_file(path));
  unlink(path.c_str());
  ASSERT_EQ(0, trace.rc) << trace.why;

  // The fix request is 103 or 131, as the machine's configuration file says.
  ASSERT_FALSE(trace.steps.empty());
  const uint32_t fixId = trace.steps[0].id;
  ASSERT_TRUE(fixId == 103 || fixId == 131) << fixId;
  const size_t fixSize = fixId == 103 ? 424 : 160;
  struct Expected {
    uint32_t kind, id;
    size_t size;
  } expected[] = {
      {kTraceRequest, fixId, 4}, {kTraceAnswer, fixId, fixSize}, {kTraceRequest, 57, 144}, {kTraceAnswer, 57, 4},
      {kTraceRequest, 71, 2520}, {kTraceAnswer, 71, 4},    {kTraceEvent, 5, 0},      {kTraceError, 0, 0},
  };
  ASSERT_EQ(sizeof expected / sizeof expected[0], trace.steps.size());
  for (size_t i = 0; i < trace.steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].kind, trace.steps[i].kind);
    EXPECT_EQ(expected[i].id, trace.steps[i].id);
    EXPECT_EQ(expected[i].size, trace.steps[i].size);
    if (trace.steps[i].kind == kTraceAnswer) {
      EXPECT_TRUE(trace.steps[i].waiting);
    }
    if (i > 0) {
      EXPECT_GE(trace.steps[i].timeNs, trace.steps[i - 1].timeNs);
    }
  }
  const std::vector<uint8_t> word = {0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(word, trace.bytes[0]);
  EXPECT_EQ(-7, trace.steps[7].error);
}

TEST(ExchangeTrace, LateAnswerIsRecordedAsNotWaitedFor) {
  const std::string path = scratch_path("late");
  unlink(path.c_str());
  ASSERT_EQ(kChildOk, in_child(path, nullptr, [](FakeJni& jni) {
              loc_sim_set_delay_ms(1200);
              if (get_fix(jni, 0) != 2) return 11;  // timed out
              return 0;
            }));
  Parsed trace = parse_trace(read_file(path));
  unlink(path.c_str());
  ASSERT_EQ(0, trace.rc) << trace.why;
  ASSERT_EQ(2u, trace.steps.size());
  EXPECT_EQ(static_cast<uint32_t>(kTraceAnswer), trace.steps[1].kind);
  EXPECT_FALSE(trace.steps[1].waiting);
}

TEST(ExchangeTrace, ConcurrentCallersNeverTearACard) {
  const std::string path = scratch_path("threads");
  unlink(path.c_str());
  const int kThreads = 8, kRounds = 10;
  ASSERT_EQ(kChildOk, in_child(path, nullptr, [&](FakeJni&) {
              std::vector<std::thread> threads;
              std::vector<int> failures(kThreads, 0);
              for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                  FakeJni own;  // the fake records calls unsynchronised: one per thread
                  for (int r = 0; r < kRounds; ++r) {
                    if (get_fix(own, t) != 0) ++failures[t];
                  }
                });
              }
              for (std::thread& t : threads) t.join();
              for (int f : failures) {
                if (f != 0) return 11;
              }
              return 0;
            }));
  Parsed trace = parse_trace(read_file(path));
  unlink(path.c_str());
  ASSERT_EQ(0, trace.rc) << trace.why;
  EXPECT_EQ(static_cast<size_t>(2 * kThreads * kRounds), trace.steps.size());
}

TEST(ExchangeTrace, CapStopsCaptureAndLeavesOnlyWholeCards) {
  const std::string path = scratch_path("cap");
  unlink(path.c_str());
  ASSERT_EQ(kChildOk, in_child(path, "700", [](FakeJni& jni) {
              for (int i = 0; i < 5; ++i) {
                if (get_fix(jni, i) != 0) return 11 + i;
              }
              // One warning, however many cards did not fit.
              return test_support::count_logged_containing("cap of 700 bytes reached") == 1 ? 0 : 20;
            }));
  std::vector<uint8_t> file = read_file(path);
  unlink(path.c_str());
  EXPECT_LE(file.size(), 700u);
  Parsed trace = parse_trace(file);
  ASSERT_EQ(0, trace.rc) << trace.why;
  EXPECT_GE(trace.steps.size(), 1u);
  EXPECT_LT(trace.steps.size(), 10u);
}

TEST(ExchangeTrace, UnwritableTraceOnlyWarnsAndFixesGoOn) {
  struct Case {
    const char* name;
    std::string path;
    const char* warning;
  } cases[] = {
      {"not creatable", "/nonexistent-dir/trace.bin", "exchange trace: cannot open /nonexistent-dir/trace.bin"},
      {"disk full", "/dev/full", "exchange trace: write failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* warning = c.warning;
    EXPECT_EQ(kChildOk, in_child(c.path, nullptr, [warning](FakeJni& jni) {
                for (int i = 0; i < 3; ++i) {
                  if (get_fix(jni, i) != 0) return 11 + i;
                }
                return test_support::count_logged_containing(warning) == 1 ? 0 : 20;
              }));
  }
}

}  // namespace
