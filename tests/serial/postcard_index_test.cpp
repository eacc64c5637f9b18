// The reader the factories make looks fields up through an index; a plain
// InPostcardImpl walks the fields for every get. On random cards, damaged
// ones and ones cut short, both must answer every get alike: the same code,
// outputs, get cursor and log lines.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "log_capture.h"
#include "serial_fixture.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"

using namespace vx_loc_fw;
using serial_test::Bytes;

namespace {

const char* const kNames[] = {"a", "b", "ab", "c"};

// A card of up to most random fields from a few names, with repeats, cards
// among them.
Bytes random_card(std::mt19937* random, int most) {
  OutPostcard* w = serial_test::open_writer();
  const int fields = static_cast<int>((*random)() % (most + 1));
  for (int i = 0; i < fields; ++i) {
    const char* name = kNames[(*random)() % 4];
    const int value = static_cast<int>((*random)());
    switch ((*random)() % 8) {
      case 0: w->addInt32(name, value); break;
      case 1: w->addDouble(name, value * 0.5); break;
      case 2: w->addInt8(name, static_cast<char>(value)); break;
      case 3: w->addBool(name, (value & 1) != 0); break;
      case 4: w->addString(name, value % 2 ? "text" : ""); break;
      case 5: w->addBlob(name, &value, 1 + static_cast<unsigned int>(value & 3)); break;
      case 6: {
        const short elements[] = {1, -1, 7};
        w->addArrayInt16(name, 1 + (value & 1), elements);
        break;
      }
      default:
        OutPostcard* inner = serial_test::open_writer();
        inner->addInt32("x", value);
        inner->finalize();
        w->addCard(name, inner);
        delete inner;
    }
  }
  w->finalize();
  Bytes bytes = serial_test::bytes_of(w);
  delete w;
  return bytes;
}

// What one get did: its code, its output and the reader's get cursor, then
// the lines it logged.
std::string run_get(InPostcard* reader, int get, const char* name) {
  test_support::clear_log();
  std::string out;
  int code = 0;
  switch (get) {
    case 0: { int v = 11; code = reader->getInt32(name, v); out = std::to_string(v); break; }
    case 1: { double v = 1.5; code = reader->getDouble(name, v); out = std::to_string(v); break; }
    case 2: { char v = 3; code = reader->getInt8(name, v); out = std::to_string(v); break; }
    case 3: { bool v = true; code = reader->getOptionalBool(name, v); out = std::to_string(v); break; }
    case 4: {
      const char* v = "none";
      code = reader->getString(name, &v);
      out = v == nullptr ? "null" : v;
      break;
    }
    case 5: {
      const char* v = nullptr;
      code = reader->getStringDup(name, &v);
      out = v == nullptr ? "null" : v;
      if (code == 0) delete[] v;
      break;
    }
    case 6: {
      const void* data = nullptr;
      unsigned int size = 0;
      code = reader->getBlob(name, &data, &size);
      out = std::to_string(size) + (data == nullptr ? "" : std::string(static_cast<const char*>(data), size));
      break;
    }
    case 7: {
      short values[2] = {0, 0};
      int count = 2;
      code = reader->getArrayInt16(name, &count, values);
      out = std::to_string(count) + "," + std::to_string(values[0]) + "," + std::to_string(values[1]);
      break;
    }
    default: {
      InPostcard* card = nullptr;
      code = reader->getCard(name, &card, get - 8);
      if (card != nullptr) {
        int x = 0;
        out = std::to_string(card->getInt32("x", x)) + ":" + std::to_string(x);
        delete card;
      }
      break;
    }
  }
  std::string seen = std::to_string(code) + " " + out;
  if (reader->getBuffer() != nullptr) seen += " @" + std::to_string(reader->getBuffer()->getGetCursor());
  for (const std::string& line : test_support::log_texts()) seen += "\n" + line;
  return seen;
}

// A stream of a caller's own, handed to a reader: every call goes to a
// stream inside it. A reader that took it for the library's own
// implementation and read its members would read these instead.
class ForwardingStream : public InMemoryStream {
 public:
  explicit ForwardingStream(const Bytes& bytes) : inner(InMemoryStream::createInstance()) {
    inner->setBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()));
  }
  ~ForwardingStream() override { delete inner; }
  unsigned int getSize() const override { return inner->getSize(); }
  const void* getBuffer() const override { return inner->getBuffer(); }
  int setBufferOwnership(void** buffer, unsigned int size) override { return inner->setBufferOwnership(buffer, size); }
  int setBuffer(const void* buffer, unsigned int size) override { return inner->setBuffer(buffer, size); }
  int extract(void* destination, unsigned int size) override { return inner->extract(destination, size); }
  unsigned int getGetCursor() const override { return inner->getGetCursor(); }
  int setGetCursor(unsigned int position) override { return inner->setGetCursor(position); }
  unsigned int getBufferSize() const override { return inner->getBufferSize(); }

 private:
  InMemoryStream* inner;
  // Where the library's stream keeps its bytes, get cursor and size: an
  // empty card, in which every field is absent.
  [[maybe_unused]] const unsigned char* decoy = reinterpret_cast<const unsigned char*>("\x01\x00\x00\x00");
  [[maybe_unused]] uint32_t decoy_sizes[2] = {0, 5};
};

// Every get of every name, twice over, on the indexed reader and the plain
// one; the indexed one reads the bytes through a stream it made, or through
// a caller's own stream implementation.
void expect_same_answers(const Bytes& bytes, const std::string& what, bool callers_stream = false) {
  InPostcard* indexed = callers_stream ? InPostcard::createInstance(new ForwardingStream(bytes))
                                       : InPostcard::createInstance();
  InPostcardImpl plain;
  if (!callers_stream) {
    ASSERT_EQ(0, indexed->init(bytes.data(), static_cast<unsigned int>(bytes.size())));
  }
  ASSERT_EQ(0, plain.init(bytes.data(), static_cast<unsigned int>(bytes.size())));
  for (int round = 0; round < 2; ++round) {
    // A rewind over the same bytes keeps the caller's stream.
    if (round == 1 && callers_stream) {
      ASSERT_EQ(0, indexed->init(bytes.data(), static_cast<unsigned int>(bytes.size())));
    }
    for (const char* name : {"a", "b", "ab", "c", "abc", "", static_cast<const char*>(nullptr)}) {
      for (int get = 0; get < 10; ++get) {
        const std::string expected = run_get(&plain, get, name);
        ASSERT_EQ(expected, run_get(indexed, get, name))
            << what << ", get " << get << " of " << (name == nullptr ? "null" : name);
      }
    }
  }
  delete indexed;
}

class PostcardIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { log_set_global_level(EL_VERBOSE); }
  void TearDown() override { log_set_global_level(EL_ERROR); }
};

TEST_F(PostcardIndexTest, AnswersAsTheFieldWalkOnRandomDamagedAndCutCards) {
  std::mt19937 random(20261230);
  for (int i = 0; i < 300; ++i) {
    // Some with more fields than the index keeps inside the reader.
    const Bytes card = random_card(&random, i % 3 == 0 ? 40 : 11);
    expect_same_answers(card, "card " + std::to_string(i));
    if (i % 10 == 0) expect_same_answers(card, "card " + std::to_string(i) + " in a caller's stream", true);
    Bytes damaged = card;
    for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips) {
      damaged[random() % damaged.size()] = static_cast<unsigned char>(random());
    }
    expect_same_answers(damaged, "damaged card " + std::to_string(i));
    const Bytes cut(card.begin(), card.begin() + 1 + static_cast<long>(random() % card.size()));
    expect_same_answers(cut, "card " + std::to_string(i) + " cut to " + std::to_string(cut.size()));
    if (testing::Test::HasFatalFailure()) return;
  }
}

// A new init over the same buffer, changed in place, is read anew.
TEST_F(PostcardIndexTest, InitAgainReadsTheNewBytes) {
  OutPostcard* w = serial_test::open_writer();
  ASSERT_EQ(0, w->addInt32("a", 1));
  ASSERT_EQ(0, w->finalize());
  Bytes bytes = serial_test::bytes_of(w);
  delete w;
  InPostcard* reader = InPostcard::createInstance();
  ASSERT_EQ(0, reader->init(bytes.data(), static_cast<unsigned int>(bytes.size())));
  int value = 0;
  ASSERT_EQ(0, reader->getInt32("a", value));
  bytes[8] = 'b';  // the name a becomes b
  ASSERT_EQ(0, reader->init(bytes.data(), static_cast<unsigned int>(bytes.size())));
  EXPECT_EQ(-1, reader->getInt32("a", value));
  EXPECT_EQ(0, reader->getInt32("b", value));
  delete reader;
}

// Reading on in the order of the fields, a repeated name still gives its
// first field, on a fresh reader and on one that looked up other fields.
TEST_F(PostcardIndexTest, ReadingInOrderGivesTheFirstOfARepeatedName) {
  OutPostcard* w = serial_test::open_writer();
  ASSERT_EQ(0, w->addInt32("a", 1));
  ASSERT_EQ(0, w->addInt32("b", 2));
  ASSERT_EQ(0, w->addInt32("a", 3));
  ASSERT_EQ(0, w->finalize());
  InPostcard* reader = InPostcard::createInstance(w);
  for (int round = 0; round < 2; ++round) {
    int value = 0;
    ASSERT_EQ(0, reader->getInt32("a", value));
    EXPECT_EQ(1, value);
    ASSERT_EQ(0, reader->getInt32("b", value));
    EXPECT_EQ(2, value);
    ASSERT_EQ(0, reader->getInt32("a", value));
    EXPECT_EQ(1, value) << "round " << round;
    EXPECT_EQ(-1, reader->getInt32("c", value));
  }
  delete reader;
  delete w;
}

// Many fields: the index outgrows its room inside the reader.
TEST_F(PostcardIndexTest, LargeCardsFindEveryField) {
  OutPostcard* w = serial_test::open_writer();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(0, w->addInt32(("f" + std::to_string(i % 500)).c_str(), i));
  ASSERT_EQ(0, w->finalize());
  InPostcard* reader = InPostcard::createInstance(w);
  for (int i = 0; i < 500; ++i) {
    int value = -1;
    ASSERT_EQ(0, reader->getInt32(("f" + std::to_string(i)).c_str(), value));
    EXPECT_EQ(i, value);  // the first of the two fields of that name
  }
  int value = 0;
  EXPECT_EQ(-1, reader->getInt32("f500", value));
  delete reader;
  delete w;
}

}  // namespace
