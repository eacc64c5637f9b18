// The platform's property call, where the process has one (vendor_property.h).
#include "vendor_property.h"

#ifdef __ANDROID__
#include <sys/system_properties.h>
#else
// Weak: a process without the call still loads the library, and sees null.
extern "C" int __system_property_get(const char* name, char* value) __attribute__((weak));
#endif

const char* vendor_property(const char* name, char* value, size_t size) {
  if (name == nullptr || value == nullptr || size < kVendorPropertyValueSize) return nullptr;
#ifndef __ANDROID__
  if (__system_property_get == nullptr) return nullptr;
#endif
  value[0] = '\0';
  const int length = __system_property_get(name, value);
  if (length <= 0 || static_cast<size_t>(length) >= kVendorPropertyValueSize) return nullptr;
  value[length] = '\0';
  return value;
}
