// Postcards and streams when memory runs out. This program replaces the
// non-throwing operator new, which is what the library allocates with, by
// one that can be told to fail and that records the array sizes asked for.
#include <gtest/gtest.h>
#include <stddef.h>

#include <new>
#include <set>
#include <string>
#include <vector>

#include "log_capture.h"
#include "serial_fixture.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/timestamp.h"

namespace {
// Allocations still allowed before every further one fails; -1: no limit.
int g_allowed = -1;
bool g_recording = false;
size_t g_sizes[64];
int g_size_count = 0;

bool refuse() {
  if (g_allowed < 0) return false;
  if (g_allowed == 0) return true;
  --g_allowed;
  return false;
}
}  // namespace

void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (refuse()) return nullptr;
  return ::operator new(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  if (refuse()) return nullptr;
  if (g_recording && g_size_count < 64) g_sizes[g_size_count++] = size;
  return ::operator new[](size);
}

using namespace vx_loc_fw;
using serial_test::Bytes;
using serial_test::bytes_of;
using serial_test::open_writer;
using test_support::clear_log;
using test_support::logged;

namespace {

class AllocFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_global_level(EL_VERBOSE);
    clear_log();
  }
  void TearDown() override {
    g_allowed = -1;
    g_recording = false;
    log_set_global_level(static_cast<ERROR_LEVEL>(0));
  }
};

TEST_F(AllocFailureTest, BufferGrowsFrom64AndAtLeastDoubles) {
  struct Case {
    std::vector<unsigned int> appends;
    std::vector<size_t> allocations;
  } cases[] = {
      {{4, 60}, {64, 128}},  // 60 exactly fills the free space: still grows
      {{59, 4}, {64}},
      {{63}, {64}},
      {{63, 1}, {64, 128}},
      {{64}, {64}},
      {{64, 1}, {64, 128}},
      {{100}, {100}},
      {{100, 1}, {100, 200}},
  };
  static const unsigned char data[128] = {0};
  for (const Case& c : cases) {
    OutMemoryStream* out = OutMemoryStream::createInstance();
    g_size_count = 0;
    g_recording = true;
    for (unsigned int size : c.appends) ASSERT_EQ(0, out->append(data, size));
    g_recording = false;
    EXPECT_EQ(c.allocations, std::vector<size_t>(g_sizes, g_sizes + g_size_count))
        << "first append " << c.appends[0];
    delete out;
  }
}

TEST_F(AllocFailureTest, FailedGrowthLeavesTheStreamAsItWas) {
  OutMemoryStream* out = OutMemoryStream::createInstance();
  ASSERT_EQ(0, out->append("abc", 3));
  const void* before = out->getBuffer();
  static const unsigned char big[200] = {0};
  g_allowed = 0;
  EXPECT_EQ(2, out->append(big, sizeof big));
  EXPECT_TRUE(logged("[MemoryStream] expand error 3"));
  EXPECT_EQ(3u, out->getSize());
  EXPECT_EQ(before, out->getBuffer());
  g_allowed = -1;
  EXPECT_EQ(0, out->append(big, sizeof big));
  delete out;
}

// Sweeps the free space left in the stream before an add, so that the add's
// growth falls on each of its appends in turn; every failure must leave the
// bytes as they were, and the card must stay usable.
std::set<int> codes_when_growth_fails(int (*add)(OutPostcard*)) {
  std::set<int> codes;
  for (unsigned int filler = 1; filler <= 80; ++filler) {
    OutPostcard* w = open_writer();
    std::vector<unsigned char> pad(filler, 0xaa);
    EXPECT_EQ(0, w->addBlob("p", pad.data(), filler));
    const Bytes before = bytes_of(w);
    g_allowed = 0;
    int code = add(w);
    g_allowed = -1;
    if (code != 0) {
      codes.insert(code);
      EXPECT_EQ(before, bytes_of(w)) << "filler " << filler;
      EXPECT_EQ(0, add(w)) << "filler " << filler;
    }
    EXPECT_EQ(0, w->finalize());
    InPostcard* r = InPostcard::createInstance(w);
    const void* blob = nullptr;
    unsigned int size = 0;
    EXPECT_EQ(0, r->getBlob("p", &blob, &size));
    EXPECT_EQ(filler, size);
    delete r;
    delete w;
  }
  return codes;
}

TEST_F(AllocFailureTest, AddsThatRunOutOfMemoryLeaveNoPartialField) {
  log_set_global_level(static_cast<ERROR_LEVEL>(0));
  EXPECT_EQ((std::set<int>{6, 7, 8, 9}), codes_when_growth_fails([](OutPostcard* w) {
              const int v = 1;
              return w->addInt32("i", v);
            }));
  EXPECT_EQ((std::set<int>{8, 9, 10, 11, 12}), codes_when_growth_fails([](OutPostcard* w) {
              return w->addBlob("b", "1234", 4);
            }));
  EXPECT_EQ((std::set<int>{8, 9, 10, 11, 12}), codes_when_growth_fails([](OutPostcard* w) {
              const short v[] = {1, 2};
              return w->addArrayInt16("a", 2, v);
            }));
  EXPECT_EQ((std::set<int>{4}), codes_when_growth_fails([](OutPostcard* w) {
              return w->addString("s", "abc");
            }));
}

TEST_F(AllocFailureTest, WriterAndReaderCreationFailures) {
  g_allowed = 0;
  EXPECT_EQ(nullptr, OutPostcard::createInstance());
  EXPECT_EQ(nullptr, InPostcard::createInstance());
  g_allowed = -1;

  OutPostcard* w = OutPostcard::createInstance();
  g_allowed = 0;  // the stream object
  EXPECT_EQ(3, w->init());
  g_allowed = 1;  // the stream's first buffer, for the length word
  EXPECT_EQ(4, w->init());
  g_allowed = -1;
  EXPECT_EQ(nullptr, w->getBuffer());
  ASSERT_EQ(0, w->init());  // still new after both failures
  ASSERT_EQ(0, w->addString("s", "text"));
  const OutPostcard* inner = w;
  OutPostcard* outer = open_writer();
  ASSERT_EQ(0, w->finalize());
  ASSERT_EQ(0, outer->addCard("c", inner));
  ASSERT_EQ(0, outer->finalize());
  const Bytes written = bytes_of(w);

  // A stream handed to a reader that cannot be made is deleted, not lost
  // (LeakSanitizer reports it otherwise).
  InMemoryStream* handed = InMemoryStream::createInstance();
  ASSERT_NE(nullptr, handed);
  g_allowed = 0;
  EXPECT_EQ(nullptr, InPostcard::createInstance(handed));
  g_allowed = -1;

  // Taking the bytes over: a failure must not lose them.
  g_allowed = 0;
  EXPECT_EQ(nullptr, InPostcard::createInstance(w));
  g_allowed = 1;
  InPostcard* streamless = InPostcard::createInstance(w);
  g_allowed = -1;
  ASSERT_NE(nullptr, streamless);
  EXPECT_EQ(nullptr, streamless->getBuffer());
  EXPECT_TRUE(logged("[InPostcard] InPostcardImpl(pInMem) failed 3"));
  EXPECT_EQ(written, bytes_of(w));
  delete streamless;

  InPostcard* r = InPostcard::createInstance(outer);
  ASSERT_NE(nullptr, r);
  InPostcard* card = nullptr;
  g_allowed = 0;
  EXPECT_EQ(8, r->getCard("c", &card, 0));
  g_allowed = 1;
  EXPECT_EQ(9, r->getCard("c", &card, 0));
  EXPECT_EQ(nullptr, card);
  g_allowed = -1;
  ASSERT_EQ(0, r->getCard("c", &card, 0));
  const char* copy = "stale";
  g_allowed = 0;
  EXPECT_EQ(4, card->getStringDup("s", &copy));
  EXPECT_EQ(nullptr, copy);
  g_allowed = -1;
  delete card;
  delete r;
  delete outer;
  delete w;
}

TEST_F(AllocFailureTest, TimestampInsertReportsEachStage) {
  OutPostcard* w = open_writer();
  Timestamp t(Timestamp::kClockMonotonic);
  const Bytes before = bytes_of(w);
  struct Case {
    int allowed, code;
  } cases[] = {{0, 3}, {1, 10}, {2, 10}};
  for (const Case& c : cases) {
    g_allowed = c.allowed;
    EXPECT_EQ(c.code, t.insert_into_postcard(w, "t")) << c.allowed;
    g_allowed = -1;
  }
  // The enclosing card cannot grow for the nested card: 20, no trace.
  std::vector<unsigned char> pad(56, 0);
  ASSERT_EQ(0, w->addBlob("p", pad.data(), static_cast<unsigned int>(pad.size())));
  const Bytes padded = bytes_of(w);
  g_allowed = 3;  // nested writer, its stream and its buffer
  EXPECT_EQ(20, t.insert_into_postcard(w, "t"));
  g_allowed = -1;
  EXPECT_EQ(padded, bytes_of(w));
  EXPECT_NE(before, padded);
  EXPECT_TRUE(logged("[Timestamp] insert_into_postcard failed 20"));
  delete w;
}

}  // namespace
