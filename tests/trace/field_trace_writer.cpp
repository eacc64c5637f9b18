// Writes the field tools' test trace (field_trace.h) to the file named by its
// argument, for checks that run the tools as programs; with --threads N, a
// capture of N overlapping callers making M calls each (5 by default) instead,
// written round by round so that a capture of any size can be made; with
// --edges, --first-version or --identity, edge_trace(), first_version_trace()
// or field_trace_with_identity() (the same calls behind a header that names
// the trace with hostile texts).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "field_trace.h"

namespace {

bool put(FILE* out, const std::vector<uint8_t>& bytes) {
  return fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  const bool threaded = (argc == 4 || argc == 6) && strcmp(argv[1], "--threads") == 0 &&
                        (argc == 4 || strcmp(argv[3], "--calls") == 0);
  const bool edges = argc == 3 && strcmp(argv[1], "--edges") == 0;
  const bool first_version = argc == 3 && strcmp(argv[1], "--first-version") == 0;
  const bool identity = argc == 3 && strcmp(argv[1], "--identity") == 0;
  if (argc != 2 && !threaded && !edges && !first_version && !identity) {
    fprintf(stderr, "usage: %s [--threads N [--calls M] | --edges | --first-version | --identity] FILE\n", argv[0]);
    return 2;
  }
  const char* path = argv[argc - 1];
  FILE* out = fopen(path, "wb");
  bool ok = out != nullptr;
  if (ok && threaded) {
    const uint32_t threads = static_cast<uint32_t>(atoi(argv[2]));
    const uint32_t calls = argc == 6 ? static_cast<uint32_t>(atoi(argv[4])) : 5;
    uint64_t seq = 0;
    ok = put(out, trace_test::threaded_header());
    for (uint32_t call = 0; ok && call < calls; ++call) ok = put(out, trace_test::threaded_round(threads, call, &seq));
  } else if (ok) {
    ok = put(out, edges           ? trace_test::edge_trace()
                  : first_version ? trace_test::first_version_trace()
                  : identity      ? trace_test::field_trace_with_identity()
                                  : trace_test::field_trace());
  }
  if (out == nullptr || !ok || fclose(out) != 0) {
    perror(path);
    return 2;
  }
  return 0;
}
