// Reads a system property of the platform, the control a device's user
// build offers in the field (`adb shell setprop persist.vendor.X value`).
// On Android the platform's property call answers; elsewhere the library
// looks for that call among the process's symbols (a test program may
// define it), and without one every property is unset.
#ifndef OMBRIX_ADAPTOR_VENDOR_PROPERTY_H
#define OMBRIX_ADAPTOR_VENDOR_PROPERTY_H

#include <stddef.h>

// The platform's longest value, its terminating NUL included.
const size_t kVendorPropertyValueSize = 92;

// The property's value in value (size bytes, at least
// kVendorPropertyValueSize), or null when it is unset or empty.
const char* vendor_property(const char* name, char* value, size_t size);

#endif  // OMBRIX_ADAPTOR_VENDOR_PROPERTY_H
