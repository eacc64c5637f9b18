// Prints the fields of a postcard as an indented tree: name, type, value;
// arrays with their elements and nested cards with their own fields.
//
//   postcard_dump [FILE]            FILE omitted or "-": standard input
//   postcard_dump --trace [FILE]    cards back to back, each with its index
//   postcard_dump --modem [FILE]    a trace, with the modem records decoded
//   postcard_dump --summary [FILE]  a trace, one line per exchange
//   postcard_dump --explain [N] [FILE]  a paragraph per call, or for call N
//   postcard_dump --json | --csv | --geojson [FILE]  exports for scripts and maps
//   postcard_dump --html PAGE [FILE]    a self-contained page drawing the trace
//   postcard_dump --trace-events [FILE] Trace Event JSON for Perfetto and Chrome
//   postcard_dump --calls [FILE]        the calls to re-run and what Java got
//   postcard_dump --reference TRACK [--summary | --explain [N] | --json | --csv |
//                 --geojson | --html PAGE] [FILE]  fixes against a reference track
//   postcard_dump MODE FILE.1 FILE      a rotated pair, read in order as one
//                                       capture (every exchange mode)
//
// The exchange modes stream the trace card by card, so a trace of any size
// is read in one pass with memory bounded by its largest card.
//
// Exit status: 0 the postcard is well-formed, 1 it is damaged (the offset
// and the reason go to standard error, after the fields read up to there),
// 2 the input could not be read or is not a trace (or not a rotated pair),
// the output could not be written or the reference track was refused.
#include <errno.h>
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "call_plan_export.h"
#include "csv_export.h"
#include "explain_printer.h"
#include "file_bytes.h"
#include "geojson_export.h"
#include "html_report.h"
#include "json_export.h"
#include "page_file.h"
#include "postcard_printer.h"
#include "reference_sink.h"
#include "reference_track.h"
#include "serial/serial_internal.h"
#include "summary_printer.h"
#include "trace_events_export.h"
#include "trace_pairing.h"
#include "trace_printer.h"
#include "vx_loc_fw/serial.h"

namespace {

// No more than this is read of one card: a length word may promise up to 4
// GiB, and an endless input (a device, a pipe) must not be taken in whole. Far above any
// card the framework writes, and well within a 32-bit process.
const uint32_t kReadLimit = 64u << 20;

// Reads the postcard: its length word, then as many bytes as that declares,
// within the limit.
bool read_postcard(FILE* in, std::vector<unsigned char>* bytes) {
  if (!read_up_to(in, vx_loc_fw::kPostcardLengthWordSize, bytes)) return false;
  if (bytes->size() < vx_loc_fw::kPostcardLengthWordSize) return true;
  const uint64_t declared =
      static_cast<uint64_t>(vx_loc_fw::load_le32(bytes->data())) + vx_loc_fw::kPostcardLengthWordSize;
  return read_up_to(in, declared < kReadLimit ? declared : kReadLimit, bytes);
}

// Counts the bytes left in in, up to limit; false on a read error.
bool count_rest(FILE* in, uint64_t limit, uint64_t* count) {
  unsigned char chunk[4096];
  size_t n;
  while (*count < limit && (n = fread(chunk, 1, sizeof chunk, in)) > 0) *count += n;
  return ferror(in) == 0;
}

// "123" as a call number; false for anything else, 0 included.
bool call_number(const char* text, uint64_t* call) {
  if (text[0] < '1' || text[0] > '9' || strlen(text) > 18) return false;
  for (const char* p = text; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  *call = strtoull(text, nullptr, 10);
  return true;
}

enum Mode { kCard, kTrace, kModem, kSummary, kExplain, kJson, kCsv, kGeoJson, kHtml, kCalls, kTraceEvents, kReference };

// The reference track of --reference, and the name it was given by.
struct Reference {
  const ombrix_track::ReferenceTrack* track = nullptr;
  const char* name = nullptr;
};

// The modes that pair the trace's exchanges, streamed from ins (one trace,
// or the two files of a rotated pair, older first).
int run_exchanges(Mode mode, uint64_t only_call, const char* page, const Reference& reference, const char* const* paths,
                  FILE* const* ins, int count) {
  FILE* out = stdout;
  if (mode == kHtml) {
    // The newer file of a pair must not be the page either; the older one
    // open_page_file checks itself.
    struct stat page_info, trace_info;
    if (count == 2 && stat(page, &page_info) == 0 && fstat(fileno(ins[1]), &trace_info) == 0 &&
        page_info.st_dev == trace_info.st_dev && page_info.st_ino == trace_info.st_ino) {
      fprintf(stderr, "%s: is the trace itself; the page needs a file of its own\n", page);
      return 2;
    }
    out = open_page_file(page, ins[0], stderr);
    if (out == nullptr) return 2;
  }
  const char* path = paths[count - 1];
  trace_tools::SummaryPrinter summary(out, stderr);
  trace_tools::ExplainPrinter explain(only_call, out, stderr);
  trace_tools::JsonExport json(out);
  ombrix_trace::ExchangeSink* sink = &summary;
  std::unique_ptr<ombrix_trace::ExchangeSink> owned;
  trace_tools::HtmlReport* html = nullptr;
  if (mode == kExplain) {
    sink = &explain;
  } else if (mode == kJson) {
    sink = &json;
  } else if (mode == kCsv) {
    owned.reset(new trace_tools::CsvExport(out, reference.track != nullptr));
  } else if (mode == kGeoJson) {
    owned.reset(new trace_tools::GeoJsonExport(out, stderr));
  } else if (mode == kCalls) {
    owned.reset(new trace_tools::CallPlanExport(out));
  } else if (mode == kTraceEvents) {
    owned.reset(new trace_tools::TraceEventsExport(out, stderr));
  } else if (mode == kHtml) {
    html = new trace_tools::HtmlReport(out, stderr, strcmp(path, "-") == 0 ? "standard input" : path);
    owned.reset(html);
  } else if (mode == kReference) {
    owned.reset(new trace_tools::ReportOnlySink(stderr));
  }
  if (owned != nullptr) sink = owned.get();
  std::unique_ptr<trace_tools::ReferenceSink> compared;
  if (reference.track != nullptr) {
    // The report closes the text modes (but a single call's paragraph), is a
    // line of the JSON export and a part of the page; the table and the map
    // carry only each fix's error.
    trace_tools::ReferenceReport report = trace_tools::kReportNone;
    if (mode == kSummary || mode == kReference || (mode == kExplain && only_call == 0)) report = trace_tools::kReportText;
    if (mode == kJson) report = trace_tools::kReportJson;
    compared.reset(new trace_tools::ReferenceSink(*reference.track, reference.name, sink, out, report));
    sink = compared.get();
    if (html != nullptr) html->drawReference(compared.get());
  }
  ombrix_trace::TraceStreamSource first(ins[0]);
  int rc = 0;
  if (count == 1) {
    rc = ombrix_trace::pair_trace(&first, sink);
  } else {
    ombrix_trace::TraceStreamSource second(ins[1]);
    bool newer_read = false;
    const char* why = nullptr;
    rc = ombrix_trace::pair_rotated(&first, &second, sink, &newer_read, &why);
    if (rc == ombrix_trace::kPairNotRotated) {
      fprintf(stderr, "%s: does not continue %s as its rotation: %s\n", paths[1], paths[0], why);
    } else if (rc == ombrix_trace::kPairNotATrace) {
      path = paths[0];
    } else if (!newer_read && rc != ombrix_trace::kPairReadError) {
      fprintf(stderr, "%s: not read, since %s is damaged before its end\n", paths[1], paths[0]);
    }
  }
  if (rc == ombrix_trace::kPairReadError) fprintf(stderr, "%s: read error: %s\n", path, strerror(errno));
  if (rc == ombrix_trace::kPairNotATrace) {
    fprintf(stderr, "%s: not a trace: its first card is no card of a capture\n", path);
  }
  if (rc == ombrix_trace::kPairOutOfMemory) fprintf(stderr, "%s: out of memory while pairing the trace\n", path);
  // Every way of not getting the input read is exit status 2.
  if (rc > ombrix_trace::kPairDamaged) rc = 2;
  if (mode == kExplain && only_call != 0 && !explain.found() && rc == 0) {
    fprintf(stderr, "the trace holds no call %" PRIu64 "\n", only_call);
    rc = 1;
  }
  // Output that did not reach its reader is no success (a full disk, a
  // closed pipe).
  if (fflush(out) != 0 || ferror(out) != 0 || (out != stdout && fclose(out) != 0)) {
    fprintf(stderr, "write error: %s\n", strerror(errno));
    rc = 2;
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  static const char kUsage[] =
      "usage: %s [--trace | --modem | --summary | --explain [N] | --json | --csv |\n"
      "        --geojson | --html PAGE | --trace-events | --calls] [--reference TRACK]\n"
      "        [FILE | FILE.1 FILE]   (no FILE or \"-\": standard input; FILE.1 FILE: a\n"
      "        rotated pair, read as one capture, in every mode but the tree, --trace\n"
      "        and --modem)\n"
      "Prints the postcard's fields as a tree: name, type, value.\n"
      "  --trace    FILE holds postcards back to back (a captured modem exchange):\n"
      "             each is printed with its index and offset\n"
      "  --modem    as --trace, with the records of requests 57 and 71 and of\n"
      "             indications 103 and 131 decoded field by field\n"
      "  --summary  one line per exchange of a trace: time, id, status, fix, round trip\n"
      "  --explain [N]  a paragraph per call (or call N only): method and code, request,\n"
      "             answer or time-out, late answers, settings, wall-clock times\n"
      "  --json     one JSON object per line: exchanges, late answers, callbacks\n"
      "  --csv      one row per exchange, after a header row\n"
      "  --geojson  fixes and injected positions as a GeoJSON FeatureCollection\n"
      "  --html PAGE  writes PAGE (never through a symbolic link): a page to investigate\n"
      "             with: zoomable timeline per thread, table of calls, round trips, map\n"
      "  --trace-events  Trace Event JSON (open it in ui.perfetto.dev or chrome://tracing):\n"
      "             calls, answers and their flows, time-outs, on the boot-time clock\n"
      "  --calls    the native calls and what Java received, one line per request,\n"
      "             for scripts/rerun-trace.sh\n"
      "  --reference TRACK  compares each fix with a reference track (GPX 1.1 or CSV\n"
      "             time,lat,lon): alone, a report of error percentiles, fixes within\n"
      "             their uncertainty, largest errors and availability; with --summary,\n"
      "             --explain, --json, --csv, --geojson or --html, each fix's error as well\n"
      "Exit status: 0 well-formed, 1 damaged (offset and reason on standard error),\n"
      "2 the input could not be read or is not a trace, the output not written or\n"
      "the reference track not used.\n";
  Mode mode = kCard;
  uint64_t only_call = 0;
  const char* page = nullptr;
  const char* track_path = nullptr;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] != '\0'; ++arg) {
    if (strcmp(argv[arg], "--help") == 0 || strcmp(argv[arg], "-h") == 0) {
      printf(kUsage, argv[0]);
      return 0;
    }
    if (strcmp(argv[arg], "--reference") == 0 && arg + 1 < argc && track_path == nullptr) {
      track_path = argv[++arg];
      continue;
    }
    if (mode != kCard) break;  // one mode only
    if (strcmp(argv[arg], "--trace") == 0) {
      mode = kTrace;
    } else if (strcmp(argv[arg], "--modem") == 0) {
      mode = kModem;
    } else if (strcmp(argv[arg], "--summary") == 0) {
      mode = kSummary;
    } else if (strcmp(argv[arg], "--explain") == 0) {
      mode = kExplain;
      if (arg + 1 < argc && call_number(argv[arg + 1], &only_call)) ++arg;
    } else if (strcmp(argv[arg], "--json") == 0) {
      mode = kJson;
    } else if (strcmp(argv[arg], "--csv") == 0) {
      mode = kCsv;
    } else if (strcmp(argv[arg], "--geojson") == 0) {
      mode = kGeoJson;
    } else if (strcmp(argv[arg], "--calls") == 0) {
      mode = kCalls;
    } else if (strcmp(argv[arg], "--trace-events") == 0) {
      mode = kTraceEvents;
    } else if (strcmp(argv[arg], "--html") == 0 && arg + 1 < argc) {
      mode = kHtml;
      page = argv[++arg];
    } else {
      break;
    }
  }
  // Two files only as a rotated pair, and only for the exchange modes.
  const int files = argc - arg;
  const bool exchange_mode = mode >= kSummary || (mode == kCard && track_path != nullptr);
  bool bad_files = files > 2 || (files == 2 && !exchange_mode);
  for (int i = arg; i < argc && !bad_files; ++i) {
    bad_files = argv[i][0] == '-' && (argv[i][1] != '\0' || files == 2);
  }
  if (bad_files) {
    fprintf(stderr, kUsage, argv[0]);
    return 2;
  }
  ombrix_track::ReferenceTrack track;
  Reference reference;
  if (track_path != nullptr) {
    if (mode == kCard) mode = kReference;
    if (mode == kTrace || mode == kModem || mode == kCalls || mode == kTraceEvents) {
      fprintf(stderr, "--reference goes alone or with --summary, --explain, --json, --csv, --geojson or --html\n");
      return 2;
    }
    std::string error, warning;
    if (!track.load(track_path, &error, &warning)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    if (!warning.empty()) fprintf(stderr, "%s\n", warning.c_str());
    reference.track = &track;
    reference.name = track_path;
  }
  const char* path = arg < argc ? argv[arg] : "-";
  const bool from_stdin = strcmp(path, "-") == 0;
  FILE* in = from_stdin ? stdin : fopen(path, "rb");
  if (in == nullptr) {
    fprintf(stderr, "%s: cannot open: %s\n", path, strerror(errno));
    return 2;
  }
  if (mode == kTrace || mode == kModem) {
    int rc = postcard_dump::print_trace_stream(in, kReadLimit, mode == kModem, stdout, stderr);
    if (rc == 2) fprintf(stderr, "%s: read error: %s\n", path, strerror(errno));
    if (!from_stdin) fclose(in);
    if (fflush(stdout) != 0 || ferror(stdout) != 0) {
      fprintf(stderr, "write error: %s\n", strerror(errno));
      rc = 2;
    }
    return rc;
  }
  if (mode >= kSummary) {
    FILE* ins[2] = {in, nullptr};
    const char* paths[2] = {path, nullptr};
    if (files == 2) {
      paths[1] = argv[arg + 1];
      ins[1] = fopen(paths[1], "rb");
      if (ins[1] == nullptr) {
        fprintf(stderr, "%s: cannot open: %s\n", paths[1], strerror(errno));
        fclose(in);
        return 2;
      }
    }
    int rc = run_exchanges(mode, only_call, page, reference, paths, ins, files == 2 ? 2 : 1);
    if (!from_stdin) fclose(in);
    if (ins[1] != nullptr) fclose(ins[1]);
    return rc;
  }
  std::vector<unsigned char> bytes;
  // A single card is read only as far as its length word declares.
  const bool read_ok = read_postcard(in, &bytes);
  const int read_error = errno;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  int rc = 2;
  if (!read_ok) {
    fprintf(stderr, "%s: read error: %s\n", path, strerror(read_error));
  } else {
    rc = postcard_dump::print_tree(bytes.data(), size, stdout, stderr);
    if (size == kReadLimit && vx_loc_fw::load_le32(bytes.data()) > kReadLimit - vx_loc_fw::kPostcardLengthWordSize) {
      fprintf(stderr, "%s: reading stopped at %u bytes\n", path, kReadLimit);
    }
    uint64_t rest = 0;
    if (rc == 0 && !count_rest(in, kReadLimit, &rest)) {
      fprintf(stderr, "%s: read error: %s\n", path, strerror(errno));
      rc = 2;
    } else if (rest > 0) {
      postcard_dump::print_ignored(rest, rest >= kReadLimit, stdout);
    }
  }
  if (!from_stdin) fclose(in);
  // A tree that did not reach its reader is no success (a full disk, a
  // closed pipe).
  if (fflush(stdout) != 0 || ferror(stdout) != 0) {
    fprintf(stderr, "write error: %s\n", strerror(errno));
    rc = 2;
  }
  return rc;
}
