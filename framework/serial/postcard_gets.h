// The bodies of the reader's get operations, shared by the plain reader and
// the indexed one: each finds its field through the index when one is
// given (and can answer), else by walking the fields, and does the rest of
// the get (its checks, codes, log lines and outputs) the same either way.
#ifndef VX_LOC_FW_SERIAL_POSTCARD_GETS_H
#define VX_LOC_FW_SERIAL_POSTCARD_GETS_H

#include "vx_loc_fw/serial.h"

namespace vx_loc_fw {

class FieldIndex;

// Each is one body for both readers, never inlined into the plain reader's
// gets, which would copy it.
__attribute__((noinline)) int get_simple(InMemoryStream* stream, FieldIndex* fields, unsigned short type,
                                         const char* name, void* value, unsigned int width);
__attribute__((noinline)) int get_bool(InMemoryStream* stream, FieldIndex* fields, const char* name, bool& value);
__attribute__((noinline)) int get_string(InMemoryStream* stream, FieldIndex* fields, const char* name,
                                         const char** value);
__attribute__((noinline)) int get_blob_by_type(InMemoryStream* stream, FieldIndex* fields, const char* name,
                                               eFieldType type, const void** data, unsigned int* size,
                                               bool hasLength, int index);
__attribute__((noinline)) int get_card(InMemoryStream* stream, FieldIndex* fields, const char* name,
                                       InPostcard** card, int index);
// The array gets: elements of width bytes (bool ones normalised).
__attribute__((noinline)) int get_array_of(InMemoryStream* stream, FieldIndex* fields, const char* name,
                                           eFieldType type, int* count, void* values, unsigned int width);
template <typename T>
int get_array(InMemoryStream* stream, FieldIndex* fields, const char* name, eFieldType type, int* count,
              T* values) {
  return get_array_of(stream, fields, name, type, count, values, sizeof(T));
}

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SERIAL_POSTCARD_GETS_H
