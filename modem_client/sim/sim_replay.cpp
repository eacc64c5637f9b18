#include "sim_replay.h"

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "exchange_trace_format.h"

namespace {

// A trace larger than this is refused rather than read: the adaptor's own
// default cap is 4 MiB.
const uint64_t kMaxTraceBytes = 256u * 1024u * 1024u;

// Postcard field type codes this parser reads; every other defined code is
// skipped by its size.
const uint16_t kTypeCard = 1;
const uint16_t kTypeInt32 = 12;
const uint16_t kTypeUInt32 = 13;
const uint16_t kTypeBool = 18;
const uint16_t kTypeBlob = 20;

const uint32_t kMinNameSize = 2;
const uint32_t kMaxNameSize = 256;

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The size of a fixed-width value, 0 for a length-prefixed one, -1 for a
// code the format does not define.
int fixed_size(uint16_t type) {
  switch (type) {
    case 10: case 11: case 21: return 8;
    case 12: case 13: case 22: return 4;
    case 14: case 15: return 2;
    case 16: case 17: case 18: return 1;
    case 1: case 19: case 20: return 0;
    default: return type >= 30 && type <= 40 ? 0 : -1;
  }
}

struct Field {
  uint16_t type;
  const char* name;  // NUL-terminated inside the card
  const uint8_t* value;  // fixed value, or the bytes after a length word; a card's own length word
  uint32_t size;
};

// Walks the fields of the card at card[0..available); *cardSize receives its
// whole size. Returns null, or what is wrong with it.
template <typename Fn>
const char* walk_card(const uint8_t* card, uint64_t available, uint64_t* cardSize, Fn fn) {
  if (available < 5) return "shorter than a card";
  const uint64_t length = le32(card);
  if (length == 0) return "length word 0";
  if (length + 4 > available) return "length word beyond the end of the file";
  *cardSize = length + 4;
  const uint64_t end = length + 3;  // the terminator's offset
  uint64_t pos = 4;
  while (pos < end) {
    if (end - pos < 4) return "field header cut short";
    Field field;
    field.type = le16(card + pos);
    const uint32_t nameSize = le16(card + pos + 2);
    pos += 4;
    if (nameSize < kMinNameSize || nameSize > kMaxNameSize) return "bad name size";
    if (end - pos < nameSize) return "name cut short";
    if (card[pos + nameSize - 1] != 0 || memchr(card + pos, 0, nameSize - 1) != nullptr) return "bad name";
    field.name = reinterpret_cast<const char*>(card + pos);
    pos += nameSize;
    const int fixed = fixed_size(field.type);
    if (fixed < 0) return "unknown field type";
    if (fixed > 0) {
      if (end - pos < static_cast<uint64_t>(fixed)) return "value cut short";
      field.value = card + pos;
      field.size = static_cast<uint32_t>(fixed);
      pos += static_cast<uint64_t>(fixed);
    } else {
      if (end - pos < 4) return "value length cut short";
      const uint32_t size = le32(card + pos);
      if (size == 0) return "value length 0";
      if (field.type == kTypeCard) {
        if (end - pos < static_cast<uint64_t>(size) + 4) return "value cut short";
        field.value = card + pos;
        field.size = size + 4;
      } else {
        if (end - pos - 4 < size) return "value cut short";
        field.value = card + pos + 4;
        field.size = size;
      }
      pos += static_cast<uint64_t>(size) + 4;
    }
    fn(field);
  }
  if (pos != end) return "fields run past the card's end";
  return nullptr;
}

// The nanoseconds of a timestamp card; false when it is damaged or lacks its
// seconds.
bool timestamp_ns(const Field& field, int64_t* ns) {
  bool haveSec = false;
  int32_t sec = 0, nsec = 0;
  uint64_t size = 0;
  const char* damage = walk_card(field.value, field.size, &size, [&](const Field& f) {
    if (f.type != kTypeInt32) return;
    int32_t value = static_cast<int32_t>(le32(f.value));
    if (strcmp(f.name, "TS_SEC") == 0) {
      sec = value;
      haveSec = true;
    } else if (strcmp(f.name, "TS_NSEC") == 0) {
      nsec = value;
    }
  });
  if (damage != nullptr || !haveSec) return false;
  *ns = static_cast<int64_t>(sec) * 1000000000 + nsec;
  return true;
}

}  // namespace

ReplayPlan::ReplayPlan() : data_(nullptr), steps_(nullptr), count_(0), capacity_(0), nextRequest_(0) {}

ReplayPlan::~ReplayPlan() { clear(); }

void ReplayPlan::clear() {
  free(data_);
  free(steps_);
  data_ = nullptr;
  steps_ = nullptr;
  count_ = capacity_ = nextRequest_ = 0;
}

bool ReplayPlan::append(const ReplayStep& step) {
  if (count_ == capacity_) {
    size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
    void* grown = realloc(steps_, capacity * sizeof(ReplayStep));
    if (grown == nullptr) return false;
    steps_ = static_cast<ReplayStep*>(grown);
    capacity_ = capacity;
  }
  steps_[count_++] = step;
  return true;
}

int ReplayPlan::parse(const uint8_t* data, size_t size, char* why, size_t whySize) {
  clear();
  if (size > 0) {
    data_ = static_cast<uint8_t*>(malloc(size));
    if (data_ == nullptr) {
      snprintf(why, whySize, "out of memory for %zu bytes", size);
      return -1;
    }
    memcpy(data_, data, size);
  }
  uint64_t offset = 0;
  for (uint32_t index = 0; offset < size; ++index) {
    ReplayStep step = {};
    step.cardIndex = index;
    step.offset = offset;
    bool haveKind = false, haveTime = false, badTime = false;
    uint64_t cardSize = 0;
    const char* damage = walk_card(data_ + offset, size - offset, &cardSize, [&](const Field& f) {
      if (f.type == kTypeUInt32 && strcmp(f.name, kTraceFieldKind) == 0) {
        step.kind = le32(f.value);
        haveKind = true;
      } else if (f.type == kTypeUInt32 && strcmp(f.name, kTraceFieldId) == 0) {
        step.id = le32(f.value);
      } else if (f.type == kTypeCard && strcmp(f.name, kTraceFieldTime) == 0) {
        haveTime = timestamp_ns(f, &step.timeNs);
        badTime = !haveTime;
      } else if (f.type == kTypeBlob && strcmp(f.name, kTraceFieldBytes) == 0) {
        step.bytes = f.value;
        step.size = f.size;
      } else if (f.type == kTypeInt32 && strcmp(f.name, kTraceFieldStatus) == 0) {
        step.status = static_cast<int32_t>(le32(f.value));
      } else if (f.type == kTypeInt32 && strcmp(f.name, kTraceFieldError) == 0) {
        step.error = static_cast<int32_t>(le32(f.value));
      } else if (f.type == kTypeBool && strcmp(f.name, kTraceFieldWaiting) == 0) {
        step.waiting = f.value[0] == 1;
      }
    });
    // Header and outcome cards describe the session and the sends: nothing to play.
    if (damage == nullptr && haveKind && (step.kind == kTraceHeader || step.kind == kTraceOutcome)) {
      offset += cardSize;
      continue;
    }
    if (damage == nullptr && (!haveKind || step.kind < kTraceRequest || step.kind > kTraceError)) {
      damage = "no known KIND";
    }
    if (damage == nullptr && (badTime || !haveTime)) damage = "no valid TIME";
    if (damage == nullptr && !append(step)) damage = "out of memory";
    if (damage != nullptr) {
      snprintf(why, whySize, "card %" PRIu32 " at offset %" PRIu64 ": %s", index, offset, damage);
      clear();
      return -1;
    }
    offset += cardSize;
  }
  return 0;
}

int ReplayPlan::load(const char* path, char* why, size_t whySize) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    int err = errno;
    snprintf(why, whySize, "%s: cannot open: %s", path, strerror(err));
    if (fd >= 0) close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > kMaxTraceBytes) {
    snprintf(why, whySize, "%s: %s", path, S_ISREG(info.st_mode) ? "larger than a trace may be" : "not a file");
    close(fd);
    return -1;
  }
  size_t size = static_cast<size_t>(info.st_size);
  uint8_t* bytes = static_cast<uint8_t*>(malloc(size > 0 ? size : 1));
  size_t got = 0;
  while (bytes != nullptr && got < size) {
    ssize_t n = read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (bytes == nullptr || got != size) {
    snprintf(why, whySize, "%s: %s", path, bytes == nullptr ? "out of memory" : "read error");
    free(bytes);
    return -1;
  }
  char detail[160];
  int rc = parse(bytes, size, detail, sizeof detail);
  free(bytes);
  if (rc != 0) snprintf(why, whySize, "%s: %s", path, detail);
  return rc;
}

int ReplayPlan::nextRequest(uint32_t id, const ReplayStep** answer, int64_t* delayNs, uint32_t* expectedId,
                            uint32_t* cardIndex) {
  while (nextRequest_ < count_ && steps_[nextRequest_].kind != kTraceRequest) ++nextRequest_;
  if (nextRequest_ >= count_ || steps_[nextRequest_].id != id) {
    *expectedId = nextRequest_ < count_ ? steps_[nextRequest_].id : 0;
    *cardIndex = nextRequest_ < count_ ? steps_[nextRequest_].cardIndex : static_cast<uint32_t>(count_);
    return -1;
  }
  const ReplayStep& request = steps_[nextRequest_++];
  *answer = nullptr;
  *delayNs = 0;
  for (size_t i = nextRequest_; i < count_; ++i) {
    ReplayStep& candidate = steps_[i];
    if (candidate.kind == kTraceAnswer && candidate.id == id && !candidate.used) {
      candidate.used = true;
      *answer = &candidate;
      *delayNs = candidate.timeNs > request.timeNs ? candidate.timeNs - request.timeNs : 0;
      break;
    }
  }
  return 0;
}

bool ReplayPlan::nextEvent(size_t* from, const ReplayStep** step, int64_t* offsetNs) const {
  for (size_t k = *from; k < count_; ++k) {
    if (steps_[k].kind != kTraceEvent && steps_[k].kind != kTraceError) continue;
    *step = &steps_[k];
    *offsetNs = steps_[k].timeNs > steps_[0].timeNs ? steps_[k].timeNs - steps_[0].timeNs : 0;
    *from = k + 1;
    return true;
  }
  *from = count_;
  return false;
}
