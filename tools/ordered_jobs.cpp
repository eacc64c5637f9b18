// Parallel jobs with output in job order; see ordered_jobs.h.
#include "ordered_jobs.h"

#include <dirent.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "base/plain_mutex.h"

namespace trace_tools {

namespace {

#if defined(__ANDROID__)
const char kDefaultScratchDir[] = "/data/local/tmp";
#else
const char kDefaultScratchDir[] = "/tmp";
#endif

const char* scratch_dir() {
  const char* dir = getenv("TMPDIR");
  return dir != nullptr && dir[0] != '\0' ? dir : kDefaultScratchDir;
}

// A file nobody else can open: unlinked as soon as it is made.
FILE* scratch_file() {
  std::string path = std::string(scratch_dir()) + "/postcard_dump.XXXXXX";
  const int fd = mkstemp(&path[0]);
  if (fd < 0) return nullptr;
  unlink(path.c_str());
  FILE* file = fdopen(fd, "w+");
  if (file == nullptr) close(fd);
  return file;
}

// Appends what from holds to to; false when from cannot be read back.
bool copy_back(FILE* from, FILE* to) {
  if (fflush(from) != 0 || fseek(from, 0, SEEK_SET) != 0) return false;
  char chunk[64 * 1024];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, from)) > 0) {
    if (fwrite(chunk, 1, n, to) != n) break;  // the caller checks the final stream
  }
  return ferror(from) == 0;
}

// The descriptors the process has open now, those it inherited as well; a
// guess when /proc cannot tell.
size_t open_descriptors() {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return 64;
  size_t count = 0;
  while (readdir(fds) != nullptr) ++count;
  closedir(fds);
  return count;
}

// How many jobs may hold their scratch files at once: two a worker, as far
// as the descriptors the process may still open allow (a job holds one file
// per final stream, one for its messages and the two of a rotated pair it
// reads), keeping a few for the rest.
size_t window_of(unsigned workers, size_t streams) {
  const size_t kSpareDescriptors = 16;
  size_t window = 2 * static_cast<size_t>(workers);
  rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    const size_t used = open_descriptors() + kSpareDescriptors;
    const size_t open_at_once = files.rlim_cur > used ? (files.rlim_cur - used) / (streams + 3) : 0;
    if (open_at_once < window) window = open_at_once;
  }
  return window;
}

// Every job on the calling thread, straight to the final streams.
int run_in_turn(size_t count, const std::vector<FILE*>& finals, FILE* err, const OrderedJob& job) {
  int worst = 0;
  for (size_t k = 0; k < count; ++k) {
    const int status = job(k, finals.data(), err);
    if (status > worst) worst = status;
  }
  return worst;
}

// One job's output on its way: made and written by the worker that takes
// the job, then, once the job is marked done under the runner's lock, read
// and closed by the copying thread alone.
struct Slot {
  std::vector<FILE*> outs;
  FILE* err = nullptr;
  int status = 0;
  int scratch_errno = 0;  // no scratch file could be made
};

class Runner {
 public:
  Runner(size_t count, size_t window, const std::vector<FILE*>& finals, FILE* err, const OrderedJob& job)
      : count(count), window(window), finals(finals), final_err(err), job(job), slots(count), done(count, false) {}
  ~Runner() { pthread_cond_destroy(&changed); }

  int run(unsigned workers);

 private:
  static void* work(void* self);
  void workLoop();
  // Takes the next job that may start; false when none is left.
  bool take(size_t* job);
  void runJob(size_t k);
  // Waits for job k, copies its output and frees its slot.
  int deliver(size_t k);

  const size_t count;
  const size_t window;
  const std::vector<FILE*>& finals;
  FILE* const final_err;
  const OrderedJob& job;
  std::vector<Slot> slots;

  vx_loc_fw::PlainMutex mutex;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  size_t next VX_GUARDED_BY(mutex) = 0;    // the next job to start
  size_t copied VX_GUARDED_BY(mutex) = 0;  // the jobs before it are written out
  std::vector<bool> done VX_GUARDED_BY(mutex);
};

void* Runner::work(void* self) {
  static_cast<Runner*>(self)->workLoop();
  return nullptr;
}

void Runner::workLoop() {
  size_t k;
  while (take(&k)) runJob(k);
}

bool Runner::take(size_t* k) {
  vx_loc_fw::PlainLock lock(&mutex);
  // A job starts only within the window after the first not yet copied, so
  // that the scratch files waiting to be copied stay few.
  while (next < count && next >= copied + window) mutex.wait(&changed);
  if (next >= count) return false;
  *k = next++;
  return true;
}

void Runner::runJob(size_t k) {
  Slot& slot = slots[k];
  bool made = (slot.err = scratch_file()) != nullptr;
  for (size_t i = 0; made && i < finals.size(); ++i) {
    slot.outs.push_back(scratch_file());
    made = slot.outs.back() != nullptr;
  }
  if (made) {
    slot.status = job(k, slot.outs.data(), slot.err);
  } else {
    slot.scratch_errno = errno;
    slot.status = 2;
  }
  vx_loc_fw::PlainLock lock(&mutex);
  done[k] = true;
  pthread_cond_broadcast(&changed);
}

int Runner::deliver(size_t k) {
  {
    vx_loc_fw::PlainLock lock(&mutex);
    while (!done[k]) mutex.wait(&changed);
  }
  Slot& slot = slots[k];
  int status = slot.status;
  if (slot.scratch_errno != 0) {
    fprintf(final_err, "cannot make a scratch file in %s: %s\n", scratch_dir(), strerror(slot.scratch_errno));
  }
  bool read_back = true;
  for (size_t i = 0; i < slot.outs.size(); ++i) {
    if (slot.outs[i] != nullptr) read_back = copy_back(slot.outs[i], finals[i]) && read_back;
  }
  if (slot.err != nullptr) read_back = copy_back(slot.err, final_err) && read_back;
  if (!read_back) {
    fprintf(final_err, "cannot read back a scratch file in %s: %s\n", scratch_dir(), strerror(errno));
    status = 2;
  }
  for (FILE* out : slot.outs) {
    if (out != nullptr) fclose(out);
  }
  if (slot.err != nullptr) fclose(slot.err);
  slot = Slot();
  vx_loc_fw::PlainLock lock(&mutex);
  copied = k + 1;
  pthread_cond_broadcast(&changed);
  return status;
}

int Runner::run(unsigned workers) {
  std::vector<pthread_t> threads;
  for (unsigned i = 0; i < workers; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, work, this) != 0) break;
    threads.push_back(thread);
  }
  // No thread to be had: this one runs the jobs.
  if (threads.empty()) return run_in_turn(count, finals, final_err, job);
  int worst = 0;
  for (size_t k = 0; k < count; ++k) {
    const int status = deliver(k);
    if (status > worst) worst = status;
  }
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
  return worst;
}

}  // namespace

int run_ordered_jobs(size_t count, unsigned workers, const std::vector<FILE*>& finals, FILE* err, const OrderedJob& job) {
  if (workers > count) workers = static_cast<unsigned>(count);
  // A worker beyond the window would have no job to take.
  const size_t window = window_of(workers, finals.size());
  if (window < workers) workers = static_cast<unsigned>(window);
  if (workers <= 1) return run_in_turn(count, finals, err, job);
  Runner runner(count, window, finals, err, job);
  return runner.run(workers);
}

}  // namespace trace_tools
