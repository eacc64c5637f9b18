/*
 * Fills a JNI function table with static functions that log their name in the FakeJni owning the
 * env, then answer from its switches and handles. The env pointer leads back to that owner through
 * the Holder around it, so the code under test needs just the JNIEnv. Global references live in
 * one mutex-guarded table for the whole process, while the other records belong to one fake and
 * take no lock. An exception raised by a failure switch stays pending until ExceptionClear resets
 * it or the test does.
 */
#include "fake_jni.h"

#include <stdarg.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <set>

namespace test_support {

namespace {
// Global references stay distinct across every fake of the program, as they
// would be in one JVM, and may be made and deleted on any thread.
struct GlobalRefs {
  std::mutex mutex;
  // Made-up values that are not dereferenced here: the first three references are 0x100, 0x110 and
  // 0x120. Values are not reused after a delete, so a stale reference cannot come to match a newer
  // one.
  uintptr_t next = 0x100;
  std::set<jobject> live;
  int dead_uses = 0;
};

// Built on first use, which C++ makes thread-safe, so it does not depend on the order of static
// initialisation.
GlobalRefs& global_refs() {
  static GlobalRefs refs;
  return refs;
}
}  // namespace

int FakeJni::live_global_refs() {
  GlobalRefs& g = global_refs();
  std::lock_guard<std::mutex> lock(g.mutex);
  return static_cast<int>(g.live.size());
}

bool FakeJni::is_live_global_ref(jobject ref) {
  GlobalRefs& g = global_refs();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.live.count(ref) != 0;
}

int FakeJni::dead_global_ref_uses() {
  GlobalRefs& g = global_refs();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.dead_uses;
}

FakeJni::FakeJni() {
  // Has to come before the assignments, which it would otherwise wipe out.
  memset(&function_table, 0, sizeof function_table);
  function_table.GetObjectClass = &FakeJni::GetObjectClass;
  function_table.NewGlobalRef = &FakeJni::NewGlobalRef;
  function_table.DeleteGlobalRef = &FakeJni::DeleteGlobalRef;
  function_table.GetMethodID = &FakeJni::GetMethodID;
  // The C++ wrapper CallVoidMethod packs its arguments into a va_list and calls this V entry, so
  // the variadic entry itself can stay null.
  function_table.CallVoidMethodV = &FakeJni::CallVoidMethodV;
  function_table.ExceptionCheck = &FakeJni::ExceptionCheck;
  function_table.ExceptionClear = &FakeJni::ExceptionClear;
  function_table.ExceptionOccurred = &FakeJni::ExceptionOccurred;
  function_table.GetArrayLength = &FakeJni::GetArrayLength;
  function_table.GetIntArrayElements = &FakeJni::GetIntArrayElements;
  function_table.ReleaseIntArrayElements = &FakeJni::ReleaseIntArrayElements;
  holder.env.functions = &function_table;
  holder.owner = this;
  // Bytes of handles lend their addresses as distinct non-null references: 0 is the object, 1 the
  // class, 2 the method id and 3 the pending throwable.
  fake_object = reinterpret_cast<jobject>(&handles[0]);
  fake_class = reinterpret_cast<jclass>(&handles[1]);
}

FakeJni::~FakeJni() {
  // The int[] handles point at these blocks, so they must not be used after the fake is gone.
  for (IntArray* a : java_arrays) delete a;
}

// Works because env is the first member of Holder, so both share one address. Putting another
// member ahead of it would break this cast.
FakeJni* FakeJni::self(JNIEnv* env) { return reinterpret_cast<Holder*>(env)->owner; }

jintArray FakeJni::new_int_array(const std::vector<jint>& values) {
  // The handle is the address of a separate heap block, so it stays valid when java_arrays grows.
  java_arrays.push_back(new IntArray{values, {}});
  return reinterpret_cast<jintArray>(java_arrays.back());
}

int FakeJni::unreleased_arrays() const {
  // The casts come before the subtraction so that surplus releases show as a negative number: one
  // get and two releases give -1.
  return static_cast<int>(arrays_obtained.size()) - static_cast<int>(arrays_released.size());
}

jclass FakeJni::GetObjectClass(JNIEnv* env, jobject) {
  FakeJni* f = self(env);
  f->calls.push_back("GetObjectClass");
  return f->fail_get_object_class ? nullptr : f->fake_class;
}

jobject FakeJni::NewGlobalRef(JNIEnv* env, jobject) {
  FakeJni* f = self(env);
  f->calls.push_back("NewGlobalRef");
  // This failure leaves no exception pending and adds nothing to global_refs_created.
  if (f->fail_new_global_ref) return nullptr;
  GlobalRefs& g = global_refs();
  jobject ref;
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    ref = reinterpret_cast<jobject>(g.next);
    g.next += 0x10;
    g.live.insert(ref);
  }
  f->global_refs_created.push_back(ref);
  return ref;
}

void FakeJni::DeleteGlobalRef(JNIEnv* env, jobject ref) {
  FakeJni* f = self(env);
  f->calls.push_back("DeleteGlobalRef");
  f->global_refs_deleted.push_back(ref);
  GlobalRefs& g = global_refs();
  std::lock_guard<std::mutex> lock(g.mutex);
  // A second delete of the same reference erases nothing and is counted as a dead use. So is a
  // delete of null, which is not in the table.
  if (g.live.erase(ref) == 0) ++g.dead_uses;
}

jmethodID FakeJni::GetMethodID(JNIEnv* env, jclass clazz, const char* name, const char* sig) {
  FakeJni* f = self(env);
  f->calls.push_back("GetMethodID");
  // The local class reference is valid without being in the global table; any other class must be
  // a live global reference. A dead one is counted, and the lookup still goes on.
  if (clazz != f->fake_class) {
    GlobalRefs& g = global_refs();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (g.live.count(clazz) == 0) ++g.dead_uses;
  }
  f->method_lookups.push_back(std::string(name) + " " + sig);
  if (f->fail_get_method_id) {
    f->exception_pending = true;  // NoSuchMethodError
    return nullptr;
  }
  return reinterpret_cast<jmethodID>(&f->handles[2]);
}

void FakeJni::CallVoidMethodV(JNIEnv* env, jobject, jmethodID, va_list args) {
  FakeJni* f = self(env);
  f->calls.push_back("CallVoidMethod");
  // The reads must follow the order and the promoted types of the call: through variadic arguments
  // a jboolean arrives as int and a jfloat as double. A wrong type or a swapped pair would spoil
  // the values after it too.
  ReportedFix r;
  r.techValid = va_arg(args, int) != 0;
  r.tech = va_arg(args, int);
  r.latitudeValid = va_arg(args, int) != 0;
  r.latitude = va_arg(args, double);
  r.longitudeValid = va_arg(args, int) != 0;
  r.longitude = va_arg(args, double);
  r.uncertaintyValid = va_arg(args, int) != 0;
  r.uncertainty = static_cast<float>(va_arg(args, double));
  r.timestampValid = va_arg(args, int) != 0;
  r.timestampMs = va_arg(args, jlong);
  f->reports.push_back(r);
}

jboolean FakeJni::ExceptionCheck(JNIEnv* env) {
  FakeJni* f = self(env);
  f->calls.push_back("ExceptionCheck");
  return f->exception_pending ? JNI_TRUE : JNI_FALSE;
}

void FakeJni::ExceptionClear(JNIEnv* env) {
  FakeJni* f = self(env);
  f->calls.push_back("ExceptionClear");
  // Clearing with nothing pending appears in calls but does not raise this count.
  if (f->exception_pending) ++f->exceptions_cleared;
  f->exception_pending = false;
}

jthrowable FakeJni::ExceptionOccurred(JNIEnv* env) {
  FakeJni* f = self(env);
  f->calls.push_back("ExceptionOccurred");
  return f->exception_pending ? reinterpret_cast<jthrowable>(&f->handles[3]) : nullptr;
}

jsize FakeJni::GetArrayLength(JNIEnv* env, jarray array) {
  FakeJni* f = self(env);
  f->calls.push_back("GetArrayLength");
  return static_cast<jsize>(reinterpret_cast<IntArray*>(array)->values.size());
}

jint* FakeJni::GetIntArrayElements(JNIEnv* env, jintArray array, jboolean* isCopy) {
  FakeJni* f = self(env);
  f->calls.push_back("GetIntArrayElements");
  // Failed calls are counted too, so a setting of 2 lets the first call succeed, fails the second
  // and lets the third succeed. The count is at least 1 here, so 0 matches no call.
  if (++f->get_elements_calls == f->fail_get_int_array_elements_call) {
    f->exception_pending = true;  // OutOfMemoryError
    return nullptr;
  }
  IntArray* a = reinterpret_cast<IntArray*>(array);
  // The caller gets a copy, and release does not carry changes back to values, whatever the mode.
  a->copy = a->values;
  a->copy.push_back(0);  // never hand out a null pointer for an empty array
  if (isCopy != nullptr) *isCopy = JNI_TRUE;
  f->arrays_obtained.push_back(array);
  return a->copy.data();
}

void FakeJni::ReleaseIntArrayElements(JNIEnv* env, jintArray array, jint* elems, jint mode) {
  FakeJni* f = self(env);
  f->calls.push_back("ReleaseIntArrayElements");
  IntArray* a = reinterpret_cast<IntArray*>(array);
  // A mismatch adds an extra entry to calls, and the release is still recorded below.
  if (elems != a->copy.data()) f->calls.push_back("ReleaseIntArrayElements:wrong-pointer");
  f->arrays_released.push_back(array);
  f->release_modes.push_back(mode);
}

}  // namespace test_support
