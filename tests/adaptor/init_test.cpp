/*
 * Drives the adaptor's init through a fake JNIEnv and checks the class reference and callback ID
 * it leaves in process-wide globals, its return codes and its log lines. Those globals carry over
 * from one test to the next. The first test needs them untouched, so it has to stay first in the
 * file, in the order gtest runs tests by default. The later ones make a successful init of their
 * own before the call they examine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_jni.h"
#include "loc_api_channel.h"
#include "log_capture.h"
#include "vx_loc_fw/log.h"

using test_support::FakeJni;
using test_support::log_records;
using test_support::log_texts;

namespace {

jint call_init(FakeJni& jni, jint level) {
  return Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), level);
}

// Spells a pointer as the expected log lines do. A null gives "0x0", which %p does not promise on
// every platform.
std::string hex(const void* p) {
  char buf[32];
  snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  return buf;
}

}  // namespace

// Runs first: the globals as the library loaded them.
TEST(KelAdaptorInit, FirstInitTakesTheClassAndFindsTheCallback) {
  EXPECT_EQ(0u, gLocApiChannel.clientHandle);
  EXPECT_STREQ("LocAPIChannel", LocAPIChannel::TAG);
  ASSERT_EQ(nullptr, kelAdaptorClass);

  FakeJni jni;
  test_support::clear_log();
  ASSERT_EQ(0, call_init(jni, vx_loc_fw::EL_VERBOSE));
  ASSERT_EQ(1u, jni.global_refs_created.size());
  EXPECT_EQ(jni.global_refs_created[0], kelAdaptorClass);
  EXPECT_NE(nullptr, kelAdaptorCallbackMethod);
  // The signature is five booleans, each followed by the value it vouches for: int, double,
  // double, float and long.
  EXPECT_EQ((std::vector<std::string>{"location_report (ZIZDZDZFZJ)V"}), jni.method_lookups);
  EXPECT_TRUE(jni.global_refs_deleted.empty());

  std::vector<test_support::LogRecord> records = log_records();
  // Only enter and exit: with no earlier reference there is nothing to delete, so the delete line
  // seen in the next test is absent.
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("OmbrixLP-KEL", records[0].tag);
  EXPECT_EQ("[LocAPIChannel] KelAdaptor_init enter: kelAdaptorClass 0x0", records[0].text);
  EXPECT_EQ("[LocAPIChannel] KelAdaptor_init exit, return kelAdaptorClass " + hex(kelAdaptorClass),
            records[1].text);
}

TEST(KelAdaptorInit, SecondInitReleasesTheOldReferenceFirst) {
  FakeJni jni;
  ASSERT_EQ(0, call_init(jni, vx_loc_fw::EL_WARNING));
  jclass first = kelAdaptorClass;
  test_support::clear_log();
  ASSERT_EQ(0, call_init(jni, vx_loc_fw::EL_WARNING));
  // The list can hold two entries, as this test's first init also releases a reference left by an
  // earlier test. The last entry is the one from the second init.
  ASSERT_FALSE(jni.global_refs_deleted.empty());
  EXPECT_EQ(first, jni.global_refs_deleted.back());
  EXPECT_NE(first, kelAdaptorClass);
  EXPECT_EQ("[LocAPIChannel] KelAdaptor_init delete global ref of kelAdaptorClass " + hex(first),
            log_texts().at(1));
}

TEST(KelAdaptorInit, FailuresReturnTheirCodeAndLeaveTheDocumentedState) {
  struct Case {
    bool no_class, no_ref, no_method;
    int code;
    // Whether the class reference survives the failure. A failed method lookup comes after the
    // reference was taken, so the class stays set and only the method is null.
    bool class_set;
  } cases[] = {
      {true, false, false, 2, false},
      {false, true, false, 3, false},
      {false, false, true, 4, true},
  };
  for (const Case& c : cases) {
    FakeJni jni;
    // Fills both globals first, so a null found below was put there by the failing call and is not
    // left from the case before.
    ASSERT_EQ(0, call_init(jni, vx_loc_fw::EL_ERROR));
    jni.fail_get_object_class = c.no_class;
    jni.fail_new_global_ref = c.no_ref;
    jni.fail_get_method_id = c.no_method;
    // A tag init does not use, so finding init's own tag on the error record shows that the
    // failing call had already set it.
    vx_loc_fw::log_set_global_tag("Before");
    test_support::clear_log();

    EXPECT_EQ(c.code, call_init(jni, vx_loc_fw::EL_ERROR));
    EXPECT_EQ(c.class_set, kelAdaptorClass != nullptr) << c.code;
    EXPECT_EQ(nullptr, kelAdaptorCallbackMethod);
    EXPECT_FALSE(jni.exception_pending) << "Java must receive the code, not an exception";
    // The tag and level of a failed init stay in force; only the error passes level 1.
    std::vector<test_support::LogRecord> records = log_records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("OmbrixLP-KEL", records[0].tag);
    EXPECT_EQ("[LocAPIChannel] KelAdaptor_init failed: " + std::to_string(c.code), records[0].text);
  }
  // The level is process-wide and would otherwise outlast this test.
  vx_loc_fw::log_set_global_level(static_cast<vx_loc_fw::ERROR_LEVEL>(0));
}
