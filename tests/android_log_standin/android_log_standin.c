/* A stand-in for the Android log library, for the 32-bit ARM test build only:
 * Debian's multiarch liblog package brings its own armhf C library, which
 * differs from the cross toolchain's and breaks threaded programs under the
 * emulator. The test programs capture records by defining
 * __android_log_print themselves; this library only satisfies the link and
 * writes records of other programs to standard error, one line each. */
#include <android/log.h>
#include <stdarg.h>
#include <stdio.h>

/* Indexed by android_LogPriority, ANDROID_LOG_VERBOSE (2) to ANDROID_LOG_SILENT (8). */
static const char kPriorityLetters[] = "??VDIWEFS";

static char priority_letter(int prio) {
  if (prio < 0 || prio >= (int)(sizeof kPriorityLetters - 1)) return '?';
  return kPriorityLetters[prio];
}

int __android_log_write(int prio, const char* tag, const char* text) {
  return fprintf(stderr, "%c %s: %s\n", priority_letter(prio), tag != NULL ? tag : "",
                 text != NULL ? text : "");
}

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(text, sizeof text, fmt != NULL ? fmt : "", args);
  va_end(args);
  if (n < 0) return n;
  return __android_log_write(prio, tag, text);
}

/* The minimum priority and the loggability check, as a host's liblog answers
 * them: no properties, info when no minimum was set. */
static int minimum_priority = ANDROID_LOG_DEFAULT;

int __android_log_set_minimum_priority(int priority) {
  int old = minimum_priority;
  minimum_priority = priority;
  return old;
}

int __android_log_get_minimum_priority(void) { return minimum_priority; }

int __android_log_is_loggable(int prio, const char* tag, int default_prio) {
  (void)tag;
  (void)default_prio;
  return prio >= (minimum_priority == ANDROID_LOG_DEFAULT ? ANDROID_LOG_INFO : minimum_priority);
}
