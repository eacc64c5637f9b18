#include "sim_service.h"

#include <errno.h>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "exchange_trace_format.h"
#include "loc_service_messages.h"
#include "sim_messages.h"
#include "sim_replay.h"
#include "sim_text.h"

namespace {

const char kScenarioEnv[] = "OMBRIX_SIM_SCENARIO";
const int64_t kNsPerMs = 1000000;
const int64_t kNsPerSec = 1000000000;

SimService* gService = nullptr;
pthread_once_t gOnce = PTHREAD_ONCE_INIT;

int64_t monotonic_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

struct timespec to_timespec(int64_t ns) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(ns / kNsPerSec);
  ts.tv_nsec = static_cast<long>(ns % kNsPerSec);
  return ts;
}

// Waits on cond until deadlineNs on the monotonic clock; false once it passed.
bool wait_until(pthread_cond_t* cond, pthread_mutex_t* mutex, int64_t deadlineNs) {
  struct timespec ts = to_timespec(deadlineNs);
  return pthread_cond_timedwait(cond, mutex, &ts) != ETIMEDOUT;
}

bool init_cond(pthread_cond_t* cond) {
  pthread_condattr_t attr;
  if (pthread_condattr_init(&attr) != 0) return false;
  bool ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(cond, &attr) == 0;
  pthread_condattr_destroy(&attr);
  return ok;
}

uint64_t unix_time_ms() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint64_t>(tv.tv_sec) * 1000u + (static_cast<uint64_t>(tv.tv_usec) + 500u) / 1000u;
}

void fill_fix(const LocSimFix& from, PositionFixFields* to) {
  to->latitudeValid = from.latitudeValid;
  to->latitude = from.latitude;
  to->longitudeValid = from.longitudeValid;
  to->longitude = from.longitude;
  to->uncertaintyValid = from.uncertaintyValid;
  to->uncertainty = from.uncertainty;
  to->timestampValid = from.timestampValid;
  to->timestampMs = from.timestampFromClock ? unix_time_ms() : from.timestampMs;
}

}  // namespace

SimService::SimService()
    : workerStarted_(false),
      delivering_(false),
      delivering_ticket(0),
      next_ticket(0),
      scenarioPath_(nullptr),
      scenarioSeen_(false),
      scenarioDev_(0),
      scenarioIno_(0),
      scenarioMtimeNs_(0),
      scenarioSize_(0),
      replayPath_(nullptr),
      replay_(nullptr),
      registered_(false),
      cookie_(nullptr),
      handle_(0),
      nextHandle_(kFirstHandle),
      waiters_(nullptr),
      jobs_(nullptr),
      jobs_tail(nullptr),
      recordsHead_(nullptr),
      recordsTail_(nullptr),
      recordCount_(0),
      openCount_(0),
      reqInitCount_(0),
      droppedCount_(0) {
  memset(&callbacks_, 0, sizeof callbacks_);
}

bool SimService::init() {
  if (pthread_mutex_init(&mutex_, nullptr) != 0) return false;
  if (!init_cond(&answered_) || !init_cond(&work_) || !init_cond(&idle_)) return false;
  const char* path = getenv(kScenarioEnv);
  if (path != nullptr && path[0] != '\0') {
    size_t n = strlen(path) + 1;
    scenarioPath_ = new (std::nothrow) char[n];
    if (scenarioPath_ != nullptr) memcpy(scenarioPath_, path, n);
  }
  const char* replay = getenv(kTraceReplayVariable);
  if (replay != nullptr && replay[0] != '\0') {
    size_t n = strlen(replay) + 1;
    replayPath_ = new (std::nothrow) char[n];
    replay_ = new (std::nothrow) ReplayPlan();
    if (replayPath_ == nullptr || replay_ == nullptr) return false;
    memcpy(replayPath_, replay, n);
    char why[256];
    // An unreadable trace leaves the plan empty: every request is then
    // refused and reported, rather than answered by the default scenario.
    // A damaged trace is replayed as far as its whole cards go.
    if (replay_->load(replayPath_, why, sizeof why) != 0) {
      fprintf(stderr, "ombrix_modem_sim: replay: ");
      sim_put_escaped(why, stderr);
      fputc('\n', stderr);
    }
  }
  return true;
}

void SimService::create() {
  SimService* s = new (std::nothrow) SimService();
  if (s != nullptr && !s->init()) {
    // Partly set up primitives cannot be torn down safely; the service is
    // simply unavailable and every call reports a failure.
    fprintf(stderr, "ombrix_modem_sim: cannot set up the service\n");
    s = nullptr;
  }
  gService = s;
}

SimService* SimService::get() {
  pthread_once(&gOnce, create);
  return gService;
}

void SimService::refreshScenarioFile_locked() {
  if (scenarioPath_ == nullptr) return;
  struct stat st;
  if (stat(scenarioPath_, &st) != 0) {
    if (!scenarioSeen_) {
      fprintf(stderr, "ombrix_modem_sim: scenario %s: %s\n", scenarioPath_, strerror(errno));
      scenarioSeen_ = true;
    }
    return;
  }
  int64_t mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * kNsPerSec + st.st_mtim.tv_nsec;
  if (scenarioSeen_ && st.st_dev == scenarioDev_ && st.st_ino == scenarioIno_ &&
      mtimeNs == scenarioMtimeNs_ && static_cast<int64_t>(st.st_size) == scenarioSize_) {
    return;
  }
  scenarioSeen_ = true;
  scenarioDev_ = st.st_dev;
  scenarioIno_ = st.st_ino;
  scenarioMtimeNs_ = mtimeNs;
  scenarioSize_ = static_cast<int64_t>(st.st_size);
  scenario_.reset();
  scenario_.load(scenarioPath_);
}

bool SimService::startWorker_locked() {
  if (workerStarted_) return true;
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
  worker = thread;
  workerStarted_ = true;
  return true;
}

int SimService::open(const LocClientCallbacks* callbacks, uint32_t* handle, const void* cookie) {
  SimLock lock(&mutex_);
  refreshScenarioFile_locked();
  ++openCount_;
  int rc = 0;
  if (callbacks == nullptr || handle == nullptr || callbacks->size < sizeof(LocClientCallbacks)) {
    rc = LOC_SIM_ERR_BAD_ARGUMENT;
  } else if (scenario_.openMode() == LOC_SIM_OPEN_FAIL) {
    rc = LOC_SIM_ERR_OPEN_FAILED;
  } else if (scenario_.openMode() == LOC_SIM_OPEN_FAIL_WITH_HANDLE) {
    // A handle no request will be accepted with.
    *handle = nextHandle_++;
    if (nextHandle_ == 0) nextHandle_ = kFirstHandle;
    rc = LOC_SIM_ERR_OPEN_FAILED;
  } else if (scenario_.openMode() == LOC_SIM_OPEN_OK) {
    if (!startWorker_locked()) {
      rc = LOC_SIM_ERR_NO_MEMORY;
    } else {
      // A new open replaces the previous client, as a restarted client would.
      callbacks_ = *callbacks;
      cookie_ = cookie;
      handle_ = nextHandle_++;
      if (nextHandle_ == 0) nextHandle_ = kFirstHandle;
      registered_ = true;
      *handle = handle_;
      if (replay_ != nullptr) replayEvents_locked();
    }
  }
  return rc;
}

void SimService::reqInit() {
  SimLock lock(&mutex_);
  refreshScenarioFile_locked();
  ++reqInitCount_;
}

void SimService::record_locked(uint32_t id, const void* payload, size_t length) {
  if (recordCount_ >= kMaxRecords) return;
  Record* r = new (std::nothrow) Record();
  if (r == nullptr) return;
  r->id = id;
  r->length = static_cast<uint32_t>(length);
  r->bytes = nullptr;
  r->next = nullptr;
  if (length > 0) {
    r->bytes = new (std::nothrow) uint8_t[length];
    if (r->bytes == nullptr) {
      delete r;
      return;
    }
    memcpy(r->bytes, payload, length);
  }
  if (recordsTail_ != nullptr) recordsTail_->next = r;
  else recordsHead_ = r;
  recordsTail_ = r;
  ++recordCount_;
}

int SimService::queueJob_locked(int kind, uint32_t id, int32_t error, uint32_t delayMs) {
  return queueJobNs_locked(kind, id, error, static_cast<int64_t>(delayMs) * kNsPerMs, nullptr, 0);
}

int SimService::queueJobNs_locked(int kind, uint32_t id, int32_t error, int64_t delayNs, const uint8_t* bytes,
                                  uint32_t size, uint64_t ticket) {
  Job* job = new (std::nothrow) Job();
  if (job == nullptr) return LOC_SIM_ERR_NO_MEMORY;
  job->kind = kind;
  job->id = id;
  job->error = error;
  job->dueNs = monotonic_ns() + delayNs;
  job->bytes = bytes;
  job->size = size;
  job->ticket = ticket;
  job->next = nullptr;
  // Jobs mostly come due in the order they are queued (a trace's events, a
  // scenario's fixed delay), so the tail is checked first; otherwise the walk
  // from the head passes only the jobs due before this one.
  if (jobs_tail == nullptr || jobs_tail->dueNs <= job->dueNs) {
    (jobs_tail == nullptr ? jobs_ : jobs_tail->next) = job;
    jobs_tail = job;
  } else {
    Job** at = &jobs_;
    while ((*at)->dueNs <= job->dueNs) at = &(*at)->next;
    job->next = *at;
    *at = job;
  }
  pthread_cond_signal(&work_);
  return 0;
}

void SimService::unlinkWaiter_locked(Waiter* w) {
  for (Waiter** at = &waiters_; *at != nullptr; at = &(*at)->next) {
    if (*at == w) {
      *at = w->next;
      return;
    }
  }
}

int SimService::sendReq(uint32_t handle, uint32_t reqId, const void* req, uint32_t timeoutMs,
                        uint32_t indId, void* ind) {
  size_t reqSize = sim_request_size(reqId);
  if (ind == nullptr || (req == nullptr && reqSize > 0)) return LOC_SIM_ERR_BAD_ARGUMENT;

  SimLock lock(&mutex_);
  refreshScenarioFile_locked();
  record_locked(reqId, req, reqSize);
  if (!registered_ || handle != handle_) return LOC_SIM_ERR_BAD_HANDLE;
  if (replay_ == nullptr && scenario_.fails(reqId)) return LOC_SIM_ERR_REFUSED;

  Waiter w;
  w.handle = handle;
  w.indId = indId;
  w.buffer = ind;
  w.size = sim_indication_size(indId);
  w.done = false;
  w.ticket = ++next_ticket;
  w.next = waiters_;
  waiters_ = &w;
  int rc = 0;
  if (replay_ != nullptr) {
    rc = replayRequest_locked(reqId, w.ticket);
  } else if (!scenario_.timesOut(reqId)) {
    rc = queueJob_locked(kResponse, reqId, 0, scenario_.delayMs());
  }
  int64_t deadline = monotonic_ns() + static_cast<int64_t>(timeoutMs) * kNsPerMs;
  while (rc == 0 && !w.done) {
    if (!wait_until(&answered_, &mutex_, deadline)) break;
  }
  // Once unlinked no indication can reach the buffer, whatever arrives later.
  if (!w.done) unlinkWaiter_locked(&w);
  if (rc != 0) return rc;
  return w.done ? 0 : LOC_SIM_ERR_TIMEOUT;
}

void SimService::processInd(uint32_t handle, uint32_t indId, const void* ind) {
  SimLock lock(&mutex_);
  // The oldest waiter for this id takes the indication, unless the worker is
  // delivering a replayed answer: that is its own request's alone (and
  // nobody's once that request has timed out).
  const uint64_t ticket = delivering_ticket != 0 && pthread_equal(pthread_self(), worker) ? delivering_ticket : 0;
  Waiter* match = nullptr;
  if (ind != nullptr) {
    for (Waiter* w = waiters_; w != nullptr; w = w->next) {
      if (w->handle == handle && w->indId == indId && (ticket == 0 || w->ticket == ticket)) match = w;
    }
  }
  if (match != nullptr) {
    memcpy(match->buffer, ind, match->size);
    match->done = true;
    unlinkWaiter_locked(match);
    pthread_cond_broadcast(&answered_);
  } else {
    ++droppedCount_;
  }
}

size_t SimService::buildIndication_locked(uint32_t id, uint8_t* payload) const {
  size_t size = sim_indication_size(id);
  memset(payload, 0, kSimMaxIndicationSize);
  if (id == kMsgBestPosition) {
    BestPositionInd* ind = reinterpret_cast<BestPositionInd*>(payload);
    const LocSimFix* fix = scenario_.fix(id);
    fill_fix(*fix, &ind->fix);
    ind->techValid = fix->techValid;
    ind->tech = fix->tech;
  } else if (id == kMsgWwanPosition) {
    WwanPositionInd* ind = reinterpret_cast<WwanPositionInd*>(payload);
    fill_fix(*scenario_.fix(id), &ind->fix);
  }
  uint32_t status = scenario_.status(id);
  memcpy(payload, &status, sizeof status);
  return size;
}

void* SimService::workerMain(void* self) {
  static_cast<SimService*>(self)->workerLoop();
  return nullptr;
}

void SimService::workerLoop() {
  // Every indication is built here, aligned for the records it holds.
  alignas(8) uint8_t payload[kSimMaxIndicationSize];
  SimLock lock(&mutex_);
  for (;;) {
    if (jobs_ == nullptr) {
      pthread_cond_wait(&work_, &mutex_);
      continue;
    }
    if (jobs_->dueNs > monotonic_ns()) {
      wait_until(&work_, &mutex_, jobs_->dueNs);
      continue;
    }
    Job* job = jobs_;
    jobs_ = job->next;
    if (jobs_ == nullptr) jobs_tail = nullptr;
    if (!registered_) {
      delete job;
      if (jobs_ == nullptr) pthread_cond_broadcast(&idle_);
      continue;
    }
    LocClientCallbacks cb = callbacks_;
    const void* cookie = scenario_.nullCookie() ? nullptr : cookie_;
    uint32_t handle = handle_;
    if (job->bytes != nullptr) {
      memset(payload, 0, sizeof payload);
      memcpy(payload, job->bytes, job->size < sizeof payload ? job->size : sizeof payload);
    } else if (job->kind == kResponse || job->kind == kEvent) {
      buildIndication_locked(job->id, payload);
    }
    delivering_ = true;
    delivering_ticket = job->kind == kResponse ? job->ticket : 0;
    {
      // The client's callback may call back into the service.
      SimUnlock unlock(&mutex_);
      if (job->kind == kResponse && cb.respCallback != nullptr) {
        cb.respCallback(handle, job->id, payload, cookie);
      } else if (job->kind == kEvent && cb.eventIndCallback != nullptr) {
        cb.eventIndCallback(handle, job->id, payload, cookie);
      } else if (job->kind == kError && cb.errorCallback != nullptr) {
        cb.errorCallback(handle, job->error, cookie);
      }
      delete job;
    }
    delivering_ = false;
    delivering_ticket = 0;
    if (jobs_ == nullptr) pthread_cond_broadcast(&idle_);
  }
}

int SimService::replayRequest_locked(uint32_t reqId, uint64_t ticket) {
  const ReplayStep* answer = nullptr;
  int64_t delayNs = 0;
  uint32_t expected = 0, card = 0;
  // Each live thread follows one recorded thread's order.
  const uint64_t caller = static_cast<uint64_t>(syscall(SYS_gettid));
  if (replay_->nextRequest(caller, reqId, &answer, &delayNs, &expected, &card) != 0) {
    fputs("ombrix_modem_sim: replay ", stderr);
    sim_put_escaped(replayPath_, stderr);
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

void SimService::replayEvents_locked() {
  const ReplayStep* step = nullptr;
  int64_t offsetNs = 0;
  for (size_t at = 0; replay_->nextEvent(&at, &step, &offsetNs);) {
    int kind = step->kind == kTraceEvent ? kEvent : kError;
    queueJobNs_locked(kind, step->id, step->error, offsetNs, nullptr, 0);
  }
}

int SimService::emit(int kind, uint32_t id, int32_t error) {
  SimLock lock(&mutex_);
  return registered_ ? queueJob_locked(kind, id, error, 0) : LOC_SIM_ERR_BAD_HANDLE;
}

int SimService::waitIdle(uint32_t timeoutMs) {
  int64_t deadline = monotonic_ns() + static_cast<int64_t>(timeoutMs) * kNsPerMs;
  SimLock lock(&mutex_);
  while (jobs_ != nullptr || delivering_) {
    if (!wait_until(&idle_, &mutex_, deadline)) {
      return jobs_ == nullptr && !delivering_ ? 0 : LOC_SIM_ERR_NOT_ANSWERED;
    }
  }
  return 0;
}

void SimService::clearJobs_locked() {
  jobs_tail = nullptr;
  while (jobs_ != nullptr) {
    Job* next = jobs_->next;
    delete jobs_;
    jobs_ = next;
  }
  if (!delivering_) pthread_cond_broadcast(&idle_);
}

void SimService::clearRecords_locked() {
  while (recordsHead_ != nullptr) {
    Record* next = recordsHead_->next;
    delete[] recordsHead_->bytes;
    delete recordsHead_;
    recordsHead_ = next;
  }
  recordsTail_ = nullptr;
  recordCount_ = 0;
}

void SimService::reset() {
  SimLock lock(&mutex_);
  scenario_.reset();
  clearJobs_locked();
  clearRecords_locked();
  openCount_ = 0;
  reqInitCount_ = 0;
  droppedCount_ = 0;
}

int SimService::loadScenario(const char* path) {
  SimLock lock(&mutex_);
  scenario_.reset();
  return scenario_.load(path);
}

uint32_t SimService::requestCount() {
  SimLock lock(&mutex_);
  return recordCount_;
}

int SimService::request(uint32_t index, uint32_t* id, void* bytes, uint32_t capacity) {
  SimLock lock(&mutex_);
  Record* r = recordsHead_;
  for (uint32_t i = 0; r != nullptr && i < index; ++i) r = r->next;
  if (r == nullptr) return -1;
  if (id != nullptr) *id = r->id;
  if (bytes != nullptr && r->length > 0) memcpy(bytes, r->bytes, capacity < r->length ? capacity : r->length);
  return static_cast<int>(r->length);
}

void SimService::clearRequests() {
  SimLock lock(&mutex_);
  clearRecords_locked();
}

uint32_t SimService::openCount() {
  SimLock lock(&mutex_);
  return openCount_;
}

uint32_t SimService::reqInitCount() {
  SimLock lock(&mutex_);
  return reqInitCount_;
}

uint32_t SimService::droppedCount() {
  SimLock lock(&mutex_);
  return droppedCount_;
}
