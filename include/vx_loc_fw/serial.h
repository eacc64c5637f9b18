// Memory streams and postcards of the vx_loc_fw framework.
//
// OutMemoryStream is an append-only byte buffer that grows on demand;
// InMemoryStream reads a buffer (borrowed, owned, or taken over from an
// OutMemoryStream without copying) through a get cursor.
//
// A postcard is a tagged binary message: a little-endian length word, then
// named, typed fields one after the other, then a 0 terminator. OutPostcard
// writes one, InPostcard looks fields up by type, name and occurrence:
//
//   vx_loc_fw::OutPostcard* out = vx_loc_fw::OutPostcard::createInstance();
//   out->init();
//   out->addInt32("count", 3);
//   out->addString("label", "north");
//   out->finalize();
//   vx_loc_fw::InPostcard* in = vx_loc_fw::InPostcard::createInstance(out);
//   int count = 0;
//   in->getInt32("count", count);
//   delete in;
//   delete out;
//
// Operations return 0 on success and a small positive code on failure, which
// they also write to the log. A postcard get returns -1, silently, when the
// field is simply not there. No operation takes a lock: one object is used by
// one thread at a time.
#ifndef VX_LOC_FW_SERIAL_H
#define VX_LOC_FW_SERIAL_H

#include <stdint.h>

#include "vx_loc_fw/export.h"

namespace vx_loc_fw {
// The reader the factories make, and the inside views of the streams that
// the writer and that reader use; the library's own, never exported.
class VX_LOC_FW_HIDDEN IndexedInPostcard;
struct VX_LOC_FW_HIDDEN OutStreamRoom;
struct VX_LOC_FW_HIDDEN InStreamRoom;
}  // namespace vx_loc_fw

VX_LOC_FW_EXPORTS_BEGIN

namespace vx_loc_fw {

// ---------------------------------------------------------------------------
// Memory streams

class MemoryStreamBase {
 public:
  virtual ~MemoryStreamBase() = 0;
  // Number of data bytes in the stream.
  virtual unsigned int getSize() const = 0;
  // Start of the stream's bytes; null when it has no buffer.
  virtual const void* getBuffer() const = 0;
};

class OutMemoryStream : public MemoryStreamBase {
 public:
  // An empty stream; null when memory is exhausted. The caller deletes it.
  static OutMemoryStream* createInstance();

  // The same bytes as getBuffer(), for patching bytes already written.
  virtual void* getWritableBuffer() = 0;
  // Copies size bytes to the end of the stream; data may be the stream's own
  // bytes, even when the buffer grows under them. 0; 2 the buffer could not
  // grow (size 0, memory exhausted, or the stream would pass 4 GiB);
  // 3 data is null with a non-zero size. On failure nothing changes.
  virtual int append(const void* data, unsigned int size) = 0;
  // Bytes written so far.
  virtual unsigned int getPutCursor() const = 0;
};

class InMemoryStreamImpl;

class OutMemoryStreamImpl : public OutMemoryStream {
 public:
  OutMemoryStreamImpl();
  ~OutMemoryStreamImpl() override;

  unsigned int getSize() const override;
  const void* getBuffer() const override;
  void* getWritableBuffer() override;
  int append(const void* data, unsigned int size) override;
  unsigned int getPutCursor() const override;

  // Makes room for size more bytes: the buffer starts at 64 bytes and at
  // least doubles. 0; 2 size is 0; 3 the larger buffer cannot be had.
  int expand(unsigned int size);
  // Drops every byte from length on; a longer length changes nothing. Lets a
  // writer take back a field that failed half-way.
  void truncate(unsigned int newLength);

  OutMemoryStreamImpl(const OutMemoryStreamImpl&) = delete;
  OutMemoryStreamImpl& operator=(const OutMemoryStreamImpl&) = delete;

 private:
  friend class InMemoryStreamImpl;
  friend struct OutStreamRoom;  // a writer: fields in one copy, a first buffer of a card's size
  // Hands the buffer and its data length to the caller and leaves the stream
  // empty, as if nothing had been written.
  unsigned char* releaseBuffer(unsigned int* size);

  unsigned char* buffer;
  uint32_t length;
  uint32_t capacity;
};

class InMemoryStream : public MemoryStreamBase {
 public:
  // An empty stream; null when memory is exhausted. The caller deletes it.
  static InMemoryStream* createInstance();
  // As above, then takes over the bytes written to source (when not null)
  // without copying; source is left empty and stays the caller's.
  // source must have been made by OutMemoryStream::createInstance.
  static InMemoryStream* createInstance(OutMemoryStream* source);

  // Reads *buffer (array-allocated) and releases it when done; sets *buffer
  // to null. 0; 2 buffer is null; 3 the buffer was refused (see setBuffer),
  // *buffer is then left as it was.
  virtual int setBufferOwnership(void** buffer, unsigned int size) = 0;
  // Reads the caller's buffer without owning it, from position 0; an owned
  // buffer is released first. The caller's bytes must outlive the reading.
  // Bytes that lie in the owned buffer cannot outlive its release: its own
  // start with at most its size (a rewind) keeps it owned; any other range
  // that shares a byte with it is refused with 2, and nothing changes.
  virtual int setBuffer(const void* buffer, unsigned int size) = 0;
  // Copies size bytes from the get cursor (a null destination skips them).
  // 0; 3 size is 0; 4 no buffer; 5 fewer than size bytes left.
  // On failure nothing is copied and the cursor stays.
  virtual int extract(void* destination, unsigned int size) = 0;
  virtual unsigned int getGetCursor() const = 0;
  // 0; 1 position beyond the end (the cursor stays).
  virtual int setGetCursor(unsigned int position) = 0;
  virtual unsigned int getBufferSize() const = 0;
};

class InMemoryStreamImpl : public InMemoryStream {
 public:
  InMemoryStreamImpl();
  ~InMemoryStreamImpl() override;

  unsigned int getSize() const override;
  const void* getBuffer() const override;
  int setBufferOwnership(void** buffer, unsigned int size) override;
  int setBuffer(const void* buffer, unsigned int size) override;
  int extract(void* destination, unsigned int size) override;
  unsigned int getGetCursor() const override;
  int setGetCursor(unsigned int position) override;
  unsigned int getBufferSize() const override;

  // Owns the bytes written to source from now on; source is left empty.
  void takeOver(OutMemoryStreamImpl* source);

  InMemoryStreamImpl(const InMemoryStreamImpl&) = delete;
  InMemoryStreamImpl& operator=(const InMemoryStreamImpl&) = delete;

 private:
  friend struct InStreamRoom;  // the reader that made the stream reads it without calls
  void releaseOwned();

  bool owns;
  const unsigned char* buffer;
  uint32_t getCursor;
  uint32_t size;
};

// ---------------------------------------------------------------------------
// Postcard wire format

// Field type codes, 16 bits on the wire. No other code is valid.
enum eFieldType : uint16_t {
  FT_CARD = 1,
  FT_INT64 = 10,
  FT_UINT64 = 11,
  FT_INT32 = 12,
  FT_UINT32 = 13,
  FT_INT16 = 14,
  FT_UINT16 = 15,
  FT_INT8 = 16,
  FT_UINT8 = 17,
  FT_BOOL = 18,
  FT_STRING = 19,
  FT_BLOB = 20,
  FT_DOUBLE = 21,
  FT_FLOAT = 22,
  FT_ARRAY_INT64 = 30,
  FT_ARRAY_UINT64 = 31,
  FT_ARRAY_INT32 = 32,
  FT_ARRAY_UINT32 = 33,
  FT_ARRAY_INT16 = 34,
  FT_ARRAY_UINT16 = 35,
  FT_ARRAY_INT8 = 36,
  FT_ARRAY_UINT8 = 37,
  FT_ARRAY_BOOL = 38,
  FT_ARRAY_DOUBLE = 39,
  FT_ARRAY_FLOAT = 40,
};

// Sizes fixed by the byte layout.
const unsigned int kPostcardLengthWordSize = 4;    // leading length word L
const unsigned int kPostcardTypeCodeSize = 2;      // field type code
const unsigned int kPostcardNameSizeSize = 2;      // field name size N
const unsigned int kPostcardValueLengthSize = 4;   // length of string, blob, array
const unsigned int kPostcardMaxNameLength = 255;   // characters, N = length + 1
const uint32_t kPostcardLengthPlaceholder = 0x12345678u;  // L until finalize

// Binds a wire type code to the C type of its value; the typed adds wrap
// their value in one.
template <unsigned short TYPE, typename T>
struct SimpleNode {
  static const unsigned short field_type;
  explicit SimpleNode(T& v) : value(v) {}
  T& value;
};

// ---------------------------------------------------------------------------
// Postcard writer

class PostcardBase {
 public:
  virtual ~PostcardBase() = 0;
};

class OutPostcard : public PostcardBase {
 public:
  // A writer in state new; null when memory is exhausted. Call init() next.
  static OutPostcard* createInstance();

  // Opens the writer: 0; 2 not new; 3 no stream; 4 the length word could not
  // be written (the writer stays new).
  virtual int init() = 0;
  // Writes the length word and the terminator: 0; 2 not open (or its bytes
  // were taken over by a reader); 3 too short, or the terminator failed.
  virtual int finalize() = 0;
  // The stream holding the bytes; after finalize() the postcard is its first
  // getSize() bytes. Null before init(). The writer keeps ownership.
  virtual const OutMemoryStream* getBuffer() const = 0;
  virtual OutMemoryStream* getMemoryStream() = 0;

  // Every add copies its name and value once; they may lie in the bytes the
  // writer already holds (its stream's first getSize() bytes).
  // Typed adds: 0; 2 not open; 3 null name; 4 empty name; 5 name longer than
  // 255 characters; 6 to 9 an append failed. A failed add leaves no trace.
  virtual int addDouble(const char* name, const double& value) = 0;
  virtual int addFloat(const char* name, const float& value) = 0;
  virtual int addInt64(const char* name, const long long& value) = 0;
  virtual int addUInt64(const char* name, const unsigned long long& value) = 0;
  virtual int addInt32(const char* name, const int& value) = 0;
  virtual int addUInt32(const char* name, const unsigned int& value) = 0;
  virtual int addInt16(const char* name, const short& value) = 0;
  virtual int addUInt16(const char* name, const unsigned short& value) = 0;
  virtual int addInt8(const char* name, const char& value) = 0;
  virtual int addUInt8(const char* name, const unsigned char& value) = 0;
  virtual int addBool(const char* name, const bool& value) = 0;
  // 0; 2 null name; 3 null value; 4 the field could not be added.
  virtual int addString(const char* name, const char* value) = 0;
  // As addBlobWithType: 6 null data, 12 size 0 or the data append failed.
  virtual int addBlob(const char* name, const void* data, unsigned int size) = 0;
  // Copies a finalized writer's bytes: 0; 2 null name; 3 null card; 4 card
  // not finalized; 5 the field could not be added. card must come from
  // OutPostcard::createInstance.
  virtual int addCard(const char* name, const OutPostcard* card) = 0;
  // Array adds: 0; 2 to 5 as the typed adds; 6 null values; 7 count not
  // positive, or too large for the 32-bit byte count; 8 to 12 an append failed.
  virtual int addArrayDouble(const char* name, int count, const double* values) = 0;
  virtual int addArrayFloat(const char* name, int count, const float* values) = 0;
  virtual int addArrayInt64(const char* name, int count, const long long* values) = 0;
  virtual int addArrayUInt64(const char* name, int count, const unsigned long long* values) = 0;
  virtual int addArrayInt32(const char* name, int count, const int* values) = 0;
  virtual int addArrayUInt32(const char* name, int count, const unsigned int* values) = 0;
  virtual int addArrayInt16(const char* name, int count, const short* values) = 0;
  virtual int addArrayUInt16(const char* name, int count, const unsigned short* values) = 0;
  virtual int addArrayInt8(const char* name, int count, const char* values) = 0;
  virtual int addArrayUInt8(const char* name, int count, const unsigned char* values) = 0;
  virtual int addArrayBool(const char* name, int count, const bool* values) = 0;
};

class OutPostcardImpl : public OutPostcard {
 public:
  enum State { STATE_NEW = 0, STATE_OPEN = 1, STATE_FINALIZED = 2 };

  OutPostcardImpl();
  ~OutPostcardImpl() override;

  int init() override;
  int finalize() override;
  const OutMemoryStream* getBuffer() const override;
  OutMemoryStream* getMemoryStream() override;

  int addDouble(const char* name, const double& value) override;
  int addFloat(const char* name, const float& value) override;
  int addInt64(const char* name, const long long& value) override;
  int addUInt64(const char* name, const unsigned long long& value) override;
  int addInt32(const char* name, const int& value) override;
  int addUInt32(const char* name, const unsigned int& value) override;
  int addInt16(const char* name, const short& value) override;
  int addUInt16(const char* name, const unsigned short& value) override;
  int addInt8(const char* name, const char& value) override;
  int addUInt8(const char* name, const unsigned char& value) override;
  int addBool(const char* name, const bool& value) override;
  int addString(const char* name, const char* value) override;
  int addBlob(const char* name, const void* data, unsigned int size) override;
  int addCard(const char* name, const OutPostcard* card) override;
  int addArrayDouble(const char* name, int count, const double* values) override;
  int addArrayFloat(const char* name, int count, const float* values) override;
  int addArrayInt64(const char* name, int count, const long long* values) override;
  int addArrayUInt64(const char* name, int count, const unsigned long long* values) override;
  int addArrayInt32(const char* name, int count, const int* values) override;
  int addArrayUInt32(const char* name, int count, const unsigned int* values) override;
  int addArrayInt16(const char* name, int count, const short* values) override;
  int addArrayUInt16(const char* name, int count, const unsigned short* values) override;
  int addArrayInt8(const char* name, int count, const char* values) override;
  int addArrayUInt8(const char* name, int count, const unsigned char* values) override;
  int addArrayBool(const char* name, int count, const bool* values) override;

  // The common encoder of string, blob and card fields; withLength writes
  // size as a length word before the data. 0; 2 not open; 3 null name;
  // 4 empty name; 5 name too long; 6 null data; 8 to 12 an append failed
  // (12 also for size 0).
  int addBlobWithType(const char* name, eFieldType type, const void* data, unsigned int size,
                      bool withLength);
  // The common encoder of fixed-width fields (the SimpleNode instances).
  template <typename Node>
  int add(const char* name, const Node& node);
  // The common encoder of arrays.
  template <typename T>
  int addArray(const char* name, eFieldType type, int count, const T* values);

  OutPostcardImpl(const OutPostcardImpl&) = delete;
  OutPostcardImpl& operator=(const OutPostcardImpl&) = delete;

 private:
  // True when fields may be appended: open, and the stream still holds the
  // length word (a reader may have taken the bytes over).
  bool isWritable() const;
  // Appends type, name size and name; 0, or 1, 2, 3 for the append that failed.
  int appendHeader(uint16_t type, const char* name, unsigned int nameLength);
  // 0 and the name's length; 3 null, 4 empty, 5 longer than 255 characters.
  int checkName(const char* name, unsigned int* nameLength) const;

  int state;
  OutMemoryStreamImpl* stream;
};

// ---------------------------------------------------------------------------
// Postcard reader

class InPostcard : public PostcardBase {
 public:
  // A reader with no bytes; init() must follow. Null when memory is exhausted.
  static InPostcard* createInstance();
  // Owns stream (null is logged and gives a reader without bytes). The
  // stream is handed over even when the reader cannot be made: it is then
  // deleted and the result is null.
  static InPostcard* createInstance(InMemoryStream* stream);
  // Takes the bytes of writer over without copying; finalize it first. The
  // writer's stream is left empty and the writer stays the caller's.
  static InPostcard* createInstance(OutPostcard* writer);

  // Reads the caller's bytes in place; they must outlive the reader and every
  // card taken from it. 0; 2 null buffer; 3 size 0; 4 no stream; 5 refused.
  // Bytes that the reader's stream already holds (to rewind) are handed to
  // that stream, so an owned buffer is kept: its own start is accepted, a
  // range inside it is refused with 5 and the reader reads on as before.
  virtual int init(const void* buffer, unsigned int size) = 0;
  virtual InMemoryStream* getBuffer() const = 0;

  // Gets: 0; -1 no such field (never logged); other codes on bad arguments
  // or damaged bytes, among them a value that runs past the card's end.
  // Outputs are written only on success.
  virtual int getDouble(const char* name, double& value) = 0;
  virtual int getFloat(const char* name, float& value) = 0;
  virtual int getInt64(const char* name, long long& value) = 0;
  virtual int getUInt64(const char* name, unsigned long long& value) = 0;
  virtual int getInt32(const char* name, int& value) = 0;
  virtual int getUInt32(const char* name, unsigned int& value) = 0;
  virtual int getInt16(const char* name, short& value) = 0;
  virtual int getUInt16(const char* name, unsigned short& value) = 0;
  virtual int getInt8(const char* name, char& value) = 0;
  virtual int getUInt8(const char* name, unsigned char& value) = 0;
  // True exactly when the stored byte is 1.
  virtual int getBool(const char* name, bool& value) = 0;
  // *value points into the postcard's bytes. 7: the value does not end in 0.
  virtual int getString(const char* name, const char** value) = 0;
  // *value is a new copy; release it with delete[].
  virtual int getStringDup(const char* name, const char** value) = 0;
  // As the gets above, but an absent field gives 0.
  virtual int getOptionalDouble(const char* name, double& value) = 0;
  virtual int getOptionalFloat(const char* name, float& value) = 0;
  virtual int getOptionalInt64(const char* name, long long& value) = 0;
  virtual int getOptionalUInt64(const char* name, unsigned long long& value) = 0;
  virtual int getOptionalInt32(const char* name, int& value) = 0;
  virtual int getOptionalUInt32(const char* name, unsigned int& value) = 0;
  virtual int getOptionalInt16(const char* name, short& value) = 0;
  virtual int getOptionalUInt16(const char* name, unsigned short& value) = 0;
  virtual int getOptionalInt8(const char* name, char& value) = 0;
  virtual int getOptionalUInt8(const char* name, unsigned char& value) = 0;
  virtual int getOptionalBool(const char* name, bool& value) = 0;
  virtual int getOptionalString(const char* name, const char** value) = 0;
  // *data points into the postcard's bytes.
  virtual int getBlob(const char* name, const void** data, unsigned int* size) = 0;
  // The index-th card of that name (0 = first) as a new reader over the same
  // bytes; delete it before the outer bytes go away.
  virtual int getCard(const char* name, InPostcard** card, int index) = 0;
  // On input *count is the room in values; values null asks for the count
  // only. 4 the field is absent or unreadable (logged, unlike other gets);
  // 5 bad byte count; 6 no element; 7 more elements than *count.
  virtual int getArrayDouble(const char* name, int* count, double* values) = 0;
  virtual int getArrayFloat(const char* name, int* count, float* values) = 0;
  virtual int getArrayInt64(const char* name, int* count, long long* values) = 0;
  virtual int getArrayUInt64(const char* name, int* count, unsigned long long* values) = 0;
  virtual int getArrayInt32(const char* name, int* count, int* values) = 0;
  virtual int getArrayUInt32(const char* name, int* count, unsigned int* values) = 0;
  virtual int getArrayInt16(const char* name, int* count, short* values) = 0;
  virtual int getArrayUInt16(const char* name, int* count, unsigned short* values) = 0;
  virtual int getArrayInt8(const char* name, int* count, char* values) = 0;
  virtual int getArrayUInt8(const char* name, int* count, unsigned char* values) = 0;
  virtual int getArrayBool(const char* name, int* count, bool* values) = 0;
};

class InPostcardImpl : public InPostcard {
 public:
  InPostcardImpl();
  explicit InPostcardImpl(InMemoryStream* stream);
  ~InPostcardImpl() override;

  int init(const void* buffer, unsigned int size) override;
  InMemoryStream* getBuffer() const override;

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
  int getStringDup(const char* name, const char** value) override;
  int getOptionalDouble(const char* name, double& value) override;
  int getOptionalFloat(const char* name, float& value) override;
  int getOptionalInt64(const char* name, long long& value) override;
  int getOptionalUInt64(const char* name, unsigned long long& value) override;
  int getOptionalInt32(const char* name, int& value) override;
  int getOptionalUInt32(const char* name, unsigned int& value) override;
  int getOptionalInt16(const char* name, short& value) override;
  int getOptionalUInt16(const char* name, unsigned short& value) override;
  int getOptionalInt8(const char* name, char& value) override;
  int getOptionalUInt8(const char* name, unsigned char& value) override;
  int getOptionalBool(const char* name, bool& value) override;
  int getOptionalString(const char* name, const char** value) override;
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

  // Leaves the get cursor on the value of the index-th field of that type
  // and name. 0; -1 absent; 2 null name; 3 no bytes; 4 no length word;
  // 5 empty name; 101 to 105 damaged bytes (101 also for a found value that
  // runs past the card's end).
  int findField(unsigned short type, const char* name, int index);
  // Moves the get cursor over one value. 0; 2 zero length; 3 value cut
  // short; 100, 101 bad type; 102 to 104 bad or missing length.
  int skipValueByType(unsigned short type);
  // The common decoder of string, blob, card and array fields: *data and
  // *size describe the value in place (behind its length word when
  // hasLength, at the nested length word for a card).
  int getBlobByType(const char* name, eFieldType type, const void** data, unsigned int* size,
                    bool hasLength, int index);

  InPostcardImpl(const InPostcardImpl&) = delete;
  InPostcardImpl& operator=(const InPostcardImpl&) = delete;

 private:
  friend class InPostcard;  // its factory hands a taken-over stream in
  friend class IndexedInPostcard;  // the reader the factories make reads the stream directly
  int getSimple(unsigned short type, const char* name, void* value, unsigned int width);

  int initialised;
  InMemoryStream* stream;
};

// ---------------------------------------------------------------------------
// Result codes

// Codes by function, with the values the functions return; 0 is success. serial_describe_code gives
// the text of a code.

// Codes of OutMemoryStream::append.
enum OutStreamAppendCode : int {
  OUT_STREAM_APPEND_OK = 0,
  OUT_STREAM_APPEND_NO_ROOM = 2,
  OUT_STREAM_APPEND_NULL_DATA = 3,
};

// Codes of OutMemoryStreamImpl::expand.
enum OutStreamExpandCode : int {
  OUT_STREAM_EXPAND_OK = 0,
  OUT_STREAM_EXPAND_NOTHING = 2,
  OUT_STREAM_EXPAND_NO_MEMORY = 3,
};

// Codes of InMemoryStream.
enum InStreamCode : int {
  IN_STREAM_OK = 0,
  IN_STREAM_CURSOR_PAST_END = 1,
  IN_STREAM_OWNERSHIP_NULL_BUFFER = 2,
  IN_STREAM_OWNERSHIP_REFUSED = 3,
  IN_STREAM_SET_BUFFER_REFUSED = 2,
  IN_STREAM_EXTRACT_NOTHING = 3,
  IN_STREAM_EXTRACT_NO_BUFFER = 4,
  IN_STREAM_EXTRACT_PAST_END = 5,
};

// Codes of OutPostcard::init and finalize.
enum OutCardCode : int {
  OUT_CARD_OK = 0,
  OUT_CARD_INIT_NOT_NEW = 2,
  OUT_CARD_INIT_NO_STREAM = 3,
  OUT_CARD_INIT_NO_LENGTH_WORD = 4,
  OUT_CARD_FINALIZE_NOT_OPEN = 2,
  OUT_CARD_FINALIZE_FAILED = 3,
};

// Codes of the typed adds of OutPostcard (addInt32 and the like).
enum OutCardAddCode : int {
  OUT_CARD_ADD_OK = 0,
  OUT_CARD_ADD_NOT_OPEN = 2,
  OUT_CARD_ADD_NULL_NAME = 3,
  OUT_CARD_ADD_EMPTY_NAME = 4,
  OUT_CARD_ADD_NAME_TOO_LONG = 5,
  OUT_CARD_ADD_TYPE_FAILED = 6,
  OUT_CARD_ADD_NAME_SIZE_FAILED = 7,
  OUT_CARD_ADD_NAME_FAILED = 8,
  OUT_CARD_ADD_VALUE_FAILED = 9,
};

// Codes of OutPostcard::addString.
enum OutCardStringCode : int {
  OUT_CARD_STRING_OK = 0,
  OUT_CARD_STRING_NULL_NAME = 2,
  OUT_CARD_STRING_NULL_VALUE = 3,
  OUT_CARD_STRING_FAILED = 4,
};

// Codes of OutPostcard::addBlob and OutPostcardImpl::addBlobWithType.
enum OutCardBlobCode : int {
  OUT_CARD_BLOB_OK = 0,
  OUT_CARD_BLOB_NOT_OPEN = 2,
  OUT_CARD_BLOB_NULL_NAME = 3,
  OUT_CARD_BLOB_EMPTY_NAME = 4,
  OUT_CARD_BLOB_NAME_TOO_LONG = 5,
  OUT_CARD_BLOB_NULL_DATA = 6,
  OUT_CARD_BLOB_TYPE_FAILED = 8,
  OUT_CARD_BLOB_NAME_SIZE_FAILED = 9,
  OUT_CARD_BLOB_NAME_FAILED = 10,
  OUT_CARD_BLOB_LENGTH_FAILED = 11,
  OUT_CARD_BLOB_DATA_FAILED = 12,
};

// Codes of OutPostcard::addCard.
enum OutCardCardCode : int {
  OUT_CARD_CARD_OK = 0,
  OUT_CARD_CARD_NULL_NAME = 2,
  OUT_CARD_CARD_NULL_CARD = 3,
  OUT_CARD_CARD_NOT_FINALIZED = 4,
  OUT_CARD_CARD_FAILED = 5,
};

// Codes of the array adds of OutPostcard.
enum OutCardArrayCode : int {
  OUT_CARD_ARRAY_OK = 0,
  OUT_CARD_ARRAY_NOT_OPEN = 2,
  OUT_CARD_ARRAY_NULL_NAME = 3,
  OUT_CARD_ARRAY_EMPTY_NAME = 4,
  OUT_CARD_ARRAY_NAME_TOO_LONG = 5,
  OUT_CARD_ARRAY_NULL_VALUES = 6,
  OUT_CARD_ARRAY_BAD_COUNT = 7,
  OUT_CARD_ARRAY_TYPE_FAILED = 8,
  OUT_CARD_ARRAY_NAME_SIZE_FAILED = 9,
  OUT_CARD_ARRAY_NAME_FAILED = 10,
  OUT_CARD_ARRAY_LENGTH_FAILED = 11,
  OUT_CARD_ARRAY_ELEMENTS_FAILED = 12,
};

// Codes of InPostcard::init.
enum InCardInitCode : int {
  IN_CARD_INIT_OK = 0,
  IN_CARD_INIT_NULL_BUFFER = 2,
  IN_CARD_INIT_NO_BYTES = 3,
  IN_CARD_INIT_NO_STREAM = 4,
  IN_CARD_INIT_REFUSED = 5,
};

// Codes of the gets of InPostcard; -1 is a field that is not there.
enum InCardGetCode : int {
  IN_CARD_GET_OK = 0,
  IN_CARD_ABSENT = -1,
  IN_CARD_GET_NULL_NAME = 2,
  IN_CARD_GET_UNREADABLE = 3,
  IN_CARD_GET_CUT_SHORT = 4,
};

// Codes of InPostcard::getString and getOptionalString.
enum InCardStringCode : int {
  IN_CARD_STRING_NULL_NAME = 2,
  IN_CARD_STRING_NULL_OUTPUT = 3,
  IN_CARD_STRING_UNREADABLE = 4,
  IN_CARD_STRING_NO_DATA = 5,
  IN_CARD_STRING_EMPTY = 6,
  IN_CARD_STRING_UNTERMINATED = 7,
};

// Codes of InPostcard::getStringDup.
enum InCardStringDupCode : int {
  IN_CARD_DUP_NULL_OUTPUT = 2,
  IN_CARD_DUP_NOT_READ = 3,
  IN_CARD_DUP_NO_MEMORY = 4,
};

// Codes of InPostcard::getBlob and InPostcardImpl::getBlobByType.
enum InCardBlobCode : int {
  IN_CARD_BLOB_NULL_NAME = 2,
  IN_CARD_BLOB_NULL_OUTPUT = 3,
  IN_CARD_BLOB_UNREADABLE = 4,
  IN_CARD_BLOB_NO_LENGTH = 5,
  IN_CARD_BLOB_CUT_SHORT = 7,
};

// Codes of InPostcard::getCard.
enum InCardCardCode : int {
  IN_CARD_CARD_NULL_NAME = 2,
  IN_CARD_CARD_NULL_OUTPUT = 3,
  IN_CARD_CARD_UNREADABLE = 4,
  IN_CARD_CARD_NO_MEMORY = 8,
  IN_CARD_CARD_INIT_FAILED = 9,
};

// Codes of the array gets of InPostcard.
enum InCardArrayCode : int {
  IN_CARD_ARRAY_OK = 0,
  IN_CARD_ARRAY_NULL_NAME = 2,
  IN_CARD_ARRAY_NULL_COUNT = 3,
  IN_CARD_ARRAY_NOT_FOUND = 4,
  IN_CARD_ARRAY_BAD_BYTE_COUNT = 5,
  IN_CARD_ARRAY_EMPTY = 6,
  IN_CARD_ARRAY_NO_ROOM = 7,
};

// Codes of InPostcardImpl::findField.
enum InCardFindCode : int {
  IN_CARD_FIND_NULL_NAME = 2,
  IN_CARD_FIND_NO_STREAM = 3,
  IN_CARD_FIND_NO_LENGTH_WORD = 4,
  IN_CARD_FIND_EMPTY_NAME = 5,
  IN_CARD_FIND_PAST_CARD_END = 101,
  IN_CARD_FIND_NO_TYPE = 102,
  IN_CARD_FIND_NO_NAME_SIZE = 103,
  IN_CARD_FIND_NO_NAME = 104,
  IN_CARD_FIND_BAD_VALUE = 105,
};

// Codes of InPostcardImpl::skipValueByType.
enum InCardSkipCode : int {
  IN_CARD_SKIP_NOTHING = 2,
  IN_CARD_SKIP_CUT_SHORT = 3,
  IN_CARD_SKIP_TYPE_ZERO = 100,
  IN_CARD_SKIP_UNKNOWN_TYPE = 101,
  IN_CARD_SKIP_NO_LENGTH = 102,
  IN_CARD_SKIP_ZERO_LENGTH = 103,
  IN_CARD_SKIP_NO_BYTE_COUNT = 104,
};

// The functions whose codes serial_describe_code describes.
enum SerialFunction : int {
  SERIAL_FN_OUT_STREAM_APPEND,  // OutMemoryStream::append
  SERIAL_FN_OUT_STREAM_EXPAND,  // OutMemoryStreamImpl::expand
  SERIAL_FN_IN_STREAM_SET_BUFFER_OWNERSHIP,  // InMemoryStream::setBufferOwnership
  SERIAL_FN_IN_STREAM_SET_BUFFER,  // InMemoryStream::setBuffer
  SERIAL_FN_IN_STREAM_EXTRACT,  // InMemoryStream::extract
  SERIAL_FN_IN_STREAM_SET_GET_CURSOR,  // InMemoryStream::setGetCursor
  SERIAL_FN_OUT_CARD_INIT,  // OutPostcard::init
  SERIAL_FN_OUT_CARD_FINALIZE,  // OutPostcard::finalize
  SERIAL_FN_OUT_CARD_ADD,  // the typed adds of OutPostcard
  SERIAL_FN_OUT_CARD_ADD_STRING,  // OutPostcard::addString
  SERIAL_FN_OUT_CARD_ADD_BLOB,  // OutPostcard::addBlob and OutPostcardImpl::addBlobWithType
  SERIAL_FN_OUT_CARD_ADD_CARD,  // OutPostcard::addCard
  SERIAL_FN_OUT_CARD_ADD_ARRAY,  // the array adds of OutPostcard
  SERIAL_FN_IN_CARD_INIT,  // InPostcard::init
  SERIAL_FN_IN_CARD_GET,  // the typed gets of InPostcard (getInt32 and the like, getBool)
  SERIAL_FN_IN_CARD_GET_STRING,  // InPostcard::getString
  SERIAL_FN_IN_CARD_GET_STRING_DUP,  // InPostcard::getStringDup
  SERIAL_FN_IN_CARD_GET_BLOB,  // InPostcard::getBlob
  SERIAL_FN_IN_CARD_GET_CARD,  // InPostcard::getCard
  SERIAL_FN_IN_CARD_GET_ARRAY,  // the array gets of InPostcard
  SERIAL_FN_IN_CARD_FIND_FIELD,  // InPostcardImpl::findField
  SERIAL_FN_IN_CARD_SKIP_VALUE,  // InPostcardImpl::skipValueByType
};

// The text of a code that function returned: a short lower-case phrase, "success" for 0, and
// "unknown code" for a code the function never returns. The text is static.
const char* serial_describe_code(SerialFunction function, int code);

}  // namespace vx_loc_fw

VX_LOC_FW_EXPORTS_END

#endif  // VX_LOC_FW_SERIAL_H
