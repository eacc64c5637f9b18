// What the fix retrieval tests share: the call through the fake JNIEnv and
// the fix the simulator is told to answer.
#ifndef OMBRIX_TESTS_KEL_FIX_SUPPORT_H
#define OMBRIX_TESTS_KEL_FIX_SUPPORT_H

#include <stdint.h>

#include "fake_jni.h"
#include "loc_api_channel.h"
#include "loc_sim_control.h"

inline jint get_fix(test_support::FakeJni& jni, jint word) {
  return Java_com_vantorix_location_ombrix_KelAdaptor_getKelFix(jni.env(), jni.object(), word);
}

// A valid position with an invalid uncertainty, technology 0x24 and the
// service timestamp 1767052800123 (valid or not as asked).
inline LocSimFix sample_fix(uint8_t timestampValid) {
  LocSimFix fix = {};
  fix.latitudeValid = 1;
  fix.longitudeValid = 1;
  fix.uncertaintyValid = 0;
  fix.timestampValid = timestampValid;
  fix.techValid = 1;
  fix.latitude = 47.3769;
  fix.longitude = 8.5417;
  fix.uncertainty = 42.5f;
  fix.tech = 0x24;
  fix.timestampMs = 1767052800123ULL;
  return fix;
}

#endif  // OMBRIX_TESTS_KEL_FIX_SUPPORT_H
