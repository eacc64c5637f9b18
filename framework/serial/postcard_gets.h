// The bodies of the reader's get operations, shared by the plain reader and
// the indexed one: each finds its field through the index when one is
// given (and can answer), else by walking the fields, and does the rest of
// the get (its checks, codes, log lines and outputs) the same either way.
#ifndef VX_LOC_FW_SERIAL_POSTCARD_GETS_H
#define VX_LOC_FW_SERIAL_POSTCARD_GETS_H

#include "vx_loc_fw/serial.h"

namespace vx_loc_fw {

class FieldIndex;

int get_simple(InMemoryStream* stream, FieldIndex* fields, unsigned short type, const char* name,
               void* value, unsigned int width);
int get_bool(InMemoryStream* stream, FieldIndex* fields, const char* name, bool& value);
int get_string(InMemoryStream* stream, FieldIndex* fields, const char* name, const char** value);
int get_blob_by_type(InMemoryStream* stream, FieldIndex* fields, const char* name, eFieldType type,
                     const void** data, unsigned int* size, bool hasLength, int index);
int get_card(InMemoryStream* stream, FieldIndex* fields, const char* name, InPostcard** card, int index);
// Instantiated for the eleven element types of the array gets.
template <typename T>
int get_array(InMemoryStream* stream, FieldIndex* fields, const char* name, eFieldType type, int* count,
              T* values);

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SERIAL_POSTCARD_GETS_H
