// The indexed reader; see indexed_in_postcard.h. getStringDup and the
// optional gets are the plain reader's: they call these gets through the
// virtual table.
#include "indexed_in_postcard.h"

#include "postcard_gets.h"

namespace vx_loc_fw {

// Hands the parsing to the plain reader and passes its code back unchanged. The index is emptied
// even when that code reports failure. shortcuts holds the address of fields, so the gets see the
// reset without being rewired.
int IndexedInPostcard::init(const void* buffer, unsigned int size) {
  // New bytes may lie where the old ones did: the index is built again.
  fields.reset();
  // Noted before the base call, because afterwards the pointer alone could not tell a caller's
  // stream from one made here. A caller's stream may be any implementation, so it must not reach
  // the downcast below.
  const InMemoryStream* before = stream;
  const int code = InPostcardImpl::init(buffer, size);
  // A stream init replaced is one it made, with InMemoryStream::createInstance.
  if (stream != before) shortcuts.own_stream = static_cast<InMemoryStreamImpl*>(stream);
  return code;
}

// Stands in for init: no bytes are parsed here and no code is returned. It neither deletes a
// stream already held nor resets the index, so it suits a reader fresh from the default
// constructor.
void IndexedInPostcard::take_stream(InMemoryStreamImpl* taken) {
  stream = taken;
  initialised = 1;
  // The parameter already has the concrete type, so unlike in init no cast or comparison is
  // needed.
  shortcuts.own_stream = taken;
}

// Pattern of the fixed-width gets: get_simple receives an untyped pointer, so the FT_ code, the
// parameter's type and sizeof must agree; the compiler will not catch a mismatch.
int IndexedInPostcard::getDouble(const char* name, double& value) {
  return get_simple(bytes(), &shortcuts, FT_DOUBLE, name, &value, sizeof value);
}
int IndexedInPostcard::getFloat(const char* name, float& value) {
  return get_simple(bytes(), &shortcuts, FT_FLOAT, name, &value, sizeof value);
}
int IndexedInPostcard::getInt64(const char* name, long long& value) {
  return get_simple(bytes(), &shortcuts, FT_INT64, name, &value, sizeof value);
}
int IndexedInPostcard::getUInt64(const char* name, unsigned long long& value) {
  return get_simple(bytes(), &shortcuts, FT_UINT64, name, &value, sizeof value);
}
int IndexedInPostcard::getInt32(const char* name, int& value) {
  return get_simple(bytes(), &shortcuts, FT_INT32, name, &value, sizeof value);
}
// Differs from getInt32 in the type code alone, as both values are four bytes wide.
int IndexedInPostcard::getUInt32(const char* name, unsigned int& value) {
  return get_simple(bytes(), &shortcuts, FT_UINT32, name, &value, sizeof value);
}
int IndexedInPostcard::getInt16(const char* name, short& value) {
  return get_simple(bytes(), &shortcuts, FT_INT16, name, &value, sizeof value);
}
int IndexedInPostcard::getUInt16(const char* name, unsigned short& value) {
  return get_simple(bytes(), &shortcuts, FT_UINT16, name, &value, sizeof value);
}
int IndexedInPostcard::getInt8(const char* name, char& value) {
  return get_simple(bytes(), &shortcuts, FT_INT8, name, &value, sizeof value);
}
int IndexedInPostcard::getUInt8(const char* name, unsigned char& value) {
  return get_simple(bytes(), &shortcuts, FT_UINT8, name, &value, sizeof value);
}
int IndexedInPostcard::getBool(const char* name, bool& value) { return get_bool(bytes(), &shortcuts, name, value); }
// The writer's length word for a string counts the NUL: "abc" is stored with length 4.
int IndexedInPostcard::getString(const char* name, const char** value) {
  return get_string(bytes(), &shortcuts, name, value);
}
int IndexedInPostcard::getBlob(const char* name, const void** data, unsigned int* size) {
  return get_blob_by_type(bytes(), &shortcuts, name, FT_BLOB, data, size, true, 0);
}
// The writer embeds a finalized card without an extra length word, since the card's bytes already
// begin with their own.
int IndexedInPostcard::getCard(const char* name, InPostcard** card, int index) {
  return get_card(bytes(), &shortcuts, name, card, index);
}
// The element type is deduced from values and must match the FT_ARRAY_ code. The writer's length
// word counts bytes, not elements: three doubles are stored with 24.
int IndexedInPostcard::getArrayDouble(const char* name, int* count, double* values) {
  return get_array(bytes(), &shortcuts, name, FT_ARRAY_DOUBLE, count, values);
}
int IndexedInPostcard::getArrayFloat(const char* name, int* count, float* values) {
  return get_array(bytes(), &shortcuts, name, FT_ARRAY_FLOAT, count, values);
}
int IndexedInPostcard::getArrayInt64(const char* name, int* count, long long* values) {
  return get_array(bytes(), &shortcuts, name, FT_ARRAY_INT64, count, values);
}
int IndexedInPostcard::getArrayUInt64(const char* name, int* count, unsigned long long* values) {
  return get_array(bytes(), &shortcuts, name, FT_ARRAY_UINT64, count, values);
}
int IndexedInPostcard::getArrayInt32(const char* name, int* count, int* values) {
  return get_array(bytes(), &shortcuts, name, FT_ARRAY_INT32, count, values);
}
int IndexedInPostcard::getArrayUInt32(const char* name, int* count, unsigned int* values) {
  return get_array(bytes(), &shortcuts, name, FT_ARRAY_UINT32, count, values);
}
int IndexedInPostcard::getArrayInt16(const char* name, int* count, short* values) {
  return get_array(bytes(), &shortcuts, name, FT_ARRAY_INT16, count, values);
}
int IndexedInPostcard::getArrayUInt16(const char* name, int* count, unsigned short* values) {
  return get_array(bytes(), &shortcuts, name, FT_ARRAY_UINT16, count, values);
}
int IndexedInPostcard::getArrayInt8(const char* name, int* count, char* values) {
  return get_array(bytes(), &shortcuts, name, FT_ARRAY_INT8, count, values);
}
int IndexedInPostcard::getArrayUInt8(const char* name, int* count, unsigned char* values) {
  return get_array(bytes(), &shortcuts, name, FT_ARRAY_UINT8, count, values);
}
// The writer stores one byte per element and asserts that sizeof(bool) is 1.
int IndexedInPostcard::getArrayBool(const char* name, int* count, bool* values) {
  return get_array(bytes(), &shortcuts, name, FT_ARRAY_BOOL, count, values);
}

}  // namespace vx_loc_fw
