// Finds a small number by a 64-bit key in constant expected time: the
// pairer's open requests by sequence number and by id, the replay's recorded
// threads by thread id and by caller. The number of keys it may hold is
// set when it is set up and changes only when it is asked to grow; its table
// is taken without throwing, at most half full, probed linearly, and a removal
// shifts the entries behind it back, so a lookup costs the same however
// many keys came and went before. Keys are hashed with a seed of the
// object's own, so keys written into a file cannot be chosen to collide.
//
//   KeyIndex index;
//   if (!index.reserve(4096)) fail("out of memory");
//   index.put(seq, slot);
//   uint32_t slot;
//   if (index.find(seq, &slot)) ...
#ifndef OMBRIX_TRACE_TRACE_KEY_INDEX_H
#define OMBRIX_TRACE_TRACE_KEY_INDEX_H

#include <stdint.h>

namespace ombrix_trace {

class KeyIndex {
 public:
  KeyIndex() = default;
  ~KeyIndex();
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  // Room for up to entries keys (at most 2^30), emptied; false when memory
  // is exhausted, and the index then holds none.
  bool reserve(uint32_t entries);
  bool find(uint64_t key, uint32_t* value) const;
  // Adds key or gives it a new value; false when the index already holds as
  // many keys as it was set up for.
  bool put(uint64_t key, uint32_t value);
  // Room for twice as many keys, keeping those it holds; false when memory
  // is exhausted, the index then as it was.
  bool grow();
  void erase(uint64_t key);
  void clear();
  uint32_t size() const { return count; }

 private:
  struct Entry {
    uint64_t key;
    uint32_t value;
    bool used;
  };
  uint32_t home(uint64_t key) const;

  Entry* table = nullptr;
  uint32_t mask = 0;
  uint32_t count = 0;
  uint32_t limit = 0;
  uint64_t seed = 0;
};

}  // namespace ombrix_trace

#endif  // OMBRIX_TRACE_TRACE_KEY_INDEX_H
