// Writing text that came from a file or the environment to the simulator's
// reports: printable ASCII as it is, quote and backslash behind a backslash,
// every other byte as \xNN, as postcard_dump prints names. No byte of a file
// reaches the terminal raw (an escape sequence cannot steer it).
#ifndef OMBRIX_MODEM_SIM_SIM_TEXT_H
#define OMBRIX_MODEM_SIM_SIM_TEXT_H

#include <stddef.h>
#include <stdio.h>

// Room that escaping n bytes may need, with the terminating NUL.
constexpr size_t sim_escaped_size(size_t n) { return 4 * n + 1; }

// Writes text escaped into out (always NUL-terminated when size > 0; cut
// short at a whole escape when out is too small).
void sim_escape(const char* text, char* out, size_t size);
void sim_put_escaped(const char* text, FILE* out);

#endif  // OMBRIX_MODEM_SIM_SIM_TEXT_H
