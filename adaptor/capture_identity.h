// Who writes a trace: the identity every header card of a capture session
// carries, so that traces collected from many devices can be told apart and
// grouped without relying on their file names. Gathered once, when capture
// starts; a rotated file's header repeats it.
//
//   CaptureIdentity identity;
//   read_capture_identity(settings.label, &identity);
//
// Each text is "" when the platform gives none, and is then left out of the
// header card rather than written empty.
#ifndef OMBRIX_ADAPTOR_CAPTURE_IDENTITY_H
#define OMBRIX_ADAPTOR_CAPTURE_IDENTITY_H

#include <stdint.h>

#include "trace_format.h"
#include "vendor_property.h"

namespace exchange_trace {

// Plain bytes: read_capture_identity fills every field, and a zeroed one
// (a static object's, which takes no room in the library's file) names
// nothing.
struct CaptureIdentity {
  bool has_trace_id;
  uint8_t trace_id[kTraceIdBytes];
  char boot_id[40];
  char process[256];
  char label[kTraceLabelLongest + 1];
  // Platform properties, read with vendor_property.
  char build[kVendorPropertyValueSize];
  char firmware[kVendorPropertyValueSize];
};

// Reads the identity of this process's session: a trace id of 128 bits from
// getrandom (without one, when the kernel cannot give random bytes without
// waiting, with one warning: the header still names the boot, the process
// and the label), the kernel's boot id, the process's name, the label
// (already checked by the settings), and the platform's build fingerprint
// and modem firmware version (its properties ro.build.fingerprint and
// gsm.version.baseband; absent where the process has no property call, as
// on a Linux host). Never waits.
void read_capture_identity(const char* label, CaptureIdentity* identity);

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_CAPTURE_IDENTITY_H
