// Writes the field tools' test trace (field_trace.h) to the file named by its
// argument, for checks that run the tools as programs; with --threads N, a
// capture of N overlapping callers instead.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "field_trace.h"

int main(int argc, char** argv) {
  const bool threaded = argc == 4 && strcmp(argv[1], "--threads") == 0;
  if (argc != 2 && !threaded) {
    fprintf(stderr, "usage: %s [--threads N] FILE\n", argv[0]);
    return 2;
  }
  const char* path = argv[argc - 1];
  const std::vector<uint8_t> trace =
      threaded ? trace_test::threaded_trace(static_cast<uint32_t>(atoi(argv[2])), 5) : trace_test::field_trace();
  FILE* out = fopen(path, "wb");
  if (out == nullptr || fwrite(trace.data(), 1, trace.size(), out) != trace.size() || fclose(out) != 0) {
    perror(path);
    return 2;
  }
  return 0;
}
