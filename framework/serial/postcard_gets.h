// The bodies of the reader's get operations, shared by the plain reader and
// the indexed one: each finds its field through the index when one is
// given (and can answer), else by walking the fields, and does the rest of
// the get (its checks, codes, log lines and outputs) the same either way.
//
// What the indexed reader brings is a ReaderShortcuts: its index, and its
// stream when the reader made that stream itself, so that it is the
// library's own implementation and is read without calls; null for a
// stream a caller handed in, which may be any implementation. The plain
// reader passes no shortcuts.
#ifndef VX_LOC_FW_SERIAL_POSTCARD_GETS_H
#define VX_LOC_FW_SERIAL_POSTCARD_GETS_H

#include "vx_loc_fw/serial.h"

namespace vx_loc_fw {

class FieldIndex;

struct ReaderShortcuts {
  FieldIndex* index;
  InMemoryStreamImpl* own_stream;
};

// Each is one body for both readers, never inlined into the plain reader's
// gets, which would copy it.
__attribute__((noinline)) int get_simple(InMemoryStream* stream, const ReaderShortcuts* fast, unsigned short type,
                                         const char* name, void* value, unsigned int width);
__attribute__((noinline)) int get_bool(InMemoryStream* stream, const ReaderShortcuts* fast, const char* name, bool& value);
__attribute__((noinline)) int get_string(InMemoryStream* stream, const ReaderShortcuts* fast, const char* name,
                                         const char** value);
__attribute__((noinline)) int get_blob_by_type(InMemoryStream* stream, const ReaderShortcuts* fast, const char* name,
                                               eFieldType type, const void** data, unsigned int* size,
                                               bool hasLength, int index);
__attribute__((noinline)) int get_card(InMemoryStream* stream, const ReaderShortcuts* fast, const char* name,
                                       InPostcard** card, int index);
// The array gets: elements of width bytes (bool ones normalised).
__attribute__((noinline)) int get_array_of(InMemoryStream* stream, const ReaderShortcuts* fast, const char* name,
                                           eFieldType type, int* count, void* values, unsigned int width);
template <typename T>
int get_array(InMemoryStream* stream, const ReaderShortcuts* fast, const char* name, eFieldType type, int* count,
              T* values) {
  return get_array_of(stream, fast, name, type, count, values, sizeof(T));
}

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SERIAL_POSTCARD_GETS_H
