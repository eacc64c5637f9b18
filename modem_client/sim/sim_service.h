// The simulated modem location service: one registered client, a worker
// thread that answers requests through the client's callbacks after the
// scenario's delay, the requests waiting for their indications, and a record
// of every request received. One instance per process, created at first use
// and kept until the process ends (its worker never stops).
#ifndef OMBRIX_MODEM_SIM_SIM_SERVICE_H
#define OMBRIX_MODEM_SIM_SIM_SERVICE_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "loc_client.h"
#include "loc_sim_control.h"
#include "sim_drive.h"
#include "sim_scenario.h"

class ReplayPlan;

// Holds a mutex for the scope it lives in.
class SimLock {
 public:
  explicit SimLock(pthread_mutex_t* mutex) : sim_mutex(mutex) { pthread_mutex_lock(sim_mutex); }
  ~SimLock() { pthread_mutex_unlock(sim_mutex); }
  SimLock(const SimLock&) = delete;
  SimLock& operator=(const SimLock&) = delete;

 private:
  pthread_mutex_t* sim_mutex;
};

// Lets go of a held mutex for the scope it lives in, and takes it back.
class SimUnlock {
 public:
  explicit SimUnlock(pthread_mutex_t* mutex) : sim_mutex(mutex) { pthread_mutex_unlock(sim_mutex); }
  ~SimUnlock() { pthread_mutex_lock(sim_mutex); }
  SimUnlock(const SimUnlock&) = delete;
  SimUnlock& operator=(const SimUnlock&) = delete;

 private:
  pthread_mutex_t* sim_mutex;
};

class SimService {
 public:
  // The process's service; null only when it could not be set up.
  static SimService* get();

  int open(const LocClientCallbacks* callbacks, uint32_t* handle, const void* cookie);
  void reqInit();
  int sendReq(uint32_t handle, uint32_t reqId, const void* req, uint32_t timeoutMs, uint32_t indId,
              void* ind);
  void processInd(uint32_t handle, uint32_t indId, const void* ind);

  void reset();
  // Runs fn on the scenario under the service's lock.
  template <typename Fn>
  int withScenario(Fn fn) {
    SimLock lock(&sim_mutex);
    return fn(active_scenario);
  }
  int loadScenario(const char* path);
  int emit(int kind, uint32_t id, int32_t error);
  int waitIdle(uint32_t timeoutMs);

  uint32_t requestCount();
  int request(uint32_t index, uint32_t* id, void* bytes, uint32_t capacity);
  void clearRequests();
  uint32_t openCount();
  uint32_t reqInitCount();
  uint32_t droppedCount();

  enum JobKind { kResponse = 0, kEvent = 1, kError = 2 };

 private:
  struct Waiter {
    uint32_t handle;
    uint32_t indId;
    void* buffer;
    size_t size;
    bool done;
    uint64_t ticket;  // names this request to the answer a replay plays for it
    Waiter* next;
  };
  struct Job {
    int kind;
    uint32_t id;
    int32_t error;
    int64_t dueNs;
    // A replayed answer's recorded bytes (owned by the replay plan); null
    // when the scenario builds the indication.
    const uint8_t* bytes;
    uint32_t size;
    // A replayed answer goes to the request it answers (its waiter's
    // ticket), never to another caller waiting on the same id; 0: the
    // oldest waiter of the id, as the client library does.
    uint64_t ticket;
    // A fix request's place on the scenario's drive, fixed when the request
    // came; the rest of its fix is the scenario's when it is answered.
    bool moves;
    SimMovingFix moving;
    Job* next;
  };
  struct Record {
    uint32_t id;
    uint32_t length;
    uint8_t* bytes;
    Record* next;
  };
  static const uint32_t kMaxRecords = 1024;
  static const uint32_t kFirstHandle = 0x5100;

  SimService();
  bool init();
  static void create();
  static void* workerMain(void* self);
  void workerLoop();

  void refreshScenarioFile_locked();
  bool startWorker_locked();
  int queueJob_locked(int kind, uint32_t id, int32_t error, uint32_t delayMs, const SimMovingFix* moving = nullptr);
  int queueJobNs_locked(int kind, uint32_t id, int32_t error, int64_t delayNs, const uint8_t* bytes, uint32_t size,
                        uint64_t ticket = 0, const SimMovingFix* moving = nullptr);
  // Replay of a trace (OMBRIX_SIM_REPLAY): what a request gets instead of the
  // scenario's answer, and the trace's events once a client is open.
  int replayRequest_locked(uint32_t reqId, uint64_t ticket);
  void replayEvents_locked();
  void unlinkWaiter_locked(Waiter* w);
  void record_locked(uint32_t id, const void* payload, size_t length);
  void clearRecords_locked();
  void clearJobs_locked();
  size_t buildIndication_locked(uint32_t id, const SimMovingFix* moving, uint8_t* payload) const;

  pthread_mutex_t sim_mutex;
  pthread_cond_t answered_cond;  // a waiter got its indication
  pthread_cond_t work;      // a job was queued, or the scenario changed
  pthread_cond_t idle;      // the job queue ran empty
  bool worker_started;
  bool delivering_now;
  pthread_t worker;
  // The ticket of the answer the worker is delivering, for the client's
  // loc_sync_process_ind from inside the callback; 0 when none.
  uint64_t delivering_ticket;
  uint64_t next_ticket;

  SimScenario active_scenario;
  // The scenario file named by the environment, re-read when it changes.
  char* scenario_path;
  bool scenario_seen;
  dev_t scenario_dev;
  ino_t scenario_ino;
  int64_t scenario_mtime_ns;
  int64_t scenario_size;

  // The trace named by OMBRIX_SIM_REPLAY, or null when not replaying.
  char* replay_path;
  ReplayPlan* replay_plan;

  bool is_registered;
  LocClientCallbacks client_callbacks;
  const void* client_cookie;
  uint32_t client_handle;
  uint32_t next_handle;

  Waiter* waiters;
  Job* job_list;  // sorted by due time, equal times in arrival order
  Job* jobs_tail;
  Record* records_head;
  Record* records_tail;
  uint32_t record_count;

  uint32_t open_count;
  uint32_t req_init_count;
  uint32_t dropped_count;
};

#endif  // OMBRIX_MODEM_SIM_SIM_SERVICE_H
