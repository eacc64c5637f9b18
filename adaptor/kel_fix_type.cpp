#include "kel_fix_type.h"

#include <atomic>

#include "loc_api_channel.h"
#include "vx_loc_fw/config.h"
#include "vx_loc_fw/log.h"

const char kAdaptorConfigPath[] = "/etc/ombrix.conf";
const char kUseKelFixWithGpsContentKey[] = "USE_KEL_FIX_WITH_GPS_CONTENT";

namespace {
const unsigned int kConfigMaxLineLength = 1023;

// Java threads may ask for fixes concurrently; an atomic keeps the setting
// well defined without a lock.
std::atomic<int32_t> kel_fix_type(kKelFixTypeUnread);
}  // namespace

int32_t settle_kel_fix_type() {
  int32_t setting = kel_fix_type.load(std::memory_order_relaxed);
  if (setting != kKelFixTypeUnread) return setting;

  vx_loc_fw::ConfigFile* config = vx_loc_fw::ConfigFile::createInstance(kAdaptorConfigPath, kConfigMaxLineLength,
                                                                        false);
  if (config == nullptr) return setting;
  if (!config->isLoaded()) {
    setting = 0;
  } else {
    int value = setting;
    if (config->get_PZ_Int32Default(kUseKelFixWithGpsContentKey, value, 0) == 0) {
      vx_loc_fw::log_debug(LocAPIChannel::TAG, "kel_fix_type: %d", value);
    }
    setting = value;
  }
  delete config;
  kel_fix_type.store(setting, std::memory_order_relaxed);
  return setting;
}
