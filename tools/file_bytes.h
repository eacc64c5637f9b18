// Reading a file in pieces of a size the caller bounds, for the printers that
// must not take in an endless input (a device, a pipe) whole.
#ifndef OMBRIX_TOOLS_FILE_BYTES_H
#define OMBRIX_TOOLS_FILE_BYTES_H

#include <stdint.h>
#include <stdio.h>

#include <vector>

// Appends bytes from in until bytes holds want of them or the input ends;
// false on a read error.
bool read_up_to(FILE* in, uint64_t want, std::vector<unsigned char>* bytes);

#endif  // OMBRIX_TOOLS_FILE_BYTES_H
