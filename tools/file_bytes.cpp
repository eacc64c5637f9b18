/*
 * Reads a stream in pieces of at most 4096 bytes onto the end of a vector until it holds the
 * wanted total, counting bytes it already held.
 */
#include "file_bytes.h"

bool read_up_to(FILE* in, uint64_t want, std::vector<unsigned char>* bytes) {
  unsigned char chunk[4096];
  while (bytes->size() < want) {
    const uint64_t left = want - bytes->size();
    const size_t n = fread(chunk, 1, left < sizeof chunk ? static_cast<size_t>(left) : sizeof chunk, in);
    if (n == 0) break;
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  // The end of the input is no error, so a true result can still leave fewer than want bytes.
  return ferror(in) == 0;
}
