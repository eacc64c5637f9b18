// Every allocation of an operation failing in turn. The allocation kit
// counts the live blocks of operator new and fails the n-th non-throwing
// allocation; this program also replaces strdup, which the library reaches
// through a dynamic symbol too, so that it fails in the same count. Each
// operation runs with n = 1, 2, ... until it succeeds with no failure
// injected; every failed run must give a code, leave no block behind and
// leave its object usable.
//
// Leaks are proven twice: by the live-block count of operator new/delete,
// and by LeakSanitizer's own check when the program runs under it.
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "alloc_faults.h"
#include "queue.h"
#include "vx_loc_fw/config.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/sync.h"

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

// The library copies tags with strdup and releases them with free, so these
// blocks are left to LeakSanitizer (or to the heap statistics without it).
extern "C" char* strdup(const char* text) {
  if (test_support::refuse_allocation()) return nullptr;
  size_t size = strlen(text) + 1;
  char* copy = static_cast<char*>(malloc(size));
  if (copy != nullptr) memcpy(copy, text, size);
  return copy;
}

namespace {

using namespace vx_loc_fw;

// Bytes in use on the heap, for the build without LeakSanitizer.
size_t heap_in_use() { return mallinfo2().uordblks; }

bool no_leak_reported() {
  if (__lsan_do_recoverable_leak_check == nullptr) return true;
  return __lsan_do_recoverable_leak_check() == 0;
}

// Runs op with its n-th allocation failing, n = 1, 2, ..., until a run sees
// no injected failure. op returns true when it succeeded; a run that hit a
// failure must not succeed, and clean must release what op kept.
// Returns the number of allocations of a successful run.
template <typename Op>
int sweep(const char* what, Op op) {
  const int kMaxAllocations = 200;
  for (int n = 1; n <= kMaxAllocations; ++n) {
    // A first run lets the C library make its one-time allocations (stdio,
    // error texts) so the measured run below sees only the operation's own.
    test_support::fail_nothrow_new(1, n - 1);
    op(n);
    test_support::clear_alloc_faults();
    const long live_before = test_support::live_blocks();
    const size_t heap_before = heap_in_use();
    test_support::fail_nothrow_new(1, n - 1);
    const bool ok = op(n);
    test_support::clear_alloc_faults();
    const bool failed_one = test_support::refused_allocations() > 0;
    EXPECT_EQ(live_before, test_support::live_blocks()) << what << ": blocks left after failing allocation " << n;
    if (__lsan_do_recoverable_leak_check == nullptr) {
      EXPECT_EQ(heap_before, heap_in_use()) << what << ": heap grew after failing allocation " << n;
    }
    if (!failed_one) {
      EXPECT_TRUE(ok) << what << ": failed without an allocation failure";
      return n - 1;
    }
    EXPECT_FALSE(ok) << what << ": allocation " << n << " failed, yet the operation reported success";
    if (testing::Test::HasFailure()) return -1;
  }
  ADD_FAILURE() << what << ": still failing after " << kMaxAllocations << " allocations";
  return -1;
}

std::string write_temp_file(const std::string& content) {
  char path[] = "/tmp/ombrix_alloc_sweep_XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(static_cast<ssize_t>(content.size()), write(fd, content.data(), content.size()));
  close(fd);
  return path;
}

class AllocSweepTest : public ::testing::Test {
 protected:
  void TearDown() override {
    test_support::clear_alloc_faults();
    EXPECT_TRUE(no_leak_reported());
  }
};

TEST_F(AllocSweepTest, ConfigLoading) {
  const std::string path = write_temp_file("# fixture\nNAME = value\nCOUNT = 12\nPI = 3.5\nQUOTED = \" a \"\n");
  for (bool verbose : {false, true}) {
    int allocations = sweep("config load", [&](int) {
      ConfigFile* config = ConfigFile::createInstance(path.c_str(), 256, verbose);
      if (config == nullptr) return false;
      bool loaded = config->isLoaded();
      int count = 0;
      // A file that did not load answers every lookup with 2.
      EXPECT_EQ(loaded ? 0 : 2, config->getInt32("COUNT", count));
      const char* copy = nullptr;
      int rc = config->getStringDup("NAME", &copy, nullptr);
      if (rc == 0) {
        EXPECT_STREQ("value", copy);
        delete[] copy;
      }
      delete config;
      return loaded && rc == 0 && count == 12;
    });
    EXPECT_GT(allocations, 4);
  }
  unlink(path.c_str());
}

TEST_F(AllocSweepTest, PerTagLogLevels) {
  // The table keeps its entries while the library is loaded, so each run
  // uses a tag of its own. A run whose n-th allocation fails reports a code,
  // leaves no block behind and adds no entry: a message under the tag still
  // follows the global level, and the same call then works.
  ASSERT_EQ(0, log_set_global_level(static_cast<ERROR_LEVEL>(0)));
  int n = 1;
  for (; n <= 10; ++n) {
    const std::string tag = "SweepTag" + std::to_string(n);
    const long live_before = test_support::live_blocks();
    test_support::fail_nothrow_new(1, n - 1);
    const int rc = log_set_local_level_for_tag(tag.c_str(), EL_DEBUG);
    test_support::clear_alloc_faults();
    if (test_support::refused_allocations() == 0) {
      EXPECT_EQ(0, rc);
      break;
    }
    EXPECT_NE(0, rc) << "allocation " << n << " failed, yet the call reported success";
    EXPECT_EQ(live_before, test_support::live_blocks()) << "blocks left after failing allocation " << n;
    EXPECT_EQ(0, log_flush_local_level_for_tag(tag.c_str()));
    EXPECT_EQ(0, log_set_local_level_for_tag(tag.c_str(), EL_DEBUG));
  }
  EXPECT_EQ(2, n);  // the tag copy: the entry is a slot of the fixed table
  // An entry that was removed is used again, with no allocation.
  EXPECT_EQ(0, log_flush_local_level_for_tag("SweepTag1"));
  test_support::fail_nothrow_new(1, 0);
  EXPECT_EQ(0, log_set_local_level_for_tag("SweepTag1", EL_DEBUG));
  EXPECT_EQ(0, test_support::refused_allocations());
  test_support::clear_alloc_faults();
  EXPECT_EQ(0, log_flush_all_local_level());
}

TEST_F(AllocSweepTest, GlobalTagCopies) {
  // The copies of the global tag texts come from a fixed pool: a text never
  // set before takes no allocation, and a text set before reuses its copy.
  ASSERT_EQ(0, log_set_global_tag("Before"));
  const long live_before = test_support::live_blocks();
  test_support::fail_nothrow_new(test_support::kEveryAllocation);
  EXPECT_EQ(0, log_set_global_tag("SweepGlobalTag"));
  EXPECT_EQ(0, log_set_global_tag("Before"));
  EXPECT_EQ(0, log_set_global_tag("SweepGlobalTag"));
  EXPECT_EQ(0, test_support::refused_allocations());
  test_support::clear_alloc_faults();
  EXPECT_EQ(live_before, test_support::live_blocks());
}

// The queue allocates itself and one block per kSlotsPerBlock elements, so
// these pushes allocate five times, each refusal at a block's first push.
TEST_F(AllocSweepTest, QueuePush) {
  const int kBlocks = 4;
  static int items[(kBlocks - 1) * Queue<void*>::kSlotsPerBlock + 1];
  int allocations = sweep("queue push", [&](int) {
    BlockingQueue* queue = BlockingQueue::createInstance("sweep", false);
    if (queue == nullptr) return false;
    std::vector<void*> accepted;
    bool all = true;
    for (int& item : items) {
      if (queue->push(&item) == 0) {
        accepted.push_back(&item);
      } else {
        all = false;
      }
    }
    test_support::clear_alloc_faults();
    // A refused push leaves the queue as it was: exactly the accepted items
    // come out, in order, and the queue still takes more.
    EXPECT_EQ(0, queue->push(&items[0]));
    accepted.push_back(&items[0]);
    for (void* expected : accepted) {
      void* got = nullptr;
      bool closed = true;
      EXPECT_EQ(0, queue->pop(&got, TimeDiff(true), &closed));
      EXPECT_EQ(expected, got);
    }
    EXPECT_EQ(0, queue->close());
    delete queue;
    return all;
  });
  EXPECT_EQ(1 + kBlocks, allocations);
}

// Writes a card with a field of several kinds. Returns the adds that
// succeeded by name; a failed add must leave no trace, so the finished card
// holds exactly those.
bool write_card(OutPostcard* card, std::vector<std::string>* added) {
  static const int values[] = {1, 2, 3};
  static const unsigned char blob[] = {9, 8, 7};
  const int number = 42;
  bool all = card->init() == 0;
  if (!all) return false;
  OutPostcard* nested = OutPostcard::createInstance();
  bool nested_ok = nested != nullptr && nested->init() == 0 && nested->addInt32("inner", number) == 0 &&
                   nested->finalize() == 0;
  struct Add {
    const char* name;
    int rc;
  } adds[] = {
      {"n", card->addInt32("n", number)},
      {"s", card->addString("s", "a text long enough to make the buffer grow more than once......")},
      {"a", card->addArrayInt32("a", 3, values)},
      {"b", card->addBlob("b", blob, sizeof blob)},
      {"c", nested_ok ? card->addCard("c", nested) : -100},
  };
  delete nested;
  for (const Add& add : adds) {
    if (add.rc == 0) {
      added->push_back(add.name);
    } else {
      all = false;
    }
  }
  if (card->finalize() != 0) return false;
  return all && nested_ok;
}

std::vector<std::string> fields_present(InPostcard* in) {
  std::vector<std::string> present;
  int n = 0;
  if (in->getInt32("n", n) == 0 && n == 42) present.push_back("n");
  const char* s = nullptr;
  if (in->getString("s", &s) == 0) present.push_back("s");
  int values[3];
  int count = 3;
  if (in->getArrayInt32("a", &count, values) == 0 && count == 3 && values[2] == 3) present.push_back("a");
  const void* blob = nullptr;
  unsigned int size = 0;
  if (in->getBlob("b", &blob, &size) == 0 && size == 3) present.push_back("b");
  InPostcard* nested = nullptr;
  if (in->getCard("c", &nested, 0) == 0 && nested != nullptr) {
    int inner = 0;
    if (nested->getInt32("inner", inner) == 0 && inner == 42) present.push_back("c");
    delete nested;
  }
  return present;
}

TEST_F(AllocSweepTest, PostcardWriting) {
  int allocations = sweep("postcard writing", [&](int) {
    OutPostcard* card = OutPostcard::createInstance();
    if (card == nullptr) return false;
    std::vector<std::string> added;
    bool ok = write_card(card, &added);
    test_support::clear_alloc_faults();
    if (card->getBuffer() != nullptr && card->getBuffer()->getSize() > 0) {
      InPostcard* in = InPostcard::createInstance();
      const OutMemoryStream* bytes = card->getBuffer();
      if (in->init(bytes->getBuffer(), bytes->getSize()) == 0) {
        EXPECT_EQ(added, fields_present(in));
      }
      delete in;
    }
    delete card;
    return ok;
  });
  EXPECT_GE(allocations, 5);
}

TEST_F(AllocSweepTest, PostcardReading) {
  OutPostcard* card = OutPostcard::createInstance();
  std::vector<std::string> added;
  ASSERT_TRUE(write_card(card, &added));
  const std::vector<std::string> all = added;
  int allocations = sweep("postcard reading", [&](int) {
    // Take-over, a copied string and a nested card, each allocating.
    OutPostcard* copy = OutPostcard::createInstance();
    if (copy == nullptr) return false;
    bool ok = copy->init() == 0 && copy->addCard("whole", card) == 0 && copy->finalize() == 0;
    InPostcard* outer = ok ? InPostcard::createInstance(copy) : nullptr;
    InPostcard* in = nullptr;
    ok = outer != nullptr && outer->getCard("whole", &in, 0) == 0;
    const char* text = nullptr;
    ok = ok && in->getStringDup("s", &text) == 0;
    delete[] text;
    ok = ok && fields_present(in) == all;
    // Whatever failed, the reader still answers once memory is back.
    if (in != nullptr) {
      test_support::clear_alloc_faults();
      EXPECT_EQ(all, fields_present(in));
    }
    delete in;
    delete outer;
    delete copy;
    return ok;
  });
  EXPECT_GE(allocations, 4);
  delete card;
}

}  // namespace
