#include "held_sends.h"

#include <dlfcn.h>
#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "loc_client.h"

namespace {

const auto kLongestHold = std::chrono::seconds(10);

std::mutex mutex;
std::condition_variable changed;
bool holding = false;
int held = 0;
unsigned long release_round = 0;
bool holding_entry = false;
int entering = 0;
unsigned long entry_round = 0;

}  // namespace

namespace trace_test {

void hold_returning_sends(bool on) {
  std::lock_guard<std::mutex> lock(mutex);
  holding = on;
}

bool wait_for_held_sends(int count) {
  std::unique_lock<std::mutex> lock(mutex);
  return changed.wait_for(lock, kLongestHold, [count] { return held >= count; });
}

void release_held_sends() {
  std::lock_guard<std::mutex> lock(mutex);
  holding = false;
  ++release_round;
  changed.notify_all();
}

void hold_entering_sends(bool on) {
  std::lock_guard<std::mutex> lock(mutex);
  holding_entry = on;
}

bool wait_for_entering_sends(int count) {
  std::unique_lock<std::mutex> lock(mutex);
  return changed.wait_for(lock, kLongestHold, [count] { return entering >= count; });
}

void release_entering_sends() {
  std::lock_guard<std::mutex> lock(mutex);
  holding_entry = false;
  ++entry_round;
  changed.notify_all();
}

}  // namespace trace_test

extern "C" __attribute__((visibility("default"))) int loc_sync_send_req(uint32_t handle, uint32_t reqId,
                                                                        const void* req, uint32_t timeoutMs,
                                                                        uint32_t indId, void* ind) {
  using SendFn = int (*)(uint32_t, uint32_t, const void*, uint32_t, uint32_t, void*);
  static const SendFn simulator = reinterpret_cast<SendFn>(dlsym(RTLD_NEXT, "loc_sync_send_req"));
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (holding_entry) {
      const unsigned long round = entry_round;
      ++entering;
      changed.notify_all();
      changed.wait_for(lock, kLongestHold, [round] { return entry_round != round; });
      --entering;
    }
  }
  const int rc = simulator(handle, reqId, req, timeoutMs, indId, ind);
  std::unique_lock<std::mutex> lock(mutex);
  if (holding) {
    const unsigned long round = release_round;
    ++held;
    changed.notify_all();
    changed.wait_for(lock, kLongestHold, [round] { return release_round != round; });
    --held;
  }
  return rc;
}
