/*
 * Parks sending threads at two gates around the simulator's send. A test turns a gate on, waits
 * for a count of parked senders, then releases them. Both gates share one mutex and condition
 * variable, so each wait rechecks its own gate's fields after a wake.
 */
#include "held_sends.h"

#include <dlfcn.h>
#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "loc_client.h"

namespace {

// Bounds each wait, so a forgotten release makes a send late instead of hanging the test.
const auto kLongestHold = std::chrono::seconds(10);

std::mutex mutex;
std::condition_variable changed;

// A point in the send where, while on, each send waits until a release.
struct Gate {
  bool on = false;
  int waiting = 0;
  // A sender leaves once this differs from the value it noted: going from 4 to 5 frees those that
  // noted 4, even if the gate is on again before they wake.
  unsigned long round = 0;

  // Turning the gate off here wakes nobody: senders already waiting stay until release() or the
  // time-out.
  void set(bool hold) {
    std::lock_guard<std::mutex> lock(mutex);
    on = hold;
  }
  bool wait_for(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kLongestHold, [this, count] { return waiting >= count; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    on = false;
    ++round;
    changed.notify_all();
  }
  void pass() {
    std::unique_lock<std::mutex> lock(mutex);
    if (!on) return;
    const unsigned long mine = round;
    ++waiting;
    changed.notify_all();
    changed.wait_for(lock, kLongestHold, [this, mine] { return round != mine; });
    --waiting;
  }
};

Gate entering;   // before the simulator's send
Gate returning;  // after it

}  // namespace

namespace trace_test {

void hold_returning_sends(bool on) { returning.set(on); }
bool wait_for_held_sends(int count) { return returning.wait_for(count); }
void release_held_sends() { returning.release(); }
void hold_entering_sends(bool on) { entering.set(on); }
bool wait_for_entering_sends(int count) { return entering.wait_for(count); }
void release_entering_sends() { entering.release(); }

}  // namespace trace_test

extern "C" __attribute__((visibility("default"))) int loc_sync_send_req(uint32_t handle, uint32_t reqId,
                                                                        const void* req, uint32_t timeoutMs,
                                                                        uint32_t indId, void* ind) {
  using SendFn = int (*)(uint32_t, uint32_t, const void*, uint32_t, uint32_t, void*);
  // RTLD_NEXT looks past this definition, which would otherwise call itself.
  static const SendFn simulator = reinterpret_cast<SendFn>(dlsym(RTLD_NEXT, "loc_sync_send_req"));
  entering.pass();
  const int rc = simulator(handle, reqId, req, timeoutMs, indId, ind);
  returning.pass();
  return rc;
}
