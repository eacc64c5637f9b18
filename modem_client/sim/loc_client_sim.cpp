// The exported face of the simulator: the four client library functions and
// the control API. Everything else in this library stays hidden.
#include "loc_client.h"
#include "loc_client_codes.h"
#include "loc_sim_control.h"
#include "sim_service.h"

// The field tools name a captured send's code by the client's codes.
static_assert(LOC_SIM_ERR_BAD_ARGUMENT == kLocClientBadArgument && LOC_SIM_ERR_BAD_HANDLE == kLocClientBadHandle &&
                  LOC_SIM_ERR_NO_MEMORY == kLocClientNoMemory && LOC_SIM_ERR_REFUSED == kLocClientRefused &&
                  LOC_SIM_ERR_TIMEOUT == kLocClientTimeout && LOC_SIM_ERR_OPEN_FAILED == kLocClientOpenFailed,
              "the simulator returns the client's codes");

#pragma GCC visibility push(default)

extern "C" {

int locClientOpen(uint64_t /*eventMask*/, const LocClientCallbacks* callbacks, uint32_t* handle,
                  const void* cookie) {
  SimService* s = SimService::get();
  return s != nullptr ? s->open(callbacks, handle, cookie) : LOC_SIM_ERR_NO_MEMORY;
}

void loc_sync_req_init(void) {
  SimService* s = SimService::get();
  if (s != nullptr) s->reqInit();
}

int loc_sync_send_req(uint32_t handle, uint32_t reqId, const void* req, uint32_t timeoutMs,
                      uint32_t indId, void* ind) {
  SimService* s = SimService::get();
  return s != nullptr ? s->sendReq(handle, reqId, req, timeoutMs, indId, ind) : LOC_SIM_ERR_NO_MEMORY;
}

void loc_sync_process_ind(uint32_t handle, uint32_t indId, const void* ind) {
  SimService* s = SimService::get();
  if (s != nullptr) s->processInd(handle, indId, ind);
}

void loc_sim_reset(void) {
  SimService* s = SimService::get();
  if (s != nullptr) s->reset();
}

void loc_sim_set_open_mode(LocSimOpenMode mode) {
  SimService* s = SimService::get();
  if (s != nullptr) s->withScenario([mode](SimScenario& sc) { sc.setOpenMode(mode); return 0; });
}

void loc_sim_set_delay_ms(uint32_t delayMs) {
  SimService* s = SimService::get();
  if (s != nullptr) s->withScenario([delayMs](SimScenario& sc) { sc.setDelayMs(delayMs); return 0; });
}

int loc_sim_set_timeout(uint32_t id, int on) {
  SimService* s = SimService::get();
  if (s == nullptr) return LOC_SIM_ERR_NO_MEMORY;
  return s->withScenario([id, on](SimScenario& sc) { return sc.setTimeout(id, on != 0); });
}

int loc_sim_set_fail(uint32_t id, int on) {
  SimService* s = SimService::get();
  if (s == nullptr) return LOC_SIM_ERR_NO_MEMORY;
  return s->withScenario([id, on](SimScenario& sc) { return sc.setFail(id, on != 0); });
}

int loc_sim_set_status(uint32_t id, uint32_t status) {
  SimService* s = SimService::get();
  if (s == nullptr) return LOC_SIM_ERR_NO_MEMORY;
  return s->withScenario([id, status](SimScenario& sc) { return sc.setStatus(id, status); });
}

int loc_sim_get_fix(uint32_t id, LocSimFix* fix) {
  SimService* s = SimService::get();
  if (s == nullptr) return LOC_SIM_ERR_NO_MEMORY;
  if (fix == nullptr) return LOC_SIM_ERR_BAD_ARGUMENT;
  return s->withScenario([id, fix](SimScenario& sc) {
    const LocSimFix* f = sc.fix(id);
    if (f == nullptr) return static_cast<int>(LOC_SIM_ERR_BAD_ARGUMENT);
    *fix = *f;
    return 0;
  });
}

int loc_sim_set_fix(uint32_t id, const LocSimFix* fix) {
  SimService* s = SimService::get();
  if (s == nullptr) return LOC_SIM_ERR_NO_MEMORY;
  if (fix == nullptr) return LOC_SIM_ERR_BAD_ARGUMENT;
  return s->withScenario([id, fix](SimScenario& sc) {
    LocSimFix* f = sc.fix(id);
    if (f == nullptr) return static_cast<int>(LOC_SIM_ERR_BAD_ARGUMENT);
    *f = *fix;
    return 0;
  });
}

void loc_sim_set_null_cookie(int on) {
  SimService* s = SimService::get();
  if (s != nullptr) s->withScenario([on](SimScenario& sc) { sc.setNullCookie(on != 0); return 0; });
}

int loc_sim_set(const char* key, const char* value) {
  SimService* s = SimService::get();
  if (s == nullptr) return LOC_SIM_ERR_NO_MEMORY;
  return s->withScenario([key, value](SimScenario& sc) { return sc.apply(key, value); });
}

int loc_sim_load_scenario(const char* path) {
  SimService* s = SimService::get();
  return s != nullptr ? s->loadScenario(path) : -1;
}

int loc_sim_emit_event(uint32_t eventId) {
  SimService* s = SimService::get();
  return s != nullptr ? s->emit(SimService::kEvent, eventId, 0) : LOC_SIM_ERR_NO_MEMORY;
}

int loc_sim_emit_error(int32_t error) {
  SimService* s = SimService::get();
  return s != nullptr ? s->emit(SimService::kError, 0, error) : LOC_SIM_ERR_NO_MEMORY;
}

int loc_sim_emit_response(uint32_t respId) {
  SimService* s = SimService::get();
  return s != nullptr ? s->emit(SimService::kResponse, respId, 0) : LOC_SIM_ERR_NO_MEMORY;
}

int loc_sim_wait_idle(uint32_t timeoutMs) {
  SimService* s = SimService::get();
  return s != nullptr ? s->waitIdle(timeoutMs) : LOC_SIM_ERR_NOT_ANSWERED;
}

uint32_t loc_sim_request_count(void) {
  SimService* s = SimService::get();
  return s != nullptr ? s->requestCount() : 0;
}

int loc_sim_request(uint32_t index, uint32_t* id, void* bytes, uint32_t capacity) {
  SimService* s = SimService::get();
  return s != nullptr ? s->request(index, id, bytes, capacity) : -1;
}

void loc_sim_clear_requests(void) {
  SimService* s = SimService::get();
  if (s != nullptr) s->clearRequests();
}

uint32_t loc_sim_open_count(void) {
  SimService* s = SimService::get();
  return s != nullptr ? s->openCount() : 0;
}

uint32_t loc_sim_req_init_count(void) {
  SimService* s = SimService::get();
  return s != nullptr ? s->reqInitCount() : 0;
}

uint32_t loc_sim_dropped_count(void) {
  SimService* s = SimService::get();
  return s != nullptr ? s->droppedCount() : 0;
}

}  // extern "C"

#pragma GCC visibility pop
