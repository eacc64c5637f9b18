// Parsing, pairing and per-thread order of a replayed trace; see sim_replay.h.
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
#include "serial/serial_internal.h"

namespace {

// The adaptor waits this long for every request's answer; a first-version
// answer after it is late. A second-version request whose outcome has not
// come long after that is given up on (the capture stopped first).
const int64_t kRequestTimeoutNs = 1000LL * 1000000;
const int64_t kOutcomeGraceNs = 10 * kRequestTimeoutNs;

using vx_loc_fw::load_le32;
using vx_loc_fw::load_le64;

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

ReplayPlan::ReplayPlan()
    : trace_data(nullptr),
      plan_steps(nullptr),
      step_count(0),
      step_capacity(0),
      threads(nullptr),
      thread_count(0),
      thread_capacity(0) {}

ReplayPlan::~ReplayPlan() { clear(); }

void ReplayPlan::clear() {
  free(trace_data);
  free(plan_steps);
  free(threads);
  trace_data = nullptr;
  plan_steps = nullptr;
  threads = nullptr;
  step_count = step_capacity = thread_count = thread_capacity = 0;
}

bool ReplayPlan::append(const ReplayStep& step) {
  if (step_count == step_capacity) {
    size_t capacity = step_capacity == 0 ? 64 : step_capacity * 2;
    if (capacity > SIZE_MAX / sizeof(ReplayStep)) return false;
    void* grown = realloc(plan_steps, capacity * sizeof(ReplayStep));
    if (grown == nullptr) return false;
    plan_steps = static_cast<ReplayStep*>(grown);
    step_capacity = capacity;
  }
  plan_steps[step_count++] = step;
  return true;
}

int ReplayPlan::parse(const uint8_t* data, size_t size, char* why, size_t whySize) {
  clear();
  if (size > 0) {
    trace_data = static_cast<uint8_t*>(malloc(size));
    if (trace_data == nullptr) {
      snprintf(why, whySize, "out of memory for %zu bytes", size);
      return -1;
    }
    memcpy(trace_data, data, size);
  }
  return parseOwned(size, why, whySize);
}

int ReplayPlan::parseOwned(size_t size, char* why, size_t whySize) {
  uint64_t offset = 0;
  const char* damage = nullptr;
  uint32_t index = 0;
  for (; offset < size; ++index) {
    ReplayStep step = {};
    step.cardIndex = index;
    step.offset = offset;
    step.answer = step.nextOfThread = kNoStep;
    bool haveKind = false, haveTime = false, badTime = false;
    uint64_t cardSize = 0;
    damage = walk_card(trace_data + offset, size - offset, &cardSize, [&](const Field& f) {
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
      } else if (f.type == vx_loc_fw::FT_UINT32 && strcmp(f.name, kTraceFieldThread) == 0) {
        step.thread = load_le32(f.value);
        step.hasThread = true;
      } else if (f.type == vx_loc_fw::FT_UINT64 && strcmp(f.name, kTraceFieldSeq) == 0) {
        step.seq = load_le64(f.value);
        step.hasSeq = true;
      } else if (f.type == vx_loc_fw::FT_UINT32 && strcmp(f.name, kTraceFieldResult) == 0) {
        step.result = load_le32(f.value);
      }
    });
    if (damage == nullptr && !haveKind) damage = "no known KIND";
    if (damage == nullptr && (badTime || !haveTime)) damage = "no valid TIME";
    // Kinds of a later version are passed over, as their fields are.
    const bool known = step.kind >= kTraceRequest && step.kind <= kTraceOutcome;
    if (damage == nullptr && known && !append(step)) damage = "out of memory";
    if (damage != nullptr) break;
    offset += cardSize;
  }
  if (damage == nullptr && !pair(why, whySize)) {
    clear();
    return -1;
  }
  if (damage == nullptr) return 0;
  snprintf(why, whySize, "card %" PRIu32 " at offset %" PRIu64 ": %s", index, offset, damage);
  // The whole cards before the damage are still the trace as it was taken
  // up to there.
  if (!pair(why + strlen(why), whySize - strlen(why))) {
    clear();
    return -1;
  }
  return 1;
}

ReplayPlan::RecordedThread* ReplayPlan::threadOf(const ReplayStep& request) {
  for (size_t k = 0; k < thread_count; ++k) {
    RecordedThread& t = threads[k];
    if (t.hasThread == request.hasThread && (!t.hasThread || t.thread == request.thread)) return &t;
  }
  if (thread_count == thread_capacity) {
    size_t capacity = thread_capacity == 0 ? 8 : thread_capacity * 2;
    void* grown = realloc(threads, capacity * sizeof(RecordedThread));
    if (grown == nullptr) return nullptr;
    threads = static_cast<RecordedThread*>(grown);
    thread_capacity = capacity;
  }
  RecordedThread& t = threads[thread_count++];
  t.hasThread = request.hasThread;
  t.thread = request.thread;
  t.next = t.last = kNoStep;
  t.bound = false;
  t.caller = 0;
  return &t;
}

namespace {

bool same_record(const ReplayStep& a, const ReplayStep& b) {
  return a.bytes != nullptr && b.bytes != nullptr && a.size == b.size && memcmp(a.bytes, b.bytes, a.size) == 0;
}

}  // namespace

// One pass in trace order. Open requests wait in a list in request order;
// the oldest is the first to run out of time, so expiry only looks at its
// front, and a match looks only at the requests still open.
bool ReplayPlan::pair(char* why, size_t whySize) {
  size_t* open = static_cast<size_t*>(malloc((step_count > 0 ? step_count : 1) * sizeof(size_t)));
  if (open == nullptr) {
    snprintf(why, whySize, "out of memory for %zu steps", step_count);
    return false;
  }
  size_t first = 0, end = 0;
  for (size_t i = 0; i < step_count; ++i) {
    ReplayStep& s = plan_steps[i];
    while (first < end) {
      if (open[first] != kNoStep) {
        const ReplayStep& r = plan_steps[open[first]];
        if (s.timeNs - r.timeNs <= (r.hasSeq ? kRequestTimeoutNs + kOutcomeGraceNs : kRequestTimeoutNs)) break;
      }
      ++first;
    }
    if (s.kind == kTraceRequest) {
      RecordedThread* t = threadOf(s);
      if (t == nullptr) {
        free(open);
        snprintf(why, whySize, "out of memory for the trace's threads");
        return false;
      }
      if (t->last == kNoStep) t->next = i; else plan_steps[t->last].nextOfThread = i;
      t->last = i;
      open[end++] = i;
    } else if (s.kind == kTraceAnswer || (s.kind == kTraceOutcome && s.hasSeq)) {
      for (size_t k = first; k < end; ++k) {
        if (open[k] == kNoStep) continue;
        ReplayStep& r = plan_steps[open[k]];
        // An answer without SEQ in a trace that records it completed nobody.
        const bool match = s.hasSeq ? r.hasSeq && r.seq == s.seq
                                    : !r.hasSeq && r.id == s.id && s.timeNs - r.timeNs <= kRequestTimeoutNs;
        if (!match) continue;
        if (s.kind == kTraceAnswer) {
          // A later answer naming the request replaces an earlier one,
          // which went to another waiter (whose outcome carries it).
          r.answer = i;
          // A first-version request ends with its answer.
          if (!r.hasSeq) open[k] = kNoStep;
        } else {
          // The record the send received, unless the answer card naming it
          // holds the same (that one tells when it came).
          if (s.bytes != nullptr && s.size >= sizeof(int32_t) &&
              (r.answer == kNoStep || !same_record(plan_steps[r.answer], s))) {
            r.answer = i;
          }
          open[k] = kNoStep;
        }
        break;
      }
    }
  }
  free(open);
  return true;
}

int ReplayPlan::load(const char* path, char* why, size_t whySize) {
  // Non-blocking, so a FIFO at the path cannot hold the open; the type is
  // checked on what was opened, not on the name.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    int err = errno;
    snprintf(why, whySize, "%s: cannot open: %s", path, err == ELOOP ? "a symbolic link" : strerror(err));
    if (fd >= 0) close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    snprintf(why, whySize, "%s: not a file", path);
    close(fd);
    return -1;
  }
  if (static_cast<uint64_t>(info.st_size) > kTraceLargestMaxBytes) {
    snprintf(why, whySize, "%s: %" PRIu64 " bytes, larger than the largest trace capture writes (%" PRIu64 ")", path,
             static_cast<uint64_t>(info.st_size), kTraceLargestMaxBytes);
    close(fd);
    return -1;
  }
  clear();
  size_t size = static_cast<size_t>(info.st_size);
  trace_data = static_cast<uint8_t*>(malloc(size > 0 ? size : 1));
  size_t got = 0;
  while (trace_data != nullptr && got < size) {
    ssize_t n = read(fd, trace_data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (trace_data == nullptr) {
    snprintf(why, whySize, "%s: out of memory for %zu bytes", path, size);
    return -1;
  }
  // A file that shrank while it was read is taken as far as it was read.
  char detail[200] = "";
  int rc = parseOwned(got, detail, sizeof detail);
  if (rc != 0) snprintf(why, whySize, "%s: %s", path, detail);
  return rc;
}

int ReplayPlan::nextRequest(uint64_t caller, uint32_t id, const ReplayStep** answer, int64_t* delayNs,
                            uint32_t* expectedId, uint32_t* cardIndex) {
  RecordedThread* t = nullptr;
  if (thread_count == 1 && !threads[0].hasThread) {
    t = &threads[0];  // one order, shared by every caller
  } else {
    for (size_t k = 0; k < thread_count && t == nullptr; ++k) {
      if (threads[k].bound && threads[k].caller == caller && threads[k].next != kNoStep) t = &threads[k];
    }
    if (t == nullptr) {
      // Bind the caller to the recorded thread whose next request comes
      // first in the trace among those that begin with this id.
      for (size_t k = 0; k < thread_count; ++k) {
        RecordedThread& c = threads[k];
        if (c.bound || c.next == kNoStep || plan_steps[c.next].id != id) continue;
        if (t == nullptr || c.next < t->next) t = &c;
      }
      if (t != nullptr) {
        t->bound = true;
        t->caller = caller;
      }
    }
  }
  if (t == nullptr || t->next == kNoStep || plan_steps[t->next].id != id) {
    // Name the request this caller was due to make, else the trace's
    // earliest request nobody has made yet.
    size_t due = t != nullptr ? t->next : kNoStep;
    for (size_t k = 0; t == nullptr && k < thread_count; ++k) {
      if (!threads[k].bound && threads[k].next != kNoStep && (due == kNoStep || threads[k].next < due)) {
        due = threads[k].next;
      }
    }
    *expectedId = due != kNoStep ? plan_steps[due].id : 0;
    *cardIndex = due != kNoStep ? plan_steps[due].cardIndex : static_cast<uint32_t>(step_count);
    return -1;
  }
  const ReplayStep& request = plan_steps[t->next];
  t->next = request.nextOfThread;
  *answer = request.answer != kNoStep ? &plan_steps[request.answer] : nullptr;
  *delayNs = *answer != nullptr && (*answer)->timeNs > request.timeNs ? (*answer)->timeNs - request.timeNs : 0;
  // An outcome is written when the method returns, after the answer came
  // and after the method's own work: its delay is kept well inside the
  // time-out, which the answer it stands for met.
  if (*answer != nullptr && (*answer)->kind == kTraceOutcome && *delayNs > kRequestTimeoutNs / 2) {
    *delayNs = kRequestTimeoutNs / 2;
  }
  return 0;
}

bool ReplayPlan::nextEvent(size_t* from, const ReplayStep** step, int64_t* offsetNs) const {
  for (size_t k = *from; k < step_count; ++k) {
    if (plan_steps[k].kind != kTraceEvent && plan_steps[k].kind != kTraceError) continue;
    *step = &plan_steps[k];
    *offsetNs = plan_steps[k].timeNs > plan_steps[0].timeNs ? plan_steps[k].timeNs - plan_steps[0].timeNs : 0;
    *from = k + 1;
    return true;
  }
  *from = step_count;
  return false;
}
