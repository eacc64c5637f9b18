// A JNIEnv of our own for driving the native methods without a JVM. It
// implements the few JNI functions the adaptor uses, records every call, and
// can make each of them fail the way a JVM would (null results, pending
// exceptions) so failure paths a real JVM cannot produce on demand are
// reachable. Any other JNI function is a null entry: calling it crashes the
// test, which is what an unexpected call deserves.
//
// A JNIEnv belongs to one thread, so each thread uses a FakeJni of its own;
// what one records is not synchronised. Global references are process-wide,
// as in a JVM: every fake shares one table of the live ones, and a use or
// delete of a reference that is not live (deleted already, or never made)
// is counted, where a JVM would crash.
#ifndef OMBRIX_TESTS_FAKE_JNI_H
#define OMBRIX_TESTS_FAKE_JNI_H

#include <jni.h>

#include <string>
#include <vector>

namespace test_support {

// The ten arguments of one location_report call.
struct ReportedFix {
  bool techValid;
  int tech;
  bool latitudeValid;
  double latitude;
  bool longitudeValid;
  double longitude;
  bool uncertaintyValid;
  float uncertainty;
  bool timestampValid;
  long long timestampMs;
};

class FakeJni {
 public:
  FakeJni();
  ~FakeJni();
  FakeJni(const FakeJni&) = delete;
  FakeJni& operator=(const FakeJni&) = delete;

  JNIEnv* env() { return &holder.env; }
  // The Java object the native methods are called on.
  jobject object() const { return fake_object; }

  // Creates a Java int[] with these contents.
  jintArray new_int_array(const std::vector<jint>& values);

  // Failure switches.
  bool fail_get_object_class = false;
  bool fail_new_global_ref = false;
  bool fail_get_method_id = false;
  // GetIntArrayElements returns null (with an exception pending) on its
  // n-th call, counted from 1; 0 never.
  int fail_get_int_array_elements_call = 0;

  // What happened.
  std::vector<jobject> global_refs_created;
  std::vector<jobject> global_refs_deleted;
  std::vector<std::string> method_lookups;  // "name signature"
  std::vector<ReportedFix> reports;
  std::vector<jintArray> arrays_obtained;   // in call order
  std::vector<jintArray> arrays_released;   // in call order
  std::vector<jint> release_modes;
  bool exception_pending = false;
  int exceptions_cleared = 0;
  // Every JNI call by name, in order.
  std::vector<std::string> calls;

  // Arrays obtained but not (yet) released.
  int unreleased_arrays() const;

  // Global references made by any fake and not deleted yet.
  static int live_global_refs();
  static bool is_live_global_ref(jobject ref);
  // DeleteGlobalRef, or GetMethodID on a class, with a reference that was
  // neither live nor this fake's own local class reference.
  static int dead_global_ref_uses();

  struct Holder {
    JNIEnv env;
    FakeJni* owner;
  };

 private:
  struct IntArray {
    std::vector<jint> values;
    std::vector<jint> copy;  // handed out by GetIntArrayElements
  };

  static FakeJni* self(JNIEnv* env);
  static jclass GetObjectClass(JNIEnv*, jobject);
  static jobject NewGlobalRef(JNIEnv*, jobject);
  static void DeleteGlobalRef(JNIEnv*, jobject);
  static jmethodID GetMethodID(JNIEnv*, jclass, const char*, const char*);
  static void CallVoidMethodV(JNIEnv*, jobject, jmethodID, va_list);
  static jboolean ExceptionCheck(JNIEnv*);
  static void ExceptionClear(JNIEnv*);
  static jthrowable ExceptionOccurred(JNIEnv*);
  static jsize GetArrayLength(JNIEnv*, jarray);
  static jint* GetIntArrayElements(JNIEnv*, jintArray, jboolean*);
  static void ReleaseIntArrayElements(JNIEnv*, jintArray, jint*, jint);

  JNINativeInterface_ function_table;
  Holder holder;
  jobject fake_object;
  jclass fake_class;
  int get_elements_calls = 0;
  std::vector<IntArray*> java_arrays;
  char handles[64];  // addresses used as opaque references
};

}  // namespace test_support

#endif  // OMBRIX_TESTS_FAKE_JNI_H
