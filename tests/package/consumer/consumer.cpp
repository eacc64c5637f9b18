// A program outside the library's tree, built against the installed package
// twice: with the compiler's defaults (run-time type information on) and with
// -fno-rtti. It derives from the framework's bases WaitableBase and Runnable,
// logs, reads a configuration file and writes and reads back a postcard.
//
//   package_consumer CONFIG_FILE POSTCARD_FILE
//
// CONFIG_FILE must set ANSWER = 42; the postcard, also written to
// POSTCARD_FILE, holds the answer and a text. Exit status 0 when every step
// gave what it should. Every installed header is included, so each must be
// complete with the installed tree alone.
#include <vx_loc_fw/config.h>
#include <vx_loc_fw/log.h>
#include <vx_loc_fw/serial.h>
#include <vx_loc_fw/sync.h>
#include <vx_loc_fw/timestamp.h>

#include <stdio.h>
#include <string.h>

#include <new>
#if defined(__GXX_RTTI)
#include <typeinfo>
#endif

using namespace vx_loc_fw;

namespace {

const char kTag[] = "Consumer";
const int kAnswer = 42;
const char kText[] = "written by the consumer";

// Raised once by a worker thread, waited for by main.
class Flag : public WaitableBase {
 public:
  Flag() : WaitableBase("ConsumerFlag", false) {}
  ~Flag() override {}

  int raise() {
    if (lock() != 0) return 1;
    raised = true;
    return signal_all_and_then_unlock();
  }
  int ZeroIfShouldWaitAgain_locked() override { return raised ? 1 : 0; }

  bool raised = false;  // guarded by the waitable's lock
};

class Raiser : public Runnable {
 public:
  explicit Raiser(Flag* flag) : flag(flag) {}
  ~Raiser() override {}
  void run() override { result = flag->raise(); }

  Flag* flag;
  int result = -1;
};

int failed(const char* step, int code) {
  log_error(kTag, "%s failed: %d", step, code);
  return 1;
}

int wait_for_worker() {
  Flag flag;
  Raiser raiser(&flag);
  Thread* thread = Thread::createInstance("ConsumerThread", &raiser, false);
  if (thread == nullptr) return failed("Thread::createInstance", 0);
  int rc = thread->launch();
  if (rc != 0) {
    delete thread;
    return failed("launch", rc);
  }
  TimeDiff timeout(true);
  timeout.add_sec(10);
  const int waited = flag.lock_and_wait(timeout);
  const bool raised = waited == 0 && flag.raised;
  if (waited == 0) flag.unlock();
  rc = thread->join();
  delete thread;
  if (waited != 0 || rc != 0 || !raised || raiser.result != 0) {
    log_error(kTag, "wait %d raised %d join %d worker %d", waited, raised, rc, raiser.result);
    return 1;
  }
#if defined(__GXX_RTTI)
  // The consumer's own type information refers to the library's bases.
  WaitableBase* base = &flag;
  if (dynamic_cast<Flag*>(base) != &flag || typeid(*base) != typeid(Flag)) return failed("dynamic_cast", 0);
#endif
  return 0;
}

int read_config(const char* path) {
  ConfigFile* config = ConfigFile::createInstance(path, 256, false);
  if (config == nullptr) return failed("ConfigFile::createInstance", 0);
  int answer = 0;
  const int rc = config->isLoaded() ? config->getInt32("ANSWER", answer) : 2;
  delete config;
  if (rc != 0 || answer != kAnswer) {
    log_error(kTag, "ANSWER: %d, %d", rc, answer);
    return 1;
  }
  return 0;
}

int write_file(const char* path, const void* bytes, unsigned int size) {
  FILE* file = fopen(path, "wb");
  if (file == nullptr) return failed("fopen", 0);
  const bool written = fwrite(bytes, 1, size, file) == size;
  return (fclose(file) == 0 && written) ? 0 : failed("write", 0);
}

int postcard_round_trip(const char* path) {
  OutPostcard* writer = OutPostcard::createInstance();
  if (writer == nullptr) return failed("OutPostcard::createInstance", 0);
  int rc = writer->init();
  if (rc == 0) rc = writer->addInt32("answer", kAnswer);
  if (rc == 0) rc = writer->addString("text", kText);
  if (rc == 0) rc = writer->finalize();
  if (rc == 0) rc = write_file(path, writer->getBuffer()->getBuffer(), writer->getBuffer()->getSize());
#if defined(__GXX_RTTI)
  // Objects made by the library carry its type information.
  if (rc == 0 && dynamic_cast<OutPostcardImpl*>(writer) == nullptr) rc = failed("dynamic_cast", 0);
#endif
  if (rc != 0) {
    delete writer;
    return failed("writing the postcard", rc);
  }
  InPostcard* reader = InPostcard::createInstance(writer);
  delete writer;
  if (reader == nullptr) return failed("InPostcard::createInstance", 0);
  int answer = 0;
  const char* text = nullptr;
  rc = reader->getInt32("answer", answer);
  if (rc == 0) rc = reader->getString("text", &text);
  const bool same = rc == 0 && answer == kAnswer && strcmp(text, kText) == 0;
  delete reader;
  if (!same) return failed("reading the postcard", rc);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s CONFIG_FILE POSTCARD_FILE\n", argv[0]);
    return 2;
  }
  if (log_set_global_tag("PackageConsumer") != 0 || log_set_global_level(EL_INFO) != 0) {
    puts("log settings refused");
    return 1;
  }
#if defined(__GXX_RTTI)
  log_info(kTag, "built with run-time type information");
#else
  log_info(kTag, "built without run-time type information");
#endif
  if (wait_for_worker() != 0 || read_config(argv[1]) != 0 || postcard_round_trip(argv[2]) != 0) return 1;
  log_info(kTag, "thread, waitable, configuration and postcard all worked");
  return 0;
}
