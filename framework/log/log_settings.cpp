#include <stdlib.h>
#include <string.h>

#include <new>

#include "log/log_state.h"

namespace vx_loc_fw {

namespace {

const char kTag[] = "LOG_UTIL";

// log_set_global_tag
const int kTagNoMutex = 2;
const int kTagNotLocked = 3;
const int kTagCut = 4;
const int kTagNull = 5;
// log_set_global_level
const int kLevelNoMutex = 2;
const int kLevelNotLocked = 3;
// log_set_local_level_for_tag
const int kLocalNullTag = 2;
const int kLocalNoMutex = 3;
const int kLocalNoTable = 4;
const int kLocalNotLocked = 5;
const int kLocalCopyFailed = 6;
const int kLocalNoNode = 7;
// log_flush_local_level_for_tag
const int kFlushNoMutex = 2;
const int kFlushNoTable = 3;
const int kFlushNotLocked = 4;

Mutex* current_log_mutex() { return __atomic_load_n(&log_mutex, __ATOMIC_ACQUIRE); }
LocalLevelList* current_local_levels() { return __atomic_load_n(&local_levels, __ATOMIC_ACQUIRE); }

}  // namespace

LocalLogLevelItem::LocalLogLevelItem(const char* tag_text, ERROR_LEVEL tag_level)
    : tag(tag_text != nullptr ? strdup(tag_text) : nullptr), level(tag_level) {}

LocalLogLevelItem::LocalLogLevelItem(const LocalLogLevelItem& other)
    : tag(other.tag != nullptr ? strdup(other.tag) : nullptr), level(other.level) {}

LocalLogLevelItem::~LocalLogLevelItem() {
  free(tag);
  tag = nullptr;
}

int log_set_global_tag(const char* tag) {
  int code = 0;
  Mutex* mutex = current_log_mutex();
  if (mutex == nullptr) {
    code = kTagNoMutex;
  } else if (tag == nullptr) {
    code = kTagNull;
  } else {
    AutoLock lock(mutex, nullptr);
    if (lock.ZeroIfLocked() != 0) {
      code = kTagNotLocked;
    } else if (global_tag.store(tag) > kGlobalTagSize - 1) {
      code = kTagCut;
    }
  }
  if (code != 0) log_error(kTag, "log_set_global_tag failed %d", code);
  return code;
}

int log_set_global_level(ERROR_LEVEL level) {
  int code = 0;
  Mutex* mutex = current_log_mutex();
  if (mutex == nullptr) {
    code = kLevelNoMutex;
  } else {
    AutoLock lock(mutex, nullptr);
    if (lock.ZeroIfLocked() != 0) {
      code = kLevelNotLocked;
    } else {
      __atomic_store_n(&global_level, level, __ATOMIC_RELAXED);
    }
  }
  if (code != 0) log_error(kTag, "log_set_global_level failed %d", code);
  return code;
}

int log_set_local_level_for_tag(const char* tag, ERROR_LEVEL level) {
  int code = 0;
  Mutex* mutex = current_log_mutex();
  if (tag == nullptr) {
    code = kLocalNullTag;
  } else if (mutex == nullptr) {
    code = kLocalNoMutex;
  } else if (current_local_levels() == nullptr) {
    code = kLocalNoTable;
  } else {
    AutoLock lock(mutex, nullptr);
    LocalLevelList* table = current_local_levels();  // gone if the teardown came first
    if (lock.ZeroIfLocked() != 0) {
      code = kLocalNotLocked;
    } else if (table == nullptr) {
      code = kLocalNoTable;
    } else if (LocalLogLevelItem* item = table->find(tag)) {
      item->store_level(level);
    } else {
      LocalLogLevelItem fresh(tag, level);
      LocalLevelList::Node* node = nullptr;
      if (fresh.tag == nullptr) {
        code = kLocalCopyFailed;
      } else if ((node = new (std::nothrow) LocalLevelList::Node{nullptr, fresh}) == nullptr) {
        code = kLocalNoNode;
      } else if (node->value.tag == nullptr) {
        // The node holds its own copy; an entry without a tag would match
        // nothing, so a failed copy is reported and never linked in.
        delete node;
        code = kLocalCopyFailed;
      } else {
        table->publish_front(node);
        __atomic_store_n(&local_level_count, table->size(), __ATOMIC_RELAXED);
      }
    }
  }
  if (code != 0) log_error(kTag, "log_set_local_level_for_tag failed %d", code);
  return code;
}

int log_flush_local_level_for_tag(const char* tag) {
  int code = 0;
  Mutex* mutex = current_log_mutex();
  if (mutex == nullptr) {
    code = kFlushNoMutex;
  } else if (current_local_levels() == nullptr) {
    code = kFlushNoTable;
  } else {
    AutoLock lock(mutex, nullptr);
    LocalLevelList* table = current_local_levels();  // gone if the teardown came first
    if (lock.ZeroIfLocked() != 0) {
      code = kFlushNotLocked;
    } else if (table == nullptr) {
      code = kFlushNoTable;
    } else {
      table->remove(tag, &local_level_readers);
      __atomic_store_n(&local_level_count, table->size(), __ATOMIC_RELAXED);
    }
  }
  if (code != 0) log_error(kTag, "log_flush_local_level_for_tag failed %d", code);
  return code;
}

int log_flush_all_local_level() { return log_flush_local_level_for_tag(nullptr); }

}  // namespace vx_loc_fw
