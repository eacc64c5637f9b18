// Each JNI call of each native method failing in turn, through the fake
// JNIEnv: the method returns its code, clears the exception it caused,
// releases every array it obtained, makes no JNI call after the failure but
// releases and exception handling, sends nothing to the modem and never calls
// Java.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "fake_jni.h"

using test_support::FakeJni;

namespace {

// Calls allowed once a JNI call has failed.
const std::set<std::string> kAfterFailure = {"ReleaseIntArrayElements", "ExceptionCheck", "ExceptionClear",
                                             "ExceptionOccurred", "DeleteGlobalRef"};

// The calls after the first failing one (index given) that are not allowed.
std::vector<std::string> calls_after(const FakeJni& jni, size_t failed) {
  std::vector<std::string> wrong;
  for (size_t i = failed + 1; i < jni.calls.size(); ++i) {
    if (kAfterFailure.count(jni.calls[i]) == 0) wrong.push_back(jni.calls[i]);
  }
  return wrong;
}

size_t index_of(const FakeJni& jni, const std::string& call, int occurrence) {
  for (size_t i = 0; i < jni.calls.size(); ++i) {
    if (jni.calls[i] == call && occurrence-- == 1) return i;
  }
  return jni.calls.size();
}

class JniFaultMatrixTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    ASSERT_EQ(0, connect());
    loc_sim_clear_requests();
  }
};

TEST_F(JniFaultMatrixTest, InitFailsAtEachCallInTurn) {
  struct Case {
    const char* call;
    bool FakeJni::*fail;
    int code;
  } cases[] = {
      {"GetObjectClass", &FakeJni::fail_get_object_class, 2},
      {"NewGlobalRef", &FakeJni::fail_new_global_ref, 3},
      {"GetMethodID", &FakeJni::fail_get_method_id, 4},
  };
  for (const Case& c : cases) {
    FakeJni jni;
    jni.*(c.fail) = true;
    EXPECT_EQ(c.code, Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), 0)) << c.call;
    EXPECT_FALSE(jni.exception_pending) << c.call;
    EXPECT_EQ(std::vector<std::string>(), calls_after(jni, index_of(jni, c.call, 1))) << c.call;
    EXPECT_EQ(nullptr, kelAdaptorCallbackMethod) << c.call;
    // A fix fetched now has no callback to go to: its code, and Java is not called.
    EXPECT_EQ(3, Java_com_vantorix_location_ombrix_KelAdaptor_getKelFix(jni.env(), jni.object(), 0)) << c.call;
    EXPECT_TRUE(jni.reports.empty()) << c.call;
    EXPECT_EQ(0, loc_sim_wait_idle(kIdleWaitMs));
  }
}

TEST_F(JniFaultMatrixTest, SendWiFiFixFailsAtEachArrayInTurn) {
  for (int failing = 1; failing <= 3; ++failing) {
    FakeJni jni;
    jni.fail_get_int_array_elements_call = failing;
    jintArray macs = jni.new_int_array({1, 2, 3, 4, 5, 6});
    jintArray rssis = jni.new_int_array({-40});
    jintArray channels = jni.new_int_array({11});
    loc_sim_clear_requests();
    EXPECT_EQ(4, Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(jni.env(), jni.object(), JNI_TRUE, 1.0,
                                                                          2.0, 3.0f, macs, rssis, channels))
        << failing;
    EXPECT_EQ(0, jni.unreleased_arrays()) << failing;
    EXPECT_EQ(static_cast<size_t>(failing - 1), jni.arrays_released.size()) << "only what was obtained";
    EXPECT_FALSE(jni.exception_pending) << failing;
    EXPECT_EQ(std::vector<std::string>(), calls_after(jni, index_of(jni, "GetIntArrayElements", failing)))
        << failing;
    EXPECT_EQ(0u, loc_sim_request_count()) << "nothing sent after array " << failing << " failed";
    EXPECT_TRUE(jni.reports.empty());
  }
}

TEST_F(JniFaultMatrixTest, SendWiFiFixWithMissingArrays) {
  // Each combination of the three arrays present or null: a scan without all
  // three is refused with 3, and whatever was obtained is released.
  for (int present = 0; present < 8; ++present) {
    FakeJni jni;
    jintArray macs = (present & 1) != 0 ? jni.new_int_array({1, 2, 3, 4, 5, 6}) : nullptr;
    jintArray rssis = (present & 2) != 0 ? jni.new_int_array({-40}) : nullptr;
    jintArray channels = (present & 4) != 0 ? jni.new_int_array({11}) : nullptr;
    loc_sim_clear_requests();
    jint code = Java_com_vantorix_location_ombrix_KelAdaptor_sendWiFiFix(jni.env(), jni.object(), JNI_FALSE, 0, 0, 0,
                                                                         macs, rssis, channels);
    const bool scan = macs != nullptr;
    const bool whole = present == 7;
    // Without macs there is no scan at all and the placeholder goes out.
    EXPECT_EQ(!scan || whole ? 0 : 3, code) << present;
    EXPECT_EQ(0, jni.unreleased_arrays()) << present;
    EXPECT_EQ(code == 0 ? 1u : 0u, loc_sim_request_count()) << present;
    EXPECT_FALSE(jni.exception_pending);
  }
  EXPECT_EQ(0, loc_sim_wait_idle(kIdleWaitMs));
}

}  // namespace
