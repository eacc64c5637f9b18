#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <new>

#include "field_index.h"
#include "in_stream_room.h"
#include "indexed_in_postcard.h"
#include "postcard_cursor.h"
#include "postcard_gets.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"

namespace vx_loc_fw {

namespace {
const char kTag[] = "InPostcard";
// The memory streams' tag, for the failures of the field walk's reads.
const char kStreamTag[] = "MemoryStream";
// The result of a get for a field that is not there; never logged.
const int kAbsent = -1;

// Result codes, per operation.
const int kCreateNoSource = 2;  // null stream or writer
const int kCreateNoStream = 3;  // the writer's bytes could not be taken over
const int kInitNullBuffer = 2;
const int kInitNoBytes = 3;
const int kInitNoStream = 4;
const int kInitRefused = 5;
const int kFindNullName = 2;
const int kFindNoStream = 3;
const int kFindNoLengthWord = 4;
const int kFindEmptyName = 5;
const int kFindPastCardEnd = 101;
const int kFindNoType = 102;
const int kFindNoNameSize = 103;
const int kFindNoName = 104;
const int kFindBadValue = 105;
const int kSkipNothing = 2;
const int kSkipCutShort = 3;
const int kSkipTypeZero = 100;
const int kSkipUnknownType = 101;
const int kSkipNoLength = 102;
const int kSkipZeroLength = 103;
const int kSkipNoByteCount = 104;
const int kBlobNullName = 2;
const int kBlobNullOutput = 3;
const int kBlobNotFound = 4;
const int kBlobNoLength = 5;
const int kBlobCutShort = 7;
const int kSimpleNullName = 2;
const int kSimpleNotFound = 3;
const int kSimpleCutShort = 4;
const int kStringNullName = 2;
const int kStringNullOutput = 3;
const int kStringNotFound = 4;
const int kStringNoData = 5;
const int kStringEmpty = 6;
const int kStringUnterminated = 7;
const int kDupNullOutput = 2;
const int kDupNotFound = 3;
const int kDupNoMemory = 4;
const int kCardNullName = 2;
const int kCardNullOutput = 3;
const int kCardNotFound = 4;
const int kCardNoMemory = 8;
const int kCardInitFailed = 9;
const int kArrayNullName = 2;
const int kArrayNullCount = 3;
const int kArrayNotFound = 4;
const int kArrayBadByteCount = 5;
const int kArrayEmpty = 6;
const int kArrayNoRoom = 7;

// Copies array elements out; bool elements become true exactly for the byte
// 1, so no bool ever holds another value.
void copy_elements(eFieldType type, void* values, const void* data, unsigned int count, unsigned int width) {
  if (type != FT_ARRAY_BOOL) {
    memcpy(values, data, static_cast<size_t>(count) * width);
    return;
  }
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  bool* flags = static_cast<bool*>(values);
  for (unsigned int i = 0; i < count; ++i) flags[i] = bytes[i] == 1;
}

// True when the size bytes at buffer share a byte with the stream's own.
// Compared as numbers, so that the distance from the later start wraps to a
// large value when it is the earlier one.
bool reads_from(const InMemoryStream* stream, const void* buffer, unsigned int size) {
  const uintptr_t own = reinterpret_cast<uintptr_t>(stream->getBuffer());
  const uintptr_t asked = reinterpret_cast<uintptr_t>(buffer);
  return own != 0 && (asked - own < stream->getSize() || own - asked < size);
}
}  // namespace

InPostcard* InPostcard::createInstance() { return new (std::nothrow) IndexedInPostcard(); }

InPostcard* InPostcard::createInstance(InMemoryStream* stream) {
  InPostcard* reader = new (std::nothrow) IndexedInPostcard(stream);
  // The stream was handed over either way: without a reader to own it, it
  // would be lost.
  if (reader == nullptr) delete stream;
  return reader;
}

InPostcard* InPostcard::createInstance(OutPostcard* writer) {
  // The reader comes first: were it made after the take-over and failed, the
  // writer's bytes would be gone with it.
  IndexedInPostcard* reader = new (std::nothrow) IndexedInPostcard();
  if (reader == nullptr) return nullptr;
  if (writer == nullptr) {
    log_error(kTag, "InPostcardImpl(pInMem) failed %d", kCreateNoSource);
    return reader;
  }
  InMemoryStream* taken = InMemoryStream::createInstance(writer->getMemoryStream());
  if (taken == nullptr) {
    log_error(kTag, "InPostcardImpl(pInMem) failed %d", kCreateNoStream);
    return reader;
  }
  // Made by the factory above: the library's own implementation.
  reader->take_stream(static_cast<InMemoryStreamImpl*>(taken));
  return reader;
}

InPostcardImpl::InPostcardImpl() : initialised(0), stream(nullptr) {}

InPostcardImpl::InPostcardImpl(InMemoryStream* source)
    : initialised(source != nullptr ? 1 : 0), stream(source) {
  if (source == nullptr) log_error(kTag, "InPostcardImpl(pInMem) failed %d", kCreateNoSource);
}

InPostcardImpl::~InPostcardImpl() { delete stream; }

InMemoryStream* InPostcardImpl::getBuffer() const { return stream; }

int InPostcardImpl::init(const void* buffer, unsigned int size) {
  int code = 0;
  InMemoryStream* created = nullptr;
  if (buffer == nullptr) {
    code = kInitNullBuffer;
  } else if (size == 0) {
    code = kInitNoBytes;
  } else if (stream != nullptr && reads_from(stream, buffer, size)) {
    // Its own bytes again (to rewind, say): a new stream would free them
    // with the old one, so the stream that holds them is pointed at them
    // instead, and keeps or refuses them by its own rules.
    if (stream->setBuffer(buffer, size) != 0) {
      code = kInitRefused;
    } else {
      initialised = 1;
      return 0;
    }
  } else if ((created = InMemoryStream::createInstance()) == nullptr) {
    code = kInitNoStream;
  } else if (created->setBuffer(buffer, size) != 0) {
    delete created;
    code = kInitRefused;
  } else {
    // A second init replaces the earlier stream rather than leaking it.
    delete stream;
    stream = created;
    initialised = 1;
    return 0;
  }
  log_error(kTag, "init failed %d", code);
  return code;
}

namespace {
// The walk reads the stream's bytes in place through a cursor: it visits
// every field before the one asked for, and going through the stream's
// virtual extract for each word would cost more than the rest of a get. Its
// reads fail as the stream's would, and are reported in the stream's words.
__attribute__((noinline, cold)) void report_refusal(int code) {
  log_error(kStreamTag, "extract error %d", code);
}

// The cursor of one get over the reader's stream. Once it has walked the
// stream, hand_back leaves the stream's get cursor where the stream's own
// extracts would have left it.
struct StreamCursor {
  StreamCursor() : walked(false), own_stream(nullptr) {}
  // A missing stream reads as one without bytes.
  StreamCursor(const InMemoryStream* stream, uint32_t start)
      : at(stream != nullptr ? static_cast<const unsigned char*>(stream->getBuffer()) : nullptr,
           stream != nullptr ? stream->getBufferSize() : 0, start),
        walked(stream != nullptr),
        own_stream(nullptr) {}
  StreamCursor(const unsigned char* bytes, uint32_t size, uint32_t start, InMemoryStreamImpl* own)
      : at(bytes, size, start), walked(true), own_stream(own) {}

  // PostcardCursor's reads, with a failure reported.
  __attribute__((always_inline)) int extract(void* destination, uint32_t count) {
    return reported(at.extract(destination, count));
  }
  __attribute__((always_inline)) int read_le32(uint32_t* value) {
    return reported(at.read_le32(value));
  }
  static int reported(int code) {
    if (code != 0) report_refusal(code);
    return code;
  }

  void hand_back(InMemoryStream* stream) const {
    if (!walked) return;
    if (own_stream != nullptr) {
      InStreamRoom::set_get_cursor(own_stream, at.position);
    } else {
      stream->setGetCursor(at.position);
    }
  }

  PostcardCursor at;
  bool walked;
  InMemoryStreamImpl* own_stream;  // the stream, when the reader made it
};

// Moves the cursor over one value of that type; the codes and the report of
// InPostcardImpl::skipValueByType.
inline int skip_value(PostcardCursor& cursor, unsigned short type) {
  FieldValue value;
  const CursorStep step = cursor.read_value(type, &value);
  if (step.fault == kCursorOk) return 0;
  // A card or a string holds at least its terminator; a blob or an array of
  // length 0 has nothing to skip.
  const ValueShape shape = field_layout(type).shape;
  const bool terminated = shape == kShapeCard || shape == kShapeString;
  int code = kSkipCutShort;
  if (step.fault == kCursorUndefinedType) {
    code = type == 0 ? kSkipTypeZero : kSkipUnknownType;
  } else if (step.fault == kCursorNoLength) {
    code = terminated ? kSkipNoLength : kSkipNoByteCount;
  } else if (step.fault == kCursorZeroLength) {
    code = terminated ? kSkipZeroLength : kSkipNothing;
  }
  if (step.refusal != 0) report_refusal(step.refusal);
  log_error(kTag, "skipValueByType failed %d, type %u", code, static_cast<unsigned int>(type));
  return code;
}

// False when the value of that type at the cursor is known to run past
// offset limit. Reads without moving the cursor or logging: a value that is
// otherwise unreadable (cut short by the stream's end, a length of 0, an
// unknown type) is left to the get that reads it, which reports it.
bool ends_before(const PostcardCursor& cursor, unsigned short type, uint64_t limit) {
  const uint64_t start = cursor.position;
  const FieldLayout layout = field_layout(type);
  if (layout.shape == kShapeUndefined) return true;
  if (layout.shape == kShapeFixed) return start + layout.width <= limit;
  if (start + kPostcardValueLengthSize > limit) return false;
  if (cursor.left() < kPostcardValueLengthSize) return true;
  // For a card this is the nested length word, which does not count itself.
  return start + kPostcardValueLengthSize + load_le32(cursor.bytes + start) <= limit;
}

// The field walk proper, from the length word on: 0 with the cursor on the
// value, kAbsent, or a failure of findField. fieldIndex counts the fields
// passed. The cursor is the caller's local, so that its position can stay in
// a register through the walk.
inline int walk_fields(StreamCursor& cursor, unsigned short type, const char* name, int index,
                       int* fieldIndex) {
  uint32_t length = 0;
  const size_t nameLength = strlen(name);
  if (cursor.read_le32(&length) != 0) return kFindNoLengthWord;
  if (nameLength == 0) return kFindEmptyName;
  // 64 bits, so that a damaged length word near 4 GiB cannot wrap.
  const uint64_t end = static_cast<uint64_t>(length) + kPostcardLengthWordSize;
  int matches = 0;
  for (;; ++*fieldIndex) {
    const uint64_t position = cursor.at.position;
    if (position >= end) return kFindPastCardEnd;
    if (end - position == 1) return kAbsent;  // only the terminator is left
    FieldHeader header;
    const CursorStep step = cursor.at.read_header(&header, kNamesAsStored);
    if (step.fault != kCursorOk) {
      report_refusal(step.refusal);
      return step.fault == kCursorNoType       ? kFindNoType
             : step.fault == kCursorNoNameSize ? kFindNoNameSize
                                               : kFindNoName;
    }
    if (header.type == type && header.name_size == nameLength + 1 &&
        memcmp(cursor.at.bytes + header.name, name, nameLength) == 0 && matches++ == index) {
      // The value must end before the terminator, like every field the walk
      // passes; bytes past the card are not the field's.
      return ends_before(cursor.at, header.type, end - 1) ? 0 : kFindPastCardEnd;
    }
    if (skip_value(cursor.at, header.type) != 0) return kFindBadValue;
  }
}

// The walk of InPostcardImpl::findField on a cursor the caller goes on with:
// on 0 it stands on the value. Leaves the stream's own get cursor alone
// (the caller hands the cursor back when it is done with it).
__attribute__((noinline)) int walk_to_field(InMemoryStream* stream, StreamCursor* found, unsigned short type,
                                            const char* name, int index) {
  int code = 0;
  int fieldIndex = 0;
  if (name == nullptr) {
    code = kFindNullName;
  } else if (stream == nullptr || stream->setGetCursor(0) != 0) {
    code = kFindNoStream;
  } else {
    StreamCursor cursor(stream, 0);
    code = walk_fields(cursor, type, name, index, &fieldIndex);
    *found = cursor;
    if (code == 0 || code == kAbsent) return code;
    // The failures before the first field report field index 0.
    if (code == kFindNoLengthWord || code == kFindEmptyName) fieldIndex = 0;
  }
  log_error(kTag, "findName failed %d, field index %d", code, fieldIndex);
  return code;
}

// Through the index when there is one and it can answer as the walk would;
// else the walk.
inline int find_field(InMemoryStream* stream, const ReaderShortcuts* fast, StreamCursor* found,
                      unsigned short type, const char* name, int index) {
  // The walk's first step, setGetCursor(0), cannot fail on a stream (0 is
  // never beyond its size), and the cursor is handed back after the get.
  if (fast != nullptr && name != nullptr && stream != nullptr) {
    InMemoryStreamImpl* own = fast->own_stream;
    const unsigned char* bytes =
        own != nullptr ? InStreamRoom::bytes(own) : static_cast<const unsigned char*>(stream->getBuffer());
    const uint32_t size = own != nullptr ? InStreamRoom::size(own) : stream->getBufferSize();
    uint32_t at = 0;
    const FieldIndex::Answer answer = fast->index->find(bytes, size, type, name, strlen(name), index, &at);
    if (answer != FieldIndex::kAsk) {
      *found = StreamCursor(bytes, size, at, own);
      return answer == FieldIndex::kFound ? 0 : kAbsent;
    }
  }
  return walk_to_field(stream, found, type, name, index);
}
}  // namespace

int InPostcardImpl::findField(unsigned short type, const char* name, int index) {
  StreamCursor cursor;
  const int result = find_field(stream, nullptr, &cursor, type, name, index);
  cursor.hand_back(stream);
  return result;
}

int InPostcardImpl::skipValueByType(unsigned short type) {
  StreamCursor cursor(stream, stream != nullptr ? stream->getGetCursor() : 0);
  int code = skip_value(cursor.at, type);
  cursor.hand_back(stream);
  return code;
}

int InPostcardImpl::getBlobByType(const char* name, eFieldType type, const void** data,
                                  unsigned int* size, bool hasLength, int index) {
  return get_blob_by_type(stream, nullptr, name, type, data, size, hasLength, index);
}

int get_blob_by_type(InMemoryStream* stream, const ReaderShortcuts* fast, const char* name, eFieldType type,
                     const void** data, unsigned int* size, bool hasLength, int index) {
  int code = 0;
  if (name == nullptr) {
    code = kBlobNullName;
  } else if (data == nullptr) {
    code = kBlobNullOutput;
  } else if (size == nullptr) {
    *data = nullptr;
    code = kBlobNullOutput;
  } else {
    *data = nullptr;
    *size = 0;
    StreamCursor cursor;
    const int found = find_field(stream, fast, &cursor, type, name, index);
    if (found == kAbsent) {
      cursor.hand_back(stream);
      return kAbsent;
    }
    if (found != 0) {
      code = kBlobNotFound;
    } else {
      // Every type is read with a length word here, as the caller asked.
      const uint32_t valueStart = cursor.at.position;
      uint32_t length = 0;
      if (cursor.read_le32(&length) != 0) {
        code = kBlobNoLength;
      } else if (cursor.extract(nullptr, length) != 0) {
        code = kBlobCutShort;
      } else {
        *size = length;
        *data = cursor.at.bytes + valueStart + (hasLength ? kPostcardValueLengthSize : 0);
        cursor.hand_back(stream);
        return 0;
      }
    }
    cursor.hand_back(stream);
  }
  log_error(kTag, "get blob failed %d", code);
  return code;
}

int InPostcardImpl::getSimple(unsigned short type, const char* name, void* value,
                              unsigned int width) {
  return get_simple(stream, nullptr, type, name, value, width);
}

namespace {
// A value of 1, 2, 4 or 8 bytes, each width a copy of fixed size.
void copy_value(void* to, const unsigned char* from, unsigned int width) {
  switch (width) {
    case 8: memcpy(to, from, 8); break;
    case 4: memcpy(to, from, 4); break;
    case 2: memcpy(to, from, 2); break;
    default: memcpy(to, from, 1); break;
  }
}
}  // namespace

int get_simple(InMemoryStream* stream, const ReaderShortcuts* fast, unsigned short type, const char* name,
               void* value, unsigned int width) {
  int code = 0;
  if (name == nullptr) {
    code = kSimpleNullName;
  } else {
    StreamCursor cursor;
    const int found = find_field(stream, fast, &cursor, type, name, 0);
    const int read = found == 0 ? cursor.extract(nullptr, width) : 0;
    cursor.hand_back(stream);
    if (found == kAbsent) return kAbsent;
    if (found != 0) {
      code = kSimpleNotFound;
    } else if (read != 0) {
      code = kSimpleCutShort;
    } else {
      copy_value(value, cursor.at.bytes + cursor.at.position - width, width);
      return 0;
    }
  }
  log_error(kTag, "get simple failed %d", code);
  return code;
}

int InPostcardImpl::getDouble(const char* name, double& value) {
  return getSimple(FT_DOUBLE, name, &value, sizeof value);
}
int InPostcardImpl::getFloat(const char* name, float& value) {
  return getSimple(FT_FLOAT, name, &value, sizeof value);
}
int InPostcardImpl::getInt64(const char* name, long long& value) {
  return getSimple(FT_INT64, name, &value, sizeof value);
}
int InPostcardImpl::getUInt64(const char* name, unsigned long long& value) {
  return getSimple(FT_UINT64, name, &value, sizeof value);
}
int InPostcardImpl::getInt32(const char* name, int& value) {
  return getSimple(FT_INT32, name, &value, sizeof value);
}
int InPostcardImpl::getUInt32(const char* name, unsigned int& value) {
  return getSimple(FT_UINT32, name, &value, sizeof value);
}
int InPostcardImpl::getInt16(const char* name, short& value) {
  return getSimple(FT_INT16, name, &value, sizeof value);
}
int InPostcardImpl::getUInt16(const char* name, unsigned short& value) {
  return getSimple(FT_UINT16, name, &value, sizeof value);
}
int InPostcardImpl::getInt8(const char* name, char& value) {
  return getSimple(FT_INT8, name, &value, sizeof value);
}
int InPostcardImpl::getUInt8(const char* name, unsigned char& value) {
  return getSimple(FT_UINT8, name, &value, sizeof value);
}

int InPostcardImpl::getBool(const char* name, bool& value) { return get_bool(stream, nullptr, name, value); }

int get_bool(InMemoryStream* stream, const ReaderShortcuts* fast, const char* name, bool& value) {
  unsigned char byte = 0;
  int result = get_simple(stream, fast, FT_BOOL, name, &byte, sizeof byte);
  if (result == 0) value = byte == 1;
  return result;
}

int InPostcardImpl::getString(const char* name, const char** value) {
  return get_string(stream, nullptr, name, value);
}

int get_string(InMemoryStream* stream, const ReaderShortcuts* fast, const char* name, const char** value) {
  int code = 0;
  if (name == nullptr) {
    code = kStringNullName;
  } else if (value == nullptr) {
    code = kStringNullOutput;
  } else {
    *value = nullptr;
    const void* data = nullptr;
    unsigned int size = 0;
    int found = get_blob_by_type(stream, fast, name, FT_STRING, &data, &size, true, 0);
    if (found == kAbsent) return kAbsent;
    if (found != 0) {
      code = kStringNotFound;
    } else if (data == nullptr) {
      code = kStringNoData;
    } else if (size == 0) {
      code = kStringEmpty;
    } else if (static_cast<const char*>(data)[size - 1] != '\0') {
      // Damaged or foreign bytes: reading on would run past the field.
      code = kStringUnterminated;
    } else {
      *value = static_cast<const char*>(data);
      return 0;
    }
  }
  log_error(kTag, "get string failed %d", code);
  return code;
}

int InPostcardImpl::getStringDup(const char* name, const char** value) {
  int code = 0;
  const char* found = nullptr;
  if (value == nullptr) {
    code = kDupNullOutput;
  } else {
    int result = getString(name, &found);
    if (result == kAbsent) return kAbsent;
    if (result != 0) {
      code = kDupNotFound;
    } else {
      size_t length = strlen(found);
      // The caller releases the copy with delete[], so it comes from array new.
      char* copy = new (std::nothrow) char[length + 1];
      if (copy == nullptr) {
        *value = nullptr;
        code = kDupNoMemory;
      } else {
        memcpy(copy, found, length + 1);
        *value = copy;
        return 0;
      }
    }
  }
  log_error(kTag, "get string duplicate failed %d", code);
  return code;
}

namespace {
int absent_is_fine(int result) { return result == kAbsent ? 0 : result; }
}  // namespace

int InPostcardImpl::getOptionalDouble(const char* name, double& value) {
  return absent_is_fine(getDouble(name, value));
}
int InPostcardImpl::getOptionalFloat(const char* name, float& value) {
  return absent_is_fine(getFloat(name, value));
}
int InPostcardImpl::getOptionalInt64(const char* name, long long& value) {
  return absent_is_fine(getInt64(name, value));
}
int InPostcardImpl::getOptionalUInt64(const char* name, unsigned long long& value) {
  return absent_is_fine(getUInt64(name, value));
}
int InPostcardImpl::getOptionalInt32(const char* name, int& value) {
  return absent_is_fine(getInt32(name, value));
}
int InPostcardImpl::getOptionalUInt32(const char* name, unsigned int& value) {
  return absent_is_fine(getUInt32(name, value));
}
int InPostcardImpl::getOptionalInt16(const char* name, short& value) {
  return absent_is_fine(getInt16(name, value));
}
int InPostcardImpl::getOptionalUInt16(const char* name, unsigned short& value) {
  return absent_is_fine(getUInt16(name, value));
}
int InPostcardImpl::getOptionalInt8(const char* name, char& value) {
  return absent_is_fine(getInt8(name, value));
}
int InPostcardImpl::getOptionalUInt8(const char* name, unsigned char& value) {
  return absent_is_fine(getUInt8(name, value));
}
int InPostcardImpl::getOptionalBool(const char* name, bool& value) {
  return absent_is_fine(getBool(name, value));
}
int InPostcardImpl::getOptionalString(const char* name, const char** value) {
  return absent_is_fine(getString(name, value));
}

int InPostcardImpl::getBlob(const char* name, const void** data, unsigned int* size) {
  return getBlobByType(name, FT_BLOB, data, size, true, 0);
}

int InPostcardImpl::getCard(const char* name, InPostcard** card, int index) {
  return get_card(stream, nullptr, name, card, index);
}

int get_card(InMemoryStream* stream, const ReaderShortcuts* fast, const char* name, InPostcard** card, int index) {
  int code = 0;
  if (name == nullptr) {
    code = kCardNullName;
  } else if (card == nullptr) {
    code = kCardNullOutput;
  } else {
    *card = nullptr;
    const void* data = nullptr;
    unsigned int nestedLength = 0;
    int found = get_blob_by_type(stream, fast, name, FT_CARD, &data, &nestedLength, false, index);
    if (found == kAbsent) return kAbsent;
    InPostcard* nested = nullptr;
    if (found != 0) {
      code = kCardNotFound;
    } else if ((nested = new (std::nothrow) IndexedInPostcard()) == nullptr) {
      code = kCardNoMemory;
    } else if (nested->init(data, nestedLength + kPostcardLengthWordSize) != 0) {
      // The sum cannot wrap: the nested card and its length word were just
      // skipped inside a stream whose size is a 32-bit count.
      delete nested;
      code = kCardInitFailed;
    } else {
      *card = nested;
      return 0;
    }
  }
  log_error(kTag, "get card failed %d", code);
  return code;
}

int get_array_of(InMemoryStream* stream, const ReaderShortcuts* fast, const char* name, eFieldType type, int* count,
                 void* values, unsigned int width) {
  int code = 0;
  const void* data = nullptr;
  unsigned int bytes = 0;
  if (name == nullptr) {
    code = kArrayNullName;
  } else if (count == nullptr) {
    code = kArrayNullCount;
  } else if (get_blob_by_type(stream, fast, name, type, &data, &bytes, true, 0) != 0) {
    code = kArrayNotFound;
  } else if (bytes % width != 0 || bytes / width > INT_MAX) {
    code = kArrayBadByteCount;
  } else if (bytes == 0) {
    code = kArrayEmpty;
  } else {
    const unsigned int elements = bytes / width;
    // Unsigned, so that a negative room is never taken for a large one.
    if (values != nullptr && (*count < 0 || elements > static_cast<unsigned int>(*count))) {
      code = kArrayNoRoom;
    } else {
      if (values != nullptr) copy_elements(type, values, data, elements, width);
      *count = static_cast<int>(elements);
      return 0;
    }
  }
  log_error(kTag, "getArray failed %d", code);
  return code;
}

int InPostcardImpl::getArrayDouble(const char* name, int* count, double* values) {
  return get_array(stream, nullptr, name, FT_ARRAY_DOUBLE, count, values);
}
int InPostcardImpl::getArrayFloat(const char* name, int* count, float* values) {
  return get_array(stream, nullptr, name, FT_ARRAY_FLOAT, count, values);
}
int InPostcardImpl::getArrayInt64(const char* name, int* count, long long* values) {
  return get_array(stream, nullptr, name, FT_ARRAY_INT64, count, values);
}
int InPostcardImpl::getArrayUInt64(const char* name, int* count, unsigned long long* values) {
  return get_array(stream, nullptr, name, FT_ARRAY_UINT64, count, values);
}
int InPostcardImpl::getArrayInt32(const char* name, int* count, int* values) {
  return get_array(stream, nullptr, name, FT_ARRAY_INT32, count, values);
}
int InPostcardImpl::getArrayUInt32(const char* name, int* count, unsigned int* values) {
  return get_array(stream, nullptr, name, FT_ARRAY_UINT32, count, values);
}
int InPostcardImpl::getArrayInt16(const char* name, int* count, short* values) {
  return get_array(stream, nullptr, name, FT_ARRAY_INT16, count, values);
}
int InPostcardImpl::getArrayUInt16(const char* name, int* count, unsigned short* values) {
  return get_array(stream, nullptr, name, FT_ARRAY_UINT16, count, values);
}
int InPostcardImpl::getArrayInt8(const char* name, int* count, char* values) {
  return get_array(stream, nullptr, name, FT_ARRAY_INT8, count, values);
}
int InPostcardImpl::getArrayUInt8(const char* name, int* count, unsigned char* values) {
  return get_array(stream, nullptr, name, FT_ARRAY_UINT8, count, values);
}
int InPostcardImpl::getArrayBool(const char* name, int* count, bool* values) {
  return get_array(stream, nullptr, name, FT_ARRAY_BOOL, count, values);
}

}  // namespace vx_loc_fw
