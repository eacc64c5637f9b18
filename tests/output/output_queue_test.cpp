// The writer's ring of items against a plain model: every item comes out
// whole and in order, and a push is refused exactly when its output's budget
// cannot take it, never for want of contiguous room in the ring, however the
// items wrap around its end.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>

#include "output_queue.h"

using vx_loc_fw::output::Item;
using vx_loc_fw::output::item_cost;
using vx_loc_fw::output::ItemKind;
using vx_loc_fw::output::kCardItem;
using vx_loc_fw::output::kCards;
using vx_loc_fw::output::kCloseCards;
using vx_loc_fw::output::kLineItem;
using vx_loc_fw::output::kLines;
using vx_loc_fw::output::kOpenCards;
using vx_loc_fw::output::Output;
using vx_loc_fw::output::output_of;
using vx_loc_fw::output::OutputQueue;

namespace {

struct Expected {
  ItemKind kind;
  std::string bytes;
};

bool is_control(ItemKind kind) { return kind == kOpenCards || kind == kCloseCards; }

// The ring is large: one lives for the whole program.
OutputQueue queue;

class OutputQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { queue.clear(); }

  // Pushes text, split in two pieces, and checks the answer against the
  // budget; returns whether it went in.
  bool push(ItemKind kind, const std::string& text) {
    const Output output = output_of(kind);
    const bool fits = is_control(kind) || used[output] + item_cost(text.size()) <= OutputQueue::budget(output);
    const size_t half = text.size() / 2;
    const bool pushed = queue.push(output, kind, text.data(), half, text.data() + half, text.size() - half);
    EXPECT_EQ(fits, pushed) << "kind " << kind << ", " << text.size() << " bytes, " << used[output] << " used";
    if (pushed) {
      model.push_back({kind, text});
      if (!is_control(kind)) used[output] += item_cost(text.size());
    }
    return pushed;
  }

  // The items from the oldest as the writer walks them (all of them, or the
  // oldest only), then the oldest removed.
  // The items from the oldest as the writer walks them (all of them, or only
  // as many as it takes), then those it took removed.
  void check_and_pop(size_t take, bool walk_all = true) {
    ASSERT_EQ(model.size(), queue.count());
    ASSERT_LE(take, model.size());
    OutputQueue::Walk walk = queue.walk();
    OutputQueue::Walk taken = walk;
    for (size_t i = 0; i < (walk_all ? model.size() : take); ++i) {
      const Expected& e = model[i];
      const Item item = OutputQueue::next(&walk);
      ASSERT_EQ(e.kind, item.kind);
      ASSERT_EQ(e.bytes, std::string(item.data, item.size));
      if (i + 1 == take) taken = walk;
    }
    queue.pop(taken);
    for (size_t i = 0; i < take; ++i) {
      if (!is_control(model.front().kind)) used[output_of(model.front().kind)] -= item_cost(model.front().bytes.size());
      model.pop_front();
    }
    EXPECT_EQ(model.size(), queue.count());
    EXPECT_EQ(used[kLines], queue.used(kLines));
    EXPECT_EQ(used[kCards], queue.used(kCards));
  }

  std::deque<Expected> model;
  size_t used[2] = {};
};

std::string text_of(size_t size, unsigned seed) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (seed + i) % 26);
  return text;
}

// Random sizes up to the largest item, both outputs, the queue kept near its
// limits so that items wrap at every offset; the whole walk is checked every
// few pops, at every length of backlog.
TEST_F(OutputQueueTest, ItemsComeOutWholeInOrderAndOnlyTheBudgetRefuses) {
  std::mt19937 random(29);
  std::uniform_int_distribution<size_t> small(0, 600);
  std::uniform_int_distribution<size_t> large(0, OutputQueue::kMaxPayload);
  unsigned seed = 0;
  int refused[2] = {};
  int pops = 0;
  for (int round = 0; round < 4000; ++round) {
    const ItemKind kind = random() % 3 == 0 ? kLineItem : kCardItem;
    const size_t size = random() % 8 == 0 ? large(random) : small(random);
    if (!push(kind, text_of(size, ++seed))) {
      ++refused[output_of(kind)];
      // Make room, as the writer would, a batch at a time: batches often
      // take items on both sides of the ring's end.
      if (!model.empty()) check_and_pop(std::min<size_t>(model.size(), 1 + random() % 64), ++pops % 16 == 0);
    }
    if (HasFailure()) return;
  }
  while (!model.empty()) check_and_pop(std::min<size_t>(model.size(), 3), model.size() % 64 < 3);
  EXPECT_TRUE(queue.empty());
  EXPECT_GT(refused[kLines], 0);
  EXPECT_GT(refused[kCards], 0);
}

// A full budget of one output leaves the other's, and the card output's
// opening and closing, untouched; an item over the largest size never fits.
TEST_F(OutputQueueTest, EachOutputHasItsOwnBudget) {
  const std::string line(500, 'l');
  while (push(kLineItem, line)) {
  }
  EXPECT_GT(item_cost(line.size()), OutputQueue::budget(kLines) - queue.used(kLines));
  EXPECT_TRUE(push(kOpenCards, std::string(sizeof(void*), 'p')));
  EXPECT_TRUE(push(kCardItem, std::string(1000, 'c')));
  EXPECT_TRUE(push(kCloseCards, ""));
  EXPECT_FALSE(queue.push(kCards, kCardItem, std::string(OutputQueue::kMaxPayload + 1, 'x').data(),
                          OutputQueue::kMaxPayload + 1));
  check_and_pop(1);
  EXPECT_TRUE(push(kLineItem, line));
  check_and_pop(model.size());
}

}  // namespace
