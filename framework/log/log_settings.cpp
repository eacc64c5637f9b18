#include <stdlib.h>
#include <string.h>

#include "log/log_state.h"

namespace vx_loc_fw {

namespace {
const char kTag[] = "LOG_UTIL";

// Copies at most size - 1 characters and terminates; returns the source
// length so the caller can tell a cut (the semantics of BSD strlcpy).
size_t copy_cut(char* dest, const char* src, size_t size) {
  size_t len = strlen(src);
  size_t n = len < size - 1 ? len : size - 1;
  memcpy(dest, src, n);
  dest[n] = '\0';
  return len;
}
}  // namespace

LocalLogLevelItem::LocalLogLevelItem(const char* tag_text, ERROR_LEVEL level)
    : tag(tag_text != nullptr ? strdup(tag_text) : nullptr), level(level) {}

LocalLogLevelItem::LocalLogLevelItem(const LocalLogLevelItem& other)
    : tag(other.tag != nullptr ? strdup(other.tag) : nullptr), level(other.level) {}

LocalLogLevelItem::~LocalLogLevelItem() {
  free(tag);
  tag = nullptr;
}

int log_set_global_tag(const char* tag) {
  int code = 0;
  if (log_mutex == nullptr) {
    code = 2;
  } else if (tag == nullptr) {
    code = 5;
  } else {
    AutoLock lock(log_mutex, nullptr);
    if (lock.ZeroIfLocked() != 0) {
      code = 3;
    } else if (copy_cut(global_tag, tag, sizeof global_tag) > sizeof global_tag - 1) {
      code = 4;
    }
  }
  if (code != 0) log_error(kTag, "log_set_global_tag failed %d", code);
  return code;
}

int log_set_global_level(ERROR_LEVEL level) {
  int code = 0;
  if (log_mutex == nullptr) {
    code = 2;
  } else {
    AutoLock lock(log_mutex, nullptr);
    if (lock.ZeroIfLocked() != 0) {
      code = 3;
    } else {
      __atomic_store_n(&global_level, level, __ATOMIC_RELAXED);  // read unlocked by log_error_no_lock
    }
  }
  if (code != 0) log_error(kTag, "log_set_global_level failed %d", code);
  return code;
}

int log_set_local_level_for_tag(const char* tag, ERROR_LEVEL level) {
  int code = 0;
  if (tag == nullptr) {
    code = 2;
  } else if (log_mutex == nullptr) {
    code = 3;
  } else if (local_levels == nullptr) {
    code = 4;
  } else {
    AutoLock lock(log_mutex, nullptr);
    if (lock.ZeroIfLocked() != 0) {
      code = 5;
    } else if (LocalLogLevelItem* item = find_local_level(tag)) {
      item->level = level;
    } else {
      LocalLogLevelItem fresh(tag, level);
      if (fresh.tag == nullptr) {
        code = 6;
      } else if (!local_levels->push_front(fresh)) {
        code = 7;
      } else if (local_levels->first()->value.tag == nullptr) {
        // The list keeps its own copy; an entry without a tag would match
        // nothing, so a failed copy is taken out again and reported.
        local_levels->erase(local_levels->begin());
        code = 6;
      }
    }
  }
  if (code != 0) log_error(kTag, "log_set_local_level_for_tag failed %d", code);
  return code;
}

int log_flush_local_level_for_tag(const char* tag) {
  int code = 0;
  if (log_mutex == nullptr) {
    code = 2;
  } else if (local_levels == nullptr) {
    code = 3;
  } else {
    AutoLock lock(log_mutex, nullptr);
    if (lock.ZeroIfLocked() != 0) {
      code = 4;
    } else {
      LocalLevelList::Iterator it = local_levels->begin();
      while (it != local_levels->end()) {
        LocalLevelList::Iterator current = it;
        ++it;
        if (tag == nullptr || (current->tag != nullptr && strcmp(current->tag, tag) == 0)) {
          local_levels->erase(current);
        }
      }
    }
  }
  if (code != 0) log_error(kTag, "log_flush_local_level_for_tag failed %d", code);
  return code;
}

int log_flush_all_local_level() { return log_flush_local_level_for_tag(nullptr); }

}  // namespace vx_loc_fw
