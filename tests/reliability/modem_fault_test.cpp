// The adaptor against a misbehaving modem service (the simulator): answers
// that come too late, answers nobody asked for, error and event callbacks in
// the middle of a request, and many callers at once. Whatever happens, every
// call returns a code, Java hears only of fixes that were answered in time,
// and no answer is written into the buffer of a call that already returned
// (the simulator drops and counts those).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "channel_fixture.h"
#include "fake_jni.h"
#include "loc_service_messages.h"

using test_support::FakeJni;

namespace {

jint get_fix(FakeJni& jni) {
  return Java_com_vantorix_location_ombrix_KelAdaptor_getKelFix(jni.env(), jni.object(), 0);
}

jint send_scan(FakeJni& jni) {
  jintArray macs = jni.new_int_array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  jintArray rssis = jni.new_int_array({-50, -60});
  jintArray channels = jni.new_int_array({1, 6});
  return Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(jni.env(), jni.object(), JNI_TRUE, 48.1, 11.5,
                                                                  30.0f, macs, rssis, channels);
}

class ModemFaultTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    ASSERT_EQ(0, Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), vx_loc_fw::EL_ERROR));
    ASSERT_EQ(0, connect());
    test_support::clear_log();
  }

  FakeJni jni;
};

TEST_F(ModemFaultTest, LateAnswersAreDroppedAndTheNextRequestIsServed) {
  // Longer than the adaptor's one-second time-out.
  loc_sim_set_delay_ms(LocAPIChannel::kRequestTimeoutMs + 300);
  const uint32_t dropped = loc_sim_dropped_count();
  EXPECT_EQ(2, get_fix(jni));
  EXPECT_EQ(10, send_scan(jni));
  ASSERT_EQ(0, loc_sim_wait_idle(kIdleWaitMs));
  // Both late answers arrived after their calls returned and went nowhere.
  EXPECT_EQ(dropped + 2, loc_sim_dropped_count());
  EXPECT_TRUE(jni.reports.empty());
  EXPECT_EQ(0, jni.unreleased_arrays());

  loc_sim_set_delay_ms(0);
  EXPECT_EQ(0, get_fix(jni));
  EXPECT_EQ(1u, jni.reports.size());
  EXPECT_EQ(0, send_scan(jni));
}

TEST_F(ModemFaultTest, UnsolicitedAnswersErrorsAndEventsDoNotDisturbARequest) {
  const uint32_t dropped = loc_sim_dropped_count();
  // Nobody waits for these.
  for (uint32_t id : {kMsgBestPosition, kMsgWwanPosition, kMsgCoarsePosition, 999u}) {
    EXPECT_EQ(0, loc_sim_emit_response(id));
  }
  ASSERT_EQ(0, loc_sim_wait_idle(kIdleWaitMs));
  EXPECT_EQ(dropped + 4, loc_sim_dropped_count());

  // Errors and events while a request waits for its answer.
  loc_sim_set_delay_ms(200);
  std::atomic<jint> code{-1};
  std::thread caller([&] { code = get_fix(jni); });
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(0, loc_sim_emit_error(-5));
    EXPECT_EQ(0, loc_sim_emit_event(7));
  }
  caller.join();
  EXPECT_EQ(0, code.load());
  EXPECT_EQ(1u, jni.reports.size());
  ASSERT_EQ(0, loc_sim_wait_idle(kIdleWaitMs));
  EXPECT_EQ(5, test_support::count_logged_containing("_vek_error_callback -5"));
}

TEST_F(ModemFaultTest, ManyCallersAtOnceEachGetTheirAnswer) {
  const int kThreads = 4, kCalls = 15;
  loc_sim_set_delay_ms(1);
  const uint32_t dropped = loc_sim_dropped_count();
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0), reports(kThreads, 0), unreleased(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      FakeJni own;  // one JNIEnv per thread, as in a JVM
      for (int i = 0; i < kCalls; ++i) {
        if (get_fix(own) != 0) ++failures[t];
        if (send_scan(own) != 0) ++failures[t];
      }
      reports[t] = static_cast<int>(own.reports.size());
      unreleased[t] = own.unreleased_arrays();
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_EQ(0, loc_sim_wait_idle(kIdleWaitMs));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(0, failures[t]) << "thread " << t;
    EXPECT_EQ(kCalls, reports[t]) << "thread " << t;
    EXPECT_EQ(0, unreleased[t]) << "thread " << t;
  }
  EXPECT_EQ(dropped, loc_sim_dropped_count());
}

}  // namespace
