// The identity of a capture session; see capture_identity.h.
#include "capture_identity.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#if defined(__ANDROID__) && __ANDROID_API__ < 28
#include <sys/syscall.h>
#else
#include <sys/random.h>
#endif

#include "loc_api_channel.h"
#include "vendor_property.h"
#include "vx_loc_fw/log.h"

namespace exchange_trace {

namespace {

const char kBootIdPath[] = "/proc/sys/kernel/random/boot_id";
const char kCommandLinePath[] = "/proc/self/cmdline";
// The text form of a UUID.
const size_t kBootIdLength = 36;

// Up to size - 1 bytes of a file of the kernel's, ended with a 0; how many.
size_t read_small_file(const char* path, char* into, size_t size) {
  into[0] = '\0';
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return 0;
  size_t got = 0;
  while (got < size - 1) {
    const ssize_t n = read(fd, into + got, size - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  into[got] = '\0';
  return got;
}

// The kernel's boot id: a UUID's text and its newline.
void read_boot_id(char* boot_id, size_t size) {
  if (read_small_file(kBootIdPath, boot_id, size) != kBootIdLength + 1 || boot_id[kBootIdLength] != '\n') {
    boot_id[0] = '\0';
  }
  boot_id[kBootIdLength] = '\0';
}

// The last part of the first word of the process's command line: an app's
// package name on Android, a program's name elsewhere.
void read_process_name(char* name, size_t size) {
  char line[256];
  read_small_file(kCommandLinePath, line, sizeof line);
  const char* slash = strrchr(line, '/');
  snprintf(name, size, "%s", slash != nullptr ? slash + 1 : line);
}

// Never waits for the kernel's entropy pool (early in a boot): without
// random bytes at once there is no trace id.
long random_bytes(uint8_t* into, size_t size) {
#if defined(__ANDROID__) && __ANDROID_API__ < 28
  const unsigned int kRandomNonBlocking = 0x0001;  // GRND_NONBLOCK
  return syscall(__NR_getrandom, into, size, kRandomNonBlocking);
#else
  return getrandom(into, size, GRND_NONBLOCK);
#endif
}

bool read_trace_id(uint8_t* id, int* err) {
  for (;;) {
    const long n = random_bytes(id, kTraceIdBytes);
    if (n == static_cast<long>(kTraceIdBytes)) return true;
    if (n < 0 && errno == EINTR) continue;
    *err = n < 0 ? errno : EIO;
    return false;
  }
}

// A platform property's value, "" when the platform has none.
void read_property(const char* name, char* value, size_t size) {
  if (vendor_property(name, value, size) == nullptr) value[0] = '\0';
}

}  // namespace

void read_capture_identity(const char* label, CaptureIdentity* identity) {
  static_assert(sizeof identity->boot_id > kBootIdLength + 1, "room for the boot id's text and its newline");
  int err = 0;
  identity->has_trace_id = read_trace_id(identity->trace_id, &err);
  if (!identity->has_trace_id) {
    memset(identity->trace_id, 0, sizeof identity->trace_id);
    vx_loc_fw::log_warning(LocAPIChannel::TAG, "exchange trace: no trace id, getrandom failed: %d [%s]", err,
                           strerror(err));
  }
  read_boot_id(identity->boot_id, sizeof identity->boot_id);
  read_process_name(identity->process, sizeof identity->process);
  snprintf(identity->label, sizeof identity->label, "%s", label);
  read_property("ro.build.fingerprint", identity->build, sizeof identity->build);
  read_property("gsm.version.baseband", identity->firmware, sizeof identity->firmware);
}

}  // namespace exchange_trace
