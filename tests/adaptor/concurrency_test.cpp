// The native methods called from many threads at once, as a Java location
// service does: connects racing each other and racing fixes, inits racing
// each other and racing fixes. Each thread has a JNIEnv of its own (a
// FakeJni), as in a JVM; the fakes share one table of live global
// references, so a reference deleted twice or used after its delete is seen.
//
// This program defines locClientOpen itself, in front of the simulator's, to
// count overlapping opens and to look at the channel while an open is under
// way.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "channel_fixture.h"
#include "fake_jni.h"
#include "kel_fix_support.h"
#include "loc_client.h"
#include "run_together.h"

using test_support::FakeJni;

namespace {

typedef int (*OpenFn)(uint64_t, const LocClientCallbacks*, uint32_t*, const void*);

std::atomic<int> g_opens_under_way{0};
std::atomic<int> g_most_opens_at_once{0};
// Runs inside locClientOpen, after the simulator's open returned. Set only
// while no thread is running.
std::function<void()> g_during_open;

}  // namespace

extern "C" int locClientOpen(uint64_t eventMask, const LocClientCallbacks* callbacks, uint32_t* handle,
                             const void* cookie) {
  static const OpenFn simulator = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "locClientOpen"));
  const int now = ++g_opens_under_way;
  int most = g_most_opens_at_once.load();
  while (now > most && !g_most_opens_at_once.compare_exchange_weak(most, now)) {
  }
  // Widens the window in which a second open could start.
  for (int i = 0; i < 50; ++i) std::this_thread::yield();
  int rc = simulator != nullptr ? simulator(eventMask, callbacks, handle, cookie) : -1;
  if (g_during_open) g_during_open();
  --g_opens_under_way;
  return rc;
}

namespace {

const int kThreads = 8;

uint32_t handle_now() { return __atomic_load_n(&gLocApiChannel.clientHandle, __ATOMIC_ACQUIRE); }

jint init(FakeJni& jni) {
  return Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), vx_loc_fw::EL_ERROR);
}

jint send_scan(FakeJni& jni) {
  return Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(
      jni.env(), jni.object(), JNI_TRUE, 48.1, 11.5, 30.0f, jni.new_int_array({1, 2, 3, 4, 5, 6}),
      jni.new_int_array({-50}), jni.new_int_array({6}));
}

class ConcurrencyTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    // Concurrent calls write many lines; only errors are kept.
    vx_loc_fw::log_set_global_level(vx_loc_fw::EL_ERROR);
    g_most_opens_at_once = 0;
  }
  void TearDown() override {
    g_during_open = nullptr;
    ChannelTest::TearDown();
  }
};

TEST_F(ConcurrencyTest, ConcurrentConnectsOpenOnceAndShareTheOutcome) {
  const int kRounds = 50;
  struct Case {
    LocSimOpenMode mode;
    int code;
  } cases[] = {
      {LOC_SIM_OPEN_OK, 0},
      {LOC_SIM_OPEN_FAIL, 2},
      {LOC_SIM_OPEN_NO_HANDLE, 3},
      {LOC_SIM_OPEN_FAIL_WITH_HANDLE, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    uint32_t opens = 0;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
      __atomic_store_n(&gLocApiChannel.clientHandle, 0, __ATOMIC_RELEASE);  // closed again
      loc_sim_reset();
      loc_sim_set_open_mode(c.mode);
      for (int code : run_together(kThreads, [](int) { return connect(); })) {
        if (code != c.code) ++wrong;
      }
      const uint32_t roundOpens = loc_sim_open_count();
      opens += roundOpens;
      if (c.code == 0) {
        EXPECT_EQ(1u, roundOpens) << "round " << round;
      }
      EXPECT_EQ(c.code == 0, handle_now() != 0) << "round " << round;
    }
    EXPECT_EQ(0, wrong) << "connects that returned another outcome";
    printf("[ measure  ] open mode %d: %d rounds x %d threads: %u opens\n", c.mode, kRounds, kThreads, opens);
  }
  EXPECT_EQ(1, g_most_opens_at_once.load()) << "two opens ran at once";
}

TEST_F(ConcurrencyTest, AFailedOpenIsNeverSeenAsOpen) {
  loc_sim_set_open_mode(LOC_SIM_OPEN_FAIL_WITH_HANDLE);
  // What other calls see while the failed open has written its handle.
  FakeJni other;
  uint32_t handleSeen = 1;
  jint fixCode = -1, scanCode = -1;
  g_during_open = [&] {
    handleSeen = handle_now();
    fixCode = get_fix(other, 0);
    scanCode = send_scan(other);
  };
  EXPECT_EQ(2, connect());
  g_during_open = nullptr;
  EXPECT_EQ(0u, handleSeen);
  EXPECT_EQ(2, fixCode);
  EXPECT_EQ(10, scanCode);
  EXPECT_TRUE(test_support::logged(line("triggerKelFix failed 2")));
  EXPECT_TRUE(test_support::logged(line("sendCoarsePosition failed 2")));

  // The same from other threads, many times over: nothing ever goes out.
  const int kRounds = 50;
  int wrong = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<int> codes = run_together(kThreads, [](int i) {
      if (i % 2 == 0) return connect() == 2 ? 0 : 1;
      FakeJni own;
      return get_fix(own, 0) == 2 && send_scan(own) == 10 ? 0 : 1;
    });
    for (int code : codes) wrong += code;
  }
  EXPECT_EQ(0, wrong);
  EXPECT_EQ(0u, loc_sim_request_count()) << "a request went out with the handle of a failed open";
  EXPECT_EQ(0u, handle_now());
}

TEST_F(ConcurrencyTest, ConcurrentInitsLeaveOneLiveReference) {
  const int kInits = 200;
  std::vector<int> failures = run_together(4, [](int) {
    FakeJni own;
    int failed = 0;
    for (int i = 0; i < kInits; ++i) {
      if (init(own) != 0) ++failed;
    }
    return failed;
  });
  EXPECT_EQ(std::vector<int>(4, 0), failures);
  EXPECT_EQ(0, FakeJni::dead_global_ref_uses()) << "a reference deleted twice or used after its delete";
  EXPECT_EQ(1, FakeJni::live_global_refs());
  EXPECT_TRUE(FakeJni::is_live_global_ref(kelAdaptorClass));
  EXPECT_NE(nullptr, kelAdaptorCallbackMethod);
}

TEST_F(ConcurrencyTest, FixesDuringInitsAlwaysFindTheCallback) {
  FakeJni first;
  ASSERT_EQ(0, init(first));
  ASSERT_EQ(0, connect());
  const int kFixes = 200, kFetchers = 3;
  std::atomic<int> fetching{kFetchers};
  std::vector<int> results = run_together(kFetchers + 1, [&](int i) {
    FakeJni own;
    if (i == kFetchers) {
      // Inits until every fetcher is done.
      int failed = 0;
      while (fetching.load() > 0) {
        if (init(own) != 0) ++failed;
      }
      return failed;
    }
    int wrong = 0;
    for (int n = 0; n < kFixes; ++n) {
      if (get_fix(own, 0) != 0) ++wrong;
    }
    if (own.reports.size() != static_cast<size_t>(kFixes)) ++wrong;
    --fetching;
    return wrong;
  });
  EXPECT_EQ(std::vector<int>(kFetchers + 1, 0), results);
  EXPECT_EQ(0, test_support::count_logged_containing("KelAdaptor_getKelFix failed: 3"));
  EXPECT_EQ(0, FakeJni::dead_global_ref_uses());
  EXPECT_EQ(1, FakeJni::live_global_refs());
}

}  // namespace
