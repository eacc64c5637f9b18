// Capture's settings: the trace file (OMBRIX_TRACE), its cap
// (OMBRIX_TRACE_MAX_BYTES) and the device label its header cards carry
// (OMBRIX_TRACE_LABEL), each from the process's environment when set there,
// else from its vendor property (persist.vendor.ombrix.trace, .max_bytes and
// .label) when set, else from the settings file the library reads its fix
// setting from.
#ifndef OMBRIX_ADAPTOR_CAPTURE_SETTINGS_H
#define OMBRIX_ADAPTOR_CAPTURE_SETTINGS_H

#include <limits.h>
#include <stdint.h>

#include "trace_format.h"

namespace exchange_trace {

struct CaptureSettings {
  char path[PATH_MAX];
  uint64_t cap;
  char label[kTraceLabelLongest + 1];  // "" for none
};

enum SettingsOutcome {
  kNoCapture,     // no trace file configured
  kCaptureTo,     // settings holds the file and its cap
  kUnusablePath,  // a file is configured that can never be opened (warned)
};

// A cap that is not a byte count from 1 to kTraceLargestMaxBytes keeps the
// default, with one warning; so does a label that is not 1 to
// kTraceLabelLongest printable ASCII characters, which leaves none (an empty
// one is none, without a warning).
SettingsOutcome read_capture_settings(CaptureSettings* settings);

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_CAPTURE_SETTINGS_H
