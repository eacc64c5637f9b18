// The trace file capture writes, as one object: open (or continue) it under
// the file rules (capture_file_rules.h) and begin a session with a header
// card; append one card at a time, whole; close. The object is not locked:
// its one user serialises the calls (today capture's file mutex; the
// background writer's thread, which will drive it, needs no lock).
//
// Appending judges the cap on the file's real size (fstat), so cards
// another writer left count as well, and rotates the file first when the
// card would pass it. A failed or short write is cut back to where that
// card began, read from the file under its lock, never from a count of the
// object's own; the file is then closed and capture stops.
#ifndef OMBRIX_ADAPTOR_CAPTURE_FILE_H
#define OMBRIX_ADAPTOR_CAPTURE_FILE_H

#include <limits.h>
#include <stdint.h>

#include "capture_identity.h"
#include "exchange_trace_warning.h"

namespace exchange_trace {

class CaptureFile {
 public:
  CaptureFile() = default;
  ~CaptureFile() { close(); }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  // Opens or continues path (shorter than PATH_MAX) with the cap and writes
  // the session's header card, naming identity (as will every rotated
  // file's). False with why when refused or failed; the object is then
  // closed.
  bool open(const char* path, uint64_t cap, const CaptureIdentity& identity, Warning* why);
  // Appends one whole card. False with why when capture must stop (the
  // object is then closed).
  bool append(const uint8_t* bytes, uint32_t size, Warning* why);
  void close();
  bool isOpen() const { return opened; }

 private:
  // Writes a header card for reason; when it and a next card of next_size
  // bytes would pass the cap, the file is first rotated.
  bool beginSession(uint32_t reason, uint32_t next_size, uint64_t file_size, Warning* why);
  // Writes one card at the file's end, start bytes into the file.
  bool writeCard(const uint8_t* bytes, uint32_t size, uint64_t start, Warning* why);
  // The file's real size; false with why (the object closed) when unknown.
  bool sizeOf(uint64_t* size, Warning* why);

  // Every member starts as zero bytes, so that a static object takes no
  // room in the library's file (the paths alone are 8 KiB).
  bool opened = false;
  int fd = 0;  // while opened
  uint64_t cap = 0;
  char path[PATH_MAX] = "";
  char rotated_path[PATH_MAX + 2] = "";
  CaptureIdentity identity = {};
};

}  // namespace exchange_trace

#endif  // OMBRIX_ADAPTOR_CAPTURE_FILE_H
