// The trace side of postcard_dump: a file of postcards back to back, as the
// adaptor captures its exchange with the modem (trace_format.h).
#ifndef OMBRIX_TOOLS_TRACE_PRINTER_H
#define OMBRIX_TOOLS_TRACE_PRINTER_H

#include <stdint.h>
#include <stdio.h>

namespace postcard_dump {

// Prints every card of bytes[0, size) with its index and offset, each as a
// tree; with modem, the records inside are decoded below their card. Stops at
// the first damaged card, reported as print_tree reports it. Returns 0 when
// every card is well-formed, 1 at damage.
int print_trace(const unsigned char* bytes, uint64_t size, bool modem, FILE* out, FILE* err);
// The same, read from in one card at a time, each within card_limit bytes,
// so a trace of any length is printed with bounded memory. Returns 0, 1 at
// damage, 2 on a read error.
int print_trace_stream(FILE* in, uint32_t card_limit, bool modem, FILE* out, FILE* err);

}  // namespace postcard_dump

#endif  // OMBRIX_TOOLS_TRACE_PRINTER_H
