// PostcardCursor: the one walk over a postcard's fields. The reader's gets,
// the dump tool's printer and the trace replay all step through fields with
// it, so the layout of a field and of each type's value, and the order in
// which damage is found, are written down once, here.
//
// A cursor is a pointer to bytes, how many of them it may read, and a
// position; it is copied freely, and a walk is a loop over two steps:
//
//   PostcardCursor cursor(bytes, end, first_field);
//   while (cursor.left() > 0) {
//     FieldHeader header;
//     FieldValue value;
//     CursorStep step = cursor.read_header(&header, kNamesAsWritten);
//     if (step.fault == kCursorOk) step = cursor.read_value(header.type, &value);
//     if (step.fault != kCursorOk) ...  // damaged at cursor.position
//   }
//
// Nothing here logs or allocates. A step says what stopped it, and for a
// read that ran out of bytes it also gives the code InMemoryStream::extract
// answers in that case, so that the reader reports the walk in the stream's
// own words.
#ifndef VX_LOC_FW_SERIAL_POSTCARD_CURSOR_H
#define VX_LOC_FW_SERIAL_POSTCARD_CURSOR_H

#include <stdint.h>
#include <string.h>

#include "byte_order.h"
#include "vx_loc_fw/serial.h"

namespace vx_loc_fw {

// How the value of a type code lies on the wire.
enum ValueShape : unsigned char {
  kShapeUndefined,  // not a code of the format: nothing can be read past it
  kShapeFixed,      // width bytes
  kShapeCard,       // a whole postcard: its own length word L', then L' bytes
  kShapeString,     // length word S, then S bytes, the last of them 0
  kShapeBlob,       // length word B, then B bytes
  kShapeArray,      // length word counting bytes (not elements), then the elements
};

struct FieldLayout {
  ValueShape shape;
  unsigned char width;    // a fixed value's bytes, or one array element's
  unsigned char element;  // an array's element type (an eFieldType); else 0
};

// Indexed by type code, up to the last code of the format.
inline constexpr FieldLayout kFieldLayouts[FT_ARRAY_FLOAT + 1] = {
    {kShapeUndefined, 0, 0},                                        // 0
    {kShapeCard, 0, 0},                                             // FT_CARD
    {kShapeUndefined, 0, 0}, {kShapeUndefined, 0, 0}, {kShapeUndefined, 0, 0},
    {kShapeUndefined, 0, 0}, {kShapeUndefined, 0, 0}, {kShapeUndefined, 0, 0},
    {kShapeUndefined, 0, 0}, {kShapeUndefined, 0, 0},               // 2 to 9
    {kShapeFixed, 8, 0},                                            // FT_INT64
    {kShapeFixed, 8, 0},                                            // FT_UINT64
    {kShapeFixed, 4, 0},                                            // FT_INT32
    {kShapeFixed, 4, 0},                                            // FT_UINT32
    {kShapeFixed, 2, 0},                                            // FT_INT16
    {kShapeFixed, 2, 0},                                            // FT_UINT16
    {kShapeFixed, 1, 0},                                            // FT_INT8
    {kShapeFixed, 1, 0},                                            // FT_UINT8
    {kShapeFixed, 1, 0},                                            // FT_BOOL
    {kShapeString, 0, 0},                                           // FT_STRING
    {kShapeBlob, 0, 0},                                             // FT_BLOB
    {kShapeFixed, 8, 0},                                            // FT_DOUBLE
    {kShapeFixed, 4, 0},                                            // FT_FLOAT
    {kShapeUndefined, 0, 0}, {kShapeUndefined, 0, 0}, {kShapeUndefined, 0, 0},
    {kShapeUndefined, 0, 0}, {kShapeUndefined, 0, 0}, {kShapeUndefined, 0, 0},
    {kShapeUndefined, 0, 0},                                        // 23 to 29
    {kShapeArray, 8, FT_INT64},                                     // FT_ARRAY_INT64
    {kShapeArray, 8, FT_UINT64},                                    // FT_ARRAY_UINT64
    {kShapeArray, 4, FT_INT32},                                     // FT_ARRAY_INT32
    {kShapeArray, 4, FT_UINT32},                                    // FT_ARRAY_UINT32
    {kShapeArray, 2, FT_INT16},                                     // FT_ARRAY_INT16
    {kShapeArray, 2, FT_UINT16},                                    // FT_ARRAY_UINT16
    {kShapeArray, 1, FT_INT8},                                      // FT_ARRAY_INT8
    {kShapeArray, 1, FT_UINT8},                                     // FT_ARRAY_UINT8
    {kShapeArray, 1, FT_BOOL},                                      // FT_ARRAY_BOOL
    {kShapeArray, 8, FT_DOUBLE},                                    // FT_ARRAY_DOUBLE
    {kShapeArray, 4, FT_FLOAT},                                     // FT_ARRAY_FLOAT
};

inline FieldLayout field_layout(unsigned int type) {
  return type <= FT_ARRAY_FLOAT ? kFieldLayouts[type] : FieldLayout{kShapeUndefined, 0, 0};
}

// Name sizes a well-formed field can have: 1 to 255 characters and the 0.
const unsigned int kPostcardMinNameSize = 2;
const unsigned int kPostcardMaxNameSize = kPostcardMaxNameLength + 1;

// InMemoryStream::extract's answers when it cannot read.
const int kExtractNothing = 3;   // a count of 0
const int kExtractNoBuffer = 4;  // no bytes at all
const int kExtractPastEnd = 5;   // fewer bytes left than asked for

// What stopped a step, in the order the steps find it.
enum CursorFault : unsigned char {
  kCursorOk = 0,
  kCursorNoType,            // fewer than 2 bytes left for the type code
  kCursorNoNameSize,        // fewer than 2 bytes left for the name size
  kCursorBadNameSize,       // checked names: a name size below 2 (or above 256)
  kCursorNoName,            // a name size of 0, or more name bytes than are left
  kCursorNameUnterminated,  // checked names: the last name byte is not 0
  kCursorNameHoldsNul,      // checked names: a 0 byte before the last
  kCursorUndefinedType,     // a type code the format does not define
  kCursorNoLength,          // fewer than 4 bytes left for the value's length word
  kCursorZeroLength,        // a length word of 0
  kCursorValueCutShort,     // fewer bytes left than the value needs
};

struct CursorStep {
  CursorFault fault;
  // What InMemoryStream::extract answers to the read that failed (3, 4, 5);
  // 0 when no read failed: success, or damage seen in bytes already read.
  unsigned char refusal;
};

// How much read_header demands of a name.
enum NameRules : unsigned char {
  // Any name size the bytes hold, any bytes: the reader only compares a
  // stored name with the one it looks for.
  kNamesAsStored,
  // At least one character, and the last byte the name's only 0: a name
  // that can be taken as text, for a printer that shows what is there.
  kNamesTerminated,
  // Also no more than the 255 characters the writer allows: a name as the
  // writer stores it, for readers that refuse anything else.
  kNamesAsWritten,
};

// Offsets are from the cursor's bytes.
struct FieldHeader {
  uint32_t start;      // the type code
  uint16_t type;
  uint16_t name_size;  // N: the name's characters and its 0
  uint32_t name;       // the name's first byte
};

struct FieldValue {
  uint32_t start;   // the value's first byte: its length word, or the number itself
  uint32_t data;    // the bytes length counts: behind the length word, or start
  uint32_t length;  // a fixed value's width, or what the length word says; a
                    // card's is its own L', so the nested card is [start, data + length)
};

struct PostcardCursor {
  PostcardCursor() : bytes(nullptr), size(0), position(0) {}
  // Reads bytes[start, count); start must not be beyond count.
  PostcardCursor(const unsigned char* data, uint32_t count, uint32_t start = 0)
      : bytes(data), size(count), position(start) {}

  uint32_t left() const { return size - position; }

  // What InMemoryStream::extract of count bytes would answer here: 0 when
  // they can be read. Compared with what is left, so no count can wrap.
  int refusal(uint32_t count) const {
    return count == 0 ? kExtractNothing
           : bytes == nullptr ? kExtractNoBuffer
           : count > left() ? kExtractPastEnd
                            : 0;
  }

  // InMemoryStream::extract on the cursor's bytes: copies count bytes (a
  // null destination skips them) and moves on. Its codes; on failure nothing
  // is copied and the cursor stays.
  int extract(void* destination, uint32_t count) {
    const int code = refusal(count);
    if (code == 0) {
      if (destination != nullptr) memcpy(destination, bytes + position, count);
      position += count;
    }
    return code;
  }

  int read_le32(uint32_t* value) {
    const int code = refusal(kPostcardValueLengthSize);
    if (code == 0) {
      *value = load_le32(bytes + position);
      position += kPostcardValueLengthSize;
    }
    return code;
  }

  // Reads a field's type code, name size and name. On kCursorOk the cursor
  // stands on the value; otherwise behind the last piece it read, with
  // header filled as far as that.
  CursorStep read_header(FieldHeader* header, NameRules rules) {
    header->start = position;
    if (left() >= kPostcardTypeCodeSize + kPostcardNameSizeSize) {
      // Both words are there: one bound check for the two.
      header->type = load_le16(bytes + position);
      header->name_size = load_le16(bytes + position + kPostcardTypeCodeSize);
      position += kPostcardTypeCodeSize + kPostcardNameSizeSize;
    } else {
      if (refusal(kPostcardTypeCodeSize) != 0) return stopped(kCursorNoType, kPostcardTypeCodeSize);
      header->type = load_le16(bytes + position);
      position += kPostcardTypeCodeSize;
      return stopped(kCursorNoNameSize, kPostcardNameSizeSize);
    }
    const uint32_t name_size = header->name_size;
    if (rules != kNamesAsStored &&
        (name_size < kPostcardMinNameSize || (rules == kNamesAsWritten && name_size > kPostcardMaxNameSize))) {
      return CursorStep{kCursorBadNameSize, 0};
    }
    if (refusal(name_size) != 0) return stopped(kCursorNoName, name_size);
    header->name = position;
    position += name_size;
    if (rules != kNamesAsStored) {
      const unsigned char* name = bytes + header->name;
      if (name[name_size - 1] != 0) return CursorStep{kCursorNameUnterminated, 0};
      if (memchr(name, 0, name_size - 1) != nullptr) return CursorStep{kCursorNameHoldsNul, 0};
    }
    return CursorStep{kCursorOk, 0};
  }

  // Reads the value of a field of that type. On kCursorOk the cursor stands
  // behind it; otherwise behind the last piece it read (the length word, for
  // a length of 0 or a value cut short), with value filled as far as that.
  CursorStep read_value(unsigned int type, FieldValue* value) {
    const FieldLayout layout = field_layout(type);
    value->start = position;
    value->data = position;
    value->length = layout.width;
    if (layout.shape == kShapeUndefined) return CursorStep{kCursorUndefinedType, 0};
    if (layout.shape != kShapeFixed) {
      if (refusal(kPostcardValueLengthSize) != 0) {
        return stopped(kCursorNoLength, kPostcardValueLengthSize);
      }
      value->length = load_le32(bytes + position);
      position += kPostcardValueLengthSize;
      value->data = position;
      if (value->length == 0) return CursorStep{kCursorZeroLength, 0};
    }
    if (refusal(value->length) != 0) return stopped(kCursorValueCutShort, value->length);
    position += value->length;
    return CursorStep{kCursorOk, 0};
  }

  const unsigned char* bytes;
  uint32_t size;
  uint32_t position;

 private:
  CursorStep stopped(CursorFault fault, uint32_t count) const {
    return CursorStep{fault, static_cast<unsigned char>(refusal(count))};
  }
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SERIAL_POSTCARD_CURSOR_H
