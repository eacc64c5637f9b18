#include "exchange_trace.h"

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "exchange_trace_format.h"
#include "exchange_trace_warning.h"
#include "kel_fix_type.h"
#include "loc_api_channel.h"
#include "loc_service_messages.h"
#include "log/log_hand_over.h"
#include "sync/plain_mutex.h"
#include "vendor_property.h"
#include "vx_loc_fw/config.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/timestamp.h"

namespace exchange_trace {
namespace {

enum State { kIdle = 0, kCapturing = 1, kStopped = 2 };

// kIdle until a connect finds a trace file configured; kStopped for good
// after a refusal or a failure. Read without a lock on every event.
std::atomic<int> state{kIdle};

// Numbers the captured requests of the process, from 1; 0 is "not captured".
std::atomic<uint64_t> next_seq{1};

// Serialises the file: cards never interleave, and the cap, the rotation and
// the cut-back after a failed write see every byte written. Held across at
// most one card's write (and, at a rotation, a header's), to a regular file.
vx_loc_fw::PlainMutex file_mutex;
int fd VX_GUARDED_BY(file_mutex) = -1;
uint64_t bytes_in_file VX_GUARDED_BY(file_mutex) = 0;
uint64_t max_bytes VX_GUARDED_BY(file_mutex) = kTraceDefaultMaxBytes;
char path[PATH_MAX] VX_GUARDED_BY(file_mutex);
char rotated_path[PATH_MAX + 2] VX_GUARDED_BY(file_mutex);

// The requests whose send has not returned, newest first. Held only to walk
// or change the list, never across a write.
vx_loc_fw::PlainMutex flight_mutex;
InFlight* in_flight VX_GUARDED_BY(flight_mutex) = nullptr;

// The library's version, as the project's build declares it (a test holds
// the two together).
const char kLibraryVersion[] = "1.0.0";

// The settings file holds nothing longer than a line of this.
const unsigned int kConfigMaxLineLength = 1023;
const int kConfigFound = 0;

// The first card of a trace is small; anything larger at the start of an
// existing file is not one of ours.
const uint32_t kLargestFirstCard = 64u * 1024u;
const uint32_t kLengthWordSize = 4;

const int64_t kNsPerSecond = 1000000000;
const int64_t kNsPerMs = 1000000;

int64_t clock_ns(clockid_t clock) {
  timespec now = {0, 0};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

uint32_t thread_id() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

// A cap is a positive decimal number of bytes, digits only (no sign, blank
// or prefix), at most kTraceLargestMaxBytes: the largest file every reader
// of traces reads.
bool parse_cap(const char* text, uint64_t* cap) {
  uint64_t value = 0;
  if (*text == '\0') return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*c - '0');
    if (value > kTraceLargestMaxBytes) return false;
  }
  if (value == 0) return false;
  *cap = value;
  return true;
}

// The vendor properties that turn capture on in the field, where a user
// build lets nobody change the settings file or a service's environment.
const char kTraceFileProperty[] = "persist.vendor.ombrix.trace";
const char kTraceMaxBytesProperty[] = "persist.vendor.ombrix.trace.max_bytes";

// The configured trace file and cap: each from the environment when set
// there, else from its vendor property when set, else from the settings
// file the library reads its fix setting from. False when no trace file is
// configured.
bool read_settings(char* file, size_t file_size, uint64_t* cap) {
  char property_file[kVendorPropertyValueSize];
  char property_cap[kVendorPropertyValueSize];
  const char* env_file = getenv(kTraceFileVariable);
  const char* env_cap = getenv(kTraceMaxBytesVariable);
  if (env_file == nullptr) env_file = vendor_property(kTraceFileProperty, property_file, sizeof property_file);
  if (env_cap == nullptr) env_cap = vendor_property(kTraceMaxBytesProperty, property_cap, sizeof property_cap);
  vx_loc_fw::ConfigFile* config = nullptr;
  const char* conf_file = nullptr;
  const char* conf_cap = nullptr;
  // A missing settings file is the usual case and says nothing: only one
  // that exists is read, so a connect logs nothing new without it.
  if ((env_file == nullptr || env_cap == nullptr) && access(kAdaptorConfigPath, F_OK) == 0) {
    config = vx_loc_fw::ConfigFile::createInstance(kAdaptorConfigPath, kConfigMaxLineLength, false);
    if (config != nullptr && config->isLoaded()) {
      if (env_file == nullptr && config->getString(kTraceFileVariable, &conf_file) != kConfigFound) {
        conf_file = nullptr;
      }
      if (env_cap == nullptr && config->getString(kTraceMaxBytesVariable, &conf_cap) != kConfigFound) {
        conf_cap = nullptr;
      }
    }
  }
  const char* chosen_file = env_file != nullptr ? env_file : conf_file;
  const char* chosen_cap = env_cap != nullptr ? env_cap : conf_cap;
  bool configured = chosen_file != nullptr && *chosen_file != '\0';
  if (configured) {
    *cap = kTraceDefaultMaxBytes;
    if (chosen_cap != nullptr && !parse_cap(chosen_cap, cap)) {
      vx_loc_fw::log_warning(LocAPIChannel::TAG,
                             "exchange trace: %s=%s is not a byte count from 1 to %" PRIu64 ", using %" PRIu64,
                             kTraceMaxBytesVariable, chosen_cap, kTraceLargestMaxBytes, kTraceDefaultMaxBytes);
    }
    if (strlen(chosen_file) >= file_size) {
      vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: the path of %s is too long, no capture",
                             kTraceFileVariable);
      // Said once: later connects do not try again.
      state.store(kStopped, std::memory_order_release);
      configured = false;
    } else {
      memcpy(file, chosen_file, strlen(chosen_file) + 1);
    }
  }
  delete config;
  return configured;
}

// True when the file at fd, size bytes long, begins with a trace card.
bool begins_with_card(int file, uint64_t size) {
  uint8_t word[kLengthWordSize];
  if (size < kLengthWordSize || pread(file, word, sizeof word, 0) != static_cast<ssize_t>(sizeof word)) return false;
  const uint32_t length = word[0] | (word[1] << 8) | (word[2] << 16) | (static_cast<uint32_t>(word[3]) << 24);
  if (length == 0 || length > kLargestFirstCard || length + kLengthWordSize > size) return false;
  const uint32_t card_size = length + kLengthWordSize;
  uint8_t* bytes = new (std::nothrow) uint8_t[card_size];
  if (bytes == nullptr) return false;
  bool ours = false;
  if (pread(file, bytes, card_size, 0) == static_cast<ssize_t>(card_size)) {
    vx_loc_fw::InPostcard* card = vx_loc_fw::InPostcard::createInstance();
    unsigned int kind = 0;
    ours = card != nullptr && card->init(bytes, card_size) == 0 && card->getUInt32(kTraceFieldKind, kind) == 0 &&
           kind >= kTraceRequest && kind <= kTraceOutcome;
    delete card;
  }
  delete[] bytes;
  return ours;
}

// Opens name for appending cards: a regular file only, never through a
// symlink, never waiting (a FIFO without a reader would block an open for
// writing), not inherited by children, created 0600. exclusive refuses an
// existing file. -1 with a reason in why when refused.
int open_trace_file(const char* name, bool exclusive, uint64_t* size, Warning* why) {
  const int flags = O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (exclusive ? O_EXCL : 0);
  int file = open(name, flags, S_IRUSR | S_IWUSR);
  if (file < 0) {
    const int err = errno;
    why->set("cannot open %s: %d [%s], no capture", name, err, strerror(err));
    return -1;
  }
  struct stat info;
  if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    why->set("%s is not a regular file, no capture", name);
    close(file);
    return -1;
  }
  const int status_flags = fcntl(file, F_GETFL);
  if (status_flags < 0 || fcntl(file, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    const int err = errno;
    why->set("cannot set up %s: %d [%s], no capture", name, err, strerror(err));
    close(file);
    return -1;
  }
  *size = static_cast<uint64_t>(info.st_size);
  if (*size > 0 && !begins_with_card(file, *size)) {
    why->set("%s holds something other than a trace, left alone, no capture", name);
    close(file);
    return -1;
  }
  return file;
}

void stop_locked() VX_REQUIRES(file_mutex) {
  if (fd >= 0) close(fd);
  fd = -1;
  state.store(kStopped, std::memory_order_release);
}

bool write_all(const uint8_t* bytes, size_t size) VX_REQUIRES(file_mutex) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes one card whole. A failed or short write is cut back to the last
// whole card, so a reader never meets a torn one, and stops capture.
bool write_card_locked(const uint8_t* bytes, uint32_t size, Warning* warning) VX_REQUIRES(file_mutex) {
  if (write_all(bytes, size)) {
    bytes_in_file += size;
    return true;
  }
  const int err = errno;
  const bool cut = ftruncate(fd, static_cast<off_t>(bytes_in_file)) == 0;
  warning->set("write failed: %d [%s]%s, capture stopped", err, strerror(err),
               cut ? "" : ", and the file could not be cut back to its last whole card");
  stop_locked();
  return false;
}

// A finished card's bytes, owned by the writer.
struct CardBytes {
  const uint8_t* bytes;
  uint32_t size;
};

CardBytes bytes_of(const vx_loc_fw::OutPostcard* card) {
  const vx_loc_fw::OutMemoryStream* stream = card->getBuffer();
  return CardBytes{static_cast<const uint8_t*>(stream->getBuffer()), stream->getSize()};
}

// The card that opens a session or a rotated file: what a reader needs to
// tell who wrote the trace, under which settings, and how its times map to
// the wall clock. Null when memory is exhausted.
vx_loc_fw::OutPostcard* build_header_locked(uint32_t reason) VX_REQUIRES(file_mutex) {
  const vx_loc_fw::Timestamp now(true);
  const long long wall_ns = clock_ns(CLOCK_REALTIME);
  const long long boot_ns = clock_ns(CLOCK_BOOTTIME);
  const int32_t fix_setting = kel_fix_type_in_force();
  const unsigned long long cap = max_bytes;
  vx_loc_fw::OutPostcard* card = vx_loc_fw::OutPostcard::createInstance();
  if (card == nullptr) return nullptr;
  const bool built =
      card->init() == 0 && card->addUInt32(kTraceFieldKind, kTraceHeader) == 0 &&
      now.insert_into_postcard(card, kTraceFieldTime) == 0 && card->addUInt32(kTraceFieldThread, thread_id()) == 0 &&
      card->addUInt32(kTraceFieldVersion, kTraceFormatVersion) == 0 &&
      card->addString(kTraceFieldLibrary, kLibraryVersion) == 0 &&
      card->addUInt32(kTraceFieldPid, static_cast<uint32_t>(getpid())) == 0 &&
      card->addInt64(kTraceFieldWallNs, wall_ns) == 0 && card->addInt64(kTraceFieldBootNs, boot_ns) == 0 &&
      card->addInt32(kTraceFieldFixSetting, fix_setting) == 0 && card->addUInt64(kTraceFieldMaxBytes, cap) == 0 &&
      card->addUInt32(kTraceFieldReason, reason) == 0 && card->finalize() == 0;
  if (!built) {
    delete card;
    return nullptr;
  }
  return card;
}

// Writes a header card for reason. When the header and a next card of
// next_size bytes would pass the cap, the file is first moved to FILE.1
// (replacing an older one) and a new file begins, so that the newest
// exchanges are kept and the disk holds at most twice the cap.
bool begin_session_locked(uint32_t reason, uint32_t next_size, Warning* warning) VX_REQUIRES(file_mutex) {
  vx_loc_fw::OutPostcard* header = build_header_locked(reason);
  if (header == nullptr) {
    warning->set("no memory for a header card, capture stopped");
    stop_locked();
    return false;
  }
  const CardBytes card = bytes_of(header);
  bool ok = true;
  if (static_cast<uint64_t>(card.size) + next_size > max_bytes) {
    warning->set("cap of %" PRIu64 " bytes is too small for a header card and one more card, capture stopped",
                 max_bytes);
    stop_locked();
    ok = false;
  } else if (bytes_in_file + card.size + next_size > max_bytes) {
    close(fd);
    fd = -1;
    if (rename(path, rotated_path) != 0) {
      const int err = errno;
      warning->set("cannot rename %s to %s: %d [%s], capture stopped", path, rotated_path, err, strerror(err));
      stop_locked();
      ok = false;
    } else {
      uint64_t size = 0;
      fd = open_trace_file(path, true, &size, warning);
      if (fd < 0) {
        stop_locked();
        ok = false;
      }
      bytes_in_file = 0;
    }
  }
  if (ok) ok = write_card_locked(card.bytes, card.size, warning);
  delete header;
  return ok;
}

// Appends one finished card, whole, or stops capture.
void append_card(const vx_loc_fw::OutPostcard* card) {
  const CardBytes bytes = bytes_of(card);
  Warning warning;
  file_mutex.lock();
  if (state.load(std::memory_order_acquire) == kCapturing) {
    if (bytes_in_file + bytes.size <= max_bytes || begin_session_locked(kTraceStartRotation, bytes.size, &warning)) {
      write_card_locked(bytes.bytes, bytes.size, &warning);
    }
  }
  file_mutex.unlock();
}

// The fields of one event's card; null pointers are left out.
struct Event {
  uint32_t kind;
  const uint32_t* id;
  const uint64_t* seq;
  const void* bytes;
  uint32_t size;
  const int32_t* status;
  const bool* waiting;
  const int32_t* error;
  const uint32_t* result;
  const int32_t* send_rc;
  const char* method;
  const int32_t* code;
};

Event event_of(uint32_t kind) {
  return Event{kind, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// Builds the card of one event and appends it. A card that cannot be built
// (memory exhausted) is left out; the exchange itself goes on.
void record(const Event& e) {
  const vx_loc_fw::Timestamp now(true);
  vx_loc_fw::OutPostcard* card = vx_loc_fw::OutPostcard::createInstance();
  if (card == nullptr) return;
  const unsigned long long seq = e.seq != nullptr ? *e.seq : 0;
  const bool built =
      card->init() == 0 && card->addUInt32(kTraceFieldKind, e.kind) == 0 &&
      (e.id == nullptr || card->addUInt32(kTraceFieldId, *e.id) == 0) &&
      now.insert_into_postcard(card, kTraceFieldTime) == 0 &&
      (e.bytes == nullptr || e.size == 0 || card->addBlob(kTraceFieldBytes, e.bytes, e.size) == 0) &&
      (e.status == nullptr || card->addInt32(kTraceFieldStatus, *e.status) == 0) &&
      (e.waiting == nullptr || card->addBool(kTraceFieldWaiting, *e.waiting) == 0) &&
      (e.error == nullptr || card->addInt32(kTraceFieldError, *e.error) == 0) &&
      card->addUInt32(kTraceFieldThread, thread_id()) == 0 &&
      (e.seq == nullptr || card->addUInt64(kTraceFieldSeq, seq) == 0) &&
      (e.result == nullptr || card->addUInt32(kTraceFieldResult, *e.result) == 0) &&
      (e.send_rc == nullptr || card->addInt32(kTraceFieldSendRc, *e.send_rc) == 0) &&
      (e.method == nullptr || card->addString(kTraceFieldMethod, e.method) == 0) &&
      (e.code == nullptr || card->addInt32(kTraceFieldCode, *e.code) == 0) && card->finalize() == 0;
  if (built) append_card(card);
  delete card;
}

// The oldest request of id still waiting for its answer, marked as answered;
// null when none waits (the answer is late or unsolicited). A request whose
// time-out has passed waits no more, though its send has yet to return.
uint64_t claim_waiting_request(uint32_t id) {
  const int64_t now = clock_ns(CLOCK_MONOTONIC);
  uint64_t seq = 0;
  flight_mutex.lock();
  InFlight* oldest = nullptr;
  for (InFlight* r = in_flight; r != nullptr; r = r->next) {
    if (r->id == id && !r->answered && now < r->deadline_ns) oldest = r;
  }
  if (oldest != nullptr) {
    oldest->answered = true;
    seq = oldest->seq;
  }
  flight_mutex.unlock();
  return seq;
}

}  // namespace

uint32_t answer_size(uint32_t id) {
  if (id == kMsgBestPosition) return kBestPositionIndSize;
  if (id == kMsgWwanPosition) return kWwanPositionIndSize;
  return kStatusIndSize;
}

void start() {
  if (state.load(std::memory_order_acquire) != kIdle) return;
  char file[PATH_MAX];
  uint64_t cap = kTraceDefaultMaxBytes;
  if (!read_settings(file, sizeof file, &cap)) return;
  Warning warning;
  bool started = false;
  file_mutex.lock();
  if (state.load(std::memory_order_relaxed) == kIdle) {
    memcpy(path, file, sizeof path);
    snprintf(rotated_path, sizeof rotated_path, "%s.1", path);
    max_bytes = cap;
    uint64_t size = 0;
    fd = open_trace_file(path, false, &size, &warning);
    if (fd < 0) {
      stop_locked();
    } else {
      bytes_in_file = size;
      state.store(kCapturing, std::memory_order_release);
      started = begin_session_locked(kTraceStartFirstConnect, 0, &warning);
    }
  }
  file_mutex.unlock();
  if (started) vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: capturing to %s", file);
}

bool capturing() { return state.load(std::memory_order_acquire) == kCapturing; }

void request_sent(InFlight* request, const void* payload, uint32_t size, uint32_t timeout_ms) {
  request->seq = 0;
  if (!capturing()) return;
  request->seq = next_seq.fetch_add(1, std::memory_order_relaxed);
  request->answered = false;
  request->deadline_ns = clock_ns(CLOCK_MONOTONIC) + static_cast<int64_t>(timeout_ms) * kNsPerMs;
  Event e = event_of(kTraceRequest);
  e.id = &request->id;
  e.seq = &request->seq;
  e.bytes = payload;
  e.size = size;
  record(e);
  flight_mutex.lock();
  request->next = in_flight;
  in_flight = request;
  flight_mutex.unlock();
}

uint32_t request_returned(InFlight* request, int rc) {
  if (request->seq == 0) return rc == 0 ? kTraceResultAnswered : kTraceResultFailed;
  const int64_t now = clock_ns(CLOCK_MONOTONIC);
  flight_mutex.lock();
  for (InFlight** link = &in_flight; *link != nullptr; link = &(*link)->next) {
    if (*link == request) {
      *link = request->next;
      break;
    }
  }
  // Answered, yet no answer was given to it: two requests of its id entered
  // the client in the other order than they were registered here, and an
  // answer went to the one still waiting on paper. Hand that claim back, so
  // the next answer counts as awaited by it.
  if (rc == 0 && !request->answered) {
    for (InFlight* r = in_flight; r != nullptr; r = r->next) {
      if (r->id == request->id && r->answered) {
        r->answered = false;
        break;
      }
    }
  }
  flight_mutex.unlock();
  if (rc == 0) return kTraceResultAnswered;
  return now >= request->deadline_ns ? kTraceResultTimedOut : kTraceResultFailed;
}

void request_outcome(uint64_t seq, uint32_t result, int32_t send_rc, const char* method, int32_t code,
                     const void* received, uint32_t size) {
  if (!capturing()) return;
  Event e = event_of(kTraceOutcome);
  e.seq = &seq;
  e.bytes = received;
  e.size = size;
  e.result = &result;
  e.send_rc = &send_rc;
  e.method = method;
  e.code = &code;
  record(e);
}

void answer_received(uint32_t id, const void* record_bytes) {
  if (!capturing()) return;
  // A null record reaches no request.
  const uint64_t seq = record_bytes != nullptr ? claim_waiting_request(id) : 0;
  const bool was_waiting = seq != 0;
  int32_t status = 0;
  if (record_bytes != nullptr) memcpy(&status, record_bytes, sizeof status);
  Event e = event_of(kTraceAnswer);
  e.id = &id;
  e.seq = was_waiting ? &seq : nullptr;
  e.bytes = record_bytes;
  e.size = record_bytes != nullptr ? answer_size(id) : 0;
  e.status = &status;
  e.waiting = &was_waiting;
  record(e);
}

void event_received(uint32_t id) {
  if (!capturing()) return;
  Event e = event_of(kTraceEvent);
  e.id = &id;
  record(e);
}

void error_received(int32_t error) {
  if (!capturing()) return;
  Event e = event_of(kTraceError);
  e.error = &error;
  record(e);
}

}  // namespace exchange_trace
