#include <stdint.h>
#include <string.h>

#include <new>

#include "base/nothrow_new.h"
#include "byte_order.h"
#include "out_stream_room.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"

namespace vx_loc_fw {

namespace {
const char kTag[] = "OutPostcard";
const unsigned char kTerminator = 0;
// The first buffer of a writer's stream: a typical card (ten fields of
// numbers and a short text take under 200 bytes) fits it, so it is written
// without growing; larger cards grow from there as any stream does.
const uint32_t kWriterFirstBuffer = 256;

// Copies count bytes, from sizeof(Word) to twice that many, as two words
// that may overlap; both loads come before the stores.
template <typename Word>
inline void copy_two_words(unsigned char* to, const unsigned char* from, uint32_t count) {
  Word head;
  Word tail;
  memcpy(&head, from, sizeof head);
  memcpy(&tail, from + count - sizeof tail, sizeof tail);
  memcpy(to, &head, sizeof head);
  memcpy(to + count - sizeof tail, &tail, sizeof tail);
}

// Copies count bytes; the few bytes of a name or a number without a call.
// Every load comes before the stores, so the ranges may overlap.
inline void copy_bytes(unsigned char* to, const void* data, uint32_t count) {
  const unsigned char* from = static_cast<const unsigned char*>(data);
  if (count >= 8 && count <= 16) {
    copy_two_words<uint64_t>(to, from, count);
  } else if (count >= 4 && count < 8) {
    copy_two_words<uint32_t>(to, from, count);
  } else if (count >= 2 && count < 4) {
    copy_two_words<uint16_t>(to, from, count);
  } else if (count == 1) {
    *to = *from;
  } else {
    memmove(to, from, count);
  }
}

// Result codes, per operation.
const int kInitNotNew = 2;
const int kInitNoStream = 3;
const int kInitNoLengthWord = 4;
const int kFinalizeNotOpen = 2;
const int kFinalizeFailed = 3;  // too short, or the terminator append failed
// The name checks shared by every add.
const int kNameNull = 3;
const int kNameEmpty = 4;
const int kNameTooLong = 5;
const int kAddNotOpen = 2;
// The piece of a field whose append failed, 0 when none did; each add adds a
// header piece to its own base to give the codes of type, name size and name.
const int kHeaderTypeFailed = 1;
const int kHeaderNameSizeFailed = 2;
const int kHeaderNameFailed = 3;
const int kPieceLengthFailed = 4;
const int kPieceValueFailed = 5;
const int kSimpleHeaderBase = 5;  // 6 type, 7 name size, 8 name
const int kSimpleValueFailed = 9;
const int kBlobNullData = 6;
const int kBlobHeaderBase = 7;  // 8 type, 9 name size, 10 name
const int kBlobLengthFailed = 11;
const int kBlobDataFailed = 12;
const int kStringNullName = 2;
const int kStringNullValue = 3;
const int kStringFailed = 4;
const int kCardNullName = 2;
const int kCardNull = 3;
const int kCardNotFinalized = 4;
const int kCardFailed = 5;
const int kArrayNullValues = 6;
const int kArrayBadCount = 7;
const int kArrayHeaderBase = 7;  // 8 type, 9 name size, 10 name
const int kArrayLengthFailed = 11;
const int kArrayElementsFailed = 12;

// Bool arrays go out byte for byte, one 0 or 1 per element.
static_assert(sizeof(bool) == 1, "a bool element is one byte on the wire");

// A writer's stream is always the plain implementation its init() made, so
// the many small appends of a field call it directly, not through the
// virtual table.
int append_to(OutMemoryStreamImpl* stream, const void* data, unsigned int size) {
  if (OutStreamRoom::put(stream, data, size)) return 0;
  return stream->OutMemoryStreamImpl::append(data, size);
}

unsigned int size_of(const OutMemoryStreamImpl* stream) { return OutStreamRoom::length(stream); }

const unsigned char* buffer_of(const OutMemoryStreamImpl* stream) { return OutStreamRoom::buffer(stream); }

// The writer's bytes as they stand before a field is added.
struct OwnBytes {
  const unsigned char* base;
  uint32_t length;
};

// A caller's name or value may be bytes of the card being written (copied
// out of an earlier field, say). Each piece of a field is its own append, and
// one that grows the buffer moves those bytes; the new buffer holds them at
// the same offset, so a later piece finds them there.
class CallerBytes {
 public:
  CallerBytes(const OwnBytes& own, const void* bytes)
      : data(static_cast<const unsigned char*>(bytes)), offset(kNotOwn) {
    // Compared as numbers: a pointer below the buffer wraps to a large offset.
    const uintptr_t at = reinterpret_cast<uintptr_t>(bytes) - reinterpret_cast<uintptr_t>(own.base);
    if (own.base != nullptr && at < own.length) offset = at;
  }

  const void* at(const OutMemoryStreamImpl* stream) const {
    return offset == kNotOwn ? data : buffer_of(stream) + offset;
  }

 private:
  static const uintptr_t kNotOwn = UINTPTR_MAX;
  const unsigned char* data;
  uintptr_t offset;
};

// Appends type, name size and name; 0, or the kHeader code of the append
// that failed.
int append_header(OutMemoryStreamImpl* stream, uint16_t type, const CallerBytes& name,
                  unsigned int nameLength) {
  unsigned char word[2];
  store_le16(word, type);
  if (append_to(stream, word, sizeof word) != 0) return kHeaderTypeFailed;
  store_le16(word, static_cast<uint16_t>(nameLength + 1));
  if (append_to(stream, word, sizeof word) != 0) return kHeaderNameSizeFailed;
  if (append_to(stream, name.at(stream), nameLength + 1) != 0) return kHeaderNameFailed;
  return 0;
}

// Appends a whole field piece by piece: the header, a length word when
// withLength, then size bytes of value, as a field that does not fit the
// free room is written. 0, or the piece that failed; the stream is then cut
// back to where the field began. before is the stream's length now. Out of
// line, so that the common path of every add keeps no buffer on the stack.
__attribute__((noinline)) int append_field_in_pieces(OutMemoryStreamImpl* stream, unsigned int before,
                                                     uint16_t type, const char* name, unsigned int nameLength,
                                                     bool withLength, const void* value, uint32_t size) {
  const OwnBytes own = {buffer_of(stream), before};
  const CallerBytes valueBytes(own, value);
  unsigned char lengthWord[kPostcardValueLengthSize];
  store_le32(lengthWord, size);
  int failed = append_header(stream, type, CallerBytes(own, name), nameLength);
  if (failed == 0 && withLength && append_to(stream, lengthWord, sizeof lengthWord) != 0) {
    failed = kPieceLengthFailed;
  }
  if (failed == 0 && append_to(stream, valueBytes.at(stream), size) != 0) {
    failed = kPieceValueFailed;
  }
  // No half-written field stays behind.
  if (failed != 0) stream->truncate(before);
  return failed;
}

// Appends a whole field; 0, or the piece that failed, as
// append_field_in_pieces. The one body of every add, so that the eleven
// typed and eleven array instances share it.
inline int append_field(OutMemoryStreamImpl* stream, unsigned int before, uint16_t type, const char* name,
                        unsigned int nameLength, bool withLength, const void* value, uint32_t size) {
  // A field smaller than the free room is written there at once: the pieces'
  // appends would each fit as well, so they would grow nothing either. The
  // caller's bytes may be the stream's own, which lie before the room.
  const uint32_t lengthWordSize = withLength ? kPostcardValueLengthSize : 0;
  const uint64_t whole = static_cast<uint64_t>(kPostcardTypeCodeSize) + kPostcardNameSizeSize + nameLength + 1 +
                         lengthWordSize + size;
  unsigned char* room = size != 0 ? OutStreamRoom::take(stream, whole) : nullptr;
  if (room == nullptr) {
    return append_field_in_pieces(stream, before, type, name, nameLength, withLength, value, size);
  }
  store_le16(room, type);
  store_le16(room + kPostcardTypeCodeSize, static_cast<uint16_t>(nameLength + 1));
  room += kPostcardTypeCodeSize + kPostcardNameSizeSize;
  copy_bytes(room, name, nameLength + 1);
  room += nameLength + 1;
  if (withLength) store_le32(room, size);
  copy_bytes(room + lengthWordSize, value, size);
  return 0;
}

// The code of an add whose piece failed, from its own numbers.
int piece_code(int failed, int headerBase, int lengthCode, int valueCode) {
  if (failed <= kHeaderNameFailed) return headerBase + failed;
  return failed == kPieceLengthFailed ? lengthCode : valueCode;
}
}  // namespace

template <unsigned short TYPE, typename T>
const unsigned short SimpleNode<TYPE, T>::field_type = TYPE;

template struct SimpleNode<FT_DOUBLE, const double>;
template struct SimpleNode<FT_FLOAT, const float>;
template struct SimpleNode<FT_INT64, const long long>;
template struct SimpleNode<FT_UINT64, const unsigned long long>;
template struct SimpleNode<FT_INT32, const int>;
template struct SimpleNode<FT_UINT32, const unsigned int>;
template struct SimpleNode<FT_INT16, const short>;
template struct SimpleNode<FT_UINT16, const unsigned short>;
template struct SimpleNode<FT_INT8, const char>;
template struct SimpleNode<FT_UINT8, const unsigned char>;
template struct SimpleNode<FT_BOOL, const unsigned char>;

PostcardBase::~PostcardBase() {}

OutPostcard* OutPostcard::createInstance() { return new (std::nothrow) NothrowHeap<OutPostcardImpl>(); }

OutPostcardImpl::OutPostcardImpl() : state(STATE_NEW), stream(nullptr) {}

OutPostcardImpl::~OutPostcardImpl() { delete stream; }

const OutMemoryStream* OutPostcardImpl::getBuffer() const { return stream; }

OutMemoryStream* OutPostcardImpl::getMemoryStream() { return stream; }

namespace {
// OutPostcardImpl::isWritable, telling the stream's length as well, which
// the adds go on with.
inline bool writable(int state, const OutMemoryStreamImpl* stream, unsigned int* length) {
  // A reader that took the bytes over leaves the stream without its length
  // word; writing on would make finalize overwrite field bytes.
  return state == OutPostcardImpl::STATE_OPEN && stream != nullptr &&
         (*length = size_of(stream)) >= kPostcardLengthWordSize;
}

// OutPostcardImpl::checkName without the call through the exported member.
inline int name_code(const char* name, unsigned int* nameLength) {
  if (name == nullptr) return kNameNull;
  // Names are short: counted here rather than by a call.
  size_t n = 0;
  while (n <= kPostcardMaxNameLength && name[n] != '\0') ++n;
  if (n == 0) return kNameEmpty;
  if (n > kPostcardMaxNameLength) return kNameTooLong;
  *nameLength = static_cast<unsigned int>(n);
  return 0;
}

// The one path of every add: open, name and the add's own check (refused,
// the code the add gives for bad data, or 0), then the field. 0; a code
// shared by every add (2 not open, 3 to 5 the name, refused); or the
// negated piece of the field whose append failed, which each add turns
// into its own code.
int add_field(int state, OutMemoryStreamImpl* stream, int refused, uint16_t type, const char* name,
              bool withLength, const void* value, uint32_t size) {
  unsigned int before = 0;
  unsigned int nameLength = 0;
  if (!writable(state, stream, &before)) return kAddNotOpen;
  const int code = name_code(name, &nameLength);
  if (code != 0) return code;
  if (refused != 0) return refused;
  const int failed = append_field(stream, before, type, name, nameLength, withLength, value, size);
  return -failed;
}

// The code of an add from add_field's answer; a failed piece is mapped from
// the add's own numbers.
inline int add_code(int answer, int headerBase, int lengthCode, int valueCode) {
  return answer >= 0 ? answer : piece_code(-answer, headerBase, lengthCode, valueCode);
}

// OutPostcardImpl::addBlobWithType with the writer's state and stream.
int add_blob(int state, OutMemoryStreamImpl* stream, const char* name, eFieldType type, const void* data,
             unsigned int size, bool withLength) {
  const int answer = add_field(state, stream, data == nullptr ? kBlobNullData : 0, type, name, withLength, data, size);
  if (answer == 0) return 0;
  const int code = add_code(answer, kBlobHeaderBase, kBlobLengthFailed, kBlobDataFailed);
  log_error(kTag, "addBlobWithType failed %d", code);
  return code;
}

// The body of every fixed-width add (OutPostcardImpl::add), one copy for
// its eleven instances.
int add_fixed(int state, OutMemoryStreamImpl* stream, uint16_t type, const char* name, const void* value,
              uint32_t size) {
  const int answer = add_field(state, stream, 0, type, name, false, value, size);
  if (answer == 0) return 0;
  const int code = add_code(answer, kSimpleHeaderBase, kSimpleValueFailed, kSimpleValueFailed);
  log_error(kTag, "add simple failed %d", code);
  return code;
}

// The body of every array add (OutPostcardImpl::addArray), one copy for its
// eleven instances.
int add_array(int state, OutMemoryStreamImpl* stream, const char* name, eFieldType type, int count,
              const void* values, uint32_t elementSize) {
  int refused = 0;
  // The byte count is a 32-bit word: a larger product would be cut.
  const uint64_t bytes = count > 0 ? static_cast<uint64_t>(count) * elementSize : 0;
  if (values == nullptr) {
    refused = kArrayNullValues;
  } else if (count <= 0 || bytes > UINT32_MAX) {
    refused = kArrayBadCount;
  }
  const int answer =
      add_field(state, stream, refused, type, name, true, values, refused == 0 ? static_cast<uint32_t>(bytes) : 0);
  if (answer == 0) return 0;
  const int code = add_code(answer, kArrayHeaderBase, kArrayLengthFailed, kArrayElementsFailed);
  log_error(kTag, "add array failed %d", code);
  return code;
}
}  // namespace

bool OutPostcardImpl::isWritable() const {
  unsigned int length = 0;
  return writable(state, stream, &length);
}

int OutPostcardImpl::init() {
  int code = 0;
  if (state != STATE_NEW) {
    code = kInitNotNew;
  } else {
    // Made by our own factory, so the implementation is known.
    OutMemoryStreamImpl* created = static_cast<OutMemoryStreamImpl*>(OutMemoryStream::createInstance());
    unsigned char placeholder[kPostcardLengthWordSize];
    store_le32(placeholder, kPostcardLengthPlaceholder);
    if (created == nullptr) {
      code = kInitNoStream;
    } else if (OutStreamRoom::append(created, placeholder, sizeof placeholder, kWriterFirstBuffer) != 0) {
      delete created;
      code = kInitNoLengthWord;
    } else {
      stream = created;
      state = STATE_OPEN;
      return 0;
    }
  }
  log_error(kTag, "init failed %d", code);
  return code;
}

int OutPostcardImpl::finalize() {
  int code = 0;
  unsigned int size = 0;
  if (!writable(state, stream, &size)) {
    code = state == STATE_OPEN && stream != nullptr ? kFinalizeFailed : kFinalizeNotOpen;
  } else {
    // The length word counts the bytes after it, the terminator included.
    store_le32(const_cast<unsigned char*>(buffer_of(stream)), size - (kPostcardLengthWordSize - 1));
    if (append_to(stream, &kTerminator, sizeof kTerminator) != 0) {
      code = kFinalizeFailed;
    } else {
      state = STATE_FINALIZED;
      return 0;
    }
  }
  log_error(kTag, "init failed %d", code);
  return code;
}

int OutPostcardImpl::checkName(const char* name, unsigned int* nameLength) const {
  return name_code(name, nameLength);
}

// The adds call append_header with the writer's bytes noted once per field;
// this member does the same for a name on its own.
int OutPostcardImpl::appendHeader(uint16_t type, const char* name, unsigned int nameLength) {
  const OwnBytes own = {buffer_of(stream), size_of(stream)};
  return append_header(stream, type, CallerBytes(own, name), nameLength);
}

template <typename Node>
int OutPostcardImpl::add(const char* name, const Node& node) {
  return add_fixed(state, stream, Node::field_type, name, &node.value, sizeof node.value);
}

int OutPostcardImpl::addBlobWithType(const char* name, eFieldType type, const void* data,
                                     unsigned int size, bool withLength) {
  return add_blob(state, stream, name, type, data, size, withLength);
}

int OutPostcardImpl::addString(const char* name, const char* value) {
  int code = 0;
  if (name == nullptr) {
    code = kStringNullName;
  } else if (value == nullptr) {
    code = kStringNullValue;
  } else {
    size_t length = strlen(value);
    // The stored length counts the NUL and must fit the 32-bit length word.
    if (length >= UINT32_MAX ||
        add_blob(state, stream, name, FT_STRING, value, static_cast<unsigned int>(length + 1), true) != 0) {
      code = kStringFailed;
    } else {
      return 0;
    }
  }
  log_error(kTag, "add string failed %d", code);
  return code;
}

int OutPostcardImpl::addBlob(const char* name, const void* data, unsigned int size) {
  return add_blob(state, stream, name, FT_BLOB, data, size, true);
}

int OutPostcardImpl::addCard(const char* name, const OutPostcard* card) {
  int code = 0;
  if (name == nullptr) {
    code = kCardNullName;
  } else if (card == nullptr) {
    code = kCardNull;
  } else {
    // Writers come only from OutPostcard::createInstance.
    const OutPostcardImpl* source = static_cast<const OutPostcardImpl*>(card);
    if (source->state != STATE_FINALIZED) {
      code = kCardNotFinalized;
    } else if (add_blob(state, stream, name, FT_CARD, buffer_of(source->stream), size_of(source->stream),
                        false) != 0) {
      code = kCardFailed;
    } else {
      return 0;
    }
  }
  log_error(kTag, "add card failed %d", code);
  return code;
}

template <typename T>
int OutPostcardImpl::addArray(const char* name, eFieldType type, int count, const T* values) {
  return add_array(state, stream, name, type, count, values, sizeof(T));
}

// Exported instances of the two encoders.
template int OutPostcardImpl::add(const char*, const SimpleNode<FT_DOUBLE, const double>&);
template int OutPostcardImpl::add(const char*, const SimpleNode<FT_FLOAT, const float>&);
template int OutPostcardImpl::add(const char*, const SimpleNode<FT_INT64, const long long>&);
template int OutPostcardImpl::add(const char*,
                                  const SimpleNode<FT_UINT64, const unsigned long long>&);
template int OutPostcardImpl::add(const char*, const SimpleNode<FT_INT32, const int>&);
template int OutPostcardImpl::add(const char*, const SimpleNode<FT_UINT32, const unsigned int>&);
template int OutPostcardImpl::add(const char*, const SimpleNode<FT_INT16, const short>&);
template int OutPostcardImpl::add(const char*,
                                  const SimpleNode<FT_UINT16, const unsigned short>&);
template int OutPostcardImpl::add(const char*, const SimpleNode<FT_INT8, const char>&);
template int OutPostcardImpl::add(const char*, const SimpleNode<FT_UINT8, const unsigned char>&);
template int OutPostcardImpl::add(const char*, const SimpleNode<FT_BOOL, const unsigned char>&);

template int OutPostcardImpl::addArray(const char*, eFieldType, int, const bool*);
template int OutPostcardImpl::addArray(const char*, eFieldType, int, const char*);
template int OutPostcardImpl::addArray(const char*, eFieldType, int, const unsigned char*);
template int OutPostcardImpl::addArray(const char*, eFieldType, int, const short*);
template int OutPostcardImpl::addArray(const char*, eFieldType, int, const unsigned short*);
template int OutPostcardImpl::addArray(const char*, eFieldType, int, const int*);
template int OutPostcardImpl::addArray(const char*, eFieldType, int, const unsigned int*);
template int OutPostcardImpl::addArray(const char*, eFieldType, int, const float*);
template int OutPostcardImpl::addArray(const char*, eFieldType, int, const long long*);
template int OutPostcardImpl::addArray(const char*, eFieldType, int, const unsigned long long*);
template int OutPostcardImpl::addArray(const char*, eFieldType, int, const double*);

int OutPostcardImpl::addDouble(const char* name, const double& value) {
  return add(name, SimpleNode<FT_DOUBLE, const double>(value));
}
int OutPostcardImpl::addFloat(const char* name, const float& value) {
  return add(name, SimpleNode<FT_FLOAT, const float>(value));
}
int OutPostcardImpl::addInt64(const char* name, const long long& value) {
  return add(name, SimpleNode<FT_INT64, const long long>(value));
}
int OutPostcardImpl::addUInt64(const char* name, const unsigned long long& value) {
  return add(name, SimpleNode<FT_UINT64, const unsigned long long>(value));
}
int OutPostcardImpl::addInt32(const char* name, const int& value) {
  return add(name, SimpleNode<FT_INT32, const int>(value));
}
int OutPostcardImpl::addUInt32(const char* name, const unsigned int& value) {
  return add(name, SimpleNode<FT_UINT32, const unsigned int>(value));
}
int OutPostcardImpl::addInt16(const char* name, const short& value) {
  return add(name, SimpleNode<FT_INT16, const short>(value));
}
int OutPostcardImpl::addUInt16(const char* name, const unsigned short& value) {
  return add(name, SimpleNode<FT_UINT16, const unsigned short>(value));
}
int OutPostcardImpl::addInt8(const char* name, const char& value) {
  return add(name, SimpleNode<FT_INT8, const char>(value));
}
int OutPostcardImpl::addUInt8(const char* name, const unsigned char& value) {
  return add(name, SimpleNode<FT_UINT8, const unsigned char>(value));
}
int OutPostcardImpl::addBool(const char* name, const bool& value) {
  const unsigned char byte = value ? 1 : 0;
  return add(name, SimpleNode<FT_BOOL, const unsigned char>(byte));
}

int OutPostcardImpl::addArrayDouble(const char* name, int count, const double* values) {
  return addArray(name, FT_ARRAY_DOUBLE, count, values);
}
int OutPostcardImpl::addArrayFloat(const char* name, int count, const float* values) {
  return addArray(name, FT_ARRAY_FLOAT, count, values);
}
int OutPostcardImpl::addArrayInt64(const char* name, int count, const long long* values) {
  return addArray(name, FT_ARRAY_INT64, count, values);
}
int OutPostcardImpl::addArrayUInt64(const char* name, int count, const unsigned long long* values) {
  return addArray(name, FT_ARRAY_UINT64, count, values);
}
int OutPostcardImpl::addArrayInt32(const char* name, int count, const int* values) {
  return addArray(name, FT_ARRAY_INT32, count, values);
}
int OutPostcardImpl::addArrayUInt32(const char* name, int count, const unsigned int* values) {
  return addArray(name, FT_ARRAY_UINT32, count, values);
}
int OutPostcardImpl::addArrayInt16(const char* name, int count, const short* values) {
  return addArray(name, FT_ARRAY_INT16, count, values);
}
int OutPostcardImpl::addArrayUInt16(const char* name, int count, const unsigned short* values) {
  return addArray(name, FT_ARRAY_UINT16, count, values);
}
int OutPostcardImpl::addArrayInt8(const char* name, int count, const char* values) {
  return addArray(name, FT_ARRAY_INT8, count, values);
}
int OutPostcardImpl::addArrayUInt8(const char* name, int count, const unsigned char* values) {
  return addArray(name, FT_ARRAY_UINT8, count, values);
}
int OutPostcardImpl::addArrayBool(const char* name, int count, const bool* values) {
  return addArray(name, FT_ARRAY_BOOL, count, values);
}

}  // namespace vx_loc_fw
