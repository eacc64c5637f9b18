// An unsynchronised first-in first-out queue on top of List. Its nodes are
// linked oldest first and it keeps the newest as the tail: push links after
// the tail and pop unlinks the head, so both take constant time. One node
// allocation per push.
#ifndef VX_LOC_FW_SYNC_QUEUE_H
#define VX_LOC_FW_SYNC_QUEUE_H

#include <new>

#include "sync/list.h"
#include "vx_loc_fw/log.h"

namespace vx_loc_fw {

template <typename T>
class Queue : public List<T> {
 public:
  static constexpr int kNoMemory = 2;
  static constexpr int kEmpty = 3;

  Queue() : tail(nullptr) {}

  // 0 added; 2 (logged) no memory for the node, the queue is unchanged.
  int push(const T& value) {
    Node* node = new (std::nothrow) Node{nullptr, value};
    if (node == nullptr) {
      log_error("Queue", "push: failed %d", kNoMemory);
      return kNoMemory;
    }
    if (tail != nullptr) {
      tail->next = node;
    } else {
      this->head = node;
    }
    tail = node;
    ++this->count;
    return 0;
  }

  // 0 with the oldest element stored through value; 3 (logged) when empty.
  int pop(T* value) {
    Node* oldest = this->head;
    if (oldest == nullptr) {
      log_error("Queue", "pop: failed %d", kEmpty);
      return kEmpty;
    }
    this->head = oldest->next;
    if (this->head == nullptr) tail = nullptr;
    --this->count;
    *value = oldest->value;
    delete oldest;
    return 0;
  }

  void clear() {
    List<T>::clear();
    tail = nullptr;
  }

 private:
  using Node = typename List<T>::Node;
  // Both would link or unlink a node without keeping the tail.
  using List<T>::push_front;
  using List<T>::erase;

  Node* tail;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SYNC_QUEUE_H
