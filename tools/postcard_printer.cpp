// The tree printer of postcard_dump; see postcard_printer.h.
#include "postcard_printer.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "vx_loc_fw/serial.h"

namespace postcard_dump {

namespace {

using namespace vx_loc_fw;

const unsigned int kFieldHeaderSize = kPostcardTypeCodeSize + kPostcardNameSizeSize;
// Arrays and blobs longer than this are shown with their first elements only.
const uint32_t kMaxShownElements = 16;

uint32_t le(const unsigned char* p, unsigned int width) {
  uint32_t value = 0;
  for (unsigned int i = 0; i < width; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
  return value;
}

uint64_t le64(const unsigned char* p) {
  return static_cast<uint64_t>(le(p, 4)) | (static_cast<uint64_t>(le(p + 4, 4)) << 32);
}

struct TypeInfo {
  uint16_t code;
  const char* name;
  unsigned int width;  // of the value or of one array element; 0: length-prefixed
  bool is_array;
};

const TypeInfo kTypes[] = {
    {FT_CARD, "card", 0, false},
    {FT_INT64, "int64", 8, false},
    {FT_UINT64, "uint64", 8, false},
    {FT_INT32, "int32", 4, false},
    {FT_UINT32, "uint32", 4, false},
    {FT_INT16, "int16", 2, false},
    {FT_UINT16, "uint16", 2, false},
    {FT_INT8, "int8", 1, false},
    {FT_UINT8, "uint8", 1, false},
    {FT_BOOL, "bool", 1, false},
    {FT_STRING, "string", 0, false},
    {FT_BLOB, "blob", 0, false},
    {FT_DOUBLE, "double", 8, false},
    {FT_FLOAT, "float", 4, false},
    {FT_ARRAY_INT64, "int64[]", 8, true},
    {FT_ARRAY_UINT64, "uint64[]", 8, true},
    {FT_ARRAY_INT32, "int32[]", 4, true},
    {FT_ARRAY_UINT32, "uint32[]", 4, true},
    {FT_ARRAY_INT16, "int16[]", 2, true},
    {FT_ARRAY_UINT16, "uint16[]", 2, true},
    {FT_ARRAY_INT8, "int8[]", 1, true},
    {FT_ARRAY_UINT8, "uint8[]", 1, true},
    {FT_ARRAY_BOOL, "bool[]", 1, true},
    {FT_ARRAY_DOUBLE, "double[]", 8, true},
    {FT_ARRAY_FLOAT, "float[]", 4, true},
};

const TypeInfo* find_type(uint16_t code) {
  for (const TypeInfo& t : kTypes) {
    if (t.code == code) return &t;
  }
  return nullptr;
}

// Element type of an array code, for formatting its elements.
uint16_t element_code(uint16_t array_code) {
  switch (array_code) {
    case FT_ARRAY_INT64: return FT_INT64;
    case FT_ARRAY_UINT64: return FT_UINT64;
    case FT_ARRAY_INT32: return FT_INT32;
    case FT_ARRAY_UINT32: return FT_UINT32;
    case FT_ARRAY_INT16: return FT_INT16;
    case FT_ARRAY_UINT16: return FT_UINT16;
    case FT_ARRAY_INT8: return FT_INT8;
    case FT_ARRAY_UINT8: return FT_UINT8;
    case FT_ARRAY_BOOL: return FT_BOOL;
    case FT_ARRAY_DOUBLE: return FT_DOUBLE;
    default: return FT_FLOAT;
  }
}

// One number of a fixed-width type, read byte-wise (values are unaligned).
std::string format_number(uint16_t code, const unsigned char* p) {
  char text[64];
  switch (code) {
    case FT_INT64: snprintf(text, sizeof text, "%lld", static_cast<long long>(le64(p))); break;
    case FT_UINT64: snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(le64(p))); break;
    case FT_INT32: snprintf(text, sizeof text, "%d", static_cast<int32_t>(le(p, 4))); break;
    case FT_UINT32: snprintf(text, sizeof text, "%u", le(p, 4)); break;
    case FT_INT16: snprintf(text, sizeof text, "%d", static_cast<int16_t>(le(p, 2))); break;
    case FT_UINT16: snprintf(text, sizeof text, "%u", le(p, 2)); break;
    case FT_INT8: snprintf(text, sizeof text, "%d", static_cast<int8_t>(p[0])); break;
    case FT_UINT8: snprintf(text, sizeof text, "%u", p[0]); break;
    case FT_BOOL:
      // Readers take exactly 1 as true; show any other byte as it is.
      if (p[0] <= 1) {
        snprintf(text, sizeof text, "%s", p[0] == 1 ? "true" : "false");
      } else {
        snprintf(text, sizeof text, "false (byte 0x%02x)", p[0]);
      }
      break;
    case FT_DOUBLE: {
      uint64_t bits = le64(p);
      double d;
      memcpy(&d, &bits, sizeof d);
      snprintf(text, sizeof text, "%.17g", d);
      break;
    }
    default: {
      uint32_t bits = le(p, 4);
      float f;
      memcpy(&f, &bits, sizeof f);
      snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
      break;
    }
  }
  return text;
}

// Printable ASCII as it is, quote and backslash behind a backslash, every
// other byte as \xNN: no byte of the input reaches the terminal raw, and none
// can start a line of its own.
std::string escaped(const unsigned char* p, uint32_t length) {
  std::string out;
  for (uint32_t i = 0; i < length; ++i) {
    unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    }
  }
  return out;
}

std::string quoted(const unsigned char* p, uint32_t length) { return "\"" + escaped(p, length) + "\""; }

class Printer {
 public:
  Printer(const unsigned char* input, FILE* tree, FILE* report) : bytes(input), out(tree), err(report) {}

  // Prints the postcard that starts at offset start and may use the bytes up
  // to limit; false after reporting damage.
  bool card(uint32_t start, uint32_t limit, int depth) {
    if (depth > kMaxDepth) {
      return damaged(start, "cards nested more than " + std::to_string(kMaxDepth) + " deep");
    }
    if (limit - start < kPostcardLengthWordSize) {
      return damaged(start, "no room for the length word");
    }
    const uint32_t length = le(&bytes[start], 4);
    if (length == 0) return damaged(start, "length word is 0 (a card holds at least its terminator)");
    const uint32_t available = limit - start - kPostcardLengthWordSize;
    if (length > available) {
      if (depth > 0) {
        return damaged(start, "length word " + std::to_string(length) + " runs past the " +
                                  std::to_string(available) + " bytes of the card field");
      }
      // Input cut short: show the fields that are there, then where it ends.
      // 64 bits: a length word near 4 GiB plus its own 4 bytes must not wrap.
      const uint64_t promised = static_cast<uint64_t>(length) + kPostcardLengthWordSize;
      shortfall = " (the input ends at offset " + std::to_string(limit) + ", the length word " +
                  "promises " + std::to_string(promised) + " bytes)";
    }
    const uint32_t terminator = start + kPostcardLengthWordSize + length - 1;
    const uint32_t end = length > available ? limit : terminator;
    uint32_t pos = start + kPostcardLengthWordSize;
    while (pos < end) {
      if (!field(&pos, end, depth)) return false;
    }
    if (length > available) return damaged(limit, "the terminator is missing");
    if (bytes[terminator] != 0) return damaged(terminator, "terminator is not 0");
    return true;
  }

 private:
  bool field(uint32_t* pos, uint32_t end, int depth) {
    const uint32_t at = *pos;
    if (end - at < kFieldHeaderSize) return damaged(at, "field header cut short");
    const uint16_t code = static_cast<uint16_t>(le(&bytes[at], 2));
    const uint16_t name_size = static_cast<uint16_t>(le(&bytes[at + 2], 2));
    uint32_t cursor = at + kFieldHeaderSize;
    if (name_size < 2) return damaged(at + 2, "name size " + std::to_string(name_size) + " is below 2");
    if (name_size > end - cursor) return damaged(at + 2, "name runs past the end of the card");
    if (bytes[cursor + name_size - 1] != 0) return damaged(cursor, "name does not end in 0");
    const void* nul = memchr(&bytes[cursor], 0, name_size - 1u);
    if (nul != nullptr) {
      const uint32_t inside = static_cast<uint32_t>(static_cast<const unsigned char*>(nul) - bytes);
      return damaged(inside, "name holds a 0 byte before its end");
    }
    const std::string name = escaped(&bytes[cursor], name_size - 1u);
    cursor += name_size;
    const TypeInfo* type = find_type(code);
    if (type == nullptr) return damaged(at, "unknown field type " + std::to_string(code));

    std::string line = std::string(2 * (depth + 1), ' ') + name + "  " + type->name;
    if (type->width != 0 && !type->is_array) {
      if (end - cursor < type->width) return damaged(cursor, "value cut short");
      print(line + "  " + format_number(code, &bytes[cursor]));
      *pos = cursor + type->width;
      return true;
    }
    if (code == FT_CARD) {
      if (end - cursor < kPostcardLengthWordSize) return damaged(cursor, "card length cut short");
      const uint32_t nested = le(&bytes[cursor], 4);
      if (nested > end - cursor - kPostcardLengthWordSize) {
        return damaged(cursor, "card of " + std::to_string(nested) + " bytes runs past the end of the card");
      }
      print(line + "  (" + std::to_string(nested + kPostcardLengthWordSize) + " bytes)");
      if (!card(cursor, cursor + kPostcardLengthWordSize + nested, depth + 1)) return false;
      *pos = cursor + kPostcardLengthWordSize + nested;
      return true;
    }
    if (end - cursor < kPostcardValueLengthSize) return damaged(cursor, "value length cut short");
    const uint32_t length = le(&bytes[cursor], 4);
    const uint32_t value = cursor + kPostcardValueLengthSize;
    if (length == 0) return damaged(cursor, "value length is 0");
    if (length > end - value) {
      return damaged(cursor, "value of " + std::to_string(length) + " bytes runs past the end of the card");
    }
    if (code == FT_STRING) {
      if (bytes[value + length - 1] != 0) return damaged(value, "string does not end in 0");
      print(line + "  " + quoted(&bytes[value], length - 1));
    } else if (code == FT_BLOB) {
      print(line + " [" + std::to_string(length) + "]  " + hex(value, length));
    } else {
      if (length % type->width != 0) {
        return damaged(cursor, "array of " + std::to_string(length) + " bytes is not a whole number of " +
                                   std::to_string(type->width) + "-byte elements");
      }
      const uint32_t count = length / type->width;
      std::string values;
      for (uint32_t i = 0; i < count && i < kMaxShownElements; ++i) {
        values += (i == 0 ? "" : " ") + format_number(element_code(code), &bytes[value + i * type->width]);
      }
      if (count > kMaxShownElements) values += " ...";
      print(line + " [" + std::to_string(count) + "]  " + values);
    }
    *pos = value + length;
    return true;
  }

  std::string hex(uint32_t from, uint32_t length) const {
    std::string text;
    for (uint32_t i = 0; i < length && i < kMaxShownElements; ++i) {
      char byte[4];
      snprintf(byte, sizeof byte, "%s%02x", i == 0 ? "" : " ", bytes[from + i]);
      text += byte;
    }
    return length > kMaxShownElements ? text + " ..." : text;
  }

  void print(const std::string& line) const { fprintf(out, "%s\n", line.c_str()); }

  bool damaged(uint32_t offset, const std::string& reason) const {
    // The tree so far comes first where both go to one terminal.
    fflush(out);
    fprintf(err, "damaged at offset %u: %s%s\n", offset, reason.c_str(), shortfall.c_str());
    return false;
  }

  const unsigned char* bytes;
  FILE* out;
  FILE* err;
  std::string shortfall;
};

}  // namespace

int print_tree(const unsigned char* bytes, uint32_t size, FILE* out, FILE* err) {
  fprintf(out, "postcard  (%u bytes)\n", size);
  Printer printer(bytes, out, err);
  if (!printer.card(0, size, 0)) return 1;
  const uint64_t used = static_cast<uint64_t>(le(bytes, 4)) + kPostcardLengthWordSize;
  if (used < size) print_ignored(size - used, false, out);
  return 0;
}

void print_ignored(uint64_t count, bool at_least, FILE* out) {
  fprintf(out, "(%s%llu bytes after the postcard ignored)\n", at_least ? "at least " : "",
          static_cast<unsigned long long>(count));
}

}  // namespace postcard_dump
