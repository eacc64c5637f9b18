// The setters of the global tag, the global level and the per-tag levels.
// They take turns on the log mutex; messages read what they publish without
// it (log_state.h).
#include <string.h>

#include "log_state.h"

namespace vx_loc_fw {

namespace {

const char kTag[] = "LOG_UTIL";

// log_set_global_tag
const int kTagNoMutex = 2;
const int kTagNotLocked = 3;
const int kTagCut = 4;
const int kTagNull = 5;
const int kTagNoCopy = 6;
// log_set_global_level
const int kLevelNoMutex = 2;
const int kLevelNotLocked = 3;
// log_set_local_level_for_tag
const int kLocalNullTag = 2;
const int kLocalNoMutex = 3;
const int kLocalNoTable = 4;
const int kLocalNotLocked = 5;
const int kLocalCopyFailed = 6;
const int kLocalNoRoom = 7;
// log_flush_local_level_for_tag
const int kFlushNoMutex = 2;
const int kFlushNoTable = 3;
const int kFlushNotLocked = 4;

// One copy of each global tag text ever set, up to kMaxGlobalTags texts,
// the tag at load among them: messages may still be reading an earlier one,
// so none is overwritten, and setting a text again reuses its copy. A fixed
// pool, so the copies cannot grow without end; zero-filled, so it takes no
// room in the library's file.
const int kMaxGlobalTags = 16;
char tag_copies[kMaxGlobalTags][kGlobalTagSize] VX_GUARDED_BY(log_settings);
int tag_copy_count VX_GUARDED_BY(log_settings) = 0;

const char* copy_of(const char* text) VX_REQUIRES(log_settings) {
  // The tag at load, a static text, is the first copy.
  if (tag_copy_count == 0) strcpy(tag_copies[tag_copy_count++], global_tag.load(std::memory_order_relaxed));
  for (int i = 0; i < tag_copy_count; ++i) {
    if (strcmp(tag_copies[i], text) == 0) return tag_copies[i];
  }
  if (tag_copy_count == kMaxGlobalTags) return nullptr;
  char* copy = tag_copies[tag_copy_count++];
  strcpy(copy, text);
  return copy;
}

// After every change of a threshold, so that filtered messages stay filtered
// by one load.
void update_highest_level() VX_REQUIRES(log_settings) {
  ERROR_LEVEL high = level_table.highest(global_level.load(std::memory_order_relaxed));
  const ERROR_LEVEL platform = platform_threshold.load(std::memory_order_relaxed);
  if (platform != kNoPlatformLevel && platform > high) high = platform;
  highest_level.store(high, std::memory_order_relaxed);
}

int set_global_tag(const char* tag) {
  CheckedMutex* mutex = log_mutex.load(std::memory_order_acquire);
  if (mutex == nullptr) return kTagNoMutex;
  if (tag == nullptr) return kTagNull;
  SettingsLock lock(mutex);
  if (!lock.locked()) return kTagNotLocked;
  // Cut as strlcpy into the 64-byte tag would cut it.
  const size_t length = strlen(tag);
  char text[kGlobalTagSize];
  const size_t kept = length < kGlobalTagSize - 1 ? length : kGlobalTagSize - 1;
  memcpy(text, tag, kept);
  text[kept] = '\0';
  const char* copy = copy_of(text);
  if (copy == nullptr) return kTagNoCopy;
  global_tag.store(copy, std::memory_order_release);
  read_platform_level();
  return length > kGlobalTagSize - 1 ? kTagCut : 0;
}

int set_global_level(ERROR_LEVEL level) {
  CheckedMutex* mutex = log_mutex.load(std::memory_order_acquire);
  if (mutex == nullptr) return kLevelNoMutex;
  SettingsLock lock(mutex);
  if (!lock.locked()) return kLevelNotLocked;
  global_level.store(level, std::memory_order_relaxed);
  read_platform_level();
  return 0;
}

int set_local_level(const char* tag, ERROR_LEVEL level) {
  if (tag == nullptr) return kLocalNullTag;
  CheckedMutex* mutex = log_mutex.load(std::memory_order_acquire);
  if (mutex == nullptr) return kLocalNoMutex;
  if (local_levels.load(std::memory_order_acquire) == nullptr) return kLocalNoTable;
  SettingsLock lock(mutex);
  if (!lock.locked()) return kLocalNotLocked;
  // The teardown may have come first.
  LevelTable* table = local_levels.load(std::memory_order_acquire);
  if (table == nullptr) return kLocalNoTable;
  switch (table->set(tag, level)) {
    case LevelTable::kCopyFailed: return kLocalCopyFailed;
    case LevelTable::kFull: return kLocalNoRoom;
  }
  update_highest_level();
  return 0;
}

int flush_local_level(const char* tag) {
  CheckedMutex* mutex = log_mutex.load(std::memory_order_acquire);
  if (mutex == nullptr) return kFlushNoMutex;
  if (local_levels.load(std::memory_order_acquire) == nullptr) return kFlushNoTable;
  SettingsLock lock(mutex);
  if (!lock.locked()) return kFlushNotLocked;
  LevelTable* table = local_levels.load(std::memory_order_acquire);
  if (table == nullptr) return kFlushNoTable;
  table->remove(tag);
  update_highest_level();
  return 0;
}

}  // namespace

void read_platform_level() {
  platform_threshold.store(platform_level(global_tag.load(std::memory_order_relaxed)), std::memory_order_relaxed);
  update_highest_level();
}

// Each setter writes its failure line only after it released the lock.

int log_set_global_tag(const char* tag) {
  const int code = set_global_tag(tag);
  if (code != 0) log_error(kTag, "log_set_global_tag failed %d", code);
  return code;
}

int log_set_global_level(ERROR_LEVEL level) {
  const int code = set_global_level(level);
  if (code != 0) log_error(kTag, "log_set_global_level failed %d", code);
  return code;
}

int log_set_local_level_for_tag(const char* tag, ERROR_LEVEL level) {
  const int code = set_local_level(tag, level);
  if (code != 0) log_error(kTag, "log_set_local_level_for_tag failed %d", code);
  return code;
}

int log_flush_local_level_for_tag(const char* tag) {
  const int code = flush_local_level(tag);
  if (code != 0) log_error(kTag, "log_flush_local_level_for_tag failed %d", code);
  return code;
}

int log_flush_all_local_level() { return log_flush_local_level_for_tag(nullptr); }

}  // namespace vx_loc_fw
