// An unsynchronised first-in first-out queue on top of List: push links the
// newest element at the head, pop takes the oldest from the tail. pop walks
// the whole list, so it costs time in proportion to the elements held.
#ifndef VX_LOC_FW_SYNC_QUEUE_H
#define VX_LOC_FW_SYNC_QUEUE_H

#include "sync/list.h"
#include "vx_loc_fw/log.h"

namespace vx_loc_fw {

template <typename T>
class Queue : public List<T> {
 public:
  static constexpr int kNoMemory = 2;
  static constexpr int kEmpty = 3;

  // 0 added; 2 (logged) no memory for the node, the queue is unchanged.
  int push(const T& value) {
    if (!this->push_front(value)) {
      log_error("Queue", "push: failed %d", kNoMemory);
      return kNoMemory;
    }
    return 0;
  }

  // 0 with the oldest element stored through value; 3 (logged) when empty.
  int pop(T* value) {
    typename List<T>::Node* last = this->head;
    if (last == nullptr) {
      log_error("Queue", "pop: failed %d", kEmpty);
      return kEmpty;
    }
    typename List<T>::Node* before = nullptr;
    while (last->next != nullptr) {
      before = last;
      last = last->next;
    }
    if (before != nullptr) {
      before->next = nullptr;
      --this->count;
    } else {
      this->head = nullptr;
      this->count = 0;
    }
    *value = last->value;
    delete last;
    return 0;
  }
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SYNC_QUEUE_H
