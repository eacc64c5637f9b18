// Writes the field tools' test trace (field_trace.h) to the file named by its
// argument, for checks that run the tools as programs.
#include <stdio.h>

#include "field_trace.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> trace = trace_test::field_trace();
  FILE* out = fopen(argv[1], "wb");
  if (out == nullptr || fwrite(trace.data(), 1, trace.size(), out) != trace.size() || fclose(out) != 0) {
    perror(argv[1]);
    return 2;
  }
  return 0;
}
