// Steering for the host simulator of the modem location client library.
//
// The simulator provides locClientOpen, loc_sync_req_init, loc_sync_send_req
// and loc_sync_process_ind and answers every request on a worker thread of
// its own through the registered respCallback, like the service on a device.
// What it answers is its scenario: by default every request succeeds, 103 and
// 131 carry a plausible fix and 57 and 71 status 0. Tests change the scenario
// with these functions; programs that cannot call them (a JVM, the demo) name
// a scenario file in the environment variable OMBRIX_SIM_SCENARIO (format in
// README.md next to this header).
//
//   loc_sim_reset();
//   loc_sim_set_status(57, 5);             // request 57 answers status 5
//   loc_sim_set_timeout(71, 1);            // request 71 is never answered
//   ... run the code under test ...
//   loc_sim_wait_idle(1000);               // every queued answer delivered
//   uint32_t n = loc_sim_request_count();  // what the code sent
//
// All functions are thread-safe. Settings apply to requests sent afterwards.
#ifndef OMBRIX_MODEM_SIM_LOC_SIM_CONTROL_H
#define OMBRIX_MODEM_SIM_LOC_SIM_CONTROL_H

#include <stdint.h>

#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

// Results of loc_sync_send_req besides 0, and of locClientOpen besides 0.
enum {
  LOC_SIM_ERR_BAD_ARGUMENT = -1,  // null payload or indication buffer
  LOC_SIM_ERR_BAD_HANDLE = -2,    // handle is not the open client's
  LOC_SIM_ERR_NO_MEMORY = -3,
  LOC_SIM_ERR_REFUSED = -4,       // the scenario fails this id at once
  LOC_SIM_ERR_TIMEOUT = -5,       // no indication within the time-out
  LOC_SIM_ERR_OPEN_FAILED = -6,   // the scenario fails locClientOpen
  LOC_SIM_ERR_NOT_ANSWERED = -7   // loc_sim_wait_idle ran out of time
};

// How locClientOpen behaves.
typedef enum LocSimOpenMode {
  LOC_SIM_OPEN_OK = 0,         // registers the client and writes a non-zero handle
  LOC_SIM_OPEN_FAIL = 1,       // returns LOC_SIM_ERR_OPEN_FAILED, writes nothing
  LOC_SIM_OPEN_NO_HANDLE = 2,  // returns 0 but writes no handle
  LOC_SIM_OPEN_FAIL_WITH_HANDLE = 3  // returns LOC_SIM_ERR_OPEN_FAILED after writing a
                                     // handle that is not open
} LocSimOpenMode;

// The fix answered for request 103 or 131. Validity bytes are written as
// given (any byte value). With timestampFromClock set the timestamp is the
// real time at the moment of the answer, otherwise timestampMs. tech and
// techValid exist only in the answer to 103.
typedef struct LocSimFix {
  uint8_t latitudeValid;
  uint8_t longitudeValid;
  uint8_t uncertaintyValid;
  uint8_t timestampValid;
  uint8_t timestampFromClock;
  uint8_t techValid;
  double latitude;
  double longitude;
  float uncertainty;
  uint32_t tech;
  uint64_t timestampMs;
} LocSimFix;

// Back to the default scenario; drops queued answers, recorded requests and
// the counters below. The open client stays registered.
void loc_sim_reset(void);

void loc_sim_set_open_mode(LocSimOpenMode mode);
// Delay between receiving a request and answering it; 0 answers at once.
void loc_sim_set_delay_ms(uint32_t delayMs);
// Non-zero: requests with this id are never answered (the caller times out).
// Returns 0, or LOC_SIM_ERR_NO_MEMORY when the per-id table is full.
int loc_sim_set_timeout(uint32_t id, int on);
// Non-zero: loc_sync_send_req with this id fails at once with
// LOC_SIM_ERR_REFUSED; the request is still recorded.
int loc_sim_set_fail(uint32_t id, int on);
// The status word answered for this id.
int loc_sim_set_status(uint32_t id, uint32_t status);
// Fix of request 103 or 131; other ids give LOC_SIM_ERR_BAD_ARGUMENT.
int loc_sim_get_fix(uint32_t id, LocSimFix* fix);
int loc_sim_set_fix(uint32_t id, const LocSimFix* fix);
// Non-zero: every callback is given a null cookie.
void loc_sim_set_null_cookie(int on);

// One scenario setting by its file key, for example ("status.57", "5").
// 0 applied, 1 unknown key, 2 bad value.
int loc_sim_set(const char* key, const char* value);
// Resets to the default scenario and applies every line of the file.
// 0 every line applied, -1 file not readable, else the number of the first
// line that was refused (the other lines are still applied).
int loc_sim_load_scenario(const char* path);

// Queue a callback to the registered client, delivered on the worker thread
// without delay: an event indication, an error, or a response nobody asked
// for. LOC_SIM_ERR_BAD_HANDLE when no client is open.
int loc_sim_emit_event(uint32_t eventId);
int loc_sim_emit_error(int32_t error);
int loc_sim_emit_response(uint32_t respId);
// Waits until no answer is queued and no callback is running: 0, or
// LOC_SIM_ERR_NOT_ANSWERED after timeoutMs.
int loc_sim_wait_idle(uint32_t timeoutMs);

// Requests received by loc_sync_send_req since the last reset or clear, in
// order (at most 1024 are kept). loc_sim_request copies up to capacity
// payload bytes of request index into bytes and returns the payload's full
// length, or -1 when there is no such request.
uint32_t loc_sim_request_count(void);
int loc_sim_request(uint32_t index, uint32_t* id, void* bytes, uint32_t capacity);
void loc_sim_clear_requests(void);

uint32_t loc_sim_open_count(void);      // calls of locClientOpen
uint32_t loc_sim_req_init_count(void);  // calls of loc_sync_req_init
// Indications given to loc_sync_process_ind that no waiting request took.
uint32_t loc_sim_dropped_count(void);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop

#endif  // OMBRIX_MODEM_SIM_LOC_SIM_CONTROL_H
