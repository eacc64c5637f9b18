// The Java class checks init's level before the native side sees it, so the
// native method it calls has a name of its own. It does exactly what the
// native init does; that one stays exported under its own name as well, for
// Java classes that declare init itself native.
#include "loc_api_channel.h"

extern "C" VX_LOC_FW_EXPORT jint JNICALL Java_com_vantorix_location_ombrix_KelAdaptor_nativeInit(JNIEnv* env,
                                                                                             jobject thiz,
                                                                                             jint logLevel) {
  return Java_com_vantorix_location_ombrix_KelAdaptor_init(env, thiz, logLevel);
}
