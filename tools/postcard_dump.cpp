// Prints the fields of a postcard as an indented tree: name, type, value;
// arrays with their elements and nested cards with their own fields.
//
//   postcard_dump [FILE]            FILE omitted or "-": standard input
//   postcard_dump --trace [FILE]    cards back to back, each with its index
//   postcard_dump --modem [FILE]    a trace, with the modem records decoded
//   postcard_dump --summary [FILE]  a trace, one line per exchange
//   postcard_dump --explain [N] [FILE]  a paragraph per call, or for call N
//   postcard_dump --json | --csv | --geojson [FILE]  exports for scripts and maps
//   postcard_dump --json-split DIR [FILE...]  the JSON lines, a file per type
//   postcard_dump --fleet [FILE...]     one JSON line per trace
//   postcard_dump --html PAGE [FILE]    a self-contained page drawing the trace
//   postcard_dump --trace-events [FILE] Trace Event JSON for Perfetto and Chrome
//   postcard_dump --calls [FILE]        the calls to re-run and what Java got
//   postcard_dump --reference TRACK [--summary | --explain [N] | --json | --csv |
//                 --geojson | --html PAGE] [FILE]  fixes against a reference track
//   postcard_dump MODE FILE.1 FILE      a rotated pair, read in order as one
//                                       capture (every mode but the tree)
//
// The exchange modes stream the trace card by card, so a trace of any size
// is read in one pass with memory bounded by its largest card (--fleet also
// keeps the round trips of the trace it reads: fleet_summary.h). Several
// traces, named as files or directories, are read in parallel with -j N
// (ordered_jobs.h).
//
// Exit status: 0 the postcard is well-formed, 1 it is damaged (the offset
// and the reason go to standard error, after the fields read up to there),
// 2 the input could not be read, is not a trace (or not a rotated pair) or
// is of a newer trace format, the output could not be written or the
// reference track was refused; of several traces, the highest.
#include <errno.h>
#include <inttypes.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "call_plan_export.h"
#include "csv_export.h"
#include "explain_printer.h"
#include "file_bytes.h"
#include "fleet_summary.h"
#include "geojson_export.h"
#include "html_report.h"
#include "json_export.h"
#include "json_split.h"
#include "ordered_jobs.h"
#include "page_file.h"
#include "postcard_printer.h"
#include "reference_sink.h"
#include "reference_track.h"
#include "serial/serial_internal.h"
#include "sink_pair.h"
#include "summary_printer.h"
#include "trace_events_export.h"
#include "trace_format.h"
#include "trace_inputs.h"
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

enum Mode {
  kCard, kTrace, kModem, kSummary, kExplain, kJson, kJsonSplit, kFleet, kCsv, kGeoJson, kHtml, kCalls, kTraceEvents,
  kReference
};

// The reference track of --reference, and the name it was given by.
struct Reference {
  const ombrix_track::ReferenceTrack* track = nullptr;
  const char* name = nullptr;
};

// What the command line asks for.
struct Request {
  Mode mode = kCard;
  uint64_t only_call = 0;
  const char* page = nullptr;
  const char* track_path = nullptr;
  const char* split_dir = nullptr;
  unsigned jobs = 0;  // 0: one per CPU the process may run on
  std::vector<std::string> names;
};

// The modes that read one trace at a time and write a whole of their own
// (a tree, a table, a map, a page, a plan, a trace event document): never
// more than one input.
bool takes_one_trace(const Request& r) {
  return r.mode == kCard || r.mode == kCsv || r.mode == kGeoJson || r.mode == kHtml || r.mode == kCalls ||
         r.mode == kTraceEvents || (r.mode == kExplain && r.only_call != 0);
}

// The modes whose output is text for a person: each of several traces gets
// a heading.
bool is_text(Mode mode) { return mode == kTrace || mode == kModem || mode == kSummary || mode == kExplain; }

unsigned cpu_count() {
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) return static_cast<unsigned>(CPU_COUNT(&cpus));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

// "-j N": 1 to 1024 workers.
bool job_count(const char* text, unsigned* jobs) {
  uint64_t n = 0;
  if (!call_number(text, &n) || n > 1024) return false;
  *jobs = static_cast<unsigned>(n);
  return true;
}

// The files of one trace, opened; standard input for "-".
class OpenTrace {
 public:
  OpenTrace() = default;
  ~OpenTrace() {
    for (FILE* f : files) {
      if (f != stdin) fclose(f);
    }
  }
  OpenTrace(const OpenTrace&) = delete;
  OpenTrace& operator=(const OpenTrace&) = delete;

  // False, with the reason on err, when a file cannot be opened.
  bool open(const trace_tools::TraceInput& input, FILE* err) {
    for (const std::string& path : input.paths) {
      FILE* f = path == "-" ? stdin : fopen(path.c_str(), "rb");
      if (f == nullptr) {
        fprintf(err, "%s: cannot open: %s\n", path.c_str(), strerror(errno));
        return false;
      }
      files.push_back(f);
    }
    return true;
  }

  std::vector<FILE*> files;
};

// The modes that pair the trace's exchanges, streamed from the files of
// input; their lines go to outs, their messages to err.
int run_exchanges(const Request& request, const Reference& reference, const trace_tools::TraceInput& input,
                  FILE* const* outs, FILE* err) {
  OpenTrace trace;
  if (!trace.open(input, err)) return 2;
  const Mode mode = request.mode;
  FILE* out = outs[0];
  FILE* page = nullptr;
  if (mode == kHtml) {
    // The newer file of a pair must not be the page either; the older one
    // open_page_file checks itself.
    struct stat page_info, trace_info;
    if (trace.files.size() == 2 && stat(request.page, &page_info) == 0 &&
        fstat(fileno(trace.files[1]), &trace_info) == 0 && page_info.st_dev == trace_info.st_dev &&
        page_info.st_ino == trace_info.st_ino) {
      fprintf(err, "%s: is the trace itself; the page needs a file of its own\n", request.page);
      return 2;
    }
    out = page = open_page_file(request.page, trace.files[0], err);
    if (out == nullptr) return 2;
  }
  const trace_tools::JsonStreams streams = mode == kJsonSplit ? trace_tools::streams_of(outs, reference.track != nullptr)
                                                              : trace_tools::JsonStreams::all(out);
  trace_tools::SummaryPrinter summary(out, err);
  trace_tools::ExplainPrinter explain(request.only_call, out, err);
  trace_tools::JsonExport json(streams);
  trace_tools::FleetSummary fleet(mode == kJsonSplit ? streams.trace : out);
  trace_tools::SinkPair split(&json, &fleet);
  ombrix_trace::ExchangeSink* sink = &summary;
  std::unique_ptr<ombrix_trace::ExchangeSink> owned;
  trace_tools::HtmlReport* html = nullptr;
  if (mode == kExplain) {
    sink = &explain;
  } else if (mode == kJson) {
    sink = &json;
  } else if (mode == kJsonSplit) {
    sink = &split;
  } else if (mode == kFleet) {
    sink = &fleet;
  } else if (mode == kCsv) {
    owned.reset(new trace_tools::CsvExport(out, reference.track != nullptr));
  } else if (mode == kGeoJson) {
    owned.reset(new trace_tools::GeoJsonExport(out, err));
  } else if (mode == kCalls) {
    owned.reset(new trace_tools::CallPlanExport(out));
  } else if (mode == kTraceEvents) {
    owned.reset(new trace_tools::TraceEventsExport(out, err));
  } else if (mode == kHtml) {
    html = new trace_tools::HtmlReport(out, err, input.name == "-" ? "standard input" : input.name.c_str());
    owned.reset(html);
  } else if (mode == kReference) {
    owned.reset(new trace_tools::ReportOnlySink(err));
  }
  if (owned != nullptr) sink = owned.get();
  std::unique_ptr<trace_tools::ReferenceSink> compared;
  if (reference.track != nullptr) {
    // The report closes the text modes (but a single call's paragraph), is a
    // line of the JSON export and a part of the page; the table and the map
    // carry only each fix's error.
    trace_tools::ReferenceReport report = trace_tools::kReportNone;
    if (mode == kSummary || mode == kReference || (mode == kExplain && request.only_call == 0)) {
      report = trace_tools::kReportText;
    }
    if (mode == kJson || mode == kJsonSplit) report = trace_tools::kReportJson;
    compared.reset(new trace_tools::ReferenceSink(*reference.track, reference.name, sink,
                                                  mode == kJsonSplit ? streams.reference : out, report));
    sink = compared.get();
    if (html != nullptr) html->drawReference(compared.get());
  }
  const char* const older = input.paths[0].c_str();
  const char* path = input.paths.back().c_str();
  ombrix_trace::TraceStreamSource first(trace.files[0]);
  ombrix_trace::PairNotes notes;
  int rc = 0;
  if (trace.files.size() == 1) {
    rc = ombrix_trace::pair_trace(&first, sink, &notes);
  } else {
    ombrix_trace::TraceStreamSource second(trace.files[1]);
    rc = ombrix_trace::pair_rotated(&first, &second, sink, &notes);
    if (rc == ombrix_trace::kPairNotRotated) {
      fprintf(err, "%s: does not continue %s as its rotation: %s\n", path, older, notes.why);
    } else if (rc == ombrix_trace::kPairNotATrace) {
      path = older;
    } else if (!notes.newer_read && rc != ombrix_trace::kPairReadError && rc != ombrix_trace::kPairNewerVersion) {
      fprintf(err, "%s: not read, since %s is damaged before its end\n", path, older);
    }
  }
  if (rc == ombrix_trace::kPairReadError) fprintf(err, "%s: read error: %s\n", path, strerror(errno));
  if (rc == ombrix_trace::kPairNotATrace) fprintf(err, "%s: not a trace: its first card is no card of a capture\n", path);
  if (rc == ombrix_trace::kPairOutOfMemory) fprintf(err, "%s: out of memory while pairing the trace\n", path);
  if (rc == ombrix_trace::kPairNewerVersion) {
    // What a newer writer meant is not guessed at: refused from there on.
    fprintf(err, "%s: written in trace format version %" PRIu32 "; this postcard_dump reads versions 1 to %" PRIu32 "\n",
            input.name.c_str(), notes.newer_version, kTraceFormatVersion);
  }
  // Every way of not getting the input read is exit status 2.
  if (rc > ombrix_trace::kPairDamaged) rc = 2;
  if (mode == kExplain && request.only_call != 0 && !explain.found() && rc == 0) {
    fprintf(err, "the trace holds no call %" PRIu64 "\n", request.only_call);
    rc = 1;
  }
  // A page that did not reach its file is no success (a full disk).
  if (page != nullptr && (fflush(page) != 0 || ferror(page) != 0 || fclose(page) != 0)) {
    fprintf(err, "%s: write error: %s\n", request.page, strerror(errno));
    rc = 2;
  }
  return rc;
}

// --trace and --modem: every card of each file of input.
int run_cards(const Request& request, const trace_tools::TraceInput& input, FILE* out, FILE* err) {
  OpenTrace trace;
  if (!trace.open(input, err)) return 2;
  int worst = 0;
  for (size_t i = 0; i < trace.files.size(); ++i) {
    const char* path = input.paths[i].c_str();
    if (trace.files.size() > 1) fprintf(out, "%s:\n", path);
    const int rc = postcard_dump::print_trace_stream(trace.files[i], kReadLimit, request.mode == kModem, out, err);
    if (rc == 2) fprintf(err, "%s: read error: %s\n", path, strerror(errno));
    if (rc > worst) worst = rc;
  }
  return worst;
}

// The single card of the default mode.
int run_card(const char* path, FILE* out, FILE* err) {
  const bool from_stdin = strcmp(path, "-") == 0;
  FILE* in = from_stdin ? stdin : fopen(path, "rb");
  if (in == nullptr) {
    fprintf(err, "%s: cannot open: %s\n", path, strerror(errno));
    return 2;
  }
  std::vector<unsigned char> bytes;
  // A single card is read only as far as its length word declares.
  const bool read_ok = read_postcard(in, &bytes);
  const int read_error = errno;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  int rc = 2;
  if (!read_ok) {
    fprintf(err, "%s: read error: %s\n", path, strerror(read_error));
  } else {
    rc = postcard_dump::print_tree(bytes.data(), size, out, err);
    if (size == kReadLimit && vx_loc_fw::load_le32(bytes.data()) > kReadLimit - vx_loc_fw::kPostcardLengthWordSize) {
      fprintf(err, "%s: reading stopped at %u bytes\n", path, kReadLimit);
    }
    uint64_t rest = 0;
    if (rc == 0 && !count_rest(in, kReadLimit, &rest)) {
      fprintf(err, "%s: read error: %s\n", path, strerror(errno));
      rc = 2;
    } else if (rest > 0) {
      postcard_dump::print_ignored(rest, rest >= kReadLimit, out);
    }
  }
  if (!from_stdin) fclose(in);
  return rc;
}

// One trace, in the request's mode.
int run_one(const Request& request, const Reference& reference, const trace_tools::TraceInput& input, bool heading,
            FILE* const* outs, FILE* err) {
  if (heading) {
    fputs("==> ", outs[0]);
    trace_tools::put_escaped(input.name.c_str(), outs[0]);
    fputs(" <==\n", outs[0]);
  }
  if (request.mode == kTrace || request.mode == kModem) return run_cards(request, input, outs[0], err);
  if (request.mode == kCard) return run_card(input.paths[0].c_str(), outs[0], err);
  return run_exchanges(request, reference, input, outs, err);
}

}  // namespace

int main(int argc, char** argv) {
  static const char kUsage[] =
      "usage: %s [--trace | --modem | --summary | --explain [N] | --json |\n"
      "        --json-split DIR | --fleet | --csv | --geojson | --html PAGE |\n"
      "        --trace-events | --calls] [--reference TRACK] [-j N] [FILE | DIR]...\n"
      "        (no FILE or \"-\": standard input)\n"
      "Prints the postcard's fields as a tree: name, type, value.\n"
      "  --trace    FILE holds postcards back to back (a captured modem exchange):\n"
      "             each is printed with its index and offset\n"
      "  --modem    as --trace, with the records of requests 57 and 71 and of\n"
      "             indications 103 and 131 decoded field by field\n"
      "  --summary  one line per exchange of a trace: time, id, status, fix, round trip\n"
      "  --explain [N]  a paragraph per call (or call N only): method and code, request,\n"
      "             answer or time-out, late answers, settings, wall-clock times\n"
      "  --json     one JSON object per line: headers, exchanges, late answers,\n"
      "             callbacks, the end; each with its schema version and trace id\n"
      "  --json-split DIR  the lines of --json and --fleet, a file per line type in DIR\n"
      "             (headers, exchanges, answers, events, errors, ends, traces .jsonl)\n"
      "  --fleet    one JSON line per trace: identity, times, calls, time-outs, late\n"
      "             answers, round-trip percentiles\n"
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
      "             --explain, --json, --json-split, --csv, --geojson or --html, each\n"
      "             fix's error as well\n"
      "FILE.1 and FILE, named together or in one directory, are a rotated pair, read\n"
      "as one capture in that order, in every mode but the tree.\n"
      "Several traces (files, and directories for their files) go with --trace,\n"
      "--modem, --summary, --explain, --json, --json-split and --fleet: read on -j N\n"
      "threads (default one per CPU), each trace's output together, in the order named.\n"
      "Exit status: 0 well-formed, 1 damaged (offset and reason on standard error),\n"
      "2 the input could not be read, is not a trace or is of a newer trace format,\n"
      "the output not written or the reference track not used; of several traces,\n"
      "the worst.\n";
  Request request;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] != '\0'; ++arg) {
    if (strcmp(argv[arg], "--help") == 0 || strcmp(argv[arg], "-h") == 0) {
      printf(kUsage, argv[0]);
      return 0;
    }
    if (strcmp(argv[arg], "--reference") == 0 && arg + 1 < argc && request.track_path == nullptr) {
      request.track_path = argv[++arg];
      continue;
    }
    if (strncmp(argv[arg], "-j", 2) == 0 && request.jobs == 0) {
      const char* count = argv[arg][2] != '\0' ? argv[arg] + 2 : arg + 1 < argc ? argv[++arg] : "";
      if (!job_count(count, &request.jobs)) {
        fprintf(stderr, "-j needs a number of threads from 1 to 1024, not \"%s\"\n", count);
        return 2;
      }
      continue;
    }
    if (request.mode != kCard) break;  // one mode only
    if (strcmp(argv[arg], "--trace") == 0) {
      request.mode = kTrace;
    } else if (strcmp(argv[arg], "--modem") == 0) {
      request.mode = kModem;
    } else if (strcmp(argv[arg], "--summary") == 0) {
      request.mode = kSummary;
    } else if (strcmp(argv[arg], "--explain") == 0) {
      request.mode = kExplain;
      if (arg + 1 < argc && call_number(argv[arg + 1], &request.only_call)) ++arg;
    } else if (strcmp(argv[arg], "--json") == 0) {
      request.mode = kJson;
    } else if (strcmp(argv[arg], "--json-split") == 0 && arg + 1 < argc) {
      request.mode = kJsonSplit;
      request.split_dir = argv[++arg];
    } else if (strcmp(argv[arg], "--fleet") == 0) {
      request.mode = kFleet;
    } else if (strcmp(argv[arg], "--csv") == 0) {
      request.mode = kCsv;
    } else if (strcmp(argv[arg], "--geojson") == 0) {
      request.mode = kGeoJson;
    } else if (strcmp(argv[arg], "--calls") == 0) {
      request.mode = kCalls;
    } else if (strcmp(argv[arg], "--trace-events") == 0) {
      request.mode = kTraceEvents;
    } else if (strcmp(argv[arg], "--html") == 0 && arg + 1 < argc) {
      request.mode = kHtml;
      request.page = argv[++arg];
    } else {
      break;
    }
  }
  for (int k = arg; k < argc; ++k) {
    if (argv[k][0] == '-' && argv[k][1] != '\0') {
      fprintf(stderr, kUsage, argv[0]);
      return 2;
    }
    request.names.push_back(argv[k]);
  }
  if (request.names.empty()) request.names.push_back("-");
  ombrix_track::ReferenceTrack track;
  Reference reference;
  if (request.track_path != nullptr) {
    if (request.mode == kCard) request.mode = kReference;
    const Mode m = request.mode;
    if (m == kTrace || m == kModem || m == kCalls || m == kTraceEvents || m == kFleet) {
      fprintf(stderr,
              "--reference goes alone or with --summary, --explain, --json, --json-split, --csv, --geojson or "
              "--html\n");
      return 2;
    }
    std::string error, warning;
    if (!track.load(request.track_path, &error, &warning)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    if (!warning.empty()) fprintf(stderr, "%s\n", warning.c_str());
    reference.track = &track;
    reference.name = request.track_path;
  }
  std::vector<trace_tools::TraceInput> inputs;
  std::string error;
  if (!trace_tools::expand_trace_inputs(request.names, !takes_one_trace(request), &inputs, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (inputs.empty()) {
    fprintf(stderr, "no trace file in the directories named\n");
    return 2;
  }
  if (request.mode == kCard && inputs[0].paths.size() > 1) {
    fprintf(stderr, "the tree is of one postcard; a rotated pair goes with the modes that read traces\n");
    return 2;
  }
  if (inputs.size() > 1 && takes_one_trace(request)) {
    fprintf(stderr,
            "this mode reads one trace; several go with --trace, --modem, --summary, --explain (without a call), "
            "--json, --json-split and --fleet\n");
    return 2;
  }
  std::vector<FILE*> finals = {stdout};
  trace_tools::JsonSplitFiles split;
  if (request.mode == kJsonSplit) {
    std::vector<std::string> paths;
    for (const trace_tools::TraceInput& input : inputs) paths.insert(paths.end(), input.paths.begin(), input.paths.end());
    if (!split.open(request.split_dir, reference.track != nullptr, paths, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    finals = split.files();
  }
  const bool headings = is_text(request.mode) && inputs.size() > 1;
  int rc = trace_tools::run_ordered_jobs(inputs.size(), request.jobs != 0 ? request.jobs : cpu_count(), finals, stderr,
                                         [&](size_t k, FILE* const* outs, FILE* err) {
                                           return run_one(request, reference, inputs[k], headings, outs, err);
                                         });
  // Output that did not reach its reader is no success (a full disk, a
  // closed pipe).
  if (request.mode == kJsonSplit && !split.close(&error)) {
    fprintf(stderr, "%s\n", error.c_str());
    rc = 2;
  }
  if (fflush(stdout) != 0 || ferror(stdout) != 0) {
    fprintf(stderr, "write error: %s\n", strerror(errno));
    rc = 2;
  }
  return rc;
}
