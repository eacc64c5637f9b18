// Allocation failures, allocation counts and conversion errors of the
// configuration reader. The allocation kit counts and fails the library's
// allocations; this program also replaces strtol with a version that can be
// told to report an error. The library reaches both through ordinary
// dynamic symbols, so these take precedence.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include "alloc_faults.h"
#include "config_test_files.h"
#include "log_capture.h"
#include "vx_loc_fw/config.h"
#include "vx_loc_fw/log.h"

using test_support::allocations_made;
using test_support::live_blocks;

namespace {
std::atomic<int> g_strtol_errno{0};
}  // namespace

// glibc's strtol never reports an error other than a range error, which the
// reader catches first; this lets a test make it report one.
extern "C" long strtol(const char* text, char** end, int base) {
  using Strtol = long (*)(const char*, char**, int);
  static const Strtol real = reinterpret_cast<Strtol>(dlsym(RTLD_NEXT, "strtol"));
  long result = real(text, end, base);
  if (g_strtol_errno.load() != 0) errno = g_strtol_errno.load();
  return result;
}

namespace {

using vx_loc_fw::ConfigFile;

class ConfigFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vx_loc_fw::log_set_global_level(vx_loc_fw::EL_ERROR);
    test_support::clear_log();
  }
  void TearDown() override {
    test_support::clear_alloc_faults();
    g_strtol_errno = 0;
    vx_loc_fw::log_set_global_level(static_cast<vx_loc_fw::ERROR_LEVEL>(0));
  }
};

// Nothrow allocations of a load, in order: the object, the line buffer, the
// trace buffer (verbose only), then per pair the name, the value and the
// list node, and last the table of the lookup index.
TEST_F(ConfigFaultsTest, AllocationFailureEndsTheLoadAndFreesEverything) {
  struct Case {
    const char* label;
    bool verbose;
    int failingAllocation;
    int code;  // -1: no object at all
    int line;
    const char* extraLine;
  };
  const Case cases[] = {
      {"object", false, 1, -1, 0, nullptr},
      {"line buffer", false, 2, 4, 0, nullptr},
      {"trace buffer", true, 3, 5, 0, nullptr},
      {"name copy", false, 3, 114, 1, "[ConfigFile] subStringDup failed 4"},
      {"value copy", false, 4, 115, 1, "[ConfigFile] subStringDup failed 4"},
      {"list node", false, 5, 116, 1, nullptr},
      {"second pair's node", false, 8, 116, 2, nullptr},
      {"lookup index", false, 9, 117, 0, nullptr},
  };
  const std::string path = config_test::write_file("a=1\nb=2\n");
  // The log capture keeps the capacity of its record store; let it grow
  // before counting, so only the reader's own allocations remain.
  for (int i = 0; i < 4; ++i) vx_loc_fw::log_error("warm-up", "record %d", i);
  // One call per row, so a failed ASSERT ends only that row.
  auto check = [&](const Case& c) {
    SCOPED_TRACE(c.label);
    test_support::clear_log();
    const long liveBefore = live_blocks();
    test_support::fail_nothrow_new(1, c.failingAllocation - 1);
    ConfigFile* config = ConfigFile::createInstance(path.c_str(), 1023, c.verbose);
    test_support::clear_alloc_faults();
    if (c.code < 0) {
      EXPECT_EQ(nullptr, config);
      EXPECT_TRUE(test_support::log_texts().empty());
    } else {
      const std::vector<std::string> texts = test_support::log_texts();
      ASSERT_NE(nullptr, config);
      EXPECT_FALSE(config->isLoaded());
      int code = 0, line = -1;
      EXPECT_TRUE(config_test::captured_load_failure(path, code, line));
      EXPECT_EQ(c.code, code);
      EXPECT_EQ(c.line, line);
      if (c.extraLine != nullptr) {
        ASSERT_EQ(2u, texts.size());
        EXPECT_EQ(c.extraLine, texts[0]);
      }
      delete config;
    }
    test_support::clear_log();
    EXPECT_EQ(liveBefore, live_blocks());
  };
  for (const Case& c : cases) check(c);
}

TEST_F(ConfigFaultsTest, StringCopyFailures) {
  ConfigFile* config =
      ConfigFile::createInstance(config_test::write_file("a=1\n").c_str(), 1023, false);
  ASSERT_TRUE(config->isLoaded());
  const char* copy = "untouched";
  test_support::fail_nothrow_new();
  EXPECT_EQ(101, config->getStringDup("a", &copy, "d"));
  EXPECT_EQ(nullptr, copy);
  copy = "untouched";
  test_support::fail_nothrow_new();
  EXPECT_EQ(111, config->getStringDup("absent", &copy, "d"));
  EXPECT_EQ(nullptr, copy);
  const std::vector<std::string> expected = {"[ConfigFile] getStringDup failed [a] 101",
                                             "[ConfigFile] getStringDup failed [absent] 111"};
  EXPECT_EQ(expected, test_support::log_texts());
  delete config;
}

TEST_F(ConfigFaultsTest, IntegerConversionError) {
  ConfigFile* config =
      ConfigFile::createInstance(config_test::write_file("K=5\n").c_str(), 1023, false);
  ASSERT_TRUE(config->isLoaded());
  int value = 2;
  g_strtol_errno = EINVAL;
  EXPECT_EQ(103, config->getInt32("K", value));
  g_strtol_errno = 0;
  EXPECT_EQ(2, value);
  const std::vector<std::string> expected = {
      "[ConfigFile] conversion error [" + std::to_string(EINVAL) + "] [" + strerror(EINVAL) + "]",
      "[ConfigFile] getInt32 failed [K] 103"};
  EXPECT_EQ(expected, test_support::log_texts());
  delete config;
}

// Blank and comment lines cost nothing; each kept pair costs its two texts
// and its list node, on top of the object, the one line buffer and the one
// table of the lookup index.
TEST_F(ConfigFaultsTest, ThousandLineFileAllocatesOnlyWhatItKeeps) {
  std::string content;
  int pairs = 0;
  for (int i = 0; i < 1000; ++i) {
    switch (i % 4) {
      case 0:
        content += "# comment " + std::to_string(i) + "\n";
        break;
      case 2:
        content += "   \r\n";
        break;
      default:
        content += "key_" + std::to_string(i) + " = \"value " + std::to_string(i) + "\"\n";
        ++pairs;
    }
  }
  const std::string path = config_test::write_file(content);
  vx_loc_fw::log_set_global_level(static_cast<vx_loc_fw::ERROR_LEVEL>(0));
  const long liveBefore = live_blocks();
  const long before = allocations_made();
  ConfigFile* config = ConfigFile::createInstance(path.c_str(), 1023, false);
  const long made = allocations_made() - before;
  ASSERT_TRUE(config->isLoaded());
  EXPECT_EQ(3 + 3 * pairs, made);
  EXPECT_EQ(3 + 3 * pairs - 1, live_blocks() - liveBefore);  // the line buffer is gone
  int value = 0;
  EXPECT_EQ(104, config->getInt32("key_999", value));  // "value 999"
  delete config;
  EXPECT_EQ(liveBefore, live_blocks());
}

// Many names, most set on several lines, so that the index's table holds
// colliding names: every lookup finds the newest line's value, and names
// that are absent, or a prefix of one present, are not found.
TEST_F(ConfigFaultsTest, NewestPairWinsAmongManyNames) {
  const int kNames = 300;
  std::string content;
  for (int round = 0; round < 3; ++round) {
    for (int i = round; i < kNames; i += round + 1) {
      content += "name_" + std::to_string(i) + " = " + std::to_string(round * 1000 + i) + "\n";
    }
  }
  ConfigFile* config = ConfigFile::createInstance(config_test::write_file(content).c_str(), 1023, false);
  ASSERT_NE(nullptr, config);
  ASSERT_TRUE(config->isLoaded());
  for (int i = 0; i < kNames; ++i) {
    int expected = 0;
    for (int round = 0; round < 3; ++round) {
      if (i >= round && (i - round) % (round + 1) == 0) expected = round * 1000 + i;
    }
    int value = -1;
    EXPECT_EQ(0, config->getInt32(("name_" + std::to_string(i)).c_str(), value)) << i;
    EXPECT_EQ(expected, value) << i;
  }
  const char* text = "untouched";
  EXPECT_EQ(1000, config->getString("name_300", &text));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(1000, config->getString("name_", &text));
  delete config;
  EXPECT_TRUE(test_support::log_texts().empty());
}

}  // namespace
