#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "sync/list.h"
#include "vx_loc_fw/log.h"

using vx_loc_fw::List;

namespace {

struct Counted {
  static int live;
  int value;
  explicit Counted(int v) : value(v) { ++live; }
  Counted(const Counted& o) : value(o.value) { ++live; }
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
