// The items waiting for the background writer, oldest first, in one ring of
// bytes with a budget per output. Not synchronised: the writer's lock guards
// it (output_writer.cpp).
//
// An item is an 8-byte header (payload size, kind) and its payload, padded to
// a multiple of 8. It costs its output header + padded payload of the output's
// budget; a push that would pass the budget is refused, and nothing else
// refuses one: the ring holds both budgets, the card output's control items
// and one largest item more, which is what an item that does not fit
// before the end of the ring can waste there.
// Producers only add at the tail and only the writer removes at the head, so
// the writer reads the items at the head without the lock while producers
// push behind them. An empty ring starts again at its first byte, so that
// only as many pages are touched as the longest backlog needed.
#ifndef VX_LOC_FW_OUTPUT_OUTPUT_QUEUE_H
#define VX_LOC_FW_OUTPUT_OUTPUT_QUEUE_H

#include <stddef.h>
#include <stdint.h>

namespace vx_loc_fw {
namespace output {

enum Output { kLines = 0, kCards = 1, kOutputCount = 2 };

// What an item asks of the writer.
enum ItemKind : uint32_t {
  kLineItem,    // bytes for standard output, the newline included
  kCardItem,    // one card for the card sink
  kOpenCards,   // payload: the CardSink* to open
  kCloseCards,  // close the open card sink
};

struct Item {
  ItemKind kind;
  const char* data;
  size_t size;
};

inline Output output_of(ItemKind kind) { return kind == kLineItem ? kLines : kCards; }

const size_t kItemHeaderSize = 8;

// What an item of size payload bytes costs its output's budget.
constexpr size_t item_cost(size_t size) { return kItemHeaderSize + ((size + 7) & ~static_cast<size_t>(7)); }

class OutputQueue {
 public:
  static constexpr size_t kLineBudget = 256 * 1024;
  static constexpr size_t kCardBudget = 512 * 1024;
  // The largest payload an item may have.
  static constexpr size_t kMaxPayload = 64 * 1024;
  // The most opening and closing items of the card output waiting at once.
  static constexpr int kMaxControlItems = 8;

  constexpr OutputQueue() = default;
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  static constexpr size_t budget(Output output) { return output == kLines ? kLineBudget : kCardBudget; }

  // Appends an item made of the first_size bytes at first and the
  // second_size bytes at second; false, and nothing changed, when the
  // output's budget cannot take it (or it is over kMaxPayload). The card
  // output's opening and closing items are never refused: at most
  // kMaxControlItems of them wait at a time (output_writer.cpp), and the ring
  // keeps room for them.
  bool push(Output output, ItemKind kind, const void* first, size_t first_size, const void* second = nullptr,
            size_t second_size = 0);
  // The items present now, from the oldest. Taken under the lock, a walk may
  // go on without it: it reads only those items' bytes, which nobody changes
  // until pop() removes them.
  struct Walk {
    const char* base;
    size_t at;
    size_t wrap_at;
    bool wrapped;
    bool crossed;  // the walk went past the ring's end
    size_t left;   // items not walked yet
    size_t taken;  // items walked
    size_t cost[kOutputCount];
  };
  Walk walk() const;
  // The next item of the walk, which must have one left.
  static Item next(Walk* walk);
  // Removes the items the walk went over.
  void pop(const Walk& walked);
  void clear();

  bool empty() const { return items == 0; }
  size_t count() const { return items; }
  size_t used(Output output) const { return used_bytes[output]; }

 private:
  static constexpr size_t kControlRoom = kMaxControlItems * item_cost(sizeof(void*));
  static constexpr size_t kCapacity = kLineBudget + kCardBudget + kControlRoom + item_cost(kMaxPayload);
  static bool is_control(ItemKind kind) { return kind == kOpenCards || kind == kCloseCards; }

  // The items run from read to write or, once wrapped, from read to wrap_at
  // and on from the ring's first byte to write. Every member starts as zero
  // bytes, so that the ring takes no room in the library's file.
  size_t read = 0;
  size_t write = 0;
  size_t wrap_at = 0;
  bool wrapped = false;
  size_t items = 0;
  size_t used_bytes[kOutputCount] = {};
  alignas(8) char bytes[kCapacity] = {};
};

}  // namespace output
}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_OUTPUT_OUTPUT_QUEUE_H
