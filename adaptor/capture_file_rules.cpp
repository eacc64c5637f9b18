// Capture's file rules; see capture_file_rules.h.
#include "capture_file_rules.h"

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "trace_format.h"
#include "trace_reader.h"
#include "trace_source.h"

namespace exchange_trace {

namespace {

const int kOpenFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
const mode_t kNewFileMode = S_IRUSR | S_IWUSR;
const mode_t kOthersBits = S_IRWXG | S_IRWXO;

// An existing file, or a new one when nothing is at the path; -1 with errno.
int open_or_create(const char* path, OpenMode mode) {
  if (mode == kCreateOnly) return open(path, kOpenFlags | O_CREAT | O_EXCL, kNewFileMode);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Opened without O_CREAT first, so that a file someone else planted is
    // met as it is, and refused by its owner below.
    const int fd = open(path, kOpenFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
    const int created = open(path, kOpenFlags | O_CREAT | O_EXCL, kNewFileMode);
    // Another process made it between the two opens: open that one.
    if (created >= 0 || errno != EEXIST) return created;
  }
  return -1;
}

// True when every byte of the file from offset on is 0.
bool zeros_from(int fd, uint64_t offset, bool* read_failed) {
  uint8_t chunk[4096];
  for (;;) {
    const ssize_t got = pread(fd, chunk, sizeof chunk, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *read_failed = true;
      return false;
    }
    if (got == 0) return true;
    for (ssize_t i = 0; i < got; ++i) {
      if (chunk[i] != 0) return false;
    }
    offset += static_cast<uint64_t>(got);
  }
}

// Walks the cards of the file at fd, size bytes long, and cuts a torn tail.
// False with why when the file is not to be continued.
bool walk_and_cut(int fd, const char* path, uint64_t* size, Warning* why) {
  ombrix_trace::TraceDescriptorSource source(fd, 0);
  ombrix_trace::TraceReader reader(&source);
  ombrix_trace::TraceCard card;
  uint64_t cards = 0;
  bool first_is_ours = false;
  while (reader.next(&card) == 1) {
    if (cards++ == 0) first_is_ours = card.kind >= kTraceRequest && card.kind <= kTraceOutcome;
  }
  if (reader.readError()) {
    why->set("cannot read %s: %s, no capture", path, reader.damage());
    return false;
  }
  if (cards == 0 || !first_is_ours) {
    why->set("%s holds something other than a trace, left alone, no capture", path);
    return false;
  }
  const uint64_t end = reader.bytesRead();
  if (!reader.damaged() && end == *size) return true;
  bool read_failed = false;
  const bool torn = reader.torn() || zeros_from(fd, end, &read_failed);
  if (read_failed) {
    const int err = errno;
    why->set("cannot read %s: %d [%s], no capture", path, err, strerror(err));
    return false;
  }
  if (!torn) {
    why->set("%s is damaged at offset %" PRIu64 " (%s), left alone, no capture", path, end, reader.damage());
    return false;
  }
  if (ftruncate(fd, static_cast<off_t>(end)) != 0) {
    const int err = errno;
    why->set("cannot cut the torn last card of %s: %d [%s], no capture", path, err, strerror(err));
    return false;
  }
  why->set("%s: removed the %" PRIu64 " bytes of a torn last card at offset %" PRIu64, path, *size - end, end);
  *size = end;
  return true;
}

}  // namespace

int open_trace_file(const char* path, OpenMode mode, uint64_t* size, Warning* why) {
  const int fd = open_or_create(path, mode);
  if (fd < 0) {
    const int err = errno;
    why->set("cannot open %s: %d [%s], no capture", path, err, strerror(err));
    return -1;
  }
  struct stat info;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // from 0 to the end of the file, whatever its length
  const int status_flags = fcntl(fd, F_GETFL);
  bool ok = false;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why->set("%s is not a regular file, no capture", path);
  } else if (info.st_uid != geteuid()) {
    why->set("%s belongs to another user (%u), left alone, no capture", path, static_cast<unsigned>(info.st_uid));
  } else if ((info.st_mode & kOthersBits) != 0) {
    why->set("%s is open to others (mode 0%03o): group or others may use it, so it is left alone, no capture", path,
             static_cast<unsigned>(info.st_mode & 0777));
  } else if (status_flags < 0 || fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    const int err = errno;
    why->set("cannot set up %s: %d [%s], no capture", path, err, strerror(err));
  } else if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    const int err = errno;
    if (err == EAGAIN || err == EACCES) {
      why->set("%s is being written by another process, no capture", path);
    } else {
      why->set("cannot lock %s: %d [%s], no capture", path, err, strerror(err));
    }
  } else if (fstat(fd, &info) != 0) {
    const int err = errno;
    why->set("cannot read the size of %s: %d [%s], no capture", path, err, strerror(err));
  } else if (static_cast<uint64_t>(info.st_size) > kTraceLargestMaxBytes) {
    // No capture writes a file beyond the largest cap: this one is not
    // ours to walk or cut.
    why->set("%s holds %" PRIu64 " bytes, more than any capture writes, left alone, no capture", path,
             static_cast<uint64_t>(info.st_size));
  } else {
    // The size under the lock: no other capture changes it from here on.
    *size = static_cast<uint64_t>(info.st_size);
    ok = *size == 0 || walk_and_cut(fd, path, size, why);
  }
  if (!ok) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace exchange_trace
