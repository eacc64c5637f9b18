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
#include "serial/postcard_cursor.h"

namespace {

// A trace larger than this is refused rather than read: the adaptor's own
// default cap is 4 MiB.
const uint64_t kMaxTraceBytes = 256u * 1024u * 1024u;

using vx_loc_fw::load_le32;

struct Field {
  uint16_t type;
  const char* name;  // NUL-terminated inside the card
  const uint8_t* value;  // fixed value, or the bytes after a length word; a card's own length word
  uint32_t size;
};

// Why the cursor stopped, in the words of a trace reader's report.
const char* damage_of(vx_loc_fw::CursorFault fault) {
  switch (fault) {
    case vx_loc_fw::kCursorNoType:
    case vx_loc_fw::kCursorNoNameSize: return "field header cut short";
    case vx_loc_fw::kCursorBadNameSize: return "bad name size";
    case vx_loc_fw::kCursorNoName: return "name cut short";
    case vx_loc_fw::kCursorNameUnterminated:
    case vx_loc_fw::kCursorNameHoldsNul: return "bad name";
    case vx_loc_fw::kCursorUndefinedType: return "unknown field type";
    case vx_loc_fw::kCursorNoLength: return "value length cut short";
    case vx_loc_fw::kCursorZeroLength: return "value length 0";
    default: return "value cut short";
  }
}

// Walks the fields of the card at card[0..available); *cardSize receives its
// whole size. Returns null, or what is wrong with it.
template <typename Fn>
const char* walk_card(const uint8_t* card, uint64_t available, uint64_t* cardSize, Fn fn) {
  if (available < 5) return "shorter than a card";
  const uint64_t length = load_le32(card);
  if (length == 0) return "length word 0";
  if (length + 4 > available) return "length word beyond the end of the file";
  // The cursor counts in 32 bits; only a buffer of 4 GiB can hold a card this long.
  if (length + 3 > UINT32_MAX) return "card too long to walk";
  *cardSize = length + 4;
  // The fields lie between the length word and the terminator.
  vx_loc_fw::PostcardCursor cursor(card, static_cast<uint32_t>(length + 3), 4);
  while (cursor.left() > 0) {
    vx_loc_fw::FieldHeader header;
    vx_loc_fw::FieldValue value;
    vx_loc_fw::CursorStep step = cursor.read_header(&header, vx_loc_fw::kNamesAsWritten);
    if (step.fault == vx_loc_fw::kCursorOk) step = cursor.read_value(header.type, &value);
    if (step.fault != vx_loc_fw::kCursorOk) return damage_of(step.fault);
    Field field;
    field.type = header.type;
    field.name = reinterpret_cast<const char*>(card + header.name);
    if (header.type == vx_loc_fw::FT_CARD) {
      field.value = card + value.start;
      field.size = value.length + vx_loc_fw::kPostcardLengthWordSize;
    } else {
      field.value = card + value.data;
      field.size = value.length;
    }
    fn(field);
  }
  return nullptr;
}

// The nanoseconds of a timestamp card; false when it is damaged or lacks its
// seconds.
bool timestamp_ns(const Field& field, int64_t* ns) {
  bool haveSec = false;
  int32_t sec = 0, nsec = 0;
  uint64_t size = 0;
  const char* damage = walk_card(field.value, field.size, &size, [&](const Field& f) {
    if (f.type != vx_loc_fw::FT_INT32) return;
    int32_t value = static_cast<int32_t>(load_le32(f.value));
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
      if (f.type == vx_loc_fw::FT_UINT32 && strcmp(f.name, kTraceFieldKind) == 0) {
        step.kind = load_le32(f.value);
        haveKind = true;
      } else if (f.type == vx_loc_fw::FT_UINT32 && strcmp(f.name, kTraceFieldId) == 0) {
        step.id = load_le32(f.value);
      } else if (f.type == vx_loc_fw::FT_CARD && strcmp(f.name, kTraceFieldTime) == 0) {
        haveTime = timestamp_ns(f, &step.timeNs);
        badTime = !haveTime;
      } else if (f.type == vx_loc_fw::FT_BLOB && strcmp(f.name, kTraceFieldBytes) == 0) {
        step.bytes = f.value;
        step.size = f.size;
      } else if (f.type == vx_loc_fw::FT_INT32 && strcmp(f.name, kTraceFieldStatus) == 0) {
        step.status = static_cast<int32_t>(load_le32(f.value));
      } else if (f.type == vx_loc_fw::FT_INT32 && strcmp(f.name, kTraceFieldError) == 0) {
        step.error = static_cast<int32_t>(load_le32(f.value));
      } else if (f.type == vx_loc_fw::FT_BOOL && strcmp(f.name, kTraceFieldWaiting) == 0) {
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
