// The bounds of the log's settings: the per-tag table and the copies of the
// global tag hold a stated number of texts for good. A program of its own,
// since filling them is for the life of the process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "vx_loc_fw/log.h"

using namespace vx_loc_fw;
using test_support::clear_log;
using test_support::log_records;
using test_support::log_texts;

namespace {

const int kMaxTags = 1024;        // log_set_local_level_for_tag, vx_loc_fw/log.h
const int kMaxGlobalTags = 16;    // log_set_global_tag, "VXALOG" among them

std::string tag(int i) { return "Tag" + std::to_string(i); }

int passing_verbose_tags() {
  clear_log();
  for (int i = 0; i < kMaxTags; ++i) log_verbose(tag(i).c_str(), "v");
  return static_cast<int>(log_records().size());
}

}  // namespace

TEST(LogBounds, FullTableRefusesANewTagAndKeepsEveryEntry) {
  ASSERT_EQ(0, log_set_global_level(EL_ERROR));
  for (int i = 0; i < kMaxTags; ++i) {
    ASSERT_EQ(0, log_set_local_level_for_tag(tag(i).c_str(), i % 2 ? EL_VERBOSE : EL_ERROR)) << i;
  }
  clear_log();
  EXPECT_EQ(LOG_SET_LOCAL_LEVEL_NO_ENTRY, log_set_local_level_for_tag("OneTooMany", EL_VERBOSE));
  EXPECT_EQ((std::vector<std::string>{"[LOG_UTIL] log_set_local_level_for_tag failed 7"}), log_texts());
  clear_log();
  log_verbose("OneTooMany", "follows the global level");
  EXPECT_TRUE(log_records().empty());
  EXPECT_EQ(kMaxTags / 2, passing_verbose_tags());

  // A tag the table holds changes and goes as before; a flushed tag keeps
  // its place, so setting it again works while a new tag still has none.
  EXPECT_EQ(0, log_set_local_level_for_tag(tag(0).c_str(), EL_VERBOSE));
  EXPECT_EQ(kMaxTags / 2 + 1, passing_verbose_tags());
  EXPECT_EQ(0, log_flush_local_level_for_tag(tag(1).c_str()));
  EXPECT_EQ(kMaxTags / 2, passing_verbose_tags());
  EXPECT_EQ(0, log_flush_all_local_level());
  EXPECT_EQ(0, passing_verbose_tags());
  EXPECT_EQ(LOG_SET_LOCAL_LEVEL_NO_ENTRY, log_set_local_level_for_tag("OneTooMany", EL_VERBOSE));
  EXPECT_EQ(0, log_set_local_level_for_tag(tag(7).c_str(), EL_VERBOSE));
  EXPECT_EQ(1, passing_verbose_tags());
  EXPECT_EQ(0, log_flush_all_local_level());
}

TEST(LogBounds, GlobalTagCopiesStopAtTheirNumber) {
  ASSERT_EQ(0, log_set_global_level(EL_ERROR));
  for (int i = 1; i < kMaxGlobalTags; ++i) {
    ASSERT_EQ(0, log_set_global_tag(("Global" + std::to_string(i)).c_str())) << i;
  }
  clear_log();
  EXPECT_EQ(LOG_SET_GLOBAL_TAG_NO_ROOM, log_set_global_tag("OneTooMany"));
  ASSERT_EQ(1u, log_records().size());
  EXPECT_EQ("Global15", log_records()[0].tag);
  EXPECT_EQ("[LOG_UTIL] log_set_global_tag failed 6", log_records()[0].text);
  // A text set before is still taken, and so is the first.
  EXPECT_EQ(0, log_set_global_tag("Global3"));
  EXPECT_EQ(0, log_set_global_tag("VXALOG"));
  clear_log();
  log_error("Check", "under the first tag");
  ASSERT_EQ(1u, log_records().size());
  EXPECT_EQ("VXALOG", log_records()[0].tag);
}
