// The tree printer of postcard_dump; see postcard_printer.h.
#include "postcard_printer.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "serial/serial_internal.h"
#include "vx_loc_fw/serial.h"

namespace postcard_dump {

namespace {

using namespace vx_loc_fw;

// Arrays and blobs longer than this are shown with their first elements only.
const uint32_t kMaxShownElements = 16;

// The name a type is shown with; null for a code the format does not define.
const char* type_name(uint16_t code) {
  // There is deliberately a single list for scalars and arrays: format_number never sees the array
  // codes, because field() hands it the element code of the layout instead. A caller must rule out
  // an undefined code before adding the result to a std::string, since adding a null char pointer
  // is undefined.
  switch (code) {
    case FT_CARD: return "card";
    case FT_INT64: return "int64";
    case FT_UINT64: return "uint64";
    case FT_INT32: return "int32";
    case FT_UINT32: return "uint32";
    case FT_INT16: return "int16";
    case FT_UINT16: return "uint16";
    case FT_INT8: return "int8";
    case FT_UINT8: return "uint8";
    case FT_BOOL: return "bool";
    case FT_STRING: return "string";
    case FT_BLOB: return "blob";
    case FT_DOUBLE: return "double";
    case FT_FLOAT: return "float";
    case FT_ARRAY_INT64: return "int64[]";
    case FT_ARRAY_UINT64: return "uint64[]";
    case FT_ARRAY_INT32: return "int32[]";
    case FT_ARRAY_UINT32: return "uint32[]";
    case FT_ARRAY_INT16: return "int16[]";
    case FT_ARRAY_UINT16: return "uint16[]";
    case FT_ARRAY_INT8: return "int8[]";
    case FT_ARRAY_UINT8: return "uint8[]";
    case FT_ARRAY_BOOL: return "bool[]";
    case FT_ARRAY_DOUBLE: return "double[]";
    case FT_ARRAY_FLOAT: return "float[]";
    default: return nullptr;
  }
}

// One number of a fixed-width type, read byte-wise (values are unaligned).
std::string format_number(uint16_t code, const unsigned char* p) {
  // The longest texts come from the doubles: "-1.7976931348623157e+308" has 24 characters, so 64
  // leaves ample room.
  char text[64];
  switch (code) {
    // The cast to the signed type of the same width brings back the sign: eight 0xff bytes print
    // as -1 here and as 18446744073709551615 under FT_UINT64.
    case FT_INT64: snprintf(text, sizeof text, "%lld", static_cast<long long>(load_le64(p))); break;
    case FT_UINT64: snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(load_le64(p))); break;
    case FT_INT32: snprintf(text, sizeof text, "%d", static_cast<int32_t>(load_le32(p))); break;
    case FT_UINT32: snprintf(text, sizeof text, "%u", load_le32(p)); break;
    case FT_INT16: snprintf(text, sizeof text, "%d", static_cast<int16_t>(load_le16(p))); break;
    case FT_UINT16: snprintf(text, sizeof text, "%u", static_cast<unsigned int>(load_le16(p))); break;
    // The narrowing cast has to come before the promotion to int that "%d" reads: the byte 0xfe
    // prints as -2, where p[0] itself would print as 254.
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
    // The bits go through an integer and memcpy because p may be unaligned and reading it through
    // a double pointer would break the aliasing rules. 17 significant digits are enough to tell
    // any two doubles apart.
    case FT_DOUBLE: {
      uint64_t bits = load_le64(p);
      double d;
      memcpy(&d, &bits, sizeof d);
      snprintf(text, sizeof text, "%.17g", d);
      break;
    }
    // FT_FLOAT lands here, and so would any code without a case above, read as four bytes. The
    // caller therefore passes only fixed-width scalar codes. Nine significant digits are enough to
    // tell any two floats apart.
    default: {
      uint32_t bits = load_le32(p);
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
    // Escaping the backslash itself keeps the output unambiguous: a real newline shows as \x0a,
    // while the four characters \x0a in the input show as \\x0a.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      // The escape takes four characters and the closing 0, so 8 bytes hold it.
      char escape[8];
      snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    }
  }
  return out;
}

// escaped() puts a backslash before each inner quote, so the first bare quote after the opening
// one ends the string.
std::string quoted(const unsigned char* p, uint32_t length) { return "\"" + escaped(p, length) + "\""; }

// Walks a card by recursion: card() bounds it and sets up a cursor, field() prints one line per
// field and calls card() again for a nested one. The first false unwinds the whole walk, so one
// damage line at most is written. Offsets are 32-bit and count from bytes; base is added only when
// damage is reported.
class Printer {
 public:
  // base: where the bytes start in the input, so damage is placed in the file.
  Printer(const unsigned char* input, uint64_t base, FILE* tree, FILE* report)
      : bytes(input), base(base), out(tree), err(report) {}

  // Prints the postcard that starts at offset start and may use the bytes up
  // to limit; false after reporting damage.
  bool card(uint32_t start, uint32_t limit, int depth) {
    // The outermost card has depth 0, so depth 64 is still printed and 65 is damage. The test
    // comes before the length word is read and ends the recursion however the input is nested.
    if (depth > kMaxDepth) {
      return damaged(start, "cards nested more than " + std::to_string(kMaxDepth) + " deep");
    }
    // Comparing the difference avoids start plus 4 wrapping near the top of the 32-bit range. It
    // relies on start not being past limit, as an unsigned difference would otherwise be huge.
    if (limit - start < kPostcardLengthWordSize) {
      return damaged(start, "no room for the length word");
    }
    // The length counts the fields and the terminator, not its own four bytes. Zero has to be
    // refused here, because the terminator's offset below would then fall on the last byte of the
    // length word.
    const uint32_t length = load_le32(&bytes[start]);
    if (length == 0) return damaged(start, "length word is 0 (a card holds at least its terminator)");
    const uint32_t available = limit - start - kPostcardLengthWordSize;
    if (length > available) {
      // Only the outermost card is shown in part when its length does not fit. A nested one is
      // refused before any of its fields are printed.
      if (depth > 0) {
        return damaged(start, "length word " + std::to_string(length) + " runs past the " +
                                  std::to_string(available) + " bytes of the card field");
      }
      // Input cut short: show the fields that are there, then where it ends.
      // 64 bits: a length word near 4 GiB plus its own 4 bytes must not wrap.
      const uint64_t promised = static_cast<uint64_t>(length) + kPostcardLengthWordSize;
      // Kept in the member so that damaged() adds it to whatever is reported later, also from a
      // nested card. With base 100, limit 20 and a length word of 40 it says that the input ends
      // at offset 120 and that 44 bytes were promised.
      shortfall = " (the input ends at offset " + std::to_string(base + limit) + ", the length word " +
                  "promises " + std::to_string(promised) + " bytes)";
    }
    // With start 0 and length 16 the terminator is at offset 19 and the fields take 4 to 18. For a
    // length beyond the available bytes the sum may wrap, so the value is used only where the
    // length fits.
    const uint32_t terminator = start + kPostcardLengthWordSize + length - 1;
    // The terminator stays outside the cursor's range, so it is never taken for the start of
    // another field.
    const uint32_t end = length > available ? limit : terminator;
    PostcardCursor cursor(bytes, end, start + kPostcardLengthWordSize);
    while (cursor.left() > 0) {
      if (!field(&cursor, depth)) return false;
    }
    // Reached when the input stops exactly between two fields: every field read so far was whole,
    // yet the card is still damaged.
    if (length > available) return damaged(limit, "the terminator is missing");
    // Checked last, so a wrong terminator does not keep the fields before it from being shown.
    if (bytes[terminator] != 0) return damaged(terminator, "terminator is not 0");
    return true;
  }

 private:
  // Prints the field at the cursor and moves the cursor past it; false after
  // reporting damage.
  bool field(PostcardCursor* cursor, int depth) {
    FieldHeader header;
    CursorStep step = cursor->read_header(&header, kNamesTerminated);
    // A header fault has to end the field here, since the name and type used below are meaningful
    // only after a good header.
    if (step.fault != kCursorOk) return bad_header(step.fault, header);
    // name_size counts the closing 0, which is left out of the text. Escaping keeps a name from
    // forging a line of the tree.
    const std::string name = escaped(&bytes[header.name], header.name_size - 1u);
    FieldValue value;
    step = cursor->read_value(header.type, &value);
    // The undefined type is handled before the other faults because the layout and type_name()
    // below need a defined code; type_name() would return null for this one.
    if (step.fault == kCursorUndefinedType) {
      return damaged(header.start, "unknown field type " + std::to_string(header.type));
    }
    const FieldLayout layout = field_layout(header.type);
    // Fields of the outermost card are indented by 2 spaces, those of a card inside it by 4, and
    // so on with depth.
    const std::string line = std::string(2 * (depth + 1), ' ') + name + "  " + type_name(header.type);
    if (layout.shape == kShapeFixed) {
      if (step.fault != kCursorOk) return damaged(value.start, "value cut short");
      print(line + "  " + format_number(header.type, &bytes[value.start]));
      return true;
    }
    if (layout.shape == kShapeCard) {
      if (step.fault == kCursorNoLength) return damaged(value.start, "card length cut short");
      if (step.fault == kCursorValueCutShort) {
        return damaged(value.start,
                       "card of " + std::to_string(value.length) + " bytes runs past the end of the card");
      }
      // A nested length word of 0 is that card's own damage, reported there.
      print(line + "  (" + std::to_string(value.length + kPostcardLengthWordSize) + " bytes)");
      // The nested card starts at its own length word, as card() expects, and is limited to the
      // end of this value, so its fields cannot run into the next field of the parent. The
      // parent's line is already printed, which puts the children below it.
      return card(value.start, value.data + value.length, depth + 1);
    }
    if (step.fault == kCursorNoLength) return damaged(value.start, "value length cut short");
    if (step.fault == kCursorZeroLength) return damaged(value.start, "value length is 0");
    if (step.fault == kCursorValueCutShort) {
      return damaged(value.start,
                     "value of " + std::to_string(value.length) + " bytes runs past the end of the card");
    }
    const uint32_t length = value.length;
    if (layout.shape == kShapeString) {
      // A zero length has returned above, so length - 1 does not wrap. An empty string has length
      // 1, just its closing 0, and prints as two quotes. A 0 byte further in is no damage here and
      // shows as \x00.
      if (bytes[value.data + length - 1] != 0) return damaged(value.data, "string does not end in 0");
      print(line + "  " + quoted(&bytes[value.data], length - 1));
    } else if (layout.shape == kShapeBlob) {
      print(line + " [" + std::to_string(length) + "]  " + hex(value.data, length));
    } else {
      // Ten bytes of 4-byte elements are damage, as the division below would silently drop the
      // last two. The offset given is that of the value's start, since no single byte is at fault.
      if (length % layout.width != 0) {
        return damaged(value.start, "array of " + std::to_string(length) + " bytes is not a whole number of " +
                                        std::to_string(layout.width) + "-byte elements");
      }
      const uint32_t count = length / layout.width;
      std::string values;
      // The limit bounds the line, not the count: 40 elements print as [40] with the first 16 and
      // then dots, while exactly 16 print in full without dots.
      for (uint32_t i = 0; i < count && i < kMaxShownElements; ++i) {
        // The element code, not the field's array code, selects the format: an FT_ARRAY_INT16
        // field passes the code of its 2-byte elements, and element 3 is read at byte 6.
        values += (i == 0 ? "" : " ") + format_number(layout.element, &bytes[value.data + i * layout.width]);
      }
      if (count > kMaxShownElements) values += " ...";
      print(line + " [" + std::to_string(count) + "]  " + values);
    }
    return true;
  }

  // Turns a cursor fault into the offset and reason of the byte to look at, and passes on the
  // false of damaged() so field() can return it directly.
  bool bad_header(CursorFault fault, const FieldHeader& header) const {
    const uint32_t name_size_at = header.start + kPostcardTypeCodeSize;
    switch (fault) {
      case kCursorBadNameSize:
        return damaged(name_size_at, "name size " + std::to_string(header.name_size) + " is below " +
                                         std::to_string(kPostcardMinNameSize));
      case kCursorNoName:
        return damaged(name_size_at, "name runs past the end of the card");
      case kCursorNameUnterminated:
        return damaged(header.name, "name does not end in 0");
      case kCursorNameHoldsNul: {
        // The search stops before the closing 0, so it finds the one inside the name that caused
        // this fault. Subtracting bytes turns the pointer back into an offset.
        const void* nul = memchr(&bytes[header.name], 0, header.name_size - 1u);
        return damaged(static_cast<uint32_t>(static_cast<const unsigned char*>(nul) - bytes),
                       "name holds a 0 byte before its end");
      }
      default:
        return damaged(header.start, "field header cut short");
    }
  }

  std::string hex(uint32_t from, uint32_t length) const {
    std::string text;
    for (uint32_t i = 0; i < length && i < kMaxShownElements; ++i) {
      // Exactly a space, two digits and the closing 0; a longer format needs a larger array.
      char byte[4];
      snprintf(byte, sizeof byte, "%s%02x", i == 0 ? "" : " ", bytes[from + i]);
      text += byte;
    }
    return length > kMaxShownElements ? text + " ..." : text;
  }

  void print(const std::string& line) const { fprintf(out, "%s\n", line.c_str()); }

  // Returns false every time, so a caller can report and stop in one return statement.
  bool damaged(uint32_t offset, const std::string& reason) const {
    // The tree so far comes first where both go to one terminal.
    fflush(out);
    // base is 64-bit, so the sum is too: offset 20 in a postcard that begins at 4096 is reported
    // as 4116, even past 4 GiB.
    fprintf(err, "damaged at offset %llu: %s%s\n", static_cast<unsigned long long>(base + offset), reason.c_str(),
            shortfall.c_str());
    return false;
  }

  // Borrowed, like the two FILE pointers; the caller keeps them valid while the printer is in use.
  const unsigned char* bytes;
  uint64_t base;
  FILE* out;
  FILE* err;
  // Empty unless the outermost card is longer than the input; then the explanation is appended to
  // the damage line.
  std::string shortfall;
};

}  // namespace

int print_tree(const unsigned char* bytes, uint32_t size, FILE* out, FILE* err) {
  return print_tree_at(bytes, size, 0, out, err);
}

int print_tree_at(const unsigned char* bytes, uint32_t size, uint64_t base, FILE* out, FILE* err) {
  // Written before anything is checked, so damaged input gets this line as well.
  fprintf(out, "postcard  (%u bytes)\n", size);
  Printer printer(bytes, base, out, err);
  if (!printer.card(0, size, 0)) return 1;
  // The length word can be read again because card() succeeded, which means it is there and its
  // card fits in size. Hence used is at most size: a size of 30 and a length of 16 give 20 used
  // and 10 ignored. Bytes left over do not change the result 0.
  const uint64_t used = static_cast<uint64_t>(load_le32(bytes)) + kPostcardLengthWordSize;
  if (used < size) print_ignored(size - used, false, out);
  return 0;
}

void print_ignored(uint64_t count, bool at_least, FILE* out) {
  fprintf(out, "(%s%llu bytes after the postcard ignored)\n", at_least ? "at least " : "",
          static_cast<unsigned long long>(count));
}

}  // namespace postcard_dump
