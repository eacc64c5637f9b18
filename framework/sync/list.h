// An unsynchronised singly linked list used inside the framework. The newest
// element comes first: push_front links before the head, and users rely on it
// (a configuration lookup finds the last line that set a name).
#ifndef VX_LOC_FW_SYNC_LIST_H
#define VX_LOC_FW_SYNC_LIST_H

#include "base/nothrow_new.h"
#include "vx_loc_fw/log.h"

namespace vx_loc_fw {

template <typename T>
class List {
 public:
  struct Node {
    Node* next;
    T value;
  };

  class Iterator {
   public:
    explicit Iterator(Node* at) : node(at) {}
    // At the end the iterator stays where it is and the misuse is logged.
    Iterator& operator++() {
      if (node == nullptr) {
        log_error("List", "operator ++ with null iterator");
      } else {
        node = node->next;
      }
      return *this;
    }
    // At the end the misuse is logged and the result must not be used.
    T& operator*() const {
      if (node == nullptr) {
        log_error("List", "operator * with null iterator");
        // Never dereference null: hand out inert storage instead.
        alignas(T) static unsigned char unused[sizeof(T)];
        return *reinterpret_cast<T*>(unused);
      }
      return node->value;
    }
    T* operator->() const { return &**this; }
    bool operator==(const Iterator& other) const { return node == other.node; }
    bool operator!=(const Iterator& other) const { return node != other.node; }
    Node* get() const { return node; }

   private:
    Node* node;
  };

  List() : head(nullptr), count(0) {}
  virtual ~List() { clear(); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  // Copies the element into a new node at the head. Returns false, with the
  // list unchanged, when the node cannot be allocated.
  bool push_front(const T& value) {
    Node* node = nothrow_new<Node>(head, value);
    if (node == nullptr) return false;
    head = node;
    ++count;
    return true;
  }

  // Unlinks, destroys and frees the iterator's node. 0 on success; 1 (logged)
  // when the node is not in the list, which then stays unchanged.
  int erase(const Iterator& it) {
    Node* target = it.get();
    Node** link = &head;
    while (*link != nullptr && *link != target) link = &(*link)->next;
    if (target == nullptr || *link == nullptr) {
      log_error("List", "erase: failed %d", 1);
      return 1;
    }
    *link = target->next;
    --count;
    nothrow_delete(target);
    return 0;
  }

  void clear() {
    while (head != nullptr) {
      Node* next = head->next;
      nothrow_delete(head);
      head = next;
    }
    count = 0;
  }

  Iterator begin() const { return Iterator(head); }
  Iterator end() const { return Iterator(nullptr); }
  int size() const { return count; }
  Node* first() const { return head; }

 protected:
  Node* head;
  int count;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SYNC_LIST_H
