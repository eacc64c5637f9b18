// The layout of a captured modem exchange (a trace), written by the adaptor
// when OMBRIX_TRACE names a file and read by the simulator's replay and by
// postcard_dump.
//
// A trace is a file of postcards back to back, each self-delimiting by its
// length word, one card per event in the order the events happened:
//
// | Field     | Type   | In cards of    | Content                                          |
// |-----------|--------|----------------|--------------------------------------------------|
// | "KIND"    | uint32 | all            | a TraceKind below                                |
// | "ID"      | uint32 | all but error  | request, indication or event id                  |
// | "TIME"    | card   | all            | timestamp (CLOCK_ID, TS_SEC, TS_NSEC), boot time |
// | "BYTES"   | blob   | request        | the request payload as sent                      |
// |           |        | answer         | the whole indication record as received          |
// | "STATUS"  | int32  | answer         | the record's status word (0 success)             |
// | "WAITING" | bool   | answer         | a request of that id was still waiting for it    |
// | "ERROR"   | int32  | error          | the error callback's code                        |
//
// A request is answered by the next answer card of the same id; the delay
// between their times is the round trip. Readers skip fields they do not
// know, so later versions may add fields.
#ifndef OMBRIX_MODEM_CLIENT_EXCHANGE_TRACE_FORMAT_H
#define OMBRIX_MODEM_CLIENT_EXCHANGE_TRACE_FORMAT_H

#include <stdint.h>

enum TraceKind : uint32_t {
  kTraceRequest = 1,  // the adaptor sent a request
  kTraceAnswer = 2,   // the response callback delivered an indication
  kTraceEvent = 3,    // the event indication callback ran
  kTraceError = 4,    // the error callback ran
};

constexpr const char* kTraceFieldKind = "KIND";
constexpr const char* kTraceFieldId = "ID";
constexpr const char* kTraceFieldTime = "TIME";
constexpr const char* kTraceFieldBytes = "BYTES";
constexpr const char* kTraceFieldStatus = "STATUS";
constexpr const char* kTraceFieldWaiting = "WAITING";
constexpr const char* kTraceFieldError = "ERROR";

// The environment variables that steer capture and replay.
constexpr const char* kTraceFileVariable = "OMBRIX_TRACE";
constexpr const char* kTraceMaxBytesVariable = "OMBRIX_TRACE_MAX_BYTES";
constexpr const char* kTraceReplayVariable = "OMBRIX_SIM_REPLAY";

// The cap of a trace file when OMBRIX_TRACE_MAX_BYTES does not set one.
constexpr uint64_t kTraceDefaultMaxBytes = 4u * 1024u * 1024u;

#endif  // OMBRIX_MODEM_CLIENT_EXCHANGE_TRACE_FORMAT_H
