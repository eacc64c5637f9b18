// See sim_text.h.
#include "sim_text.h"

void sim_escape(const char* text, char* out, size_t size) {
  if (size == 0) return;
  size_t used = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    // The longest escape, \xNN, is four characters, and snprintf adds a NUL.
    char one[5];
    int n;
    if (*p == '"' || *p == '\\') {
      n = snprintf(one, sizeof one, "\\%c", *p);
    } else if (*p >= 0x20 && *p < 0x7f) {
      n = snprintf(one, sizeof one, "%c", *p);
    } else {
      n = snprintf(one, sizeof one, "\\x%02x", *p);
    }
    // Keeps one byte for the NUL and never splits an escape: with size 5, a first \x1b fits (0 + 4
    // < 5), and anything after it stops the loop (4 + 1 >= 5).
    if (used + static_cast<size_t>(n) >= size) break;
    for (int k = 0; k < n; ++k) out[used++] = one[k];
  }
  out[used] = '\0';
}

void sim_put_escaped(const char* text, FILE* out) {
  char chunk[sim_escaped_size(1)];
  for (const char* p = text; *p != 0; ++p) {
    const char one[2] = {*p, '\0'};
    sim_escape(one, chunk, sizeof chunk);
    fputs(chunk, out);
  }
}
