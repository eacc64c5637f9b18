// The writer's ring of items with a byte budget per output (output_queue.h).
#include "output_queue.h"

#include <string.h>

namespace vx_loc_fw {
namespace output {

namespace {

struct Header {
  uint32_t size;
  uint32_t kind;
};
static_assert(sizeof(Header) == kItemHeaderSize, "an item header is 8 bytes");

}  // namespace

bool OutputQueue::push(Output output, ItemKind kind, const void* first, size_t first_size, const void* second,
                       size_t second_size) {
  if (first_size > kMaxPayload || second_size > kMaxPayload - first_size) return false;
  const size_t size = first_size + second_size;
  const size_t need = item_cost(size);
  if (!is_control(kind) && used_bytes[output] + need > budget(output)) return false;
  size_t at;
  if (!wrapped && kCapacity - write >= need) {
    at = write;
  } else if (!wrapped && read >= need) {
    // The rest of the ring is too short: this item and the next ones start
    // again at its first byte, and the writer skips the gap.
    wrap_at = write;
    wrapped = true;
    at = 0;
  } else if (wrapped && read - write >= need) {
    at = write;
  } else {
    // Within both budgets the ring always has room; see the header.
    return false;
  }
  const Header header = {static_cast<uint32_t>(size), kind};
  memcpy(bytes + at, &header, sizeof header);
  if (first_size != 0) memcpy(bytes + at + kItemHeaderSize, first, first_size);
  if (second_size != 0) memcpy(bytes + at + kItemHeaderSize + first_size, second, second_size);
  write = at + need;
  if (!is_control(kind)) used_bytes[output] += need;
  ++items;
  return true;
}

OutputQueue::Walk OutputQueue::walk() const {
  return {bytes, read, wrap_at, wrapped, false, items, 0, {0, 0}};
}

Item OutputQueue::next(Walk* walk) {
  if (walk->wrapped && !walk->crossed && walk->at == walk->wrap_at) {
    walk->at = 0;
    walk->crossed = true;
  }
  Header header;
  memcpy(&header, walk->base + walk->at, sizeof header);
  const Item item = {static_cast<ItemKind>(header.kind), walk->base + walk->at + kItemHeaderSize, header.size};
  walk->at += item_cost(header.size);
  --walk->left;
  ++walk->taken;
  if (!is_control(item.kind)) walk->cost[output_of(item.kind)] += item_cost(header.size);
  return item;
}

void OutputQueue::pop(const Walk& walked) {
  used_bytes[kLines] -= walked.cost[kLines];
  used_bytes[kCards] -= walked.cost[kCards];
  items -= walked.taken;
  if (items == 0) {
    clear();
    return;
  }
  read = walked.at;
  // Past the ring's end: the items left run from its first bytes to write.
  // (A read that stops right at wrap_at is taken there by the next walk.)
  if (walked.crossed) {
    wrap_at = 0;
    wrapped = false;
  }
}

void OutputQueue::clear() {
  read = 0;
  write = 0;
  wrap_at = 0;
  wrapped = false;
  items = 0;
  used_bytes[kLines] = 0;
  used_bytes[kCards] = 0;
}

}  // namespace output
}  // namespace vx_loc_fw
