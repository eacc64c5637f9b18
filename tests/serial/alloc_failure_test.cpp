// Postcards and streams when memory runs out, through the allocation kit:
// the library's non-throwing allocations fail on demand, and the array sizes
// asked for are recorded.
#include <gtest/gtest.h>
#include <stddef.h>

#include <set>
#include <string>
#include <vector>

#include "alloc_faults.h"
#include "log_capture.h"
#include "serial_fixture.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/timestamp.h"

using namespace vx_loc_fw;
using serial_test::Bytes;
using serial_test::bytes_of;
using serial_test::open_writer;
using test_support::clear_log;
using test_support::logged;

namespace {

// Lets `allowed` more allocations through, then fails every one after them.
void allow_allocations(int allowed) { test_support::fail_nothrow_new(test_support::kEveryAllocation, allowed); }
void no_allocation_limit() { test_support::clear_alloc_faults(); }

}  // namespace

namespace {

class AllocFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_global_level(EL_VERBOSE);
    clear_log();
  }
  void TearDown() override {
    no_allocation_limit();
    test_support::stop_recording_array_sizes();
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
    test_support::start_recording_array_sizes();
    for (unsigned int size : c.appends) ASSERT_EQ(0, out->append(data, size));
    EXPECT_EQ(c.allocations, test_support::stop_recording_array_sizes())
        << "first append " << c.appends[0];
    delete out;
  }
}

// A writer's stream starts at 256 bytes, room for a typical card, and grows
// from there by the stream's rule. A field that fits the free room goes in
// one copy; one that fills it exactly grows the buffer, as its pieces
// appended one by one would.
TEST_F(AllocFailureTest, WriterFieldsGrowTheBufferAsTheirPiecesWould) {
  static const unsigned char data[256] = {0};
  struct Case {
    unsigned int blob;  // bytes of a blob named "b": 10 more with its header
    std::vector<size_t> allocations;
  } cases[] = {
      {241, {256}},       // 4 + 251 bytes in 256
      {242, {256, 512}},  // 4 + 252: exactly full
  };
  for (const Case& c : cases) {
    OutPostcard* w = OutPostcard::createInstance();
    test_support::start_recording_array_sizes();
    ASSERT_EQ(0, w->init());
    ASSERT_EQ(0, w->addBlob("b", data, c.blob));
    EXPECT_EQ(c.allocations, test_support::stop_recording_array_sizes()) << "blob of " << c.blob;
    delete w;
  }
}

TEST_F(AllocFailureTest, FailedGrowthLeavesTheStreamAsItWas) {
  OutMemoryStream* out = OutMemoryStream::createInstance();
  ASSERT_EQ(0, out->append("abc", 3));
  const void* before = out->getBuffer();
  static const unsigned char big[200] = {0};
  allow_allocations(0);
  EXPECT_EQ(2, out->append(big, sizeof big));
  EXPECT_TRUE(logged("[MemoryStream] expand error 3"));
  EXPECT_EQ(3u, out->getSize());
  EXPECT_EQ(before, out->getBuffer());
  no_allocation_limit();
  EXPECT_EQ(0, out->append(big, sizeof big));
  delete out;
}

// The size of a writer's first buffer, as init allocates it.
unsigned int writer_first_buffer() {
  test_support::start_recording_array_sizes();
  OutPostcard* w = open_writer();
  const std::vector<size_t> sizes = test_support::stop_recording_array_sizes();
  delete w;
  return sizes.size() == 1 ? static_cast<unsigned int>(sizes[0]) : 0;
}

// Sweeps the free space left in the stream before an add, so that the add's
// growth falls on each of its appends in turn; every failure must leave the
// bytes as they were, and the card must stay usable.
std::set<int> codes_when_growth_fails(int (*add)(OutPostcard*)) {
  std::set<int> codes;
  // The filler blob and its 10 bytes of header end from 80 bytes before the
  // end of the first buffer up to its end.
  const unsigned int first = writer_first_buffer();
  EXPECT_GT(first, 100u);
  for (unsigned int filler = first - 94; filler <= first - 14; ++filler) {
    OutPostcard* w = open_writer();
    std::vector<unsigned char> pad(filler, 0xaa);
    EXPECT_EQ(0, w->addBlob("p", pad.data(), filler));
    const Bytes before = bytes_of(w);
    allow_allocations(0);
    int code = add(w);
    no_allocation_limit();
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
  allow_allocations(0);
  EXPECT_EQ(nullptr, OutPostcard::createInstance());
  EXPECT_EQ(nullptr, InPostcard::createInstance());
  no_allocation_limit();

  OutPostcard* w = OutPostcard::createInstance();
  allow_allocations(0);  // the stream object
  EXPECT_EQ(3, w->init());
  allow_allocations(1);  // the stream's first buffer, for the length word
  EXPECT_EQ(4, w->init());
  no_allocation_limit();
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
  allow_allocations(0);
  EXPECT_EQ(nullptr, InPostcard::createInstance(handed));
  no_allocation_limit();

  // Taking the bytes over: a failure must not lose them.
  allow_allocations(0);
  EXPECT_EQ(nullptr, InPostcard::createInstance(w));
  allow_allocations(1);
  InPostcard* streamless = InPostcard::createInstance(w);
  no_allocation_limit();
  ASSERT_NE(nullptr, streamless);
  EXPECT_EQ(nullptr, streamless->getBuffer());
  EXPECT_TRUE(logged("[InPostcard] InPostcardImpl(pInMem) failed 3"));
  EXPECT_EQ(written, bytes_of(w));
  delete streamless;

  InPostcard* r = InPostcard::createInstance(outer);
  ASSERT_NE(nullptr, r);
  InPostcard* card = nullptr;
  allow_allocations(0);
  EXPECT_EQ(8, r->getCard("c", &card, 0));
  allow_allocations(1);
  EXPECT_EQ(9, r->getCard("c", &card, 0));
  EXPECT_EQ(nullptr, card);
  no_allocation_limit();
  ASSERT_EQ(0, r->getCard("c", &card, 0));
  const char* copy = "stale";
  allow_allocations(0);
  EXPECT_EQ(4, card->getStringDup("s", &copy));
  EXPECT_EQ(nullptr, copy);
  no_allocation_limit();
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
    allow_allocations(c.allowed);
    EXPECT_EQ(c.code, t.insert_into_postcard(w, "t")) << c.allowed;
    no_allocation_limit();
  }
  // The enclosing card cannot grow for the nested card: 20, no trace. The
  // pad leaves its buffer too little room for it.
  std::vector<unsigned char> pad(writer_first_buffer() - 8 - 14, 0);
  ASSERT_EQ(0, w->addBlob("p", pad.data(), static_cast<unsigned int>(pad.size())));
  const Bytes padded = bytes_of(w);
  allow_allocations(3);  // nested writer, its stream and its buffer
  EXPECT_EQ(20, t.insert_into_postcard(w, "t"));
  no_allocation_limit();
  EXPECT_EQ(padded, bytes_of(w));
  EXPECT_NE(before, padded);
  EXPECT_TRUE(logged("[Timestamp] insert_into_postcard failed 20"));
  delete w;
}

}  // namespace
