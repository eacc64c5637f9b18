// Capture's trace file; see capture_file.h.
#include "capture_file.h"

#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "capture_cards.h"
#include "capture_file_rules.h"
#include "capture_rotation.h"
#include "trace_format.h"

namespace exchange_trace {

namespace {

bool write_all(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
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

}  // namespace

bool CaptureFile::open(const char* name, uint64_t file_cap, const CaptureIdentity& session, Warning* why) {
  close();
  identity = session;
  snprintf(path, sizeof path, "%s", name);
  snprintf(rotated_path, sizeof rotated_path, "%s.1", path);
  cap = file_cap;
  uint64_t size = 0;
  fd = open_trace_file(path, kContinueOrCreate, &size, why);
  opened = fd >= 0;
  return opened && beginSession(kTraceStartFirstConnect, 0, size, why);
}

void CaptureFile::close() {
  if (opened) ::close(fd);
  opened = false;
}

bool CaptureFile::sizeOf(uint64_t* size, Warning* why) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int err = errno;
    why->set("cannot read the size of %s: %d [%s], capture stopped", path, err, strerror(err));
    close();
    return false;
  }
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool CaptureFile::append(const uint8_t* bytes, uint32_t size, Warning* why) {
  uint64_t file_size = 0;
  if (!opened || !sizeOf(&file_size, why)) return false;
  if (file_size + size > cap) {
    if (!beginSession(kTraceStartRotation, size, file_size, why) || !sizeOf(&file_size, why)) return false;
  }
  return writeCard(bytes, size, file_size, why);
}

bool CaptureFile::beginSession(uint32_t reason, uint32_t next_size, uint64_t file_size, Warning* why) {
  ombrix_trace::EncodedTraceCard header;
  if (!header_card(reason, cap, identity, &header)) {
    why->set("no memory for a header card, capture stopped");
    close();
    return false;
  }
  if (static_cast<uint64_t>(header.size()) + next_size > cap) {
    why->set("cap of %" PRIu64 " bytes is too small for a header card and one more card, capture stopped", cap);
    close();
    return false;
  }
  if (file_size + header.size() + next_size > cap) {
    fd = rotate_trace_file(path, rotated_path, fd, why);
    opened = fd >= 0;
    if (!opened) return false;
    file_size = 0;
  }
  return writeCard(header.bytes(), header.size(), file_size, why);
}

bool CaptureFile::writeCard(const uint8_t* bytes, uint32_t size, uint64_t start, Warning* why) {
  if (write_all(fd, bytes, size)) return true;
  const int err = errno;
  // Back to where this card began: a reader never meets a torn card.
  const bool cut = ftruncate(fd, static_cast<off_t>(start)) == 0;
  why->set("write failed: %d [%s]%s, capture stopped", err, strerror(err),
           cut ? "" : ", and the file could not be cut back to its last whole card");
  close();
  return false;
}

}  // namespace exchange_trace
