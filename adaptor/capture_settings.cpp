// Capture's settings; see capture_settings.h.
#include "capture_settings.h"

#include <inttypes.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kel_fix_type.h"
#include "loc_api_channel.h"
#include "trace_format.h"
#include "vendor_property.h"
#include "vx_loc_fw/config.h"
#include "vx_loc_fw/log.h"

namespace exchange_trace {

namespace {

// The settings file holds nothing longer than a line of this.
const unsigned int kConfigMaxLineLength = 1023;
const int kConfigFound = 0;

// The vendor properties that turn capture on in the field, where a user
// build lets nobody change the settings file or a service's environment.
const char kTraceFileProperty[] = "persist.vendor.ombrix.trace";
const char kTraceMaxBytesProperty[] = "persist.vendor.ombrix.trace.max_bytes";
const char kTraceLabelProperty[] = "persist.vendor.ombrix.trace.label";

// A cap is a positive decimal number of bytes, digits only (no sign, blank
// or prefix), at most kTraceLargestMaxBytes: the largest file every reader
// of traces reads.
bool parse_cap(const char* text, uint64_t* cap) {
  uint64_t value = 0;
  if (*text == '\0') return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*c - '0');
    if (value > kTraceLargestMaxBytes) return false;
  }
  if (value == 0) return false;
  *cap = value;
  return true;
}

// A label a reader of any trace can print as it is: printable ASCII, no
// longer than kTraceLabelLongest.
bool take_label(const char* text, char* label) {
  const size_t length = strlen(text);
  if (length > kTraceLabelLongest) return false;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7e) return false;
  }
  memcpy(label, text, length + 1);
  return true;
}

}  // namespace

SettingsOutcome read_capture_settings(CaptureSettings* settings) {
  char property_file[kVendorPropertyValueSize];
  char property_cap[kVendorPropertyValueSize];
  char property_label[kVendorPropertyValueSize];
  const char* env_file = getenv(kTraceFileVariable);
  const char* env_cap = getenv(kTraceMaxBytesVariable);
  const char* env_label = getenv(kTraceLabelVariable);
  if (env_file == nullptr) env_file = vendor_property(kTraceFileProperty, property_file, sizeof property_file);
  if (env_cap == nullptr) env_cap = vendor_property(kTraceMaxBytesProperty, property_cap, sizeof property_cap);
  if (env_label == nullptr) env_label = vendor_property(kTraceLabelProperty, property_label, sizeof property_label);
  vx_loc_fw::ConfigFile* config = nullptr;
  const char* conf_file = nullptr;
  const char* conf_cap = nullptr;
  const char* conf_label = nullptr;
  // A missing settings file is the usual case and says nothing: only one
  // that exists is read, so a connect logs nothing new without it.
  if ((env_file == nullptr || env_cap == nullptr || env_label == nullptr) && access(kAdaptorConfigPath, F_OK) == 0) {
    config = vx_loc_fw::ConfigFile::createInstance(kAdaptorConfigPath, kConfigMaxLineLength, false);
    if (config != nullptr && config->isLoaded()) {
      if (env_file == nullptr && config->getString(kTraceFileVariable, &conf_file) != kConfigFound) {
        conf_file = nullptr;
      }
      if (env_cap == nullptr && config->getString(kTraceMaxBytesVariable, &conf_cap) != kConfigFound) {
        conf_cap = nullptr;
      }
      if (env_label == nullptr && config->getString(kTraceLabelVariable, &conf_label) != kConfigFound) {
        conf_label = nullptr;
      }
    }
  }
  const char* chosen_file = env_file != nullptr ? env_file : conf_file;
  const char* chosen_cap = env_cap != nullptr ? env_cap : conf_cap;
  const char* chosen_label = env_label != nullptr ? env_label : conf_label;
  SettingsOutcome outcome = chosen_file != nullptr && *chosen_file != '\0' ? kCaptureTo : kNoCapture;
  if (outcome == kCaptureTo) {
    settings->cap = kTraceDefaultMaxBytes;
    if (chosen_cap != nullptr && !parse_cap(chosen_cap, &settings->cap)) {
      vx_loc_fw::log_warning(LocAPIChannel::TAG,
                             "exchange trace: %s=%s is not a byte count from 1 to %" PRIu64 ", using %" PRIu64,
                             kTraceMaxBytesVariable, chosen_cap, kTraceLargestMaxBytes, kTraceDefaultMaxBytes);
    }
    settings->label[0] = '\0';
    // The label's bytes are not logged: they are what was refused.
    if (chosen_label != nullptr && !take_label(chosen_label, settings->label)) {
      vx_loc_fw::log_warning(LocAPIChannel::TAG,
                             "exchange trace: %s is not 1 to %" PRIu32 " printable ASCII characters, no label",
                             kTraceLabelVariable, kTraceLabelLongest);
    }
    const size_t length = strlen(chosen_file);
    if (length >= sizeof settings->path) {
      vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: the path of %s is too long, no capture",
                             kTraceFileVariable);
      outcome = kUnusablePath;
    } else {
      memcpy(settings->path, chosen_file, length + 1);
    }
  }
  delete config;
  return outcome;
}

}  // namespace exchange_trace
