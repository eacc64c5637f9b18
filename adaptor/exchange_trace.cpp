#include "exchange_trace.h"

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "exchange_trace_format.h"
#include "loc_api_channel.h"
#include "loc_service_messages.h"
#include "log/log_hand_over.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/timestamp.h"

namespace exchange_trace {
namespace {

enum State { kIdle = 0, kCapturing = 1, kStopped = 2 };

// kIdle until a connect finds the variable set; kStopped for good after the
// cap or a failure. Read without the lock on every event.
std::atomic<int> state{kIdle};

// Serialises writers, so that cards never interleave in the file.
pthread_mutex_t file_mutex = PTHREAD_MUTEX_INITIALIZER;
int fd = -1;
uint64_t bytes_in_file = 0;
uint64_t max_bytes = kTraceDefaultMaxBytes;

// Requests of each traced id that are waiting for their answer, so that an
// answer can say whether anybody still wanted it.
const uint32_t kTrackedIds[] = {kMsgCoarsePosition, kMsgWifiApInfo, kMsgBestPosition, kMsgWwanPosition};
std::atomic<int> waiting[sizeof kTrackedIds / sizeof kTrackedIds[0]];

std::atomic<int>* waiting_for(uint32_t id) {
  for (size_t i = 0; i < sizeof kTrackedIds / sizeof kTrackedIds[0]; ++i) {
    if (kTrackedIds[i] == id) return &waiting[i];
  }
  return nullptr;
}

// The size of the indication record the service answers id with.
uint32_t record_size(uint32_t id) {
  if (id == kMsgBestPosition) return kBestPositionIndSize;
  if (id == kMsgWwanPosition) return kWwanPositionIndSize;
  return kStatusIndSize;
}

// The cap from OMBRIX_TRACE_MAX_BYTES: a positive decimal number of bytes.
uint64_t cap_from_environment() {
  const char* text = getenv(kTraceMaxBytesVariable);
  if (text == nullptr || *text == '\0') return kTraceDefaultMaxBytes;
  char* end = nullptr;
  errno = 0;
  unsigned long long value = strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value == 0 || text[0] == '-') {
    vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: %s=%s is not a byte count, using %" PRIu64,
                           kTraceMaxBytesVariable, text, kTraceDefaultMaxBytes);
    return kTraceDefaultMaxBytes;
  }
  return value;
}

void close_locked() {
  if (fd >= 0) close(fd);
  fd = -1;
  state.store(kStopped, std::memory_order_release);
}

bool write_all(const uint8_t* bytes, size_t size) {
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

// Appends one finished card, whole, or stops capture.
void append_card(const vx_loc_fw::OutPostcard* card) {
  const vx_loc_fw::OutMemoryStream* stream = card->getBuffer();
  const uint8_t* bytes = static_cast<const uint8_t*>(stream->getBuffer());
  const uint32_t size = stream->getSize();
  // The modem callbacks take file_mutex too: no line waits on standard
  // output while it is held.
  vx_loc_fw::StdoutHandOverOnly hand_over_only;
  pthread_mutex_lock(&file_mutex);
  if (state.load(std::memory_order_acquire) == kCapturing) {
    if (bytes_in_file + size > max_bytes) {
      vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: cap of %" PRIu64 " bytes reached, capture stopped",
                             max_bytes);
      close_locked();
    } else if (!write_all(bytes, size)) {
      int err = errno;
      vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: write failed: %d [%s], capture stopped", err,
                             strerror(err));
      close_locked();
    } else {
      bytes_in_file += size;
    }
  }
  pthread_mutex_unlock(&file_mutex);
}

// Builds the card of one event and appends it. A card that cannot be built
// (memory exhausted) is left out; the exchange itself goes on.
void record(uint32_t kind, const uint32_t* id, const void* bytes, uint32_t size, const int32_t* status,
            const bool* was_waiting, const int32_t* error) {
  const vx_loc_fw::Timestamp now(true);
  vx_loc_fw::OutPostcard* card = vx_loc_fw::OutPostcard::createInstance();
  if (card == nullptr) return;
  bool built = card->init() == 0 && card->addUInt32(kTraceFieldKind, kind) == 0 &&
               (id == nullptr || card->addUInt32(kTraceFieldId, *id) == 0) &&
               now.insert_into_postcard(card, kTraceFieldTime) == 0 &&
               (bytes == nullptr || size == 0 || card->addBlob(kTraceFieldBytes, bytes, size) == 0) &&
               (status == nullptr || card->addInt32(kTraceFieldStatus, *status) == 0) &&
               (was_waiting == nullptr || card->addBool(kTraceFieldWaiting, *was_waiting) == 0) &&
               (error == nullptr || card->addInt32(kTraceFieldError, *error) == 0) && card->finalize() == 0;
  if (built) append_card(card);
  delete card;
}

}  // namespace

void start_from_environment() {
  if (state.load(std::memory_order_acquire) != kIdle) return;
  const char* path = getenv(kTraceFileVariable);
  if (path == nullptr || *path == '\0') return;
  vx_loc_fw::StdoutHandOverOnly hand_over_only;  // as in append_card
  pthread_mutex_lock(&file_mutex);
  if (state.load(std::memory_order_relaxed) == kIdle) {
    max_bytes = cap_from_environment();
    fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
      int err = errno;
      vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: cannot open %s: %d [%s], no capture", path, err,
                             strerror(err));
      close_locked();
    } else {
      // The cap counts what the file held already: it bounds the file.
      bytes_in_file = static_cast<uint64_t>(info.st_size);
      vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: capturing to %s", path);
      state.store(kCapturing, std::memory_order_release);
    }
  }
  pthread_mutex_unlock(&file_mutex);
}

bool capturing() { return state.load(std::memory_order_acquire) == kCapturing; }

void request_sent(uint32_t id, const void* payload, uint32_t size) {
  if (!capturing()) return;
  if (std::atomic<int>* count = waiting_for(id)) count->fetch_add(1);
  record(kTraceRequest, &id, payload, size, nullptr, nullptr, nullptr);
}

void request_returned(uint32_t id) {
  if (!capturing()) return;
  std::atomic<int>* count = waiting_for(id);
  // Only requests counted while capturing are taken off again.
  int current = count != nullptr ? count->load() : 0;
  while (current > 0 && !count->compare_exchange_weak(current, current - 1)) {
  }
}

void answer_received(uint32_t id, const void* record_bytes) {
  if (!capturing()) return;
  std::atomic<int>* count = waiting_for(id);
  const bool was_waiting = count != nullptr && count->load() > 0;
  int32_t status = 0;
  if (record_bytes != nullptr) memcpy(&status, record_bytes, sizeof status);
  record(kTraceAnswer, &id, record_bytes, record_bytes != nullptr ? record_size(id) : 0, &status, &was_waiting,
         nullptr);
}

void event_received(uint32_t id) {
  if (!capturing()) return;
  record(kTraceEvent, &id, nullptr, 0, nullptr, nullptr, nullptr);
}

void error_received(int32_t error) {
  if (!capturing()) return;
  record(kTraceError, nullptr, nullptr, 0, nullptr, nullptr, &error);
}

}  // namespace exchange_trace
