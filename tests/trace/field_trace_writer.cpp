// Writes the field tools' test trace (field_trace.h) to the file named by its
// argument, for checks that run the tools as programs; with --threads N, a
// capture of N overlapping callers making M calls each (5 by default) instead,
// written round by round so that a capture of any size can be made; with
// --edges, --first-version, --late-answers or --identity, edge_trace(),
// first_version_trace(), late_answer_trace() or field_trace_with_identity()
// (the field trace's calls behind a header that names the trace with
// hostile texts); with --frozen V BYTES, about BYTES of cards of format
// version V (1 or 2) whose times never advance: requests that nothing
// answers, each followed by an answer that matches no request (of another
// id, or naming a sequence number no request has), the worst a pairer can
// be given; with --reference, reference_trace() and its track in FILE.gpx.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "field_trace.h"

namespace {

bool put(FILE* out, const std::vector<uint8_t>& bytes) {
  return fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

bool frozen(FILE* out, int version, uint64_t bytes) {
  uint64_t written = 0;
  if (version == 2) {
    const std::vector<uint8_t> header = trace_test::threaded_header();
    if (!put(out, header)) return false;
    written += header.size();
  }
  for (uint64_t seq = 1; written < bytes; ++seq) {
    trace_test::Card2 c{kTraceRequest, 131, trace_test::kFieldBootMs, version == 2 ? 11u : 0u,
                        version == 2 ? seq : 0, trace_test::word_bytes()};
    trace_test::Card2 a{kTraceAnswer, version == 2 ? 131u : 103u, trace_test::kFieldBootMs, 20,
                        version == 2 ? seq + (1ull << 40) : 0, trace_test::status_bytes(0)};
    const std::vector<uint8_t> request = trace_test::card2(c), answer = trace_test::card2(a);
    if (!put(out, request) || !put(out, answer)) return false;
    written += request.size() + answer.size();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool threaded = (argc == 4 || argc == 6) && strcmp(argv[1], "--threads") == 0 &&
                        (argc == 4 || strcmp(argv[3], "--calls") == 0);
  const bool edges = argc == 3 && strcmp(argv[1], "--edges") == 0;
  const bool first_version = argc == 3 && strcmp(argv[1], "--first-version") == 0;
  const bool late_answers = argc == 3 && strcmp(argv[1], "--late-answers") == 0;
  const bool identity = argc == 3 && strcmp(argv[1], "--identity") == 0;
  const bool freeze = argc == 5 && strcmp(argv[1], "--frozen") == 0 && (atoi(argv[2]) == 1 || atoi(argv[2]) == 2);
  const bool reference = argc == 3 && strcmp(argv[1], "--reference") == 0;
  if (argc != 2 && !threaded && !edges && !first_version && !late_answers && !identity && !freeze && !reference) {
    fprintf(stderr,
            "usage: %s [--threads N [--calls M] | --edges | --first-version | --late-answers | --identity |\n"
            "        --frozen 1|2 BYTES | --reference] FILE\n",
            argv[0]);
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
  } else if (ok && freeze) {
    ok = frozen(out, atoi(argv[2]), strtoull(argv[3], nullptr, 10));
  } else if (ok && reference) {
    const std::string track_path = std::string(path) + ".gpx";
    FILE* track = fopen(track_path.c_str(), "wb");
    ok = track != nullptr && fputs(trace_test::reference_track_gpx(), track) >= 0;
    ok = track != nullptr && fclose(track) == 0 && ok && put(out, trace_test::reference_trace());
  } else if (ok) {
    ok = put(out, edges           ? trace_test::edge_trace()
                  : first_version ? trace_test::first_version_trace()
                  : late_answers  ? trace_test::late_answer_trace()
                  : identity      ? trace_test::field_trace_with_identity()
                                  : trace_test::field_trace());
  }
  if (out == nullptr || !ok || fclose(out) != 0) {
    perror(path);
    return 2;
  }
  return 0;
}
