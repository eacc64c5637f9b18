#include "kel_fix_type.h"

#include <atomic>

#include "loc_api_channel.h"
#include "log/log_internal.h"
#include "shared_attempt.h"
#include "vx_loc_fw/config.h"
#include "vx_loc_fw/log.h"

const char kAdaptorConfigPath[] = "/etc/ombrix.conf";
const char kUseKelFixWithGpsContentKey[] = "USE_KEL_FIX_WITH_GPS_CONTENT";

namespace {
const unsigned int kConfigMaxLineLength = 1023;
const int kLookupFound = 0;

// Java threads may ask for fixes concurrently; an atomic keeps the setting
// well defined without a lock.
std::atomic<int32_t> kel_fix_type(kKelFixTypeUnread);

// Concurrent first fixes share one reading of the file.
SharedAttempt gReading;

// One reading of the file: the setting it gives, kKelFixTypeUnread when it
// gives none.
int32_t read_kel_fix_type() {
  vx_loc_fw::ConfigFile* config = vx_loc_fw::ConfigFile::createInstance(kAdaptorConfigPath, kConfigMaxLineLength,
                                                                        false);
  if (config == nullptr) return kKelFixTypeUnread;
  int32_t setting = 0;
  if (config->isLoaded()) {
    int value = kKelFixTypeUnread;
    if (config->get_PZ_Int32Default(kUseKelFixWithGpsContentKey, value, 0) == kLookupFound) {
      vx_loc_fw::log_debug(LocAPIChannel::TAG, "kel_fix_type: %d", value);
    }
    setting = value;
  }
  delete config;
  return setting;
}

}  // namespace

int32_t settle_kel_fix_type() {
  int32_t setting = kel_fix_type.load(std::memory_order_acquire);
  if (setting != kKelFixTypeUnread) return setting;

  int outcome = kKelFixTypeUnread;
  switch (gReading.enter([] { return kel_fix_type.load(std::memory_order_acquire) != kKelFixTypeUnread; },
                         &outcome)) {
    case SharedAttempt::kDone:
      return kel_fix_type.load(std::memory_order_acquire);
    case SharedAttempt::kWaited:
      // Also when that reading left the setting unread: this call uses its
      // outcome, and a later call reads the file again.
      return outcome;
    case SharedAttempt::kRun:
      break;
  }
  {
    // The other first callers wait for this reading: its log lines must not
    // wait on standard output. This call writes them on its way out.
    vx_loc_fw::StdoutHandOverOnly hand_over_only;
    setting = read_kel_fix_type();
  }
  kel_fix_type.store(setting, std::memory_order_release);
  gReading.finish(setting);
  return setting;
}

int32_t kel_fix_type_in_force() {
  const int32_t setting = kel_fix_type.load(std::memory_order_acquire);
  return setting == kKelFixTypeUnread ? -1 : setting;
}
