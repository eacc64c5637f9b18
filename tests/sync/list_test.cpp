#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list.h"
#include "log_capture.h"
#include "queue.h"
#include "vx_loc_fw/log.h"

using vx_loc_fw::List;
using vx_loc_fw::Queue;

namespace {

struct Counted {
  static int live;
  int value;
  explicit Counted(int v) : value(v) { ++live; }
  Counted(const Counted& o) : value(o.value) { ++live; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --live; }
};
int Counted::live = 0;

std::vector<int> values(const List<Counted>& list) {
  std::vector<int> out;
  for (List<Counted>::Iterator it = list.begin(); it != list.end(); ++it) out.push_back(it->value);
  return out;
}

}  // namespace

TEST(ListTest, NewestFirstEraseAnywhereAndDestroyEverything) {
  {
    List<Counted> list;
    for (int i = 1; i <= 4; ++i) ASSERT_TRUE(list.push_front(Counted(i)));
    EXPECT_EQ((std::vector<int>{4, 3, 2, 1}), values(list));
    EXPECT_EQ(4, list.size());

    List<Counted>::Iterator it = list.begin();
    ++it;  // 3
    EXPECT_EQ(0, list.erase(it));
    EXPECT_EQ(0, list.erase(list.begin()));
    EXPECT_EQ((std::vector<int>{2, 1}), values(list));
    EXPECT_EQ(2, list.size());
    EXPECT_EQ(2, Counted::live);
  }
  EXPECT_EQ(0, Counted::live);
}

TEST(ListTest, MisuseIsLoggedAndChangesNothing) {
  vx_loc_fw::log_set_global_level(vx_loc_fw::EL_ERROR);
  test_support::clear_log();
  List<Counted> list, other;
  list.push_front(Counted(1));
  other.push_front(Counted(2));

  EXPECT_EQ(1, list.erase(other.begin()));
  EXPECT_EQ(1, list.erase(list.end()));
  EXPECT_EQ(1, list.size());

  List<Counted>::Iterator end = list.end();
  ++end;
  EXPECT_TRUE(end == list.end());
  (void)*end;
  EXPECT_EQ((std::vector<std::string>{"[List] erase: failed 1", "[List] erase: failed 1",
                                      "[List] operator ++ with null iterator", "[List] operator * with null iterator"}),
            test_support::log_texts());
  vx_loc_fw::log_set_global_level(static_cast<vx_loc_fw::ERROR_LEVEL>(0));
}

// Pops that empty the queue and pushes that refill it move both ends.
TEST(QueueTest, KeepsTheOrderWhileEmptiedAndRefilled) {
  Queue<Counted> q;
  std::vector<int> out;
  auto pop = [&] {
    Counted c(0);
    EXPECT_EQ(0, q.pop(&c));
    out.push_back(c.value);
  };
  ASSERT_EQ(0, q.push(Counted(1)));
  pop();
  ASSERT_EQ(0, q.push(Counted(2)));
  ASSERT_EQ(0, q.push(Counted(3)));
  pop();
  ASSERT_EQ(0, q.push(Counted(4)));
  pop();
  pop();
  EXPECT_EQ(0, q.size());
  ASSERT_EQ(0, q.push(Counted(5)));
  ASSERT_EQ(0, q.push(Counted(6)));
  EXPECT_EQ(2, q.size());
  pop();
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), out);
  EXPECT_EQ(1, Counted::live);  // 6, freed with the queue
  q.clear();
  EXPECT_EQ(0, Counted::live);
  ASSERT_EQ(0, q.push(Counted(7)));
  pop();
  EXPECT_EQ(7, out.back());
}

// Elements live in blocks: pushes and pops that cross block boundaries, and
// a queue emptied in the middle of a block, keep the order, destroy each
// element once, and a queue destroyed while it spans blocks frees them all.
TEST(QueueTest, KeepsTheOrderAcrossBlocks) {
  const int kSlots = Queue<Counted>::kSlotsPerBlock;
  struct Step {
    int pushes;
    int pops;
  };
  const Step steps[] = {
      {3 * kSlots + 5, 2 * kSlots},  // three boundaries pushed, two popped
      {kSlots, kSlots + 5},          // a boundary each way
      {1, kSlots + 1},               // emptied mid-block
      {2 * kSlots + 1, 0},           // left spanning three blocks
  };
  {
    Queue<Counted> q;
    int next_in = 0;
    int next_out = 0;
    for (const Step& step : steps) {
      for (int i = 0; i < step.pushes; ++i) ASSERT_EQ(0, q.push(Counted(next_in++)));
      for (int i = 0; i < step.pops; ++i) {
        Counted c(-1);
        ASSERT_EQ(0, q.pop(&c));
        ASSERT_EQ(next_out++, c.value);
      }
      EXPECT_EQ(next_in - next_out, q.size());
      EXPECT_EQ(next_in - next_out, Counted::live);
    }
  }
  EXPECT_EQ(0, Counted::live);
}
