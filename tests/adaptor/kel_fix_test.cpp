/*
 * Follows a fix from the answer prepared in the simulator for request 131, through getKelFix, to
 * the arguments of the Java callback. The tests check the request sent, the values and validity
 * flags reported, the return code and the log lines. The fixture's fake JNIEnv, the simulator and
 * the captured log all accumulate, so tests that count entries clear them before the call they
 * examine. The last test swaps in a small JNI table of its own to see the callback's arguments
 * before any conversion.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <stdarg.h>

#include <cmath>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "fake_jni.h"
#include "kel_fix_support.h"
#include "record_bytes.h"
#include "unix_clock.h"

using test_support::FakeJni;
using test_support::ReportedFix;

namespace {

// Gives each test an initialised adaptor and an open channel. Requests and log lines are cleared
// last, so that what setup itself produced is not counted.
class KelFixTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    ASSERT_EQ(0, Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), vx_loc_fw::EL_VERBOSE));
    ASSERT_EQ(0, connect());
    loc_sim_clear_requests();
    test_support::clear_log();
  }
  FakeJni jni;
};

}  // namespace

// This machine has no /etc/ombrix.conf (the overlay tests below cover the
// file's outcomes), so fixes come from request 131.
TEST_F(KelFixTest, WwanFixReachesJavaAsTheServiceGaveIt) {
  for (uint8_t timestampValid : {1, 0}) {
    SCOPED_TRACE(timestampValid);
    // The temporary fix lives until the end of this statement, so the pointer is good only during
    // the call.
    loc_sim_set_fix(131, &(const LocSimFix&)sample_fix(timestampValid));
    jni.reports.clear();
    loc_sim_clear_requests();
    ASSERT_EQ(0, get_fix(jni, 0x5A5A0102));

    ASSERT_EQ((std::vector<uint32_t>{131}), request_ids());
    // The word given to getKelFix arrives unchanged as the first four bytes of the request.
    EXPECT_EQ(0x5A5A0102, RecordBytes::read<int32_t>(request_bytes(0), 0));
    ASSERT_EQ(1u, jni.reports.size());
    const ReportedFix& r = jni.reports[0];
    // The sample fix carries a valid technology 0x24, but a fix from request 131 is reported
    // without one.
    EXPECT_FALSE(r.techValid);
    EXPECT_EQ(0, r.tech);
    EXPECT_TRUE(r.latitudeValid);
    EXPECT_EQ(47.3769, r.latitude);
    EXPECT_TRUE(r.longitudeValid);
    EXPECT_EQ(8.5417, r.longitude);
    EXPECT_FALSE(r.uncertaintyValid);
    // The flag and the value travel separately: an uncertainty flagged invalid still arrives as
    // 42.5.
    EXPECT_EQ(42.5f, r.uncertainty);
    EXPECT_EQ(timestampValid == 1, r.timestampValid);
    EXPECT_EQ(1767052800123LL, r.timestampMs) << "no clock time substituted for WWAN fixes";
  }
  // The log is not cleared between passes, so this line comes from the second one, where the
  // timestamp is flagged invalid.
  EXPECT_TRUE(test_support::logged(line("location validity (lat:1, lon:1, timestamp:0) from available wwan position")));
  EXPECT_TRUE(test_support::logged(line("(47.3769000, 8.5417000), timestamp 1767052800123")));
}

TEST_F(KelFixTest, FailuresReturnTheirCodeAndNeverCallJava) {
  struct Case {
    const char* name;
    void (*arrange)();
    // getKelFix returns 2 for whichever trigger step failed, and the number in step_line tells the
    // steps apart. A missing callback gives 3, with no step line.
    int code;
    const char* step_line;  // null: none
    // Shows how far the call got: a closed channel stops it before anything is sent, while in the
    // other cases the request went out first.
    size_t requests;
  } cases[] = {
      {"channel closed", [] { gLocApiChannel.clientHandle = 0; }, 2, "triggerKelFix failed 2", 0},
      {"request refused", [] { loc_sim_set_fail(131, 1); }, 2, "triggerKelFix failed 3", 1},
      {"status non-zero", [] { loc_sim_set_status(131, 7); }, 2, "triggerKelFix failed 4", 1},
      {"no callback", [] { kelAdaptorCallbackMethod = nullptr; }, 3, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Init and connect bring back a callback or handle that an earlier case cleared, and the
    // simulator reset drops its failure settings and request count. The case's own fault must come
    // after all of these or it would be undone.
    ASSERT_EQ(0, Java_com_vantorix_location_ombrix_KelAdaptor_init(jni.env(), jni.object(), vx_loc_fw::EL_VERBOSE));
    ASSERT_EQ(0, connect());
    loc_sim_reset();
    test_support::clear_log();
    jni.reports.clear();
    c.arrange();
    EXPECT_EQ(c.code, get_fix(jni, 0));
    EXPECT_TRUE(jni.reports.empty());
    EXPECT_EQ(c.requests, loc_sim_request_count());
    std::vector<std::string> expected;
    if (c.step_line != nullptr) expected.push_back(line(c.step_line));
    expected.push_back(line("KelAdaptor_getKelFix failed: " + std::to_string(c.code)));
    std::vector<std::string> errors;
    for (const test_support::LogRecord& r : test_support::log_records()) {
      if (r.priority == 6) errors.push_back(r.text);
    }
    // Compares the whole list, so an extra error line or a changed order fails too: the step's
    // line comes before the one from getKelFix.
    EXPECT_EQ(expected, errors);
  }
}

// A field the service flags valid but whose value is no position (NaN, an
// infinity, off the globe, a negative uncertainty) reaches Java flagged
// invalid, with its value as it came and one warning; the limits themselves
// and the other fields stay valid.
TEST_F(KelFixTest, FieldFlaggedValidWithAnUnusableValueReachesJavaInvalid) {
  enum Field { kLatitude, kLongitude, kUncertainty };
  struct Case {
    Field field;
    double value;
    bool usable;
    const char* warning;
  };
  const double nan = std::nan(""), inf = HUGE_VAL;
  const Case cases[] = {
      {kLatitude, nan, false, "request 131: latitude nan flagged valid is out of range: reported invalid"},
      {kLatitude, 90.000001, false, "request 131: latitude 90.000001 flagged valid is out of range: reported invalid"},
      {kLatitude, -inf, false, "request 131: latitude -inf flagged valid is out of range: reported invalid"},
      {kLatitude, -90.0, true, nullptr},
      {kLongitude, 180.5, false, "request 131: longitude 180.500000 flagged valid is out of range: reported invalid"},
      {kLongitude, nan, false, "request 131: longitude nan flagged valid is out of range: reported invalid"},
      {kLongitude, 180.0, true, nullptr},
      {kUncertainty, -1.0, false, "request 131: uncertainty -1.000000 flagged valid is out of range: reported invalid"},
      {kUncertainty, inf, false, "request 131: uncertainty inf flagged valid is out of range: reported invalid"},
      {kUncertainty, nan, false, "request 131: uncertainty nan flagged valid is out of range: reported invalid"},
      {kUncertainty, 0.0, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " " + std::to_string(c.value));
    LocSimFix fix = sample_fix(1);
    // The sample fix has its uncertainty flagged invalid, which would hide the uncertainty cases,
    // since only a field flagged valid is checked and warned about.
    fix.uncertaintyValid = 1;
    if (c.field == kLatitude) fix.latitude = c.value;
    if (c.field == kLongitude) fix.longitude = c.value;
    // The uncertainty values in the table (-1, 0, infinity, NaN) survive the narrowing to float,
    // so the comparison below can be exact.
    if (c.field == kUncertainty) fix.uncertainty = static_cast<float>(c.value);
    loc_sim_set_fix(131, &fix);
    jni.reports.clear();
    test_support::clear_log();
    ASSERT_EQ(0, get_fix(jni, 0));
    ASSERT_EQ(1u, jni.reports.size());
    const ReportedFix& r = jni.reports[0];
    // Only the field under test may turn invalid. For a NaN latitude this expects false here,
    // while the two checks below expect true because the field differs. A usable value expects
    // true in all three.
    EXPECT_EQ(c.usable || c.field != kLatitude, r.latitudeValid);
    EXPECT_EQ(c.usable || c.field != kLongitude, r.longitudeValid);
    EXPECT_EQ(c.usable || c.field != kUncertainty, r.uncertaintyValid);
    const double given = c.field == kLatitude ? r.latitude : c.field == kLongitude ? r.longitude : r.uncertainty;
    // NaN is unequal even to itself, so it needs isnan instead of ==.
    EXPECT_TRUE(std::isnan(c.value) ? std::isnan(given) : given == c.value) << "the value is passed as it came";
    EXPECT_EQ(c.warning != nullptr ? 1 : 0, test_support::count_logged_containing("flagged valid is out of range"));
    if (c.warning != nullptr) {
      EXPECT_TRUE(test_support::logged(line(c.warning)));
    }
  }
  // A value flagged invalid is no fault: nothing to warn of.
  LocSimFix fix = sample_fix(1);
  fix.latitudeValid = 0;
  fix.latitude = nan;
  loc_sim_set_fix(131, &fix);
  jni.reports.clear();
  test_support::clear_log();
  ASSERT_EQ(0, get_fix(jni, 0));
  ASSERT_EQ(1u, jni.reports.size());
  EXPECT_FALSE(jni.reports[0].latitudeValid);
  EXPECT_EQ(0, test_support::count_logged_containing("flagged valid"));
}

TEST_F(KelFixTest, TimeOutGivesCode2) {
  // A timeout is reported like a refused request: step code 3 in the log, 2 to the caller.
  loc_sim_set_timeout(131, 1);
  EXPECT_EQ(2, get_fix(jni, 0));
  EXPECT_TRUE(test_support::logged(line("triggerKelFix failed 3")));
  EXPECT_TRUE(jni.reports.empty());
}

namespace {

// The raw argument words of the last location_report call. The fake JNIEnv
// turns booleans into bool on arrival, so it cannot show what was passed.
struct RawBooleans {
  int techValid, latitudeValid, longitudeValid, uncertaintyValid, timestampValid;
};
// Global because the JNI table takes plain function pointers, which cannot carry a capture.
RawBooleans raw_report;

// Reads the arguments in the order of the callback's signature. Variadic passing promotes jboolean
// to int and jfloat to double, hence the types asked for here. The values between the flags must
// be read too, as each va_arg moves on to the next argument. The final timestamp value can be left
// unread because nothing follows it.
void JNICALL capture_call_void_method(JNIEnv*, jobject, jmethodID, va_list args) {
  raw_report.techValid = va_arg(args, int);
  (void)va_arg(args, int);
  raw_report.latitudeValid = va_arg(args, int);
  (void)va_arg(args, double);
  raw_report.longitudeValid = va_arg(args, int);
  (void)va_arg(args, double);
  raw_report.uncertaintyValid = va_arg(args, int);
  (void)va_arg(args, double);
  raw_report.timestampValid = va_arg(args, int);
}

// getKelFix looks the callback up on the object's class.
jclass JNICALL any_class(JNIEnv*, jobject object) { return reinterpret_cast<jclass>(object); }
// Any non-null ID will do, since the capturing callback ignores it.
jmethodID JNICALL any_method(JNIEnv*, jclass clazz, const char*, const char*) {
  return reinterpret_cast<jmethodID>(clazz);
}

}  // namespace

// Java booleans must be exactly JNI_TRUE or JNI_FALSE, whatever non-zero
// byte the service put in a validity field.
TEST_F(KelFixTest, ValidityBytesReachJavaAsTrueOrFalse) {
  // getKelFix makes no JNI call but the callback and its lookup, so a table
  // holding only those is enough.
  JNINativeInterface_ table = {};
  // In C++, CallVoidMethod packs its arguments into a va_list and goes through this entry, so it
  // is the one to replace.
  table.CallVoidMethodV = capture_call_void_method;
  table.GetObjectClass = any_class;
  table.GetMethodID = any_method;
  JNIEnv env;
  env.functions = &table;

  // 0x80, 2 and 0xFF are all non-zero but differ in their bits: testing only the lowest bit would
  // lose the first two, and passing the byte through would give something other than JNI_TRUE.
  LocSimFix fix = sample_fix(0x80);
  fix.latitudeValid = 2;
  fix.longitudeValid = 0xFF;
  fix.uncertaintyValid = 0;
  loc_sim_set_fix(131, &fix);
  // -1 is neither JNI_TRUE nor JNI_FALSE, so a callback that never ran fails every check below.
  raw_report = RawBooleans{-1, -1, -1, -1, -1};
  ASSERT_EQ(0, Java_com_vantorix_location_ombrix_KelAdaptor_getKelFix(&env, jni.object(), 0));
  EXPECT_EQ(JNI_FALSE, raw_report.techValid);
  EXPECT_EQ(JNI_TRUE, raw_report.latitudeValid);
  EXPECT_EQ(JNI_TRUE, raw_report.longitudeValid);
  EXPECT_EQ(JNI_FALSE, raw_report.uncertaintyValid);
  EXPECT_EQ(JNI_TRUE, raw_report.timestampValid);
}
