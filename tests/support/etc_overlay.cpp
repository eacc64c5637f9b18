/*
 * Builds a one-file directory layer under /tmp, then forks a child that mounts it over /etc in a
 * mount namespace of its own and runs the body there. The form that takes contents just supplies
 * the file-making step to the general one. The parent waits for the child before it removes the
 * layer, and the child's exit status carries the result back.
 */
#include "etc_overlay.h"

#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

namespace {

bool write_file(const std::string& path, const char* contents) {
  FILE* f = fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  size_t n = strlen(contents);
  bool ok = fwrite(contents, 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

// In the child: a private copy of the mount table with the fixture layered
// over /etc.
bool mount_fixture(const std::string& layer) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  // Where / is a shared mount, the overlay would otherwise propagate to the parent's namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  // The leftmost lowerdir is the top layer, so its ombrix.conf wins over the one in /etc.
  std::string options = "lowerdir=" + layer + ":/etc";
  return mount("overlay", "/etc", "overlay", MS_RDONLY, options.c_str()) == 0;
}

}  // namespace

bool can_overlay_etc() { return geteuid() == 0; }

int run_with_ombrix_conf(const char* contents, const std::function<int()>& body) {
  return run_with_ombrix_conf_made(
      [contents](const std::string& file) {
        return contents != nullptr ? write_file(file, contents)
                                   // A whiteout hides a file of the real /etc.
                                   : mknod(file.c_str(), S_IFCHR | 0600, makedev(0, 0)) == 0;
      },
      body);
}

int run_with_ombrix_conf_made(const std::function<bool(const std::string& path)>& make,
                              const std::function<int()>& body) {
  char dir_template[] = "/tmp/ombrix-etc-XXXXXX";
  if (mkdtemp(dir_template) == nullptr) return kOverlayUnavailable;
  std::string layer = dir_template;
  std::string file = layer + "/ombrix.conf";
  bool ready = make(file);
  int status = -1;
  if (ready) {
    // Empties the stdio buffers first, or the child would print its copy of the pending text
    // again.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      if (!mount_fixture(layer)) _exit(kOverlayUnavailable);
      int result = body();
      fflush(nullptr);
      // _exit skips the atexit handlers and static destructors inherited from the parent. A result
      // of 256 comes back as 0.
      _exit(result & 0xFF);
    }
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
      status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
      status = -1;
    }
  } else {
    status = kOverlayUnavailable;
  }
  // What make put there: a file or node, or a directory.
  if (unlink(file.c_str()) != 0) rmdir(file.c_str());
  rmdir(layer.c_str());
  return status;
}

}  // namespace test_support
