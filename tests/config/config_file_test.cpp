/*
 * Checks which settings files ConfigFile accepts, what it logs when it refuses one, and what its
 * lookups return and leave in their outputs. Most tests run a table of rows: the row's text is
 * written to a file, open_config loads it, and lookups are made on the resulting object. A load
 * can fail and still give an object, so isLoaded is checked before the results mean anything. The
 * captured log is shared, so it is cleared before a step whose lines are compared, usually as a
 * complete list, where one extra line fails the test too.
 */
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config_test_files.h"
#include "log_capture.h"
#include "vx_loc_fw/config.h"
#include "vx_loc_fw/log.h"

using config_test::write_file;
using test_support::log_texts;
using vx_loc_fw::ConfigFile;

namespace {

// How the adaptor reads its one setting.
const unsigned int kAdaptorMaxLine = 1023;
const char* const kAdaptorKey = "USE_KEL_FIX_WITH_GPS_CONTENT";
// Placed in the output before a lookup. It differs from the default 0 and from the setting 1, so a
// variable left alone can be told from one that was written.
const int kFixTypeUnread = 2;

// The caller owns the object. A file that cannot be loaded still gives an object, one whose
// isLoaded is false; a null pointer means that there is no object at all.
std::unique_ptr<ConfigFile> open_config(const std::string& path,
                                        unsigned int maxLineLength = kAdaptorMaxLine,
                                        bool verbose = false) {
  return std::unique_ptr<ConfigFile>(
      ConfigFile::createInstance(path.c_str(), maxLineLength, verbose));
}

std::string text_of_length(size_t length) { return std::string(length, 'x'); }

// The middle of a load failure line, placed between load_line_prefix and load_line_suffix. On
// Linux, ENOENT gives "2][No such file or directory".
std::string errno_part(int err) { return std::to_string(err) + "][" + strerror(err); }

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // At the verbose level the trace lines are captured as well, which the last test needs and
    // which lets the other tests notice unexpected output.
    vx_loc_fw::log_set_global_level(vx_loc_fw::EL_VERBOSE);
    test_support::clear_log();
  }
  void TearDown() override {
    // The level is global to the process and would otherwise stay in force for whatever runs next.
    vx_loc_fw::log_set_global_level(static_cast<vx_loc_fw::ERROR_LEVEL>(0));
  }
};

struct GrammarCase {
  const char* label;
  std::string content;
  const char* name;
  // When false, the lookup must report an absent name, and the value column is not used.
  bool present;
  std::string value;
};

// Quotes are removed only when the value both starts and ends with one: "a"b" in quotes becomes
// a"b, while ab" keeps its quote. With the maximum of 1023, a line may take up 1022 bytes
// including its newline: "k=" and 1019 characters make 1021, plus one. A last line without a
// newline may use all 1022 for text.
TEST_F(ConfigFileTest, LoadedFilesAnswerStringLookups) {
  const GrammarCase cases[] = {
      {"plain pair", "a=1\n", "a", true, "1"},
      {"white space and CRLF", " \t a \t=\t 1 2  \r\n", "a", true, "1 2"},
      {"tab before the equal, indented", "\tkey\t= v\n", "key", true, "v"},
      {"comments and blank lines", "# x=1\n\n   \n  # y=2\r\nkey=v\n", "x", false, ""},
      {"empty file", "", "a", false, ""},
      {"empty string in quotes", "k=\"\"\n", "k", true, ""},
      {"blanks kept inside quotes", "k=\" a b \"\n", "k", true, " a b "},
      {"quotes inside the value stay", "k=\"a\"b\"\n", "k", true, "a\"b"},
      {"closing quote only is kept", "k=ab\"\n", "k", true, "ab\""},
      {"equal and hash belong to the value", "k = a=b # c\n", "k", true, "a=b # c"},
      {"second equal starts the value", "k==x\n", "k", true, "=x"},
      {"dash and underscore in names", "my-key_2=v\n", "my-key_2", true, "v"},
      {"names are case-sensitive", "Name=1\n", "name", false, ""},
      {"last line wins", "k=1\nother=3\nk=2\n", "k", true, "2"},
      {"bytes >= 0x80 in a value", "k=caf\xc3\xa9 \xff\n", "k", true, "caf\xc3\xa9 \xff"},
      {"last line without newline", "a=1\nk=v", "k", true, "v"},
      {"short last line after a long one", "long=" + text_of_length(600) + "\nk=v", "k", true, "v"},
      {"longest line: 1021 characters and newline", "k=" + text_of_length(1019) + "\n", "k", true,
       text_of_length(1019)},
      {"longest last line: 1022 characters", "a=1\nk=" + text_of_length(1020), "k", true,
       text_of_length(1020)},
  };
  // One call per row, so a failed ASSERT ends only that row.
  auto check = [&](const GrammarCase& c) {
    SCOPED_TRACE(c.label);
    test_support::clear_log();
    std::unique_ptr<ConfigFile> config = open_config(write_file(c.content));
    ASSERT_NE(nullptr, config);
    ASSERT_TRUE(config->isLoaded());
    // The preset shows that an absent name sets the pointer to null instead of leaving it alone.
    const char* value = "untouched";
    if (c.present) {
      ASSERT_EQ(0, config->getString(c.name, &value));
      // Compares the characters, since the expected side is a std::string. The pointer comes from
      // getString and is not freed here, so it is used while config is still alive.
      EXPECT_EQ(c.value, value);
    } else {
      // 1000 means that the name is absent. It is an ordinary answer and not a failure, so nothing
      // is logged for it.
      EXPECT_EQ(1000, config->getString(c.name, &value));
      EXPECT_EQ(nullptr, value);
    }
    // Indexing the list is valid here because gtest evaluates the streamed message only when the
    // expectation fails, that is, when there is a first element.
    EXPECT_TRUE(log_texts().empty()) << log_texts()[0];
  };
  for (const GrammarCase& c : cases) check(c);
}

struct LoadFailureCase {
  const char* label;
  std::string content;
  // 110 for a line that cannot begin a name, 111 for a name not followed by an equal sign, 112 for
  // a missing value or an unclosed quote, 101 for a line that is too long or holds a NUL byte.
  int code;
  int line;
};

// The length rows are one byte past the longest lines accepted above: "k=", 1020 characters and a
// newline make 1023. Rows with NUL bytes give their length explicitly, because a string built from
// the literal alone would end at the first one. In the "evil" row, 3 + 1 + 1019 = 1023 bytes come
// before the name, so it starts exactly where a second read would.
TEST_F(ConfigFileTest, MalformedFilesAreNotLoaded) {
  const LoadFailureCase cases[] = {
      {"starts with equal", "=1\n", 110, 1},
      {"starts with a digit", "a=1\n1abc=2\n", 110, 2},
      {"starts with a byte >= 0x80", "\xc3\xa9t\xc3\xa9=1\n", 110, 1},
      {"byte >= 0x80 inside the name", "caf\xc3\xa9=1\n", 111, 1},
      {"no equal", "a=1\n# c\nnoequal\n", 111, 3},
      {"blank inside the name", "my key=1\n", 111, 1},
      {"nothing after the equal", "a=1\nk=\n", 112, 2},
      {"only blanks after the equal", "k = \t\r\n", 112, 1},
      {"unterminated quote", "k=\"abc\n", 112, 1},
      {"single quote", "k=\"\n", 112, 1},
      {"line of 1022 characters", "k=" + text_of_length(1020) + "\n", 101, 1},
      {"last line of 1023 characters", "a=1\nk=" + text_of_length(1021), 101, 2},
      {"NUL byte inside a line", std::string("a=1\0b=2\nc=3\n", 12), 101, 1},
      {"NUL byte starting a line", std::string("a=1\n\0b=2\n", 9), 101, 2},
      // Without the check the bytes after the first buffer-full would be
      // read as a line of their own and define "evil".
      {"NUL byte in a long line", "a=1" + std::string(1, '\0') + text_of_length(1019) + "evil=1\n",
       101, 1},
      // The last line has no newline after it: the bytes after the NUL must
      // not be dropped silently there either.
      {"NUL byte in the last line", std::string("a=1\nB=2\0junk", 13), 101, 2},
      {"NUL byte starting the last line", std::string("a=1\n\0B=5", 9), 101, 2},
      {"NUL byte ending the last line", std::string("a=1\0", 4), 101, 1},
      {"file of one NUL byte", std::string("\0", 1), 101, 1},
  };
  auto check = [&](const LoadFailureCase& c) {
    SCOPED_TRACE(c.label);
    test_support::clear_log();
    const std::string path = write_file(c.content);
    std::unique_ptr<ConfigFile> config = open_config(path);
    ASSERT_NE(nullptr, config);
    EXPECT_FALSE(config->isLoaded());
    int code = 0, line = 0;
    // An ASSERT, because code and line are filled in by this call and the comparisons below mean
    // nothing if no failure line was found.
    ASSERT_TRUE(config_test::captured_load_failure(path, code, line));
    EXPECT_EQ(c.code, code);
    EXPECT_EQ(c.line, line);
    // Pairs read before the bad line are kept (and freed) but not served.
    const char* value = nullptr;
    EXPECT_EQ(2, config->getString("a", &value));
    EXPECT_EQ(2, config->getString("evil", &value));
  };
  for (const LoadFailureCase& c : cases) check(c);
}

TEST_F(ConfigFileTest, FilesThatCannotBeReadReportTheStep) {
  const std::string existing = write_file("a=1\n");
  struct Case {
    const char* label;
    // A plain pointer, so that one row can pass null. The others point into the strings declared
    // below, which therefore have to live as long as the table.
    const char* path;
    // Only the last two rows vary this. Their file is valid, so the refusal with code 4 comes from
    // the length alone.
    unsigned int maxLineLength;
    // The start of the expected log line, not all of it; the check compares only that many
    // characters.
    std::string expected;
  };
  const std::string missing = config_test::temp_dir() + "/missing.conf";
  const std::string& dir = config_test::temp_dir();
  // Only a regular file is read, and only one of a size a settings file can
  // have: a FIFO without a writer would hold the open for ever, a device
  // may never end.
  const std::string fifo = config_test::temp_dir() + "/fifo.conf";
  const std::string huge = config_test::temp_dir() + "/huge.conf";
  // mkfifo fails when the name exists, so a FIFO left by an interrupted run has to go first.
  unlink(fifo.c_str());
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const int huge_fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(huge_fd, 0);
  // Extends the empty file to one byte over the limit without writing any data, so the size check
  // is met at its edge and the test stays quick.
  ASSERT_EQ(0, ftruncate(huge_fd, static_cast<off_t>(vx_loc_fw::kConfigLargestFileBytes) + 1));
  close(huge_fd);
  const char* device = "/dev/zero";
  const Case cases[] = {
      {"null path", nullptr, kAdaptorMaxLine, config_test::load_line_prefix(2, "(null)")},
      {"missing file", missing.c_str(), kAdaptorMaxLine,
       config_test::load_line_prefix(3, missing) + errno_part(ENOENT) +
           config_test::load_line_suffix(0)},
      {"directory", dir.c_str(), kAdaptorMaxLine,
       config_test::load_line_prefix(3, dir) + errno_part(EISDIR) + config_test::load_line_suffix(0)},
      {"FIFO without a writer", fifo.c_str(), kAdaptorMaxLine,
       config_test::load_line_prefix(3, fifo) + errno_part(EINVAL) + config_test::load_line_suffix(0)},
      {"character device", device, kAdaptorMaxLine,
       config_test::load_line_prefix(3, device) + errno_part(EINVAL) + config_test::load_line_suffix(0)},
      {"larger than any settings file", huge.c_str(), kAdaptorMaxLine,
       config_test::load_line_prefix(3, huge) + errno_part(EFBIG) + config_test::load_line_suffix(0)},
      // The line buffer size must fit fgets's int.
      {"maximum line length wraps", existing.c_str(), UINT_MAX,
       config_test::load_line_prefix(4, existing)},
      {"buffer size beyond INT_MAX", existing.c_str(), static_cast<unsigned int>(INT_MAX),
       config_test::load_line_prefix(4, existing)},
  };
  auto check = [&](const Case& c) {
    SCOPED_TRACE(c.label);
    test_support::clear_log();
    // A blocking open would never return: the alarm ends the program instead.
    alarm(20);
    ConfigFile* config = ConfigFile::createInstance(c.path, c.maxLineLength, false);
    // Cancels the pending alarm. Left running, it would end the program up to 20 seconds later, in
    // the middle of some other test.
    alarm(0);
    ASSERT_NE(nullptr, config);
    EXPECT_FALSE(config->isLoaded());
    int value = kFixTypeUnread;
    // On an object that is not loaded, the default is not applied either: the result is 2 and the
    // output keeps its old content.
    EXPECT_EQ(2, config->get_PZ_Int32Default(kAdaptorKey, value, 0));
    EXPECT_EQ(kFixTypeUnread, value);
    delete config;

    std::vector<std::string> texts = log_texts();
    // One line from the load and one from the lookup. This is an ASSERT because both elements are
    // indexed next.
    ASSERT_EQ(2u, texts.size());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(0u, texts[0].rfind(c.expected, 0)) << texts[0];
    // Line number 0 says that the load failed before a line was read.
    EXPECT_NE(std::string::npos, texts[0].find(config_test::load_line_suffix(0))) << texts[0];
    EXPECT_EQ(std::string("[ConfigFile] getInt32 failed [") + kAdaptorKey + "] 2", texts[1]);
  };
  for (const Case& c : cases) check(c);
  unlink(fifo.c_str());
  unlink(huge.c_str());
}

// Root reads files whatever their mode, so as root the reading runs in a
// child that has given up root for the unprivileged user.
TEST_F(ConfigFileTest, FileWithoutReadPermission) {
  const std::string path = write_file("a=1\n");
  ASSERT_EQ(0, chmod(path.c_str(), 0));
  // Gives a bool instead of using expectations, because it may run in the forked child: a failure
  // recorded there would stay in the child's memory and not reach this process.
  const auto refused = [&path] {
    std::unique_ptr<ConfigFile> config = open_config(path);
    return !config->isLoaded() &&
           test_support::logged(config_test::load_line_prefix(3, path) + errno_part(EACCES) +
                                config_test::load_line_suffix(0));
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(refused());
    return;
  }
  const std::string dir = path.substr(0, path.rfind('/'));
  // The unprivileged user must be able to pass through the directory. Otherwise the open would
  // fail with the same EACCES because of the directory, and the file's own mode would go untested.
  ASSERT_EQ(0, chmod(dir.c_str(), 0755));
  const uid_t kNobody = 65534;
  pid_t pid = fork();
  ASSERT_NE(-1, pid);
  if (pid == 0) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups, so the user id goes last.
    const bool dropped = setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
    // Reports through the exit status: 0 refused as expected, 1 not refused or logged differently,
    // 2 still privileged. _exit leaves out the exit handlers and the buffered output that the
    // child inherited from the test program.
    _exit(!dropped ? 2 : refused() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(2, WEXITSTATUS(status)) << "the child could not give up root";
  EXPECT_EQ(0, WEXITSTATUS(status)) << "the unprivileged child read the file, or logged something else";
}

struct AdaptorCase {
  const char* label;
  std::string content;
  // 0 when the number was taken or the name is absent, 1 when a negative number was replaced by
  // the default, otherwise the code of the failed conversion, with the output unchanged.
  int result;
  int value;
  int loggedCode;  // 0: nothing logged
};

// The adaptor's sequence: createInstance(path, 1023, false), isLoaded(), then
// get_PZ_Int32Default with its setting variable holding 2 and the default 0.
TEST_F(ConfigFileTest, AdaptorSettingLookup) {
  const std::string key = kAdaptorKey;
  // The limits of a 32-bit integer are themselves refused, so 2147483646 is the largest number
  // taken. At the other end, -2147483647 still converts and, being negative, gives 1 and the
  // default, whereas -2147483648 gives 102. A blank before the number is accepted and one after it
  // is not, which only quotes can bring about, since blanks outside them are trimmed.
  const AdaptorCase cases[] = {
      {"name absent", "OTHER=1\n", 0, 0, 0},
      {"one", key + "=1\n", 0, 1, 0},
      {"one in quotes", key + " = \"1\"\r\n", 0, 1, 0},
      {"zero", key + "=0\n", 0, 0, 0},
      {"plus sign", key + "=+7\n", 0, 7, 0},
      {"last line wins", key + "=1\n" + key + "=0\n", 0, 0, 0},
      {"minus one", key + "=-1\n", 1, 0, 0},
      {"blank before the number in quotes", key + "=\" 12\"\n", 0, 12, 0},
      {"blank after the number in quotes", key + "=\"12 \"\n", 104, kFixTypeUnread, 104},
      {"letters", key + "=abc\n", 104, kFixTypeUnread, 104},
      {"remark after the number", key + "=1 # remark\n", 104, kFixTypeUnread, 104},
      {"hexadecimal", key + "=0x10\n", 104, kFixTypeUnread, 104},
      {"empty string", key + "=\"\"\n", 101, kFixTypeUnread, 101},
      {"largest accepted", key + "=2147483646\n", 0, 2147483646, 0},
      {"smallest accepted", key + "=-2147483647\n", 1, 0, 0},
      {"INT32_MAX", key + "=2147483647\n", 102, kFixTypeUnread, 102},
      {"INT32_MIN", key + "=-2147483648\n", 102, kFixTypeUnread, 102},
      // On a 64-bit long these convert without error and must still be refused.
      {"INT32_MAX + 1", key + "=2147483648\n", 102, kFixTypeUnread, 102},
      {"INT32_MIN - 1", key + "=-2147483649\n", 102, kFixTypeUnread, 102},
      {"2^32 + 1, which a cut to 32 bits makes 1", key + "=4294967297\n", 102, kFixTypeUnread, 102},
      {"beyond long", key + "=99999999999999999999\n", 102, kFixTypeUnread, 102},
  };
  auto check = [&](const AdaptorCase& c) {
    SCOPED_TRACE(c.label);
    test_support::clear_log();
    // The leading comment line puts the setting on the second line or later, so each lookup also
    // depends on comments being skipped.
    std::unique_ptr<ConfigFile> config = open_config(write_file("# fix type\n" + c.content));
    ASSERT_NE(nullptr, config);
    ASSERT_TRUE(config->isLoaded());
    int value = kFixTypeUnread;
    EXPECT_EQ(c.result, config->get_PZ_Int32Default(kAdaptorKey, value, 0));
    EXPECT_EQ(c.value, value);
    std::vector<std::string> expected;
    if (c.loggedCode != 0) {
      // The line names getInt32 although the caller used get_PZ_Int32Default, so the log does not
      // tell which form was called.
      expected.push_back("[ConfigFile] getInt32 failed [" + key + "] " +
                         std::to_string(c.loggedCode));
    }
    EXPECT_EQ(expected, log_texts());
  };
  for (const AdaptorCase& c : cases) check(c);
}

TEST_F(ConfigFileTest, DefaultAndRangeForms) {
  // The three forms differ in what they replace by the default. kDefault does so only for an
  // absent name, kPZ also for a negative number, and kPNZ for zero as well.
  enum Form { kDefault, kPZ, kPNZ };
  struct Case {
    const char* label;
    Form form;
    const char* content;
    // What the variable holds before the call matters when the conversion fails, because the range
    // check then looks at this old content. With "abc" and -5, kPZ finds a negative number, stores
    // 9 and returns 1. With "abc" and 5, kPNZ finds nothing to replace and returns 104.
    int preset;
    // Stored for an absent name without a range check: kPZ hands out -4 and still returns 0.
    int defaultValue;
    int result;
    int value;
  };
  const Case cases[] = {
      {"Default: absent stores the default", kDefault, "x=1\n", 5, 9, 0, 9},
      {"Default: found", kDefault, "K=4\n", 5, 9, 0, 4},
      {"Default: failure keeps the value", kDefault, "K=abc\n", -5, 9, 104, -5},
      {"PZ: absent stores even a negative default", kPZ, "x=1\n", 5, -4, 0, -4},
      {"PZ: failure with negative content gives the default", kPZ, "K=abc\n", -5, 9, 1, 9},
      {"PNZ: zero gives the default", kPNZ, "K=0\n", 5, 9, 1, 9},
      {"PNZ: positive", kPNZ, "K=3\n", 5, 9, 0, 3},
      {"PNZ: failure with zero content gives the default", kPNZ, "K=abc\n", 0, 9, 1, 9},
      {"PNZ: failure with positive content keeps it", kPNZ, "K=abc\n", 5, 9, 104, 5},
  };
  auto check = [&](const Case& c) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<ConfigFile> config = open_config(write_file(c.content));
    ASSERT_TRUE(config->isLoaded());
    int value = c.preset;
    int result = c.form == kDefault ? config->getInt32Default("K", value, c.defaultValue)
                 : c.form == kPZ    ? config->get_PZ_Int32Default("K", value, c.defaultValue)
                                    : config->get_PNZ_Int32Default("K", value, c.defaultValue);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.value, value);
  };
  for (const Case& c : cases) check(c);
}

TEST_F(ConfigFileTest, DoubleLookups) {
  struct Case {
    const char* label;
    const char* content;
    int result;
    double value;
    bool conversionError;
  };
  // A range error alone does not refuse a number. 1e-310 is stored, as it is still representable,
  // while 1e999 overflows and 1e-999 comes down to zero, and both give 102.
  const Case cases[] = {
      {"decimal", "D=1.5\n", 0, 1.5, false},
      {"exponent and sign", "D = -2.5e3\n", 0, -2500.0, false},
      {"blank before it in quotes", "D=\" 3.25\"\n", 0, 3.25, false},
      {"absent", "x=1\n", 1000, 7.0, false},
      {"empty string", "D=\"\"\n", 101, 7.0, false},
      {"too large", "D=1e999\n", 102, 7.0, true},
      {"too large negative", "D=-1e999\n", 102, 7.0, true},
      {"too small", "D=1e-999\n", 102, 7.0, true},
      // strtod reports ERANGE for these although they are exact enough.
      {"subnormal", "D=1e-310\n", 0, 1e-310, false},
      {"smallest subnormal", "D=4.9e-324\n", 0, 4.9e-324, false},
      {"negative subnormal", "D=-1e-310\n", 0, -1e-310, false},
      {"text after the number", "D=1.5x\n", 103, 7.0, false},
  };
  auto check = [&](const Case& c) {
    SCOPED_TRACE(c.label);
    test_support::clear_log();
    std::unique_ptr<ConfigFile> config = open_config(write_file(c.content));
    ASSERT_TRUE(config->isLoaded());
    // Must still be here after a failed lookup, and also after one for an absent name.
    double value = 7.0;
    EXPECT_EQ(c.result, config->getDouble("D", value));
    EXPECT_EQ(c.value, value);
    std::vector<std::string> expected;
    // A number out of range logs two lines in this order: first the conversion error with ERANGE,
    // then the failed lookup. Trailing text, as in "1.5x", logs only the second.
    if (c.conversionError) {
      expected.push_back("[ConfigFile] conversion error [" + std::to_string(ERANGE) + "] [" +
                         strerror(ERANGE) + "]");
    }
    if (c.result != 0 && c.result != 1000) {
      expected.push_back("[ConfigFile] getDouble failed [D] " + std::to_string(c.result));
    }
    EXPECT_EQ(expected, log_texts());
  };
  for (const Case& c : cases) check(c);
  std::unique_ptr<ConfigFile> config = open_config(write_file("x=1\n"));
  double value = 7.0;
  // The same absent name that gave 1000 and left 7.0 alone in getDouble gives 0 here and stores
  // the default.
  EXPECT_EQ(0, config->getDoubleDefault("D", value, 0.25));
  EXPECT_EQ(0.25, value);
}

TEST_F(ConfigFileTest, StringCopies) {
  std::unique_ptr<ConfigFile> config = open_config(write_file("s = text\n"));
  ASSERT_TRUE(config->isLoaded());
  const char* stored = nullptr;
  ASSERT_EQ(0, config->getString("s", &stored));

  const char* copy = "untouched";
  ASSERT_EQ(0, config->getStringDup("s", &copy, "dflt"));
  EXPECT_STREQ("text", copy);
  // A different address shows that this is a copy and not the object's own text. The caller owns
  // it and releases it with delete[].
  EXPECT_NE(stored, copy);
  delete[] copy;

  copy = "untouched";
  // With no default to copy, an absent name gives 1000 and a null pointer, so there is nothing to
  // release.
  EXPECT_EQ(1000, config->getStringDup("absent", &copy, nullptr));
  EXPECT_EQ(nullptr, copy);

  const char* fallback = "dflt";
  ASSERT_EQ(0, config->getStringDup("absent", &copy, fallback));
  EXPECT_STREQ("dflt", copy);
  // The default is copied too, not passed through. A caller can therefore use delete[] after any
  // successful call without knowing where the text came from.
  EXPECT_NE(fallback, copy);
  delete[] copy;
  EXPECT_TRUE(log_texts().empty());
}

// Each lookup refuses an unloaded object, a null name and a null output with
// its own line, and leaves the outputs as they were.
TEST_F(ConfigFileTest, ArgumentAndStateErrors) {
  std::unique_ptr<ConfigFile> unloaded = open_config(config_test::temp_dir() + "/missing.conf");
  std::unique_ptr<ConfigFile> loaded = open_config(write_file("k=1\nd=1.5\n"));
  ASSERT_TRUE(loaded->isLoaded());

  const char* const untouched = "untouched";
  // The lambdas below capture these three by reference, so one set of variables shows whether any
  // of the calls wrote to its output.
  const char* text = untouched;
  int number = 5;
  double real = 5.0;
  struct Op {
    // The name in the log line, which can differ from the function called: the default and range
    // forms report as getInt32 or getDouble.
    const char* logName;
    // Takes the object and the name as arguments, so one entry can be run both on the unloaded
    // object and with a null name.
    std::function<int(ConfigFile&, const char*)> call;
  };
  const Op ops[] = {
      {"getString", [&](ConfigFile& c, const char* n) { return c.getString(n, &text); }},
      {"getStringDup", [&](ConfigFile& c, const char* n) { return c.getStringDup(n, &text, "d"); }},
      {"getInt32", [&](ConfigFile& c, const char* n) { return c.getInt32(n, number); }},
      {"getInt32", [&](ConfigFile& c, const char* n) { return c.getInt32Default(n, number, 1); }},
      {"getInt32",
       [&](ConfigFile& c, const char* n) { return c.get_PZ_Int32Default(n, number, 1); }},
      {"getInt32",
       [&](ConfigFile& c, const char* n) { return c.get_PNZ_Int32Default(n, number, 1); }},
      {"getDouble", [&](ConfigFile& c, const char* n) { return c.getDouble(n, real); }},
      {"getDouble", [&](ConfigFile& c, const char* n) { return c.getDoubleDefault(n, real, 1.0); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.logName);
    test_support::clear_log();
    EXPECT_EQ(2, op.call(*unloaded, "k"));
    // Without a name to show, the log line leaves out the brackets: "failed 3" instead of "failed
    // [k] 2".
    EXPECT_EQ(3, op.call(*loaded, nullptr));
    const std::vector<std::string> expected = {
        std::string("[ConfigFile] ") + op.logName + " failed [k] 2",
        std::string("[ConfigFile] ") + op.logName + " failed 3"};
    EXPECT_EQ(expected, log_texts());
    // Compares the addresses and not the characters, so even a pointer to an equal text would
    // fail.
    EXPECT_EQ(untouched, text);
    EXPECT_EQ(5, number);
    EXPECT_EQ(5.0, real);
  }

  test_support::clear_log();
  // Only the string lookups can be given a null output. The numeric ones take theirs by reference,
  // so they have no such case.
  EXPECT_EQ(4, loaded->getString("k", nullptr));
  EXPECT_EQ(4, loaded->getStringDup("k", nullptr, "d"));
  const std::vector<std::string> expected = {"[ConfigFile] getString failed [k] 4",
                                             "[ConfigFile] getStringDup failed [k] 4"};
  EXPECT_EQ(expected, log_texts());
}

TEST_F(ConfigFileTest, VerboseTracesEveryLine) {
  std::unique_ptr<ConfigFile> config =
      open_config(write_file("# c\n\n  a = \"x y\"  \n"), kAdaptorMaxLine, true);
  ASSERT_TRUE(config->isLoaded());
  // Line numbers count skipped lines as well. The trimmed line still shows the quotes, and the
  // value line shows the text as a lookup would return it. The numbers appear only in the messages
  // about skipping, not in those for a kept pair.
  const std::vector<std::string> expected = {"[ConfigFile] line trimed [# c]",
                                             "[ConfigFile] Line[1], skip comment line",
                                             "[ConfigFile] line trimed []",
                                             "[ConfigFile] Line[2], skip empty line",
                                             "[ConfigFile] line trimed [a = \"x y\"]",
                                             "[ConfigFile] name [a]",
                                             "[ConfigFile] value [x y]"};
  EXPECT_EQ(expected, log_texts());
}

}  // namespace
