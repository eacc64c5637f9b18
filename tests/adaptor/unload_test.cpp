// The library loaded with dlopen, connected, and closed again with dlclose:
// the modem client still holds the channel's callbacks, so the library stays
// mapped and callbacks that arrive afterwards run its code safely. This
// program does not link the library, so dlclose would really unload it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>

#include "loc_service_messages.h"
#include "loc_sim_control.h"

namespace {

typedef jint (*ConnectFn)(JNIEnv*, jobject);

const uint32_t kIdleWaitMs = 3000;

TEST(Unload, CallbacksAfterDlcloseStillFindTheLibrary) {
  void* library = dlopen(OMBRIX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, library) << dlerror();
  ConnectFn connect =
      reinterpret_cast<ConnectFn>(dlsym(library, "Java_com_vantorix_location_ombrix_KelAdaptor_connect"));
  ASSERT_NE(nullptr, connect) << dlerror();
  ASSERT_EQ(0, connect(nullptr, nullptr));
  ASSERT_EQ(0, dlclose(library));

  void* still = dlopen(OMBRIX_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(nullptr, still) << "dlclose unloaded the library";
  if (still != nullptr) dlclose(still);

  // An event, an error and a late answer, each calling into the library.
  EXPECT_EQ(0, loc_sim_emit_event(7));
  EXPECT_EQ(0, loc_sim_emit_error(-1));
  EXPECT_EQ(0, loc_sim_emit_response(kMsgWwanPosition));
  EXPECT_EQ(0, loc_sim_wait_idle(kIdleWaitMs));
  EXPECT_EQ(1u, loc_sim_dropped_count()) << "the late answer went through the library to nobody";
}

}  // namespace
