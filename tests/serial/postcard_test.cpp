/*
 * Checks the postcard writer and reader against hand-written byte arrays, each other, and damaged
 * input. A writer goes through init, its adds and finalize; a reader then either takes over that
 * writer's bytes or reads an array copied into the fixture's buffer. Most tests check three things
 * together: the returned code, what happened to the output argument, and the exact log lines, so
 * the captured log has to start empty and at the verbose level. The damage tests run one sample
 * card through a common set of gets, once per cut or changed byte.
 */
#include <gtest/gtest.h>
#include <float.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "serial_fixture.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"

using namespace vx_loc_fw;
using serial_test::Bytes;
using serial_test::bytes_of;
using serial_test::hex;
using serial_test::open_writer;
using test_support::clear_log;
using test_support::log_texts;

namespace {

// Length word 0x0b = 11 counts what follows it: 6 bytes of field header, 4 of value and the 1-byte
// terminator. The header is the type 0x0c, a zero byte, the name size 2 (the NUL counts) and "A"
// with its NUL.
const Bytes kExample1 = {0x0b, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x02, 0x00,
                         0x41, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
// A string and a nested card. The string field takes 6 + 4 + 3 = 13 bytes, its own length word
// counting the NUL of "hi". The card field takes 6 + 12 = 18, where the 12 are the inner card's
// length word (8) and the 8 bytes it counts. With the terminator that makes 13 + 18 + 1 = 32 =
// 0x20.
const Bytes kExample2 = {0x20, 0x00, 0x00, 0x00, 0x13, 0x00, 0x02, 0x00, 0x53, 0x00, 0x03, 0x00,
                         0x00, 0x00, 0x68, 0x69, 0x00, 0x01, 0x00, 0x02, 0x00, 0x43, 0x00, 0x08,
                         0x00, 0x00, 0x00, 0x10, 0x00, 0x02, 0x00, 0x78, 0x00, 0x05, 0x00, 0x00};

// Gives each test an empty log at the verbose level, and a place to keep the bytes that a reader
// works on.
class PostcardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Some tests lower the level to 0 in their body, so it has to be raised again before each test
    // or the expected log lines would be missing.
    log_set_global_level(EL_VERBOSE);
    clear_log();
  }
  void TearDown() override { log_set_global_level(static_cast<ERROR_LEVEL>(0)); }

  // A reader over a private heap copy of bytes, so that AddressSanitizer
  // sees any read past their end.
  InPostcard* reader_over(const Bytes& bytes) {
    // The reader works on this buffer, so it must stay unchanged while the reader is in use. A
    // second call overwrites it: delete the earlier reader first, as the tests here do.
    held = bytes;
    InPostcard* r = InPostcard::createInstance();
    // init refuses an empty array, so an empty argument ends in a null return rather than a reader
    // without a stream.
    if (r != nullptr && r->init(held.data(), static_cast<unsigned int>(held.size())) != 0) {
      delete r;
      return nullptr;
    }
    return r;
  }
  // Outlives the readers made by reader_over within one test, since it goes away with the fixture.
  Bytes held;
};

// --- writer ---------------------------------------------------------------

TEST_F(PostcardTest, WorkedExamplesAreReproducedByteForByte) {
  // Created without the helper, so that the test sees what init itself writes: the four bytes 78
  // 56 34 12, which hold the place of the length word until finalize puts the real length there.
  OutPostcard* w = OutPostcard::createInstance();
  ASSERT_EQ(0, w->init());
  EXPECT_EQ("78 56 34 12", hex(bytes_of(w)));
  // A second init is refused with 2 and must leave the bytes alone; the comparison with the full
  // example below would show an extra word.
  EXPECT_EQ(2, w->init());
  ASSERT_EQ(0, w->addInt32("A", 1));
  ASSERT_EQ(0, w->finalize());
  EXPECT_EQ(hex(kExample1), hex(bytes_of(w)));
  delete w;

  OutPostcard* inner = open_writer();
  ASSERT_EQ(0, inner->addInt8("x", 5));
  // The inner card has to be finalized before it is added, because addCard refuses an open one
  // with 4.
  ASSERT_EQ(0, inner->finalize());
  OutPostcard* outer = open_writer();
  ASSERT_EQ(0, outer->addString("S", "hi"));
  ASSERT_EQ(0, outer->addCard("C", inner));
  ASSERT_EQ(0, outer->finalize());
  EXPECT_EQ(hex(kExample2), hex(bytes_of(outer)));
  delete outer;
  delete inner;

  OutPostcard* empty = open_writer();
  // A card without fields is its length word, 1, and the terminator that this length counts.
  ASSERT_EQ(0, empty->finalize());
  EXPECT_EQ("01 00 00 00 00", hex(bytes_of(empty)));
  delete empty;

  OutPostcard* arr = open_writer();
  const short elements[] = {1, -1};
  ASSERT_EQ(0, arr->addArrayInt16("v", 2, elements));
  const bool flags[] = {true, false};
  ASSERT_EQ(0, arr->addBool("t", flags[0]));
  ASSERT_EQ(0, arr->addBool("f", flags[1]));
  ASSERT_EQ(0, arr->addString("e", ""));
  // finalize has not run, so the placeholder still stands in front and no terminator follows. The
  // array's length word holds bytes, not elements: 4 for two shorts. The empty string has length
  // 1, its NUL alone, and the two bools carry one value byte each with no length word.
  EXPECT_EQ(
      "78 56 34 12 22 00 02 00 76 00 04 00 00 00 01 00 ff ff "
      "12 00 02 00 74 00 01 12 00 02 00 66 00 00 13 00 02 00 65 00 01 00 00 00 00",
      hex(bytes_of(arr)));
  delete arr;
  // The one line comes from the repeated init near the start; everything after it must succeed
  // silently.
  EXPECT_EQ((std::vector<std::string>{"[OutPostcard] init failed 2"}), log_texts());
}

// Runs each refused add against one open writer that already holds a field, and compares the whole
// buffer after each. A header written before a later check fails would show up as extra bytes.
TEST_F(PostcardTest, WriterRefusalsLeaveTheBytesAsTheyWere) {
  OutPostcard* w = open_writer();
  ASSERT_EQ(0, w->addInt32("keep", 7));
  // 17 bytes: the 4-byte placeholder, 4 bytes of type and name size, "keep" with its NUL (5) and
  // the int (4).
  const Bytes before = bytes_of(w);
  const std::string n255(255, 'n'), n256(256, 'n');
  const int one = 1;
  const int values[] = {1, 2};
  // Left without finalize on purpose, so that adding it as a card meets the check for an open
  // card.
  OutPostcard* open = open_writer();
  // Rows with two faults at once fix the order of the checks: an empty name with null data gives
  // 4, the name's code, not 6. In the wrapping row INT_MAX x 8 is 17179869176, which cut to 32
  // bits would pass as 4294967288; the refusal comes before the pointer is read.
  struct Case {
    const char* what;
    std::function<int()> add;
    int code;
    const char* line;
  } cases[] = {
      {"null name", [&] { return w->addInt32(nullptr, one); }, 3, "add simple failed 3"},
      {"empty name", [&] { return w->addInt32("", one); }, 4, "add simple failed 4"},
      {"name of 256", [&] { return w->addInt32(n256.c_str(), one); }, 5, "add simple failed 5"},
      {"blob size 0", [&] { return w->addBlob("b", "x", 0); }, 12, "addBlobWithType failed 12"},
      {"blob null", [&] { return w->addBlob("b", nullptr, 3); }, 6, "addBlobWithType failed 6"},
      {"string null name", [&] { return w->addString(nullptr, "v"); }, 2, "add string failed 2"},
      {"string null value", [&] { return w->addString("s", nullptr); }, 3, "add string failed 3"},
      {"card null", [&] { return w->addCard("c", nullptr); }, 3, "add card failed 3"},
      {"card open", [&] { return w->addCard("c", open); }, 4, "add card failed 4"},
      {"array count 0", [&] { return w->addArrayInt32("a", 0, values); }, 7, "add array failed 7"},
      {"array count -1", [&] { return w->addArrayInt32("a", -1, values); }, 7, "add array failed 7"},
      // count x 8 does not fit the 32-bit byte count: refused, not cut.
      {"array bytes wrap", [&] { return w->addArrayDouble("a", INT_MAX, reinterpret_cast<const double*>(values)); },
       7, "add array failed 7"},
      {"array null", [&] { return w->addArrayInt32("a", 2, nullptr); }, 6, "add array failed 6"},
      // The name is judged before the data.
      {"blob null, empty name", [&] { return w->addBlob("", nullptr, 3); }, 4, "addBlobWithType failed 4"},
      {"array null, empty name", [&] { return w->addArrayInt32("", 0, nullptr); }, 4, "add array failed 4"},
  };
  for (const Case& c : cases) {
    clear_log();
    EXPECT_EQ(c.code, c.add()) << c.what;
    ASSERT_FALSE(log_texts().empty()) << c.what;
    // Only the last line is compared, because an add can log more than one: a helper it goes
    // through logs first, then the add itself.
    EXPECT_EQ(std::string("[OutPostcard] ") + c.line, log_texts().back()) << c.what;
    EXPECT_EQ(before, bytes_of(w)) << c.what;
  }
  // The longest allowed name goes in after the loop, since it changes the bytes that the loop
  // compares. It also shows that the refusals left the writer open.
  EXPECT_EQ(0, w->addInt32(n255.c_str(), one));
  delete open;
  delete w;
}

// Takes writers through the two states that refuse adds: not yet initialized and already
// finalized. The same state gives different codes by call, 2 from the simple, blob and array adds,
// 4 from addString and 5 from addCard.
TEST_F(PostcardTest, WriterStatesDecideWhatIsAllowed) {
  OutPostcard* fresh = OutPostcard::createInstance();
  const int one = 1;
  EXPECT_EQ(2, fresh->addInt32("a", one));
  EXPECT_EQ(2, fresh->finalize());
  EXPECT_EQ(4, fresh->addString("s", "v"));
  EXPECT_EQ(nullptr, fresh->getBuffer());

  OutPostcard* done = open_writer();
  ASSERT_EQ(0, done->finalize());
  const Bytes finished = bytes_of(done);
  // Drops the lines logged by the uninitialized writer, so that the list below covers the
  // finalized one only.
  clear_log();
  EXPECT_EQ(2, done->addInt32("a", one));
  EXPECT_EQ(2, done->addBlob("b", "x", 1));
  EXPECT_EQ(2, done->addArrayInt32("a", 1, &one));
  EXPECT_EQ(4, done->addString("s", "v"));
  // The card argument is finalized and so acceptable; it is the writer's own state that refuses,
  // hence 5 and not the 4 of an open card.
  EXPECT_EQ(5, done->addCard("c", done));
  EXPECT_EQ(2, done->finalize());
  EXPECT_EQ(2, done->init());
  EXPECT_EQ(finished, bytes_of(done));
  EXPECT_EQ((std::vector<std::string>{
                "[OutPostcard] add simple failed 2", "[OutPostcard] addBlobWithType failed 2",
                "[OutPostcard] add array failed 2", "[OutPostcard] addBlobWithType failed 2",
                "[OutPostcard] add string failed 4", "[OutPostcard] addBlobWithType failed 2",
                "[OutPostcard] add card failed 5", "[OutPostcard] init failed 2",
                "[OutPostcard] init failed 2"}),
            log_texts());
  delete done;
  delete fresh;
}

TEST_F(PostcardTest, WriterWhoseBytesWereTakenOverRefusesToWrite) {
  OutPostcard* w = open_writer();
  const int one = 1;
  ASSERT_EQ(0, w->addInt32("A", one));
  // The reader takes the bytes away from the writer, which keeps a stream of size 0. The field is
  // found although the card was never finalized.
  InPostcard* r = InPostcard::createInstance(w);
  int got = 0;
  EXPECT_EQ(0, r->getInt32("A", got));
  EXPECT_EQ(1, got);
  EXPECT_EQ(0u, w->getBuffer()->getSize());
  // Without its length word, a finalize would patch field bytes instead.
  EXPECT_EQ(2, w->addInt32("B", one));
  EXPECT_EQ(4, w->addString("S", "x"));
  // The code is 3 here, while a writer that was never initialized or is already finalized gets 2.
  // The size check after it shows that no terminator was added to the emptied stream either.
  EXPECT_EQ(3, w->finalize());
  EXPECT_EQ(0u, w->getBuffer()->getSize());
  delete r;
  delete w;
}

// --- round trips ------------------------------------------------------------

TEST_F(PostcardTest, EveryFieldAndArrayTypeRoundTrips) {
  // Limits of each type, so that a lost sign, a wrong width or a detour through another type
  // changes the value. The small arrays follow the same idea.
  const double d = -DBL_MAX;
  const float f = FLT_MIN;
  const long long i64 = LLONG_MIN;
  const unsigned long long u64 = ULLONG_MAX;
  const int i32 = INT_MIN;
  const unsigned int u32 = UINT_MAX;
  const short i16 = SHRT_MIN;
  const unsigned short u16 = USHRT_MAX;
  const char i8 = static_cast<char>(-128);
  const unsigned char u8 = 255;
  const unsigned char blob[] = {0, 1, 0xfe};
  // Compared later with memcmp, so the sign bit of -0.0 has to survive; an == would accept plain
  // 0.0.
  const double ad[] = {1.5, -0.0};
  const float af[] = {3.25f};
  const long long ai64[] = {LLONG_MAX, -1};
  const unsigned long long au64[] = {1, ULLONG_MAX};
  const int ai32[] = {INT_MAX, -2, 0};
  const unsigned int au32[] = {UINT_MAX};
  const short ai16[] = {-3, 4};
  const unsigned short au16[] = {65535};
  const char ai8[] = {static_cast<char>(-1), 2};
  const unsigned char au8[] = {0, 200};
  const bool ab[] = {true, false, true};

  OutPostcard* w = open_writer();
  ASSERT_NE(nullptr, w);
  ASSERT_EQ(0, w->addDouble("v", d));
  ASSERT_EQ(0, w->addFloat("v", f));
  ASSERT_EQ(0, w->addInt64("v", i64));
  ASSERT_EQ(0, w->addUInt64("v", u64));
  ASSERT_EQ(0, w->addInt32("v", i32));
  ASSERT_EQ(0, w->addUInt32("v", u32));
  ASSERT_EQ(0, w->addInt16("v", i16));
  ASSERT_EQ(0, w->addUInt16("v", u16));
  ASSERT_EQ(0, w->addInt8("v", i8));
  ASSERT_EQ(0, w->addUInt8("v", u8));
  ASSERT_EQ(0, w->addBool("v", true));
  ASSERT_EQ(0, w->addString("v", "text"));
  ASSERT_EQ(0, w->addBlob("v", blob, sizeof blob));
  ASSERT_EQ(0, w->addArrayDouble("v", 2, ad));
  ASSERT_EQ(0, w->addArrayFloat("v", 1, af));
  ASSERT_EQ(0, w->addArrayInt64("v", 2, ai64));
  ASSERT_EQ(0, w->addArrayUInt64("v", 2, au64));
  ASSERT_EQ(0, w->addArrayInt32("v", 3, ai32));
  ASSERT_EQ(0, w->addArrayUInt32("v", 1, au32));
  ASSERT_EQ(0, w->addArrayInt16("v", 2, ai16));
  ASSERT_EQ(0, w->addArrayUInt16("v", 1, au16));
  ASSERT_EQ(0, w->addArrayInt8("v", 2, ai8));
  ASSERT_EQ(0, w->addArrayUInt8("v", 2, au8));
  ASSERT_EQ(0, w->addArrayBool("v", 3, ab));
  ASSERT_EQ(0, w->finalize());
  // Takes over the writer's bytes, which leaves two objects to delete, the reader and the emptied
  // writer.
  InPostcard* r = InPostcard::createInstance(w);
  ASSERT_NE(nullptr, r);

  // Every field has the same name: each get must pick its field by type.
  struct Case {
    // Names the row in a failure message, since every field is called "v".
    const char* type;
    std::function<bool()> read_back;
  } cases[] = {
      {"double", [&] { double v = 0; return r->getDouble("v", v) == 0 && v == d; }},
      {"float", [&] { float v = 0; return r->getFloat("v", v) == 0 && v == f; }},
      {"int64", [&] { long long v = 0; return r->getInt64("v", v) == 0 && v == i64; }},
      {"uint64", [&] { unsigned long long v = 0; return r->getUInt64("v", v) == 0 && v == u64; }},
      {"int32", [&] { int v = 0; return r->getInt32("v", v) == 0 && v == i32; }},
      {"uint32", [&] { unsigned int v = 0; return r->getUInt32("v", v) == 0 && v == u32; }},
      {"int16", [&] { short v = 0; return r->getInt16("v", v) == 0 && v == i16; }},
      {"uint16", [&] { unsigned short v = 0; return r->getUInt16("v", v) == 0 && v == u16; }},
      {"int8", [&] { char v = 0; return r->getInt8("v", v) == 0 && v == i8; }},
      {"uint8", [&] { unsigned char v = 0; return r->getUInt8("v", v) == 0 && v == u8; }},
      {"bool", [&] { bool v = false; return r->getBool("v", v) == 0 && v; }},
      {"string", [&] { const char* v = nullptr; return r->getString("v", &v) == 0 && strcmp(v, "text") == 0; }},
      {"blob", [&] {
         const void* p = nullptr;
         unsigned int n = 0;
         return r->getBlob("v", &p, &n) == 0 && n == sizeof blob && memcmp(p, blob, n) == 0;
       }},
#define ARRAY_CASE(label, getter, T, expected)                                              \
  {label, [&] {                                                                             \
     T got[4];                                                                              \
     int count = 4;                                                                         \
     const int n = sizeof expected / sizeof expected[0];                                    \
     return r->getter("v", &count, got) == 0 && count == n &&                               \
            memcmp(got, expected, sizeof expected) == 0;                                    \
   }}
      ARRAY_CASE("array double", getArrayDouble, double, ad),
      ARRAY_CASE("array float", getArrayFloat, float, af),
      ARRAY_CASE("array int64", getArrayInt64, long long, ai64),
      ARRAY_CASE("array uint64", getArrayUInt64, unsigned long long, au64),
      ARRAY_CASE("array int32", getArrayInt32, int, ai32),
      ARRAY_CASE("array uint32", getArrayUInt32, unsigned int, au32),
      ARRAY_CASE("array int16", getArrayInt16, short, ai16),
      ARRAY_CASE("array uint16", getArrayUInt16, unsigned short, au16),
      ARRAY_CASE("array int8", getArrayInt8, char, ai8),
      ARRAY_CASE("array uint8", getArrayUInt8, unsigned char, au8),
      ARRAY_CASE("array bool", getArrayBool, bool, ab),
#undef ARRAY_CASE
  };
  // The array rows pass count as the room, 4 elements, and expect it back as the number read, for
  // example 3 for the bools. Their bytes must match as well.
  for (const Case& c : cases) EXPECT_TRUE(c.read_back()) << c.type;
  EXPECT_TRUE(log_texts().empty());
  delete r;
  delete w;
}

// Builds four cards from the inside out, as a card must be finalized before another can hold it.
// The top one repeats both an int name and a card name, to show how each kind of get chooses among
// them.
TEST_F(PostcardTest, CardsNestTwoLevelsAndRepeatedNamesGoByIndex) {
  const int one = 1, two = 2, three = 3;
  OutPostcard* leaf = open_writer();
  ASSERT_EQ(0, leaf->addInt32("depth", two));
  ASSERT_EQ(0, leaf->finalize());
  OutPostcard* mid = open_writer();
  ASSERT_EQ(0, mid->addInt32("depth", one));
  ASSERT_EQ(0, mid->addCard("leaf", leaf));
  ASSERT_EQ(0, mid->finalize());
  OutPostcard* other = open_writer();
  ASSERT_EQ(0, other->addInt32("depth", three));
  ASSERT_EQ(0, other->finalize());
  OutPostcard* top = open_writer();
  ASSERT_EQ(0, top->addInt32("n", one));
  ASSERT_EQ(0, top->addInt32("n", two));
  ASSERT_EQ(0, top->addCard("c", mid));
  ASSERT_EQ(0, top->addCard("c", other));
  ASSERT_EQ(0, top->finalize());
  const Bytes bytes = bytes_of(top);
  delete top;
  delete other;
  delete mid;
  delete leaf;

  InPostcard* r = reader_over(bytes);
  ASSERT_NE(nullptr, r);
  int v = 0;
  EXPECT_EQ(0, r->getInt32("n", v));
  EXPECT_EQ(1, v);  // the first of a repeated name
  InPostcard* first = nullptr;
  InPostcard* second = nullptr;
  // Starts as a non-null pointer that is never followed, so the null check below proves that a
  // failed getCard clears its output.
  InPostcard* third = reinterpret_cast<InPostcard*>(&v);
  ASSERT_EQ(0, r->getCard("c", &first, 0));
  ASSERT_EQ(0, r->getCard("c", &second, 1));
  // The two cards named "c" have the indexes 0 and 1, so index 2 counts as absent, -1, and not as
  // damage.
  EXPECT_EQ(-1, r->getCard("c", &third, 2));
  EXPECT_EQ(nullptr, third);
  // 3 is the depth in the second card added; the first one holds 1, so a get that ignored the
  // index would show here.
  EXPECT_EQ(0, second->getInt32("depth", v));
  EXPECT_EQ(3, v);
  InPostcard* deepest = nullptr;
  ASSERT_EQ(0, first->getCard("leaf", &deepest, 0));
  EXPECT_EQ(0, deepest->getInt32("depth", v));
  EXPECT_EQ(2, v);
  // The nested reader sees only its own card.
  EXPECT_EQ(-1, deepest->getInt32("n", v));
  delete deepest;
  delete second;
  delete first;
  delete r;
  EXPECT_TRUE(log_texts().empty());
}

// --- reader -----------------------------------------------------------------

TEST_F(PostcardTest, WorkedExamplesReadBack) {
  InPostcard* r = reader_over(kExample1);
  int v = 0;
  unsigned int u = 9;
  EXPECT_EQ(0, r->getInt32("A", v));
  EXPECT_EQ(1, v);
  // The name exists but with type int32. A get matches name and type together, so this counts as
  // absent, and u keeps its 9.
  EXPECT_EQ(-1, r->getUInt32("A", u));
  EXPECT_EQ(-1, r->getInt32("B", v));
  EXPECT_EQ(9u, u);
  // For an optional get absence is success. The int keeps its old value, 1, whereas the optional
  // string below is set to null.
  EXPECT_EQ(0, r->getOptionalInt32("B", v));
  EXPECT_EQ(1, v);
  const char* s = "stale";
  EXPECT_EQ(0, r->getOptionalString("S", &s));
  EXPECT_EQ(nullptr, s);
  EXPECT_TRUE(log_texts().empty());  // absence is never logged
  int count = 1;
  EXPECT_EQ(4, r->getArrayInt32("A", &count, &v));  // arrays report it
  EXPECT_EQ((std::vector<std::string>{"[InPostcard] getArray failed 4"}), log_texts());
  delete r;

  r = reader_over(kExample2);
  EXPECT_EQ(0, r->getString("S", &s));
  EXPECT_STREQ("hi", s);
  InPostcard* card = nullptr;
  ASSERT_EQ(0, r->getCard("C", &card, 0));
  char x = 0;
  EXPECT_EQ(0, card->getInt8("x", x));
  EXPECT_EQ(5, x);
  delete card;
  card = reinterpret_cast<InPostcard*>(&x);
  EXPECT_EQ(-1, r->getCard("C", &card, 1));
  EXPECT_EQ(nullptr, card);
  delete r;

  // Terminator only, so each walk ends at once. The outputs may be uninitialized because only the
  // codes are looked at.
  r = reader_over({0x01, 0x00, 0x00, 0x00, 0x00});
  clear_log();
  double d;
  const void* blob;
  unsigned int size;
  EXPECT_EQ(-1, r->getDouble("x", d));
  EXPECT_EQ(-1, r->getString("x", &s));
  EXPECT_EQ(-1, r->getStringDup("x", &s));
  EXPECT_EQ(-1, r->getBlob("x", &blob, &size));
  EXPECT_EQ(-1, r->getCard("x", &card, 0));
  EXPECT_TRUE(log_texts().empty());
  delete r;
}

TEST_F(PostcardTest, ArrayCapacityIsComparedUnsigned) {
  InPostcard* r = reader_over({0x13, 0x00, 0x00, 0x00, 0x22, 0x00, 0x02, 0x00, 0x76, 0x00, 0x04,
                               0x00, 0x00, 0x00, 0x01, 0x00, 0xff, 0xff, 0x00});
  short got[2] = {9, 9};
  // Room 0 asks only for the number of elements: null values are accepted and count becomes 2.
  // Room 1 is too small for the two elements, and negative room is refused the same way, with 7
  // and count unchanged. Room 2 fits exactly.
  struct Case {
    int room;
    short* values;
    int result, count_after;
  } cases[] = {
      {0, nullptr, 0, 2}, {1, got, 7, 1}, {-1, got, 7, -1}, {INT_MIN, got, 7, INT_MIN}, {2, got, 0, 2},
  };
  for (const Case& c : cases) {
    int count = c.room;
    EXPECT_EQ(c.result, r->getArrayInt16("v", &count, c.values)) << c.room;
    EXPECT_EQ(c.count_after, count) << c.room;
  }
  // Filled by the last row, the only one with enough room; the bytes ff ff read back as -1.
  EXPECT_EQ(1, got[0]);
  EXPECT_EQ(-1, got[1]);
  delete r;
}

TEST_F(PostcardTest, BoolBytesOtherThanOneReadAsFalse) {
  // A bool field and a bool array holding the bytes 2, 1 and 0xff.
  InPostcard* r = reader_over({0x1a, 0x00, 0x00, 0x00, 0x12, 0x00, 0x02, 0x00, 0x62, 0x00, 0x02,
                               0x26, 0x00, 0x02, 0x00, 0x61, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02,
                               0x01, 0xff, 0x00, 0x00, 0x00, 0x00});
  // Starts true, so the false below must have been written by the get.
  bool b = true;
  EXPECT_EQ(0, r->getBool("b", b));
  EXPECT_FALSE(b);
  bool arr[3];
  // Neither 0 nor 1, so an element the get left untouched would be noticed.
  memset(arr, 0x55, sizeof arr);
  int count = 3;
  ASSERT_EQ(0, r->getArrayBool("a", &count, arr));
  unsigned char raw[3];
  // Looks at the stored bytes instead of the bools, because a bool object holding anything but 0
  // or 1 is undefined to read. Of the stored 2, 1 and 0xff, only the 1 may become 1.
  memcpy(raw, arr, sizeof raw);
  EXPECT_EQ(0, raw[0]);
  EXPECT_EQ(1, raw[1]);
  EXPECT_EQ(0, raw[2]);
  delete r;
}

TEST_F(PostcardTest, UnknownTypeBeforeTheFieldFailsTheWalk) {
  // Field 0 int32 "a", field 1 with type 23, then int32 "b".
  const Bytes bytes = {0x1b, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x02, 0x00, 0x61, 0x00, 0x01,
                       0x00, 0x00, 0x00, 0x17, 0x00, 0x02, 0x00, 0x7a, 0x00, 0x0c, 0x00,
                       0x02, 0x00, 0x62, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
  InPostcard* r = reader_over(bytes);
  int v = 0;
  EXPECT_EQ(0, r->getInt32("a", v));  // found before the bad field
  // To reach "b" the walk must step over field 1, but type 23 gives no value size to step by. The
  // failure is logged at each level on the way up, innermost first, and the get reports 3, not -1,
  // as it can't tell whether "b" exists.
  EXPECT_EQ(3, r->getInt32("b", v));
  EXPECT_EQ((std::vector<std::string>{"[InPostcard] skipValueByType failed 101, type 23",
                                      "[InPostcard] findName failed 105, field index 1",
                                      "[InPostcard] get simple failed 3"}),
            log_texts());
  delete r;
}

TEST_F(PostcardTest, StringWithoutItsTerminatorIsRefused) {
  // String field "s" of length 2 holding "hi" without a NUL, then the end.
  InPostcard* r = reader_over({0x0f, 0x00, 0x00, 0x00, 0x13, 0x00, 0x02, 0x00, 0x73, 0x00,
                               0x02, 0x00, 0x00, 0x00, 0x68, 0x69, 0x00, 0x00, 0x00});
  const char* s = "stale";
  // The length 2 covers just "hi", so the last byte of the value is 'i'. The zero bytes behind it
  // belong to the card, not to the string, and must not count as its NUL.
  EXPECT_EQ(7, r->getString("s", &s));
  EXPECT_EQ(nullptr, s);
  s = "stale";
  // Same damage, different contract: the copying get returns 3 and leaves the pointer as it was,
  // while getString set it to null.
  EXPECT_EQ(3, r->getStringDup("s", &s));
  EXPECT_STREQ("stale", s);
  delete r;
}

TEST_F(PostcardTest, ReaderSetUpAndStreamlessGets) {
  InPostcard* r = InPostcard::createInstance();
  // Both refusals come before a stream is made, which is why getBuffer is still null afterwards.
  EXPECT_EQ(2, r->init(nullptr, 4));
  EXPECT_EQ(3, r->init(kExample1.data(), 0));
  EXPECT_EQ(nullptr, r->getBuffer());
  clear_log();
  // No stream: every get fails with a result.
  int v = 0, count = 1;
  const char* s = nullptr;
  InPostcard* card = nullptr;
  const void* blob;
  unsigned int size;
  EXPECT_EQ(3, r->getInt32("A", v));
  EXPECT_EQ(4, r->getString("A", &s));
  EXPECT_EQ(4, r->getBlob("A", &blob, &size));
  EXPECT_EQ(4, r->getCard("A", &card, 0));
  EXPECT_EQ(4, r->getArrayInt32("A", &count, &v));
  // The first line belongs to the getInt32 above: the missing stream is noticed in the field walk,
  // and each get turns that into its own code, 3 or 4.
  EXPECT_EQ("[InPostcard] findName failed 3, field index 0", log_texts().front());
  // A second init replaces the first stream (AddressSanitizer reports a leak otherwise).
  ASSERT_EQ(0, r->init(kExample2.data(), static_cast<unsigned int>(kExample2.size())));
  ASSERT_EQ(0, r->init(kExample1.data(), static_cast<unsigned int>(kExample1.size())));
  EXPECT_EQ(0, r->getInt32("A", v));
  delete r;

  clear_log();
  // The casts choose the overload, as a plain nullptr would fit both. Either one logs the same
  // line for null.
  delete InPostcard::createInstance(static_cast<InMemoryStream*>(nullptr));
  delete InPostcard::createInstance(static_cast<OutPostcard*>(nullptr));
  EXPECT_EQ((std::vector<std::string>{"[InPostcard] InPostcardImpl(pInMem) failed 2",
                                      "[InPostcard] InPostcardImpl(pInMem) failed 2"}),
            log_texts());
}

TEST_F(PostcardTest, BlobGetChecksDataBeforeClearingSize) {
  InPostcard* r = reader_over(kExample1);
  unsigned int size = 9;
  const void* data = &size;
  EXPECT_EQ(3, r->getBlob("b", nullptr, &size));
  EXPECT_EQ(9u, size);  // data is checked first, before size is cleared
  EXPECT_EQ(3, r->getBlob("b", &data, nullptr));
  // data is cleared before size is tested, so a null size still costs the caller the old pointer.
  EXPECT_EQ(nullptr, data);
  EXPECT_EQ((std::vector<std::string>{"[InPostcard] get blob failed 3",
                                      "[InPostcard] get blob failed 3"}),
            log_texts());
  delete r;
}

TEST_F(PostcardTest, UnfinalizedWriterFindsPresentFieldsOnly) {
  OutPostcard* w = open_writer();
  const int seven = 7;
  ASSERT_EQ(0, w->addInt32("A", seven));
  InPostcard* r = InPostcard::createInstance(w);
  int v = 0;
  EXPECT_EQ(0, r->getInt32("A", v));
  EXPECT_EQ(7, v);
  clear_log();
  // The walk passes "A" and then finds neither a terminator nor another field. The length word is
  // still the placeholder, 0x12345678, far beyond the 14 bytes present, so it is the end of the
  // stream that stops the walk. The answer is 3, damage, rather than -1.
  EXPECT_EQ(3, r->getInt32("B", v));
  EXPECT_EQ((std::vector<std::string>{"[MemoryStream] extract error 5",
                                      "[InPostcard] findName failed 102, field index 1",
                                      "[InPostcard] get simple failed 3"}),
            log_texts());
  delete r;
  delete w;
}

TEST_F(PostcardTest, StringDupOutlivesTheReader) {
  InPostcard* r = reader_over(kExample2);
  const char* copy = nullptr;
  ASSERT_EQ(0, r->getStringDup("S", &copy));
  delete r;
  // Wipes the bytes the string came from, so that only a real copy still reads "hi". The caller
  // releases that copy with delete[].
  held.assign(held.size(), 0);
  EXPECT_STREQ("hi", copy);
  delete[] copy;
}

// --- damaged bytes ----------------------------------------------------------

// One get of every kind on the sample card; returns the results and whether
// each successful get read the value the sample holds.
struct Probe {
  int result;
  // True as well when the get failed, since then there is no value to judge.
  bool value_ok;
};

// Asks for the fields in the order sample_card writes them, so each get has to walk further than
// the one before.
std::vector<Probe> probe_all(InPostcard* r) {
  std::vector<Probe> out;
  int i = 0;
  // 0 is the starting value, which a failed get leaves in place; -7 is what the sample holds.
  out.push_back({r->getInt32("i", i), i == 0 || i == -7});
  const char* s = nullptr;
  int res = r->getString("s", &s);
  out.push_back({res, res != 0 || strcmp(s, "text") == 0});
  const void* blob = nullptr;
  unsigned int size = 0;
  res = r->getBlob("b", &blob, &size);
  out.push_back({res, res != 0 || (size == 2 && memcmp(blob, "\x01\x02", 2) == 0)});
  int values[3] = {0};
  int count = 3;
  res = r->getArrayInt32("a", &count, values);
  out.push_back({res, res != 0 || (count == 2 && values[0] == 5 && values[1] == 6)});
  bool flag = false;
  res = r->getBool("f", flag);
  out.push_back({res, res != 0 || flag});
  InPostcard* card = nullptr;
  res = r->getCard("c", &card, 0);
  // The outer get can succeed on a card whose inside is damaged. A failing inner get is therefore
  // accepted, and only a wrong value with a success code is not.
  bool card_ok = res != 0;
  if (res == 0) {
    short inner = 0;
    int inner_res = card->getInt16("x", inner);
    card_ok = inner_res != 0 || inner == 3;
    delete card;
  }
  out.push_back({res, card_ok});
  return out;
}

// One field of each kind that probe_all asks for. The names and values here and there have to be
// changed together.
Bytes sample_card() {
  OutPostcard* inner = open_writer();
  const short three = 3;
  inner->addInt16("x", three);
  inner->finalize();
  OutPostcard* w = open_writer();
  const int minus_seven = -7;
  const int values[] = {5, 6};
  w->addInt32("i", minus_seven);
  w->addString("s", "text");
  w->addBlob("b", "\x01\x02", 2);
  w->addArrayInt32("a", 2, values);
  w->addBool("f", true);
  w->addCard("c", inner);
  w->finalize();
  Bytes bytes = bytes_of(w);
  delete w;
  delete inner;
  return bytes;
}

TEST_F(PostcardTest, TruncatedCardsFailWithACodeAtEveryOffset) {
  const Bytes whole = sample_card();
  // Nearly every cut makes several gets fail and log, and the lines aren't checked here.
  log_set_global_level(static_cast<ERROR_LEVEL>(0));
  {
    InPostcard* r = reader_over(whole);
    // The uncut card must pass completely first, otherwise the checks on the cut ones would prove
    // nothing.
    for (const Probe& p : probe_all(r)) ASSERT_TRUE(p.result == 0 && p.value_ok);
    delete r;
  }
  // Starts at 1 because init refuses a size of 0. Cuts of 1 to 3 bytes, which don't even hold the
  // length word, still make a reader, and its gets must fail.
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    InPostcard* r = reader_over(Bytes(whole.begin(), whole.begin() + cut));
    ASSERT_NE(nullptr, r);
    for (const Probe& p : probe_all(r)) {
      EXPECT_TRUE(p.value_ok) << "cut at " << cut;
      // Without the terminator the walk can still end cleanly; shorter than
      // that, a field is either read whole or the get reports damage.
      if (cut + 1 < whole.size()) {
        // -1 would claim that the field is absent, which a reader can't know when the bytes end
        // before the card does.
        EXPECT_NE(-1, p.result) << "cut at " << cut;
      }
    }
    delete r;
  }
}

TEST_F(PostcardTest, FlippedBytesNeverCrashTheReader) {
  const Bytes whole = sample_card();
  log_set_global_level(static_cast<ERROR_LEVEL>(0));
  for (size_t at = 0; at < whole.size(); ++at) {
    // Lowest bit, highest bit and all bits. At offset 4, the first field's type 0x0c becomes 0x0d,
    // 0x8c or 0xf3; in a length word the same masks give sizes slightly or hugely wrong.
    for (unsigned char mask : {0x01, 0x80, 0xff}) {
      Bytes damaged = whole;
      damaged[at] ^= mask;
      InPostcard* r = reader_over(damaged);
      // Results are whatever the damage makes of them; what matters is that
      // nothing reads outside the bytes (AddressSanitizer) and that strings
      // and bools come out well-formed (UndefinedBehaviorSanitizer).
      for (const Probe& p : probe_all(r)) EXPECT_GE(p.result, -1) << at;
      delete r;
    }
  }
}

TEST_F(PostcardTest, NamesAndValuesFromTheWritersOwnBytes) {
  // A string field fills the buffer to every length up to its first growth
  // (the writer's first 256 bytes); then names and values are taken from
  // that field's characters, in place, and the adds grow the buffer at each
  // of their pieces in turn. Each must come out as if the caller had passed
  // a copy. A name holds at most 255 characters.
  for (unsigned int fill = 1; fill <= 255; ++fill) {
    const std::string text(fill, 'q');
    OutPostcard* w = open_writer();
    OutPostcard* copy = open_writer();
    // The stream then holds 4 + 6 + 4 + fill + 1 bytes, so a fill of 241 makes exactly 256 and
    // leaves no room, and smaller fills leave the next adds to cross the edge at another piece.
    ASSERT_EQ(0, w->addString("s", text.c_str()));
    ASSERT_EQ(0, copy->addString("s", text.c_str()));
    // The characters lie behind the 4-byte length word, the field header
    // (type, name size, "s" and its NUL) and the string's length word.
    const char* own = static_cast<const char*>(w->getBuffer()->getBuffer()) + 4 + 6 + 4;
    const std::string name = text.substr(0, fill < 255 ? fill : 255);
    ASSERT_EQ(0, w->addString(own, own));
    ASSERT_EQ(0, copy->addString(name.c_str(), text.c_str()));
    // The add before may have moved the buffer, so the pointer is taken afresh each time; the old
    // one could point to released memory.
    own = static_cast<const char*>(w->getBuffer()->getBuffer()) + 4 + 6 + 4;
    ASSERT_EQ(0, w->addBlob("b", own, fill));
    ASSERT_EQ(0, copy->addBlob("b", text.data(), fill));
    own = static_cast<const char*>(w->getBuffer()->getBuffer()) + 4 + 6 + 4;
    ASSERT_EQ(0, w->addArrayInt8(own, static_cast<int>(fill), own));
    ASSERT_EQ(0, copy->addArrayInt8(name.c_str(), static_cast<int>(fill), text.data()));
    own = static_cast<const char*>(w->getBuffer()->getBuffer()) + 4 + 6 + 4;
    ASSERT_EQ(0, w->addInt8("n", *own));  // the value is bound by reference
    ASSERT_EQ(0, copy->addInt8("n", text[0]));
    // The second writer got the same adds from separate strings, so any difference comes from
    // reading bytes that had moved. Hex text makes a mismatch readable.
    EXPECT_EQ(hex(bytes_of(copy)), hex(bytes_of(w))) << fill;
    delete w;
    delete copy;
  }
  EXPECT_TRUE(log_texts().empty());
}

TEST_F(PostcardTest, ReinitOverItsOwnBytes) {
  OutPostcard* w = open_writer();
  const int one = 1;
  w->addInt32("A", one);
  w->finalize();
  InPostcard* r = InPostcard::createInstance(w);
  // The reader owns these bytes after the takeover. Replacing its buffer would normally release
  // them, which is what makes handing them back a special case.
  const unsigned char* own = static_cast<const unsigned char*>(r->getBuffer()->getBuffer());
  const unsigned int size = r->getBuffer()->getSize();
  int v = 0;
  // A rewind over the same bytes keeps them.
  ASSERT_EQ(0, r->init(own, size));
  ASSERT_EQ(0, r->getInt32("A", v));
  EXPECT_EQ(1, v);
  // Bytes inside them cannot be kept alive apart from the rest: refused, and
  // the reader reads on as before.
  clear_log();
  EXPECT_EQ(5, r->init(own + 1, size - 1));
  EXPECT_EQ((std::vector<std::string>{"[MemoryStream] setBuffer failed 2", "[InPostcard] init failed 5"}),
            log_texts());
  // Reset so that the 1 below must come from a new read after the refused init.
  v = 0;
  ASSERT_EQ(0, r->getInt32("A", v));
  EXPECT_EQ(1, v);
  // A nested card's reader borrows: re-reading its own bytes is fine.
  delete r;
  delete w;

  r = reader_over(kExample2);
  InPostcard* card = nullptr;
  ASSERT_EQ(0, r->getCard("C", &card, 0));
  ASSERT_EQ(0, card->init(card->getBuffer()->getBuffer(), card->getBuffer()->getSize()));
  char x = 0;
  EXPECT_EQ(0, card->getInt8("x", x));
  EXPECT_EQ(5, x);
  delete card;
  delete r;
}

TEST_F(PostcardTest, ValueRunningPastTheCardsEndIsDamage) {
  // Each card's length word ends it one byte early or more, so its last
  // value runs into bytes that are not the card's, though inside the buffer.
  struct Case {
    const char* what;
    Bytes bytes;
    // By the get used: 3 from getInt32 and 4 from getString. A card ends at 4 + its length word,
    // and a value must stop before the terminator. With length 10 the end is 14, so an int at
    // 10..13 leaves no byte for the terminator and is refused.
    int result;
  } cases[] = {
      {"int32 A at 10..13 of a card ending at 12",
       {0x08, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x02, 0x00, 0x41, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, 3},
      {"int32 A over the terminator",
       {0x0a, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x02, 0x00, 0x41, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, 3},
      {"string A of 3 bytes, card ending inside it",
       {0x0b, 0x00, 0x00, 0x00, 0x13, 0x00, 0x02, 0x00, 0x41, 0x00, 0x03, 0x00, 0x00, 0x00, 0x68, 0x69,
        0x00, 0x00},
       4},
      {"string A whose length word runs past the card",
       {0x07, 0x00, 0x00, 0x00, 0x13, 0x00, 0x02, 0x00, 0x41, 0x00, 0x03, 0x00, 0x00, 0x00, 0x68, 0x69,
        0x00, 0x00},
       4},
  };
  for (const Case& c : cases) {
    InPostcard* r = reader_over(c.bytes);
    clear_log();
    int v = 7;
    const char* s = "stale";
    // Byte 4, right behind the length word, is the low byte of the first field's type and tells
    // which get suits the row.
    const int result = c.bytes[4] == FT_INT32 ? r->getInt32("A", v) : r->getString("A", &s);
    EXPECT_EQ(c.result, result) << c.what;
    EXPECT_EQ(7, v) << c.what;
    ASSERT_FALSE(log_texts().empty()) << c.what;
    // The first line shows that the walk itself rejects the value, before the get copies anything;
    // v therefore keeps its 7.
    EXPECT_EQ("[InPostcard] findName failed 101, field index 0", log_texts()[0]) << c.what;
    delete r;
  }
  // Ending exactly before the terminator is whole.
  InPostcard* r = reader_over(kExample1);
  int v = 0;
  // Length 11 puts the end at 15: the int takes 10..13 and the terminator 14, one byte more than
  // the refused length 10.
  EXPECT_EQ(0, r->getInt32("A", v));
  delete r;
}

// Opens one level per turn of a loop, so the depth adds no recursion in the test, and no more than
// two readers exist at a time.
TEST_F(PostcardTest, CardsNestedDeeplyAreWalkedLevelByLevel) {
  const unsigned int kDepth = 100000;
  const Bytes bytes = serial_test::nested_cards(kDepth);
  InPostcard* r = reader_over(bytes);
  ASSERT_NE(nullptr, r);
  unsigned int levels = 0;
  for (;;) {
    InPostcard* inner = nullptr;
    const int result = r->getCard("c", &inner, 0);
    delete r;  // the nested reader borrows the bytes, not the outer reader
    if (result != 0) {
      // The innermost card has no field "c", so the descent must end as plain absence and not as
      // damage. The current reader is already deleted here, so nothing is left to release after
      // the loop.
      EXPECT_EQ(-1, result);
      break;
    }
    r = inner;
    ++levels;
  }
  EXPECT_EQ(kDepth, levels);
  EXPECT_TRUE(log_texts().empty());
}

}  // namespace
