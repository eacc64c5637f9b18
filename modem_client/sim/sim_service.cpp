/*
 * Runs the simulated service behind one mutex. sendReq records a request, links a Waiter from its
 * own stack and, if an answer is due, queues a Job in a list sorted by due time. A detached worker
 * takes each due job, builds or copies the indication and calls the client's callback with the
 * mutex released. The client hands the indication back through processInd, which fills the
 * matching waiter's buffer and wakes sendReq. With a replay plan loaded, answers and events come
 * from the trace instead of the scenario. Functions ending in _locked expect sim_mutex to be held.
 */
#include "sim_service.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "base/nothrow_new.h"
#include "loc_service_messages.h"
#include "sim_messages.h"
#include "sim_replay.h"
#include "sim_text.h"
#include "trace_format.h"

using vx_loc_fw::nothrow_delete;
using vx_loc_fw::nothrow_delete_array;
using vx_loc_fw::nothrow_new;
using vx_loc_fw::nothrow_new_array;

namespace {

const char kScenarioEnv[] = "OMBRIX_SIM_SCENARIO";
const int64_t kNsPerMs = 1000000;
const int64_t kNsPerSec = 1000000000;

// Set once by create under pthread_once, which also makes the value visible to other threads, so
// get reads it without a lock.
SimService* gService = nullptr;
pthread_once_t gOnce = PTHREAD_ONCE_INIT;

// Due times and deadlines use this clock, so setting the wall clock neither delays nor hastens an
// answer.
int64_t monotonic_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

// 2500000000 ns becomes 2 s and 500000000 ns. Expects a value that is not negative, since tv_nsec
// must not be below zero.
struct timespec to_timespec(int64_t ns) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(ns / kNsPerSec);
  ts.tv_nsec = static_cast<long>(ns % kNsPerSec);
  return ts;
}

// Waits on cond until deadlineNs on the monotonic clock; false once it passed.
bool wait_until(pthread_cond_t* cond, pthread_mutex_t* mutex, int64_t deadlineNs) {
  struct timespec ts = to_timespec(deadlineNs);
  // A spurious wake-up returns true as well, so callers test their condition again in a loop.
  return pthread_cond_timedwait(cond, mutex, &ts) != ETIMEDOUT;
}

// A condition variable measures timed waits on the realtime clock by default. wait_until passes
// monotonic deadlines, so the clock has to be set here.
bool init_cond(pthread_cond_t* cond) {
  pthread_condattr_t attr;
  if (pthread_condattr_init(&attr) != 0) return false;
  bool ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(cond, &attr) == 0;
  pthread_condattr_destroy(&attr);
  return ok;
}

// Rounds to the nearest millisecond: 1499 us adds 1 and 1500 us adds 2. From 999500 us on, the sum
// carries into the next second.
uint64_t unix_time_ms() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint64_t>(tv.tv_sec) * 1000u + (static_cast<uint64_t>(tv.tv_usec) + 500u) / 1000u;
}

// The scenario's fix; on a drive, its position, uncertainty and time are
// the drive's.
void fill_fix(const LocSimFix& from, const SimMovingFix* moving, PositionFixFields* to) {
  // The validity flags stay the scenario's even on a drive, so a field set as invalid remains
  // invalid while the position moves.
  to->latitudeValid = from.latitudeValid;
  to->latitude = moving != nullptr ? moving->latitude : from.latitude;
  to->longitudeValid = from.longitudeValid;
  to->longitude = moving != nullptr ? moving->longitude : from.longitude;
  to->uncertaintyValid = from.uncertaintyValid;
  to->uncertainty = moving != nullptr ? moving->uncertainty : from.uncertainty;
  to->timestampValid = from.timestampValid;
  if (moving != nullptr) {
    to->timestampMs = moving->timestampMs;
  } else {
    // The clock is read when the indication is built, after the answer delay, not when the request
    // came in.
    to->timestampMs = from.timestampFromClock ? unix_time_ms() : from.timestampMs;
  }
}

}  // namespace

// The mutex and condition variables are not usable until init has succeeded. worker stays unset
// until startWorker_locked; processInd reads it only while a ticket is being delivered, which
// implies a running worker.
SimService::SimService()
    : worker_started(false),
      delivering_now(false),
      delivering_ticket(0),
      next_ticket(0),
      scenario_path(nullptr),
      scenario_seen(false),
      scenario_dev(0),
      scenario_ino(0),
      scenario_mtime_ns(0),
      scenario_size(0),
      replay_path(nullptr),
      replay_plan(nullptr),
      is_registered(false),
      client_cookie(nullptr),
      client_handle(0),
      next_handle(kFirstHandle),
      waiters(nullptr),
      job_list(nullptr),
      jobs_tail(nullptr),
      records_head(nullptr),
      records_tail(nullptr),
      record_count(0),
      open_count(0),
      req_init_count(0),
      dropped_count(0) {
  memset(&client_callbacks, 0, sizeof client_callbacks);
}

// Copies the paths, because the string getenv returns may change with the environment. Running out
// of memory for the scenario path just leaves that file unused, while the same for a replay fails
// the set-up.
bool SimService::init() {
  if (pthread_mutex_init(&sim_mutex, nullptr) != 0) return false;
  if (!init_cond(&answered_cond) || !init_cond(&work) || !init_cond(&idle)) return false;
  const char* path = getenv(kScenarioEnv);
  if (path != nullptr && path[0] != '\0') {
    size_t n = strlen(path) + 1;
    scenario_path = nothrow_new_array<char>(n);
    if (scenario_path != nullptr) memcpy(scenario_path, path, n);
  }
  const char* replay = getenv(kTraceReplayVariable);
  if (replay != nullptr && replay[0] != '\0') {
    size_t n = strlen(replay) + 1;
    replay_path = nothrow_new_array<char>(n);
    replay_plan = nothrow_new<ReplayPlan>();
    if (replay_path == nullptr || replay_plan == nullptr) return false;
    memcpy(replay_path, replay, n);
    char why[256];
    // An unreadable trace leaves the plan empty: every request is then
    // refused and reported, rather than answered by the default scenario.
    // A damaged trace is replayed as far as its whole cards go.
    if (replay_plan->load(replay_path, why, sizeof why) != 0) {
      fprintf(stderr, "ombrix_modem_sim: replay: ");
      sim_put_escaped(why, stderr);
      fputc('\n', stderr);
    }
  }
  return true;
}

void SimService::create() {
  // The constructor is private: the block is placed here, not in nothrow_new.
  void* block = vx_loc_fw::nothrow_allocate(sizeof(SimService));
  SimService* s = block != nullptr ? new (block) SimService() : nullptr;
  if (s != nullptr && !s->init()) {
    // Partly set up primitives cannot be torn down safely; the service is
    // simply unavailable and every call reports a failure.
    fprintf(stderr, "ombrix_modem_sim: cannot set up the service\n");
    s = nullptr;
  }
  gService = s;
}

// pthread_once does not run create again after a failure, so once null is returned, later calls
// return null too.
SimService* SimService::get() {
  pthread_once(&gOnce, create);
  return gService;
}

// Runs at the start of open, reqInit and sendReq, so an edited file takes effect with the next
// such call. A reload starts from the defaults and so discards settings made through the control
// API.
void SimService::refreshScenarioFile_locked() {
  if (scenario_path == nullptr) return;
  struct stat st;
  if (stat(scenario_path, &st) != 0) {
    // A missing file is reported once and leaves the current settings alone. The remembered
    // identity is still zero then, so a file that appears later counts as changed and is loaded.
    if (!scenario_seen) {
      fprintf(stderr, "ombrix_modem_sim: scenario %s: %s\n", scenario_path, strerror(errno));
      scenario_seen = true;
    }
    return;
  }
  int64_t mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * kNsPerSec + st.st_mtim.tv_nsec;
  // Replacing the file by a rename shows in the inode, an edit in place in the modification time
  // or size.
  if (scenario_seen && st.st_dev == scenario_dev && st.st_ino == scenario_ino &&
      mtimeNs == scenario_mtime_ns && static_cast<int64_t>(st.st_size) == scenario_size) {
    return;
  }
  // Remembered before loading, so a file with a refused line is read and reported once, not again
  // on each call.
  scenario_seen = true;
  scenario_dev = st.st_dev;
  scenario_ino = st.st_ino;
  scenario_mtime_ns = mtimeNs;
  scenario_size = static_cast<int64_t>(st.st_size);
  active_scenario.reset();
  active_scenario.load(scenario_path);
}

// Started by the first open that needs it. The thread is detached because nothing joins it.
bool SimService::startWorker_locked() {
  if (worker_started) return true;
  pthread_t thread;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int rc = pthread_create(&thread, &attr, workerMain, this);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    fprintf(stderr, "ombrix_modem_sim: cannot start the worker: %s\n", strerror(rc));
    return false;
  }
  // The caller holds sim_mutex, and the new thread's loop first takes that mutex, so it cannot run
  // ahead of these two assignments.
  worker = thread;
  worker_started = true;
  return true;
}

// Refused attempts count as well. Arguments are checked before the mode, so the failing mode that
// writes a handle has a valid pointer. A mode not tested here returns 0 without registering the
// client or writing the handle.
int SimService::open(const LocClientCallbacks* callbacks, uint32_t* handle, const void* cookie) {
  SimLock lock(&sim_mutex);
  refreshScenarioFile_locked();
  ++open_count;
  int rc = 0;
  if (callbacks == nullptr || handle == nullptr || callbacks->size < sizeof(LocClientCallbacks)) {
    rc = LOC_SIM_ERR_BAD_ARGUMENT;
  } else if (active_scenario.openMode() == LOC_SIM_OPEN_FAIL) {
    rc = LOC_SIM_ERR_OPEN_FAILED;
  } else if (active_scenario.openMode() == LOC_SIM_OPEN_FAIL_WITH_HANDLE) {
    // A handle no request will be accepted with.
    *handle = next_handle++;
    if (next_handle == 0) next_handle = kFirstHandle;
    rc = LOC_SIM_ERR_OPEN_FAILED;
  } else if (active_scenario.openMode() == LOC_SIM_OPEN_OK) {
    // Started before anything is replaced, so a failed start leaves the previous client
    // registered.
    if (!startWorker_locked()) {
      rc = LOC_SIM_ERR_NO_MEMORY;
    } else {
      // A new open replaces the previous client, as a restarted client would.
      client_callbacks = *callbacks;
      client_cookie = cookie;
      client_handle = next_handle++;
      // After 0xFFFFFFFF the counter wraps to 0; numbering then restarts at kFirstHandle, so 0 is
      // not given out.
      if (next_handle == 0) next_handle = kFirstHandle;
      is_registered = true;
      *handle = client_handle;
      if (replay_plan != nullptr) replayEvents_locked();
    }
  }
  return rc;
}

void SimService::reqInit() {
  SimLock lock(&sim_mutex);
  refreshScenarioFile_locked();
  ++req_init_count;
}

// Keeps the oldest kMaxRecords requests. When the list is full or memory runs out the request goes
// unrecorded but is still handled.
void SimService::record_locked(uint32_t id, const void* payload, size_t length) {
  if (record_count >= kMaxRecords) return;
  Record* r = nothrow_new<Record>();
  if (r == nullptr) return;
  r->id = id;
  r->length = static_cast<uint32_t>(length);
  r->bytes = nullptr;
  r->next = nullptr;
  if (length > 0) {
    // The bytes are copied before the record is linked, so a failure here leaves the list as it
    // was.
    r->bytes = nothrow_new_array<uint8_t>(length);
    if (r->bytes == nullptr) {
      nothrow_delete(r);
      return;
    }
    memcpy(r->bytes, payload, length);
  }
  if (records_tail != nullptr) records_tail->next = r;
  else records_head = r;
  records_tail = r;
  ++record_count;
}

// Widens to 64 bits before multiplying: 5000 ms is 5000000000 ns, too large for 32 bits. Null
// bytes and ticket 0 let the scenario build the indication and the oldest waiter take it.
int SimService::queueJob_locked(int kind, uint32_t id, int32_t error, uint32_t delayMs, const SimMovingFix* moving) {
  return queueJobNs_locked(kind, id, error, static_cast<int64_t>(delayMs) * kNsPerMs, nullptr, 0, 0, moving);
}

// Does not copy bytes, so they must outlive the job. The moving fix is copied, since it lies on
// the stack of sendReq, which may time out before the job is due.
int SimService::queueJobNs_locked(int kind, uint32_t id, int32_t error, int64_t delayNs, const uint8_t* bytes,
                                  uint32_t size, uint64_t ticket, const SimMovingFix* moving) {
  Job* job = nothrow_new<Job>();
  if (job == nullptr) return LOC_SIM_ERR_NO_MEMORY;
  job->kind = kind;
  job->id = id;
  job->error = error;
  job->dueNs = monotonic_ns() + delayNs;
  job->bytes = bytes;
  job->size = size;
  job->ticket = ticket;
  job->moves = moving != nullptr;
  if (moving != nullptr) job->moving = *moving;
  job->next = nullptr;
  // Jobs mostly come due in the order they are queued (a trace's events, a
  // scenario's fixed delay), so the tail is checked first; otherwise the walk
  // from the head passes only the jobs due before this one.
  if (jobs_tail == nullptr || jobs_tail->dueNs <= job->dueNs) {
    (jobs_tail == nullptr ? job_list : jobs_tail->next) = job;
    jobs_tail = job;
  } else {
    // With jobs due at 10, 20 and 30, a new one due at 20 passes 10 and the older 20 and goes in
    // before 30. The walk needs no null check: the tail is due later than this job and stops it.
    // The tail therefore stays the same.
    Job** at = &job_list;
    while ((*at)->dueNs <= job->dueNs) at = &(*at)->next;
    job->next = *at;
    *at = job;
  }
  // The worker may be asleep until a later job's due time; the signal makes it look at the head
  // again.
  pthread_cond_signal(&work);
  return 0;
}

// Walks the links rather than the nodes, so the head needs no case of its own. A waiter that is
// not in the list changes nothing.
void SimService::unlinkWaiter_locked(Waiter* w) {
  for (Waiter** at = &waiters; *at != nullptr; at = &(*at)->next) {
    if (*at == w) {
      *at = w->next;
      return;
    }
  }
}

// Blocks the caller until its indication arrives or timeoutMs has passed. Must not be called with
// sim_mutex held.
int SimService::sendReq(uint32_t handle, uint32_t reqId, const void* req, uint32_t timeoutMs,
                        uint32_t indId, void* ind) {
  // A null request is accepted only for an id whose request has no payload.
  size_t reqSize = sim_request_size(reqId);
  if (ind == nullptr || (req == nullptr && reqSize > 0)) return LOC_SIM_ERR_BAD_ARGUMENT;

  SimLock lock(&sim_mutex);
  refreshScenarioFile_locked();
  // Recorded before the handle is checked, so requests refused below show up in the record too.
  record_locked(reqId, req, reqSize);
  if (!is_registered || handle != client_handle) return LOC_SIM_ERR_BAD_HANDLE;
  // During a replay the trace decides, and the scenario's failures and time-outs are not
  // consulted.
  if (replay_plan == nullptr && active_scenario.fails(reqId)) return LOC_SIM_ERR_REFUSED;

  // Each fix request takes the drive's next place, answered or not.
  SimMovingFix moving;
  const bool moves = replay_plan == nullptr && active_scenario.fix(reqId) != nullptr && active_scenario.drive().active();
  if (moves) moving = active_scenario.drive().next(monotonic_ns());

  // Lives on this stack, so it must be out of the list before the function returns. processInd
  // unlinks it when it is answered, the code after the wait when it is not.
  Waiter w;
  w.handle = handle;
  w.indId = indId;
  w.buffer = ind;
  w.size = sim_indication_size(indId);
  w.done = false;
  // Incremented first, so the first ticket is 1; 0 stands for no ticket.
  w.ticket = ++next_ticket;
  // New waiters go in at the front, which makes the last match in the list the oldest; processInd
  // relies on this.
  w.next = waiters;
  waiters = &w;
  int rc = 0;
  if (replay_plan != nullptr) {
    rc = replayRequest_locked(reqId, w.ticket);
  } else if (!active_scenario.timesOut(reqId)) {
    rc = queueJob_locked(kResponse, reqId, 0, active_scenario.delayMs(), moves ? &moving : nullptr);
  }
  // Fixed once before the loop, so being woken for other requests' answers does not prolong the
  // wait.
  int64_t deadline = monotonic_ns() + static_cast<int64_t>(timeoutMs) * kNsPerMs;
  while (rc == 0 && !w.done) {
    if (!wait_until(&answered_cond, &sim_mutex, deadline)) break;
  }
  // Once unlinked no indication can reach the buffer, whatever arrives later.
  if (!w.done) unlinkWaiter_locked(&w);
  if (rc != 0) return rc;
  // done decides, not the result of the wait: an answer that arrived just as the deadline passed
  // still counts as success.
  return w.done ? 0 : LOC_SIM_ERR_TIMEOUT;
}

// Usually called from inside the response callback, on the worker thread, which has released the
// mutex by then. ind must hold the full size of the indication indId, as that much is copied.
void SimService::processInd(uint32_t handle, uint32_t indId, const void* ind) {
  SimLock lock(&sim_mutex);
  // The oldest waiter for this id takes the indication, unless the worker is
  // delivering a replayed answer: that is its own request's alone (and
  // nobody's once that request has timed out).
  const uint64_t ticket = delivering_ticket != 0 && pthread_equal(pthread_self(), worker) ? delivering_ticket : 0;
  Waiter* match = nullptr;
  if (ind != nullptr) {
    for (Waiter* w = waiters; w != nullptr; w = w->next) {
      // The search goes on after a match on purpose. If A and then B wait for the same id, the
      // list reads B, A and match ends as A, the older one.
      if (w->handle == handle && w->indId == indId && (ticket == 0 || w->ticket == ticket)) match = w;
    }
  }
  if (match != nullptr) {
    memcpy(match->buffer, ind, match->size);
    match->done = true;
    unlinkWaiter_locked(match);
    // All waiting requests share this condition. Waking just one could pick another request, which
    // would sleep again while the answered one stayed blocked.
    pthread_cond_broadcast(&answered_cond);
  } else {
    // Counts late answers and indications nobody waits for, as well as a null ind.
    ++dropped_count;
  }
}

// Uses the settings in force at delivery, so a change made during the delay still shows. Ids
// without a fix get zeros and a status. A further fix message also needs an entry in
// SimScenario::fix, which returns null for ids it does not hold.
size_t SimService::buildIndication_locked(uint32_t id, const SimMovingFix* moving, uint8_t* payload) const {
  size_t size = sim_indication_size(id);
  memset(payload, 0, kSimMaxIndicationSize);
  if (id == kMsgBestPosition) {
    BestPositionInd* ind = reinterpret_cast<BestPositionInd*>(payload);
    const LocSimFix* fix = active_scenario.fix(id);
    fill_fix(*fix, moving, &ind->fix);
    ind->techValid = fix->techValid;
    ind->tech = fix->tech;
  } else if (id == kMsgWwanPosition) {
    WwanPositionInd* ind = reinterpret_cast<WwanPositionInd*>(payload);
    fill_fix(*active_scenario.fix(id), moving, &ind->fix);
  }
  uint32_t status = active_scenario.status(id);
  // The first four bytes carry the status whatever the id, so this comes last, over anything
  // written there.
  memcpy(payload, &status, sizeof status);
  return size;
}

void* SimService::workerMain(void* self) {
  static_cast<SimService*>(self)->workerLoop();
  return nullptr;
}

// Each wait is followed by a fresh look at the list, because the wake-up may be spurious, an
// earlier job may have arrived or reset may have emptied the queue.
void SimService::workerLoop() {
  // Every indication is built here, aligned for the records it holds.
  alignas(8) uint8_t payload[kSimMaxIndicationSize];
  SimLock lock(&sim_mutex);
  for (;;) {
    if (job_list == nullptr) {
      pthread_cond_wait(&work, &sim_mutex);
      continue;
    }
    if (job_list->dueNs > monotonic_ns()) {
      wait_until(&work, &sim_mutex, job_list->dueNs);
      continue;
    }
    // Taken off the list before delivery, so a reset during the callback cannot free the job in
    // use.
    Job* job = job_list;
    job_list = job->next;
    // A tail left pointing at this job would make the next queued job link itself to freed memory.
    if (job_list == nullptr) jobs_tail = nullptr;
    if (!is_registered) {
      nothrow_delete(job);
      if (job_list == nullptr) pthread_cond_broadcast(&idle);
      continue;
    }
    // Copied under the lock, because an open may replace the client while the callback runs. A job
    // goes to the client registered at delivery, not the one present when it was queued.
    LocClientCallbacks cb = client_callbacks;
    const void* cookie = active_scenario.nullCookie() ? nullptr : client_cookie;
    uint32_t handle = client_handle;
    if (job->bytes != nullptr) {
      // processInd copies the full indication size, so a shorter recorded answer is padded with
      // zeros and a longer one is cut to the buffer.
      memset(payload, 0, sizeof payload);
      memcpy(payload, job->bytes, job->size < sizeof payload ? job->size : sizeof payload);
    } else if (job->kind == kResponse || job->kind == kEvent) {
      buildIndication_locked(job->id, job->moves ? &job->moving : nullptr, payload);
    }
    // The queue may already be empty while the callback still runs; this flag keeps waitIdle from
    // returning then.
    delivering_now = true;
    delivering_ticket = job->kind == kResponse ? job->ticket : 0;
    {
      // The client's callback may call back into the service.
      SimUnlock unlock(&sim_mutex);
      if (job->kind == kResponse && cb.respCallback != nullptr) {
        cb.respCallback(handle, job->id, payload, cookie);
      } else if (job->kind == kEvent && cb.eventIndCallback != nullptr) {
        cb.eventIndCallback(handle, job->id, payload, cookie);
      } else if (job->kind == kError && cb.errorCallback != nullptr) {
        cb.errorCallback(handle, job->error, cookie);
      }
      nothrow_delete(job);
    }
    // The mutex is held again from here on. Jobs may have been queued or cleared during the
    // callback, so job_list is read afresh.
    delivering_now = false;
    delivering_ticket = 0;
    if (job_list == nullptr) pthread_cond_broadcast(&idle);
  }
}

// Returns 0 once the trace has accepted the request, even without an answer to queue. A request
// that does not fit the trace is reported and refused, so sendReq returns without waiting.
int SimService::replayRequest_locked(uint32_t reqId, uint64_t ticket) {
  const ReplayAnswer* answer = nullptr;
  int64_t delayNs = 0;
  uint32_t expected = 0, card = 0;
  // Each live thread follows one recorded thread's order.
  const uint64_t caller = static_cast<uint64_t>(syscall(SYS_gettid));
  if (replay_plan->nextRequest(caller, reqId, &answer, &delayNs, &expected, &card) != 0) {
    fputs("ombrix_modem_sim: replay ", stderr);
    sim_put_escaped(replay_path, stderr);
    // An expected id of 0 means that the trace has no request left to compare with.
    if (expected != 0) {
      fprintf(stderr, ": card %u: expected request %u, got request %u\n", card, expected, reqId);
    } else {
      fprintf(stderr, ": card %u: the trace holds no further request, got request %u\n", card, reqId);
    }
    return LOC_SIM_ERR_REFUSED;
  }
  // A request the trace shows unanswered stays unanswered: its caller times out.
  if (answer == nullptr) return 0;
  return queueJobNs_locked(kResponse, reqId, 0, delayNs, answer->bytes, answer->size, ticket);
}

// Offsets count from this open, and each further open plays the events from the beginning again.
// They carry no recorded bytes, so an event's indication is built from the scenario.
void SimService::replayEvents_locked() {
  const ReplayEvent* event = nullptr;
  for (size_t at = 0; replay_plan->nextEvent(&at, &event);) {
    int kind = event->kind == kTraceEvent ? kEvent : kError;
    queueJobNs_locked(kind, event->id, event->error, event->offsetNs, nullptr, 0);
  }
}

// Due at once, but still behind jobs that are already due. A kResponse emitted here has no ticket
// and goes to the oldest waiter of its id.
int SimService::emit(int kind, uint32_t id, int32_t error) {
  SimLock lock(&sim_mutex);
  return is_registered ? queueJob_locked(kind, id, error, 0) : LOC_SIM_ERR_BAD_HANDLE;
}

// A job that is not yet due counts as pending. Called from a client callback this cannot succeed,
// because that delivery is itself still running.
int SimService::waitIdle(uint32_t timeoutMs) {
  int64_t deadline = monotonic_ns() + static_cast<int64_t>(timeoutMs) * kNsPerMs;
  SimLock lock(&sim_mutex);
  while (job_list != nullptr || delivering_now) {
    if (!wait_until(&idle, &sim_mutex, deadline)) {
      // Checked once more, since the last job may have finished just as the time ran out.
      return job_list == nullptr && !delivering_now ? 0 : LOC_SIM_ERR_NOT_ANSWERED;
    }
  }
  return 0;
}

// Requests waiting for a cleared job are not woken and run into their time-out. During a delivery
// the worker announces idle itself when the callback is done.
void SimService::clearJobs_locked() {
  jobs_tail = nullptr;
  while (job_list != nullptr) {
    Job* next = job_list->next;
    nothrow_delete(job_list);
    job_list = next;
  }
  if (!delivering_now) pthread_cond_broadcast(&idle);
}

void SimService::clearRecords_locked() {
  while (records_head != nullptr) {
    Record* next = records_head->next;
    nothrow_delete_array(records_head->bytes);
    nothrow_delete(records_head);
    records_head = next;
  }
  records_tail = nullptr;
  record_count = 0;
}

// Keeps the registered client, its handle and any replay. The scenario file's remembered identity
// stays as well, so an unchanged file is not loaded again and the defaults hold.
void SimService::reset() {
  SimLock lock(&sim_mutex);
  active_scenario.reset();
  clearJobs_locked();
  clearRecords_locked();
  open_count = 0;
  req_init_count = 0;
  dropped_count = 0;
}

// The old settings are gone even if the file cannot be read. A later change to the file named in
// the environment replaces what was loaded here.
int SimService::loadScenario(const char* path) {
  SimLock lock(&sim_mutex);
  active_scenario.reset();
  return active_scenario.load(path);
}

uint32_t SimService::requestCount() {
  SimLock lock(&sim_mutex);
  return record_count;
}

// Index 0 is the oldest record; an index past the end gives -1. Returns the full length even if
// less was copied: with 12 bytes recorded and a capacity of 4, it copies 4 and returns 12. Null
// bytes just ask for the length.
int SimService::request(uint32_t index, uint32_t* id, void* bytes, uint32_t capacity) {
  SimLock lock(&sim_mutex);
  Record* r = records_head;
  for (uint32_t i = 0; r != nullptr && i < index; ++i) r = r->next;
  if (r == nullptr) return -1;
  if (id != nullptr) *id = r->id;
  if (bytes != nullptr && r->length > 0) memcpy(bytes, r->bytes, capacity < r->length ? capacity : r->length);
  return static_cast<int>(r->length);
}

// Makes room for recording again after the limit was reached; the open, init and dropped counters
// are left alone.
void SimService::clearRequests() {
  SimLock lock(&sim_mutex);
  clearRecords_locked();
}

uint32_t SimService::openCount() {
  SimLock lock(&sim_mutex);
  return open_count;
}

uint32_t SimService::reqInitCount() {
  SimLock lock(&sim_mutex);
  return req_init_count;
}

uint32_t SimService::droppedCount() {
  SimLock lock(&sim_mutex);
  return dropped_count;
}
