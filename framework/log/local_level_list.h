// The per-tag level table. Messages look tags up in it without a lock while a
// setter, holding the log mutex, changes it: an entry is linked in only once
// it is complete, a level is replaced in place, and an entry that is taken
// out is freed only after every lookup that may still see it has finished.
#ifndef VX_LOC_FW_LOG_LOCAL_LEVEL_LIST_H
#define VX_LOC_FW_LOG_LOCAL_LEVEL_LIST_H

#include <string.h>

#include "log/reader_epochs.h"
#include "sync/list.h"
#include "vx_loc_fw/log.h"

namespace vx_loc_fw {

// One entry of the per-tag table; owns a heap copy of its tag text.
struct LocalLogLevelItem {
  char* tag;
  ERROR_LEVEL level;  // read by lookups while a setter may replace it

  LocalLogLevelItem(const char* tag_text, ERROR_LEVEL tag_level);
  LocalLogLevelItem(const LocalLogLevelItem& other);
  LocalLogLevelItem& operator=(const LocalLogLevelItem&) = delete;
  ~LocalLogLevelItem();

  ERROR_LEVEL load_level() const { return __atomic_load_n(&level, __ATOMIC_RELAXED); }
  void store_level(ERROR_LEVEL value) { __atomic_store_n(&level, value, __ATOMIC_RELAXED); }
};

class LocalLevelList : public List<LocalLogLevelItem> {
 public:
  // The entry of the tag, or null; a null tag and entries without a tag
  // match nothing. Safe beside a writer when called between enter() and
  // leave() of the readers the writer waits for.
  LocalLogLevelItem* find(const char* tag) const {
    if (tag == nullptr) return nullptr;
    for (Node* node = __atomic_load_n(&head, __ATOMIC_SEQ_CST); node != nullptr;
         node = __atomic_load_n(&node->next, __ATOMIC_SEQ_CST)) {
      if (node->value.tag != nullptr && strcmp(node->value.tag, tag) == 0) return &node->value;
    }
    return nullptr;
  }

  // Links a complete node in at the head (the newest entry comes first).
  void publish_front(Node* node) {
    node->next = head;
    __atomic_store_n(&head, node, __ATOMIC_SEQ_CST);
    ++count;
  }

  // Removes every entry of the tag, every entry for a null tag, and frees
  // each once no lookup can still be reading it.
  void remove(const char* tag, ReaderEpochs* readers) {
    if (tag == nullptr) {
      Node* node = head;
      __atomic_store_n(&head, static_cast<Node*>(nullptr), __ATOMIC_SEQ_CST);
      count = 0;
      if (node == nullptr) return;
      readers->wait_for_readers();
      while (node != nullptr) {
        Node* next = node->next;
        delete node;
        node = next;
      }
      return;
    }
    Node** link = &head;
    while (Node* node = *link) {
      if (node->value.tag == nullptr || strcmp(node->value.tag, tag) != 0) {
        link = &node->next;
        continue;
      }
      // A lookup standing on the node still finds its way on through next.
      __atomic_store_n(link, node->next, __ATOMIC_SEQ_CST);
      --count;
      readers->wait_for_readers();
      delete node;
    }
  }
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_LOCAL_LEVEL_LIST_H
