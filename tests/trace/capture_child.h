// Capture cases run in child processes: capture starts at the first connect
// that finds a trace file configured and the channel opens once per
// process, so each case forks a child that starts from a freshly loaded
// library. The parent then reads what the child left in the trace. A child
// that hangs is ended by its alarm, so no case waits for ever.
#ifndef OMBRIX_TESTS_TRACE_CAPTURE_CHILD_H
#define OMBRIX_TESTS_TRACE_CAPTURE_CHILD_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_jni.h"

namespace trace_test {

// Exit codes of a child: 0 every call gave what it should, 10 + n the n-th
// check failed, 128 + signal it died (SIGALRM: it hung).
const int kChildOk = 0;

// A scratch file name that carries the process id.
std::string scratch_path(const char* name);
std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

int get_fix(test_support::FakeJni& jni, int word);
int send_wifi(test_support::FakeJni& jni);

// threads threads, each with a JNI of its own, each fetching a fix and
// injecting a position rounds times; how many of those calls failed.
int fix_and_inject_on_threads(int threads, int rounds);

// The child's part of a case: init, connect, then body, then the cards
// handed over written; its code. The child is a process of its own, whose
// background writer starts at its first hand-over.
int run_library(const std::function<int(test_support::FakeJni&)>& body);

// Waits until every card and line handed over so far is written, the card
// sink's work on them (and its warnings) done: capture writes on the
// library's writer thread.
bool flush_cards();

// Runs body in a child with OMBRIX_TRACE (when trace is not empty) and
// OMBRIX_TRACE_MAX_BYTES (when max_bytes is not null) set, before() run
// first; the child's exit status.
int in_child(const std::string& trace, const char* max_bytes, const std::function<int(test_support::FakeJni&)>& body,
             const std::function<void()>& before = [] {});

// Capture's warnings, but for the one that says where it captures to, once
// what was handed over is written.
int capture_warnings();

// Three fixes, all as they are without capture, and exactly one capture
// warning, containing part; 0 when so.
int fixes_with_one_warning(test_support::FakeJni& jni, const std::string& part);

}  // namespace trace_test

#endif  // OMBRIX_TESTS_TRACE_CAPTURE_CHILD_H
