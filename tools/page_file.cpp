#include "page_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* open_page_file(const char* path, FILE* input, FILE* err) {
  // Not O_TRUNC yet: the file is cut only once it is known not to be the
  // trace itself.
  const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ELOOP) {
      fprintf(err, "%s: is a symbolic link; the page is never written through one\n", path);
    } else {
      fprintf(err, "%s: cannot create: %s\n", path, strerror(errno));
    }
    return nullptr;
  }
  struct stat page_info, trace_info;
  if (fstat(fd, &page_info) != 0) {
    fprintf(err, "%s: cannot create: %s\n", path, strerror(errno));
    close(fd);
    return nullptr;
  }
  if (fstat(fileno(input), &trace_info) == 0 && page_info.st_dev == trace_info.st_dev &&
      page_info.st_ino == trace_info.st_ino) {
    fprintf(err, "%s: is the trace itself; the page needs a file of its own\n", path);
    close(fd);
    return nullptr;
  }
  // A FIFO or a device has nothing to cut.
  if (S_ISREG(page_info.st_mode) && ftruncate(fd, 0) != 0) {
    fprintf(err, "%s: cannot create: %s\n", path, strerror(errno));
    close(fd);
    return nullptr;
  }
  FILE* page = fdopen(fd, "w");
  if (page == nullptr) {
    fprintf(err, "%s: cannot create: %s\n", path, strerror(errno));
    close(fd);
  }
  return page;
}
