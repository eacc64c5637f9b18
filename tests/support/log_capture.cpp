/*
 * Formats each log call into text and appends it to one process-wide list under a mutex. The
 * searching functions work on a snapshot from log_records, so the lock is held for the copy and
 * not for the comparing. Records pile up until clear_log, so a test that counts them has to clear
 * first.
 */
#include "log_capture.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>

#include <mutex>

namespace {
std::mutex g_mutex;
std::vector<test_support::LogRecord>& records() {
  static std::vector<test_support::LogRecord> all;
  return all;
}

// A child forked while another thread records starts with the lock free, as
// the platform's log library leaves its own.
struct ForkSafe {
  ForkSafe() {
    // Holding the lock across the fork also means the child's copy of the list is not caught
    // halfway through a change.
    pthread_atfork([] { g_mutex.lock(); }, [] { g_mutex.unlock(); }, [] { g_mutex.unlock(); });
  }
} fork_safe;
}  // namespace

extern "C" __attribute__((visibility("default"))) int __android_log_print(int prio, const char* tag,
                                                                          const char* fmt, ...) {
  char text[4096];
  va_list args;
  va_start(args, fmt);
  // Text over 4095 bytes is cut, while n still gives the full length.
  int n = vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_mutex);
  records().push_back({prio, tag != nullptr ? tag : "", n >= 0 ? text : ""});
  return n;
}

namespace test_support {

void clear_log() {
  std::lock_guard<std::mutex> lock(g_mutex);
  records().clear();
}

std::vector<LogRecord> log_records() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return records();
}

std::vector<std::string> log_texts() {
  std::vector<std::string> texts;
  for (const LogRecord& r : log_records()) texts.push_back(r.text);
  return texts;
}

bool logged(const std::string& text) {
  for (const LogRecord& r : log_records()) {
    if (r.text == text) return true;
  }
  return false;
}

int count_logged_containing(const std::string& part) {
  int n = 0;
  for (const LogRecord& r : log_records()) {
    if (r.text.find(part) != std::string::npos) ++n;
  }
  return n;
}

}  // namespace test_support
