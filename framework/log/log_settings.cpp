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

// Runs change() holding the log mutex and returns its code, or no_mutex or
// not_locked. The lock is released before the caller writes its failure
// line.
template <typename Change>
int with_log_lock(int no_mutex, int not_locked, Change change) {
  Mutex* mutex = current_log_mutex();
  if (mutex == nullptr) return no_mutex;
  AutoLock lock(mutex, nullptr);
  if (lock.ZeroIfLocked() != 0) return not_locked;
  return change();
}

// As with_log_lock for a change of the per-tag table, which is also missing
// (no_table) once the teardown has come first; publishes the new number of
// entries afterwards.
template <typename Change>
int change_table(int no_mutex, int no_table, int not_locked, Change change) {
  if (current_log_mutex() != nullptr && current_local_levels() == nullptr) return no_table;
  return with_log_lock(no_mutex, not_locked, [&] {
    LocalLevelList* table = current_local_levels();
    if (table == nullptr) return no_table;
    const int code = change(table);
    __atomic_store_n(&local_level_count, table->size(), __ATOMIC_RELAXED);
    return code;
  });
}

int set_local_level(LocalLevelList* table, const char* tag, ERROR_LEVEL level) {
  if (LocalLogLevelItem* item = table->find(tag)) {
    item->store_level(level);
    return 0;
  }
  LocalLogLevelItem fresh(tag, level);
  if (fresh.tag == nullptr) return kLocalCopyFailed;
  LocalLevelList::Node* node = new (std::nothrow) LocalLevelList::Node{nullptr, fresh};
  if (node == nullptr) return kLocalNoNode;
  if (node->value.tag == nullptr) {
    // The node holds its own copy; an entry without a tag would match
    // nothing, so a failed copy is reported and never linked in.
    delete node;
    return kLocalCopyFailed;
  }
  table->publish_front(node);
  return 0;
}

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
  int code;
  if (current_log_mutex() != nullptr && tag == nullptr) {
    code = kTagNull;
  } else {
    code = with_log_lock(kTagNoMutex, kTagNotLocked,
                         [tag] { return global_tag.store(tag) > kGlobalTagSize - 1 ? kTagCut : 0; });
  }
  if (code != 0) log_error(kTag, "log_set_global_tag failed %d", code);
  return code;
}

int log_set_global_level(ERROR_LEVEL level) {
  const int code = with_log_lock(kLevelNoMutex, kLevelNotLocked, [level] {
    __atomic_store_n(&global_level, level, __ATOMIC_RELAXED);
    return 0;
  });
  if (code != 0) log_error(kTag, "log_set_global_level failed %d", code);
  return code;
}

int log_set_local_level_for_tag(const char* tag, ERROR_LEVEL level) {
  int code = kLocalNullTag;
  if (tag != nullptr) {
    code = change_table(kLocalNoMutex, kLocalNoTable, kLocalNotLocked,
                        [tag, level](LocalLevelList* table) { return set_local_level(table, tag, level); });
  }
  if (code != 0) log_error(kTag, "log_set_local_level_for_tag failed %d", code);
  return code;
}

int log_flush_local_level_for_tag(const char* tag) {
  const int code = change_table(kFlushNoMutex, kFlushNoTable, kFlushNotLocked, [tag](LocalLevelList* table) {
    table->remove(tag, &local_level_readers);
    return 0;
  });
  if (code != 0) log_error(kTag, "log_flush_local_level_for_tag failed %d", code);
  return code;
}

int log_flush_all_local_level() { return log_flush_local_level_for_tag(nullptr); }

}  // namespace vx_loc_fw
