// The modem location client interface the adaptor compiles against. The
// library behind it is the platform's; on a host the simulator in sim/
// provides it.
#ifndef OMBRIX_MODEM_CLIENT_LOC_CLIENT_H
#define OMBRIX_MODEM_CLIENT_LOC_CLIENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*LocClientEventIndCallback)(uint32_t handle, uint32_t eventId, const void* payload,
                                          const void* cookie);
typedef void (*LocClientRespCallback)(uint32_t handle, uint32_t respId, const void* payload,
                                      const void* cookie);
typedef void (*LocClientErrorCallback)(uint32_t handle, int32_t error, const void* cookie);

// Registered once with locClientOpen and kept alive for the life of the
// process. size is sizeof(LocClientCallbacks): 16 bytes where pointers are 4.
typedef struct LocClientCallbacks {
  uint32_t size;
  LocClientEventIndCallback eventIndCallback;
  LocClientRespCallback respCallback;
  LocClientErrorCallback errorCallback;
} LocClientCallbacks;

// 0 = opened; a non-zero handle is then written through handle. Every
// callback receives cookie back.
int locClientOpen(uint64_t eventMask, const LocClientCallbacks* callbacks, uint32_t* handle,
                  const void* cookie);
// Prepares the synchronous requests; called before every attempt to open.
void loc_sync_req_init(void);
// Sends request reqId and blocks until the indication indId is delivered by
// loc_sync_process_ind (0, payload copied into ind) or timeoutMs passes
// (non-zero).
int loc_sync_send_req(uint32_t handle, uint32_t reqId, const void* req, uint32_t timeoutMs,
                      uint32_t indId, void* ind);
// Completes a waiting loc_sync_send_req for indId with the payload ind.
void loc_sync_process_ind(uint32_t handle, uint32_t indId, const void* ind);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && UINTPTR_MAX == 0xFFFFFFFFu
#include <stddef.h>
static_assert(sizeof(LocClientCallbacks) == 16, "callback block is 16 bytes on 32-bit targets");
static_assert(offsetof(LocClientCallbacks, eventIndCallback) == 4, "eventIndCallback at 4");
static_assert(offsetof(LocClientCallbacks, respCallback) == 8, "respCallback at 8");
static_assert(offsetof(LocClientCallbacks, errorCallback) == 12, "errorCallback at 12");
#endif

#endif  // OMBRIX_MODEM_CLIENT_LOC_CLIENT_H
