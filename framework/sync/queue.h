// An unsynchronised first-in first-out queue. Its elements live in blocks of
// kSlotsPerBlock slots, linked oldest first: push fills the newest block and
// pop empties the oldest, both in constant time. A new block is needed only
// once per kSlotsPerBlock elements held, and the queue keeps one emptied
// block for the next growth, so a queue whose length stays within a block
// or two allocates nothing once it has them. An emptied queue starts again
// at the first slot of the block it is in.
//
// A caller that guards the queue with a lock hands pop a place for a block
// that is no longer needed and frees it with free_block after releasing the
// lock, so the lock is not held across the free.
#ifndef VX_LOC_FW_SYNC_QUEUE_H
#define VX_LOC_FW_SYNC_QUEUE_H

#include <stddef.h>

#include <new>

#include "base/nothrow_new.h"
#include "vx_loc_fw/log.h"

namespace vx_loc_fw {

template <typename T>
class Queue {
  // The bytes of one block, its link included.
  static constexpr size_t kBlockBytes = 512;

 public:
  static constexpr int kSlotsPerBlock =
      (kBlockBytes - sizeof(void*)) / sizeof(T) > 0 ? static_cast<int>((kBlockBytes - sizeof(void*)) / sizeof(T)) : 1;

  static constexpr int kNoMemory = 2;
  static constexpr int kEmpty = 3;

  struct Block {
    Block* next;
    alignas(T) unsigned char slots[kSlotsPerBlock][sizeof(T)];
  };

  Queue() : head(nullptr), tail(nullptr), spare(nullptr), head_slot(0), tail_slot(0), count(0) {}
  ~Queue() { clear(); }
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // 0 added; 2 (logged) no memory for a new block, the queue is unchanged.
  int push(const T& value) {
    if (tail == nullptr || tail_slot == kSlotsPerBlock) {
      Block* block = spare != nullptr ? spare : allocate_block();
      if (block == nullptr) {
        log_error("Queue", "push: failed %d", kNoMemory);
        return kNoMemory;
      }
      if (block == spare) spare = nullptr;
      block->next = nullptr;
      if (tail != nullptr) {
        tail->next = block;
      } else {
        head = block;
      }
      tail = block;
      tail_slot = 0;
    }
    new (tail->slots[tail_slot]) T(value);
    ++tail_slot;
    ++count;
    return 0;
  }

  // 0 with the oldest element stored through value; 3 (logged) when empty.
  int pop(T* value) {
    Block* spent = nullptr;
    int code = pop(value, &spent);
    free_block(spent);
    return code;
  }

  // pop, handing a block the queue no longer needs to the caller for
  // free_block; *spent stays as it was when no block is given up.
  int pop(T* value, Block** spent) {
    if (count == 0) {
      log_error("Queue", "pop: failed %d", kEmpty);
      return kEmpty;
    }
    T* oldest = slot(head, head_slot);
    *value = *oldest;
    oldest->~T();
    ++head_slot;
    if (--count == 0) {
      head_slot = 0;
      tail_slot = 0;
    } else if (head_slot == kSlotsPerBlock) {
      Block* emptied = head;
      head = head->next;
      head_slot = 0;
      if (spare == nullptr) {
        spare = emptied;
      } else {
        *spent = emptied;
      }
    }
    return 0;
  }

  // Destroys every element held and frees every block.
  void clear() {
    while (head != nullptr) {
      Block* block = head;
      const int end = block == tail ? tail_slot : kSlotsPerBlock;
      for (int i = head_slot; i < end; ++i) slot(block, i)->~T();
      head = block->next;
      head_slot = 0;
      free_block(block);
    }
    free_block(spare);
    tail = spare = nullptr;
    tail_slot = 0;
    count = 0;
  }

  int size() const { return count; }

  // The one allocation of the queue, and its release; free_block(nullptr)
  // does nothing.
  static Block* allocate_block() { return nothrow_new<Block>(); }
  static void free_block(Block* block) { nothrow_delete(block); }

 private:
  static T* slot(Block* block, int index) { return reinterpret_cast<T*>(block->slots[index]); }

  Block* head;   // the oldest block, or null before the first push
  Block* tail;   // the newest block
  Block* spare;  // an emptied block kept for the next growth, or null
  int head_slot;  // the oldest element's slot in head
  int tail_slot;  // the first free slot in tail
  int count;
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_SYNC_QUEUE_H
