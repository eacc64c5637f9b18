#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include "log_capture.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"

using namespace vx_loc_fw;
using test_support::clear_log;
using test_support::log_texts;

namespace {

class MemoryStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_global_level(EL_VERBOSE);
    clear_log();
  }
  void TearDown() override { log_set_global_level(static_cast<ERROR_LEVEL>(0)); }
};

TEST_F(MemoryStreamTest, AppendsKeepEveryByteAcrossGrowth) {
  OutMemoryStream* out = OutMemoryStream::createInstance();
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(nullptr, out->getBuffer());
  unsigned char chunk[100];
  unsigned int total = 0;
  // Sizes chosen to cross the first 64-byte buffer and several doublings.
  for (unsigned int size : {4u, 59u, 1u, 60u, 100u, 1u, 300u}) {
    for (unsigned int done = 0; done < size;) {
      unsigned int part = size - done < sizeof chunk ? size - done : sizeof chunk;
      for (unsigned int i = 0; i < part; ++i) chunk[i] = (total + i) & 0xff;
      ASSERT_EQ(0, out->append(chunk, part));
      total += part;
      done += part;
    }
    ASSERT_EQ(total, out->getSize());
    ASSERT_EQ(total, out->getPutCursor());
  }
  const unsigned char* bytes = static_cast<const unsigned char*>(out->getBuffer());
  for (unsigned int i = 0; i < total; ++i) ASSERT_EQ(i & 0xff, bytes[i]) << i;
  EXPECT_EQ(out->getBuffer(), out->getWritableBuffer());
  EXPECT_TRUE(log_texts().empty());
  delete out;
}

TEST_F(MemoryStreamTest, RefusedAppendsLeaveTheStreamAsItWas) {
  OutMemoryStream* out = OutMemoryStream::createInstance();
  ASSERT_EQ(0, out->append("abcd", 4));
  const void* before = out->getBuffer();

  EXPECT_EQ(2, out->append("x", 0));
  EXPECT_EQ(3, out->append(nullptr, 5));
  // length + size would wrap the 32-bit length: refused before any copy.
  EXPECT_EQ(2, out->append("y", UINT32_MAX - 1));
  EXPECT_EQ(2, out->append("y", UINT32_MAX));

  EXPECT_EQ(4u, out->getSize());
  EXPECT_EQ(before, out->getBuffer());
  EXPECT_EQ(0, memcmp(out->getBuffer(), "abcd", 4));
  EXPECT_EQ((std::vector<std::string>{"[MemoryStream] expand error 2",
                                      "[MemoryStream] append error 2",
                                      "[MemoryStream] append error 3",
                                      "[MemoryStream] expand error 3",
                                      "[MemoryStream] append error 2",
                                      "[MemoryStream] expand error 3",
                                      "[MemoryStream] append error 2"}),
            log_texts());
  delete out;
}

TEST_F(MemoryStreamTest, ExtractAndCursorBounds) {
  const unsigned char data[] = {1, 2, 3, 4, 5};
  InMemoryStream* in = InMemoryStream::createInstance();
  ASSERT_NE(nullptr, in);
  unsigned char got[8] = {0};
  EXPECT_EQ(4, in->extract(got, 1));  // no buffer yet
  ASSERT_EQ(0, in->setBuffer(data, sizeof data));
  EXPECT_EQ(3, in->extract(got, 0));
  EXPECT_EQ(0, in->extract(got, 2));
  EXPECT_EQ(0, in->extract(nullptr, 1));  // skipped, nothing copied
  EXPECT_EQ(0, in->extract(got + 2, 2));  // exactly what is left
  EXPECT_EQ(0, memcmp(got, "\x01\x02\x04\x05", 4));
  EXPECT_EQ(5u, in->getGetCursor());
  EXPECT_EQ(5, in->extract(got, 1));
  // A huge size must not pass the bound by wrapping the cursor.
  ASSERT_EQ(0, in->setGetCursor(1));
  EXPECT_EQ(5, in->extract(got, UINT32_MAX));
  EXPECT_EQ(1u, in->getGetCursor());

  EXPECT_EQ(0, in->setGetCursor(5));
  EXPECT_EQ(1, in->setGetCursor(6));
  EXPECT_EQ(5u, in->getGetCursor());
  EXPECT_EQ(5u, in->getSize());
  EXPECT_EQ(5u, in->getBufferSize());
  EXPECT_EQ((std::vector<std::string>{"[MemoryStream] extract error 4",
                                      "[MemoryStream] extract error 3",
                                      "[MemoryStream] extract error 5",
                                      "[MemoryStream] extract error 5",
                                      "[MemoryStream] setGetCursor range error"}),
            log_texts());
  delete in;
}

TEST_F(MemoryStreamTest, TakeOverMovesTheBytesWithoutCopy) {
  OutMemoryStream* out = OutMemoryStream::createInstance();
  ASSERT_EQ(0, out->append("hello", 5));
  const void* bytes = out->getBuffer();
  InMemoryStream* in = InMemoryStream::createInstance(out);
  ASSERT_NE(nullptr, in);
  EXPECT_EQ(bytes, in->getBuffer());
  EXPECT_EQ(5u, in->getSize());  // the bytes written, not the capacity
  EXPECT_EQ(0u, out->getSize());
  EXPECT_EQ(nullptr, out->getBuffer());
  delete out;  // must not touch the bytes the reader now owns
  char got[6] = {0};
  EXPECT_EQ(0, in->extract(got, 5));
  EXPECT_STREQ("hello", got);
  delete in;

  OutMemoryStream* empty = OutMemoryStream::createInstance();
  InMemoryStream* none = InMemoryStream::createInstance(empty);
  EXPECT_EQ(nullptr, none->getBuffer());
  EXPECT_EQ(0u, none->getSize());
  // The emptied source starts a fresh buffer.
  EXPECT_EQ(0, empty->append("z", 1));
  delete none;
  delete empty;
}

TEST_F(MemoryStreamTest, OwnershipIsReleasedExactlyOnce) {
  // Leaks or double releases are what AddressSanitizer reports here.
  InMemoryStream* in = InMemoryStream::createInstance();
  void* owned = new unsigned char[3]{7, 8, 9};
  ASSERT_EQ(0, in->setBufferOwnership(&owned, 3));
  EXPECT_EQ(nullptr, owned);
  EXPECT_EQ(3u, in->getSize());
  const unsigned char borrowed[] = {1};
  ASSERT_EQ(0, in->setBuffer(borrowed, 1));  // releases the owned buffer
  EXPECT_EQ(2, in->setBufferOwnership(nullptr, 1));
  void* second = new unsigned char[2]{4, 5};
  ASSERT_EQ(0, in->setBufferOwnership(&second, 2));
  // Its own bytes handed back (a rewind) stay owned and alive.
  unsigned char first = 0;
  ASSERT_EQ(0, in->extract(&first, 1));
  ASSERT_EQ(0, in->setBuffer(in->getBuffer(), in->getSize()));
  ASSERT_EQ(0, in->extract(&first, 1));
  EXPECT_EQ(4, first);
  void* again = const_cast<void*>(static_cast<const void*>(in->getBuffer()));
  ASSERT_EQ(0, in->setBufferOwnership(&again, 2));
  delete in;  // releases the second once; never the borrowed one
  EXPECT_EQ(1, borrowed[0]);
  EXPECT_EQ((std::vector<std::string>{"[MemoryStream] setBufferOwnership failed 2"}), log_texts());
}

TEST_F(MemoryStreamTest, AppendingItsOwnBytesCopiesThemAcrossGrowth) {
  struct Case {
    unsigned int used, from, count;
  } cases[] = {
      {40, 0, 40},   // grows: the old buffer is gone before the copy
      {63, 0, 63},   // grows out of the first 64 bytes
      {100, 50, 50}, // a buffer of exactly 100 grows to 200
      {10, 2, 5},    // fits the free room
      {64, 63, 1},   // the last byte, into a full buffer
  };
  for (const Case& c : cases) {
    OutMemoryStream* out = OutMemoryStream::createInstance();
    ASSERT_NE(nullptr, out);
    unsigned char pattern[128];
    for (unsigned int i = 0; i < sizeof pattern; ++i) pattern[i] = static_cast<unsigned char>(i * 7 + 1);
    ASSERT_EQ(0, out->append(pattern, c.used));
    const unsigned char* own = static_cast<const unsigned char*>(out->getBuffer());
    ASSERT_EQ(0, out->append(own + c.from, c.count)) << c.used;
    ASSERT_EQ(c.used + c.count, out->getSize());
    const unsigned char* bytes = static_cast<const unsigned char*>(out->getBuffer());
    EXPECT_EQ(0, memcmp(bytes, pattern, c.used)) << c.used;
    EXPECT_EQ(0, memcmp(bytes + c.used, pattern + c.from, c.count)) << c.used;
    delete out;
  }
  EXPECT_TRUE(log_texts().empty());
}

TEST_F(MemoryStreamTest, BytesInsideTheOwnedBufferAreRefused) {
  InMemoryStream* in = InMemoryStream::createInstance();
  void* owned = new unsigned char[10]{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const unsigned char* base = static_cast<const unsigned char*>(owned);
  ASSERT_EQ(0, in->setBufferOwnership(&owned, 10));
  // Skipping a header by pointing inside would free the bytes under the
  // stream; so would a range that starts before them and runs in.
  EXPECT_EQ(2, in->setBuffer(base + 2, 8));
  EXPECT_EQ(2, in->setBuffer(base + 9, 1));
  EXPECT_EQ(2, in->setBuffer(base, 11));
  EXPECT_EQ(2, in->setBuffer(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) - 2), 3));
  void* inside = const_cast<unsigned char*>(base + 1);
  EXPECT_EQ(3, in->setBufferOwnership(&inside, 4));
  EXPECT_EQ(base + 1, inside);  // still the caller's pointer
  // The stream is as it was and its bytes are alive.
  EXPECT_EQ(base, in->getBuffer());
  EXPECT_EQ(10u, in->getSize());
  unsigned char got[10];
  ASSERT_EQ(0, in->extract(got, 10));
  EXPECT_EQ(9, got[9]);
  // Its own start with no more bytes is a rewind: it keeps owning.
  ASSERT_EQ(0, in->setBuffer(base, 4));
  ASSERT_EQ(0, in->extract(got, 4));
  EXPECT_EQ(3, got[3]);
  EXPECT_EQ((std::vector<std::string>{"[MemoryStream] setBuffer failed 2", "[MemoryStream] setBuffer failed 2",
                                      "[MemoryStream] setBuffer failed 2", "[MemoryStream] setBuffer failed 2",
                                      "[MemoryStream] setBuffer failed 2",
                                      "[MemoryStream] setBufferOwnership failed 3"}),
            log_texts());
  delete in;  // releases the owned bytes once
}

}  // namespace
