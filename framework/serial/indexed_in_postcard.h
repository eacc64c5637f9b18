// IndexedInPostcard: the reader the factories make. It is the plain reader
// with a field index, built on its first get, so that each get costs the
// same wherever its field lies; its gets answer exactly as the plain
// reader's do. Hidden: the public reader class keeps its layout.
#ifndef VX_LOC_FW_SERIAL_INDEXED_IN_POSTCARD_H
#define VX_LOC_FW_SERIAL_INDEXED_IN_POSTCARD_H

#include "base/nothrow_new.h"
#include "field_index.h"
#include "postcard_gets.h"
#include "vx_loc_fw/serial.h"

namespace vx_loc_fw {

class VX_LOC_FW_HIDDEN IndexedInPostcard final : public InPostcardImpl {
 public:
  IndexedInPostcard() : shortcuts{&fields, nullptr} {}
  // A caller's stream, which may be any implementation of the interface.
  explicit IndexedInPostcard(InMemoryStream* stream) : InPostcardImpl(stream), shortcuts{&fields, nullptr} {}
  // Made by the factories only, in the library's blocks.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept { return nothrow_allocate(size); }
  static void operator delete(void* block) noexcept { nothrow_release(block); }

  int init(const void* buffer, unsigned int size) override;
  // Reads the stream taken over from a writer's bytes.
  void take_stream(InMemoryStreamImpl* taken);

  int getDouble(const char* name, double& value) override;
  int getFloat(const char* name, float& value) override;
  int getInt64(const char* name, long long& value) override;
  int getUInt64(const char* name, unsigned long long& value) override;
  int getInt32(const char* name, int& value) override;
  int getUInt32(const char* name, unsigned int& value) override;
  int getInt16(const char* name, short& value) override;
  int getUInt16(const char* name, unsigned short& value) override;
  int getInt8(const char* name, char& value) override;
  int getUInt8(const char* name, unsigned char& value) override;
  int getBool(const char* name, bool& value) override;
  int getString(const char* name, const char** value) override;
  int getBlob(const char* name, const void** data, unsigned int* size) override;
  int getCard(const char* name, InPostcard** card, int index) override;
  int getArrayDouble(const char* name, int* count, double* values) override;
  int getArrayFloat(const char* name, int* count, float* values) override;
  int getArrayInt64(const char* name, int* count, long long* values) override;
  int getArrayUInt64(const char* name, int* count, unsigned long long* values) override;
  int getArrayInt32(const char* name, int* count, int* values) override;
  int getArrayUInt32(const char* name, int* count, unsigned int* values) override;
  int getArrayInt16(const char* name, int* count, short* values) override;
  int getArrayUInt16(const char* name, int* count, unsigned short* values) override;
  int getArrayInt8(const char* name, int* count, char* values) override;
  int getArrayUInt8(const char* name, int* count, unsigned char* values) override;
  int getArrayBool(const char* name, int* count, bool* values) override;

 private:
  InMemoryStream* bytes() const { return stream; }

  FieldIndex fields;
  ReaderShortcuts shortcuts;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SERIAL_INDEXED_IN_POSTCARD_H
