// Rotation of capture's file; see capture_rotation.h.
#include "capture_rotation.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "capture_file_rules.h"

namespace exchange_trace {

int rotate_trace_file(const char* path, const char* rotated, int fd, Warning* why) {
  struct stat open_file, named;
  if (fstat(fd, &open_file) != 0 || lstat(path, &named) != 0 || open_file.st_dev != named.st_dev ||
      open_file.st_ino != named.st_ino) {
    why->set("%s is no longer the file capture writes, capture stopped", path);
    close(fd);
    return -1;
  }
  if (rename(path, rotated) != 0) {
    const int err = errno;
    why->set("cannot rename %s to %s: %d [%s], capture stopped", path, rotated, err, strerror(err));
    close(fd);
    return -1;
  }
  uint64_t size = 0;
  const int fresh = open_trace_file(path, kCreateOnly, &size, why);
  close(fd);
  return fresh;
}

}  // namespace exchange_trace
