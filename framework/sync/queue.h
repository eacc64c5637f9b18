// An unsynchronised first-in first-out queue on top of List. Its nodes are
// linked oldest first and it keeps the newest as the tail: push links after
// the tail and pop unlinks the head, so both take constant time. One node
// allocation per push.
//
// A caller that guards the queue with a lock can make the node before taking
// the lock (make_node, then push_node) and free it after releasing the lock
// (pop_node, then free_node), so the lock is held only to link and unlink.
#ifndef VX_LOC_FW_SYNC_QUEUE_H
#define VX_LOC_FW_SYNC_QUEUE_H

#include "list.h"
#include "vx_loc_fw/log.h"

namespace vx_loc_fw {

template <typename T>
class Queue : public List<T> {
 public:
  using Node = typename List<T>::Node;

  static constexpr int kNoMemory = 2;
  static constexpr int kEmpty = 3;

  Queue() : tail(nullptr) {}

  // 0 added; 2 (logged) no memory for the node, the queue is unchanged.
  int push(const T& value) { return push_node(make_node(value)); }

  // 0 with the oldest element stored through value; 3 (logged) when empty.
  int pop(T* value) {
    Node* spent = nullptr;
    int code = pop_node(value, &spent);
    free_node(spent);
    return code;
  }

  // A node holding value, not linked anywhere; null when memory is exhausted.
  static Node* make_node(const T& value) { return nothrow_new<Node>(nullptr, value); }
  static void free_node(Node* node) { nothrow_delete(node); }

  // push, with the node made by make_node: a null node is the allocation
  // failure (2, logged). Otherwise the queue owns the node.
  int push_node(Node* node) {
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

  // pop, handing the emptied node to the caller for free_node instead of
  // freeing it; *spent stays as it was when the queue is empty.
  int pop_node(T* value, Node** spent) {
    Node* oldest = this->head;
    if (oldest == nullptr) {
      log_error("Queue", "pop: failed %d", kEmpty);
      return kEmpty;
    }
    this->head = oldest->next;
    if (this->head == nullptr) tail = nullptr;
    --this->count;
    *value = oldest->value;
    *spent = oldest;
    return 0;
  }

  void clear() {
    List<T>::clear();
    tail = nullptr;
  }

 private:
  // Both would link or unlink a node without keeping the tail.
  using List<T>::push_front;
  using List<T>::erase;

  Node* tail;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SYNC_QUEUE_H
