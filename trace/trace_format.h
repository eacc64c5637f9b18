// The layout of a captured modem exchange (a trace), written by the adaptor
// when OMBRIX_TRACE names a file (in the environment or the settings file)
// and read by the simulator's replay and by postcard_dump. Every card of a
// trace is built by trace_card_encoder.h and read by trace_card_decoder.h.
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
// | "WAITING" | bool   | answer         | a request was still waiting for it (with SEQ)    |
// | "ERROR"   | int32  | error          | the error callback's code                        |
//
// The second version of the format adds, without changing the fields above:
//
// | Field     | Type   | In cards of    | Content                                          |
// |-----------|--------|----------------|--------------------------------------------------|
// | "THREAD"  | uint32 | all            | kernel id of the calling or callback thread      |
// | "SEQ"     | uint64 | request        | per-process number of the request, from 1        |
// |           |        | outcome        | the request this outcome closes                  |
// |           |        | answer         | the request this answer completed; absent when   |
// |           |        |                | no request was waiting (late or unsolicited)     |
// | "VERSION" | uint32 | header         | kTraceFormatVersion of the writer                |
// | "LIBRARY" | string | header         | the library's version                            |
// | "PID"     | uint32 | header         | the capturing process                            |
// | "WALL_NS" | int64  | header         | CLOCK_REALTIME in ns, read together with ...     |
// | "BOOT_NS" | int64  | header         | ... CLOCK_BOOTTIME in ns (maps TIME to logcat)   |
// | "FIX_SETTING" | int32 | header      | the fix request setting in force, -1 not yet read|
// | "MAX_BYTES" | uint64 | header       | the file's cap                                   |
// | "REASON"  | uint32 | header         | a TraceStartReason below                         |
// | "RESULT"  | uint32 | outcome        | a TraceResult below                              |
// | "SEND_RC" | int32  | outcome        | what the send returned                           |
// | "METHOD"  | string | outcome        | the native method that sent it ("getKelFix", ...)|
// | "CODE"    | int32  | outcome        | the code that method returns to Java             |
// | "BYTES"   | blob   | outcome        | the indication record the send received (when it |
// |           |        |                | returned answered)                               |
//
// The third version adds the trace's identity to the header card, without
// changing the fields above. Each is left out when the platform gives none
// (never written as an empty string):
//
// | Field      | Type   | In cards of | Content                                         |
// |------------|--------|-------------|-------------------------------------------------|
// | "TRACE_ID" | blob   | header      | kTraceIdBytes random bytes drawn when the       |
// |            |        |             | session starts; its rotated files keep them     |
// | "BOOT_ID"  | string | header      | the kernel's boot id (a UUID's 36 characters)   |
// | "PROCESS"  | string | header      | the capturing process's name                    |
// | "LABEL"    | string | header      | the device label of OMBRIX_TRACE_LABEL          |
// | "BUILD"    | string | header      | the platform's build fingerprint                |
// | "FIRMWARE" | string | header      | the modem's firmware version                    |
//
// A header card opens every capture session and every file after a rotation
// (FILE.1 then holds the older cards). A request card is followed, when its
// send returns, by one outcome card of the same SEQ; cards of concurrent
// requests interleave. A file ends on a whole card: a failed write is cut
// back to the last one.
// An answer names the oldest request of its id still waiting, but with two
// of them waiting the client may wake the other one, and an answer's card
// may be written after the outcome of the request it woke. So the record a
// request received is the one its outcome carries; the answer card naming
// it, when it holds the same record, gives the time it came.
// In a first-version trace (no header, no SEQ) a request is answered by the
// next answer card of the same id that arrives before the request's time-out;
// the delay between their times is the round trip. Readers skip fields and
// kinds they do not know, so later versions may add them; a header card of a
// VERSION newer than the reader's kTraceFormatVersion stops it, since what
// the newer writer meant by the cards after it is not known.
#ifndef OMBRIX_TRACE_TRACE_FORMAT_H
#define OMBRIX_TRACE_TRACE_FORMAT_H

#include <stdint.h>

enum TraceKind : uint32_t {
  kTraceRequest = 1,  // the adaptor sent a request
  kTraceAnswer = 2,   // the response callback delivered an indication
  kTraceEvent = 3,    // the event indication callback ran
  kTraceError = 4,    // the error callback ran
  kTraceHeader = 5,   // a capture session or a rotated file begins
  kTraceOutcome = 6,  // a request's send returned
};

enum TraceResult : uint32_t {
  kTraceResultAnswered = 1,
  kTraceResultTimedOut = 2,
  kTraceResultFailed = 3,
};

enum TraceStartReason : uint32_t {
  kTraceStartFirstConnect = 1,
  kTraceStartRotation = 2,
};

constexpr uint32_t kTraceFormatVersion = 3;

constexpr const char* kTraceFieldKind = "KIND";
constexpr const char* kTraceFieldId = "ID";
constexpr const char* kTraceFieldTime = "TIME";
constexpr const char* kTraceFieldBytes = "BYTES";
constexpr const char* kTraceFieldStatus = "STATUS";
constexpr const char* kTraceFieldWaiting = "WAITING";
constexpr const char* kTraceFieldError = "ERROR";
constexpr const char* kTraceFieldThread = "THREAD";
constexpr const char* kTraceFieldSeq = "SEQ";
constexpr const char* kTraceFieldVersion = "VERSION";
constexpr const char* kTraceFieldLibrary = "LIBRARY";
constexpr const char* kTraceFieldPid = "PID";
constexpr const char* kTraceFieldWallNs = "WALL_NS";
constexpr const char* kTraceFieldBootNs = "BOOT_NS";
constexpr const char* kTraceFieldFixSetting = "FIX_SETTING";
constexpr const char* kTraceFieldMaxBytes = "MAX_BYTES";
constexpr const char* kTraceFieldReason = "REASON";
constexpr const char* kTraceFieldResult = "RESULT";
constexpr const char* kTraceFieldSendRc = "SEND_RC";
constexpr const char* kTraceFieldMethod = "METHOD";
constexpr const char* kTraceFieldCode = "CODE";
constexpr const char* kTraceFieldTraceId = "TRACE_ID";
constexpr const char* kTraceFieldBootId = "BOOT_ID";
constexpr const char* kTraceFieldProcess = "PROCESS";
constexpr const char* kTraceFieldLabel = "LABEL";
constexpr const char* kTraceFieldBuild = "BUILD";
constexpr const char* kTraceFieldFirmware = "FIRMWARE";

// A trace id is this many random bytes (128 bits).
constexpr uint32_t kTraceIdBytes = 16;
// A device label is 1 to this many printable ASCII characters.
constexpr uint32_t kTraceLabelLongest = 64;

// The environment variables that steer capture and replay.
constexpr const char* kTraceFileVariable = "OMBRIX_TRACE";
constexpr const char* kTraceMaxBytesVariable = "OMBRIX_TRACE_MAX_BYTES";
constexpr const char* kTraceReplayVariable = "OMBRIX_SIM_REPLAY";
constexpr const char* kTraceLabelVariable = "OMBRIX_TRACE_LABEL";

// The cap of a trace file when OMBRIX_TRACE_MAX_BYTES does not set one.
constexpr uint64_t kTraceDefaultMaxBytes = 4u * 1024u * 1024u;

// The largest cap capture accepts, and so the largest file every reader of
// traces must read; readers refuse a larger file up front. Rotation keeps at
// most two files of this size.
constexpr uint64_t kTraceLargestMaxBytes = 1024u * 1024u * 1024u;

// No card the adaptor writes comes near this; a length word beyond it is
// damage, which bounds what one card may make a reader hold.
constexpr uint32_t kTraceLargestCardBytes = 1u << 20;

// The adaptor waits this long for every request's answer.
constexpr int64_t kTraceRequestTimeoutNs = 1000LL * 1000000;
// A second-version request whose outcome has not come this long after its
// time-out is given up on (the capture stopped before it returned).
constexpr int64_t kTraceOutcomeGraceNs = 10 * kTraceRequestTimeoutNs;

// The fields of the timestamp card in TIME.
constexpr const char* kTraceTimeSeconds = "TS_SEC";
constexpr const char* kTraceTimeNanoseconds = "TS_NSEC";

#endif  // OMBRIX_TRACE_TRACE_FORMAT_H
