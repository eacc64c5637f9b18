// The named result codes of the public headers are the codes the functions
// return, and each header's describe function gives the text of each, read
// from a pool of texts folded at compile time.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "base/code_text.h"
#include "vx_loc_fw/config.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/serial.h"
#include "vx_loc_fw/sync.h"
#include "vx_loc_fw/timestamp.h"

using namespace vx_loc_fw;

namespace {

// One real failure per row: the code the call returned, the name it must
// equal, and the text the header's describe function gives for it.
struct Row {
  const char* call;
  int returned;
  int named;
  const char* text;
  const char* expected;
};

void check(const Row& row) {
  EXPECT_EQ(row.returned, row.named) << row.call;
  EXPECT_STREQ(row.text, row.expected) << row.call;
}

TEST(ResultCodeText, NamedCodesAreTheReturnedOnes) {
  std::unique_ptr<ConfigFile> config(ConfigFile::createInstance("/nonexistent/ombrix/test.conf", 1023, false));
  ASSERT_NE(config, nullptr);
  int number = 7;

  std::unique_ptr<Thread> thread(Thread::createInstance("NoBody", nullptr, false));
  ASSERT_NE(thread, nullptr);
  std::unique_ptr<BlockingQueue> queue(BlockingQueue::createInstance("Closed", false));
  ASSERT_NE(queue, nullptr);
  ASSERT_EQ(queue->close(), QUEUE_CLOSE_OK);
  int element = 1;

  TimeDiff invalid(false);
  TimeDiff interval(true);

  std::unique_ptr<OutPostcard> writer(OutPostcard::createInstance());
  ASSERT_NE(writer, nullptr);
  const int add_before_init = writer->addInt32("n", number);
  ASSERT_EQ(writer->init(), OUT_CARD_OK);
  const int values[] = {1, 2};
  const int empty_name = writer->addInt32("", number);
  const int no_count = writer->addArrayInt32("a", 0, values);
  ASSERT_EQ(writer->finalize(), OUT_CARD_OK);
  std::unique_ptr<InPostcard> reader(InPostcard::createInstance(writer.get()));
  ASSERT_NE(reader, nullptr);
  int count = 2;
  int read[2] = {};
  std::unique_ptr<InMemoryStream> stream(InMemoryStream::createInstance());
  ASSERT_NE(stream, nullptr);
  char byte = 0;

  const Row rows[] = {
      {"log_set_global_tag(nullptr)", log_set_global_tag(nullptr), LOG_SET_GLOBAL_TAG_NULL_TAG,
       log_describe_code(LOG_FN_SET_GLOBAL_TAG, LOG_SET_GLOBAL_TAG_NULL_TAG),
       "the tag is null: the global tag is unchanged"},
      {"log_set_local_level_for_tag(nullptr)", log_set_local_level_for_tag(nullptr, EL_INFO),
       LOG_SET_LOCAL_LEVEL_NULL_TAG, log_describe_code(LOG_FN_SET_LOCAL_LEVEL_FOR_TAG, 2), "the tag is null"},
      {"getInt32 on an unread file", config->getInt32("N", number), CONFIG_NOT_LOADED,
       config_describe_code(CONFIG_FN_GET_INT32, 2), "the file was not loaded"},
      {"getString on an unread file", config->getString("N", nullptr), CONFIG_NOT_LOADED,
       config_describe_code(CONFIG_FN_GET_STRING, CONFIG_NOT_LOADED), "the file was not loaded"},
      {"launch without runnable", thread->launch(), THREAD_LAUNCH_NO_RUNNABLE,
       sync_describe_code(SYNC_FN_THREAD_LAUNCH, 7), "there is no runnable: no thread was started"},
      {"join never launched", thread->join(), THREAD_JOIN_NOT_RUNNING, sync_describe_code(SYNC_FN_THREAD_JOIN, 2),
       "not running (never launched, or already joined)"},
      {"push on a closed queue", queue->push(&element), QUEUE_PUSH_CLOSED,
       sync_describe_code(SYNC_FN_QUEUE_PUSH, 3), "the queue is closed: nothing was added"},
      {"pop without element pointer", queue->pop(nullptr, TimeDiff(true), nullptr), QUEUE_POP_NULL_ELEMENT,
       sync_describe_code(SYNC_FN_QUEUE_POP, 2), "the element pointer is null"},
      {"add to an invalid interval", invalid.add_sec(1), TIMEDIFF_ADD_INVALID,
       time_describe_code(TIME_FN_TIMEDIFF_ADD, 2), "the interval is invalid: nothing changed"},
      {"add a negative amount", interval.add_msec(-1), TIMEDIFF_ADD_NEGATIVE,
       time_describe_code(TIME_FN_TIMEDIFF_ADD, 3), "the amount is negative: the interval is now invalid"},
      {"insert without name", Timestamp(true).insert_into_postcard(writer.get(), nullptr),
       TIMESTAMP_INSERT_NULL_NAME, time_describe_code(TIME_FN_TIMESTAMP_INSERT, 2), "the name is null"},
      {"add before init", add_before_init, OUT_CARD_ADD_NOT_OPEN, serial_describe_code(SERIAL_FN_OUT_CARD_ADD, 2),
       "the writer is not open (or a reader took its bytes over)"},
      {"add with an empty name", empty_name, OUT_CARD_ADD_EMPTY_NAME,
       serial_describe_code(SERIAL_FN_OUT_CARD_ADD, 4), "the name is empty"},
      {"array of no element", no_count, OUT_CARD_ARRAY_BAD_COUNT,
       serial_describe_code(SERIAL_FN_OUT_CARD_ADD_ARRAY, 7),
       "the count is not positive, or too large for the 32-bit byte count"},
      {"get of an absent field", reader->getInt32("absent", number), IN_CARD_ABSENT,
       serial_describe_code(SERIAL_FN_IN_CARD_GET, -1), "no such field"},
      {"array get of an absent field", reader->getArrayInt32("absent", &count, read), IN_CARD_ARRAY_NOT_FOUND,
       serial_describe_code(SERIAL_FN_IN_CARD_GET_ARRAY, 4), "the field is absent or could not be read"},
      {"extract nothing", stream->extract(&byte, 0), IN_STREAM_EXTRACT_NOTHING,
       serial_describe_code(SERIAL_FN_IN_STREAM_EXTRACT, 3), "the size is 0"},
  };
  for (const Row& row : rows) check(row);
}

// Every function of every header: 0 reads as success where 0 is a result,
// and a code the function never returns, or a function the header does not
// have, reads as unknown.
TEST(ResultCodeText, UnknownCodesAndFunctionsSaySo) {
  for (int f = LOG_FN_SET_GLOBAL_TAG; f <= LOG_FN_FLUSH_ALL_LOCAL_LEVEL; ++f) {
    EXPECT_STREQ(log_describe_code(static_cast<LogFunction>(f), 0), "success") << f;
    EXPECT_STREQ(log_describe_code(static_cast<LogFunction>(f), 1), "unknown code") << f;
  }
  for (int f = CONFIG_FN_GET_STRING; f <= CONFIG_FN_GET_DOUBLE_DEFAULT; ++f) {
    EXPECT_STREQ(config_describe_code(static_cast<ConfigFunction>(f), 999), "unknown code") << f;
  }
  for (int f = SYNC_FN_MUTEX_LOCK; f <= SYNC_FN_THREAD_JOIN; ++f) {
    EXPECT_STRNE(sync_describe_code(static_cast<SyncFunction>(f), 0), "unknown code") << f;
    EXPECT_STREQ(sync_describe_code(static_cast<SyncFunction>(f), -1), "unknown code") << f;
  }
  for (int f = TIME_FN_TIMEDIFF_ADD; f <= TIME_FN_TIMESTAMP_RETRIEVE; ++f) {
    EXPECT_STREQ(time_describe_code(static_cast<TimeFunction>(f), 7), "unknown code") << f;
  }
  for (int f = SERIAL_FN_OUT_STREAM_APPEND; f <= SERIAL_FN_IN_CARD_SKIP_VALUE; ++f) {
    EXPECT_STREQ(serial_describe_code(static_cast<SerialFunction>(f), 1000), "unknown code") << f;
  }
  // A code that means different things for different functions.
  EXPECT_STREQ(time_describe_code(TIME_FN_TIMESTAMP_PLUS, 4), "the sum is beyond the range");
  EXPECT_STREQ(time_describe_code(TIME_FN_TIMESTAMP_DIFFERENCE, 4), "the timestamps are of different clocks");
  EXPECT_STREQ(config_describe_code(CONFIG_FN_GET_INT32_DEFAULT, CONFIG_ABSENT), "unknown code");
  EXPECT_STREQ(log_describe_code(static_cast<LogFunction>(99), 0), "unknown code");
  EXPECT_STREQ(serial_describe_code(static_cast<SerialFunction>(-1), 0), "unknown code");
}

// The pool behind the describe functions, on a small table of its own: each
// row reads its own text, whether the text is repeated, begins another text
// or is begun by one; functions may share rows; and a code or function the
// tables do not hold reads as unknown, also where only its low 16 bits match.

constexpr CodeText kFirst[] = {
    {0, "success"}, {2, "the size is 0"}, {-1, "no such field"}, {1000, "the size is 0, or more"}};
constexpr CodeText kSecond[] = {{0, "success"}, {3, "the size"}, {2, "no such field"}};
constexpr CodeTable kTables[] = {{0, kFirst}, {1, kSecond}, {2, kFirst}};
constexpr auto kPool = pool_code_texts<kTables>();

// Refused when the pool is made: a list out of enum order, a code wider
// than 16 bits.
constexpr CodeText kWide[] = {{70000, "wide"}};
constexpr CodeTable kOutOfOrder[] = {{1, kFirst}, {0, kSecond}};
constexpr CodeTable kWideCode[] = {{0, kWide}};
static_assert(code_text_detail::tables_fit(kTables), "the fixture is a valid list");
static_assert(!code_text_detail::tables_fit(kOutOfOrder), "functions out of order are refused");
static_assert(!code_text_detail::tables_fit(kWideCode), "a code beyond 16 bits is refused");

TEST(CodeTextPool, EachRowReadsItsOwnTextAndTheRestIsUnknown) {
  const struct {
    int function;
    int code;
    const char* expected;
  } rows[] = {
      {0, 0, "success"},         {0, 2, "the size is 0"},        {0, -1, "no such field"},
      {0, 1000, "the size is 0, or more"},                       {1, 0, "success"},
      {1, 3, "the size"},        {1, 2, "no such field"},        {2, 2, "the size is 0"},
      {2, 1000, "the size is 0, or more"},                       {1, -1, "unknown code"},
      {0, 3, "unknown code"},    {0, 65536 + 2, "unknown code"}, {3, 0, "unknown code"},
      {-1, 0, "unknown code"},
  };
  for (const auto& row : rows) {
    EXPECT_STREQ(kPool.find(row.function, row.code), row.expected) << row.function << " " << row.code;
  }
  // Five distinct texts with their terminating zeros: every repeat is kept once.
  EXPECT_EQ(kPool.kTextBytes, sizeof "success" + sizeof "the size is 0" + sizeof "no such field" +
                                  sizeof "the size is 0, or more" + sizeof "the size");
}

}  // namespace
