// The tree printer of postcard_dump: prints the fields of a postcard held in
// memory as an indented tree (name, type, value; arrays with their first
// elements, nested cards with their own fields), and stops at the first
// damaged byte with its offset and the reason.
//
//   const int rc = postcard_dump::print_tree(bytes, size, stdout, stderr);
//
// Names and strings are printed escaped, so no byte of the input reaches the
// terminal as it is. Cards nested deeper than kMaxDepth are reported as damage,
// which bounds both the printer's own nesting and the indentation.
#ifndef OMBRIX_TOOLS_POSTCARD_PRINTER_H
#define OMBRIX_TOOLS_POSTCARD_PRINTER_H

#include <stdint.h>
#include <stdio.h>

namespace postcard_dump {

// Cards nested more deeply than this are not printed; nothing the framework
// writes for itself nests more than a few levels.
const int kMaxDepth = 64;

// Prints the postcard at bytes[0, size) to out, or up to the damage and then
// one line "damaged at offset N: reason" to err. Bytes after the postcard are
// counted in a last line. Returns 0 well-formed, 1 damaged.
int print_tree(const unsigned char* bytes, uint32_t size, FILE* out, FILE* err);
// The same for bytes that begin at offset base of the input: the offsets of
// damage are given in the input.
int print_tree_at(const unsigned char* bytes, uint32_t size, uint64_t base, FILE* out, FILE* err);

// The last line for count bytes that follow the postcard; at_least when
// counting stopped before the input's end.
void print_ignored(uint64_t count, bool at_least, FILE* out);

}  // namespace postcard_dump

#endif  // OMBRIX_TOOLS_POSTCARD_PRINTER_H
