// A GoogleTest program that ends the way OMBRIX_COUNTING_FIXTURE says, for
// the counting self-test: "die" aborts in its second case, "end-early" exits
// with status 0 there, "fail-at-exit" exits with status 3 after every case
// passed and the report was written; unset, it passes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

bool asked(const char* what) {
  const char* how = getenv("OMBRIX_COUNTING_FIXTURE");
  return how != nullptr && strcmp(how, what) == 0;
}

TEST(Fixture, First) {}

TEST(Fixture, Second) {
  if (asked("die")) abort();
  if (asked("end-early")) exit(0);
}

TEST(Fixture, Third) {}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (asked("fail-at-exit")) atexit([] { _exit(3); });
  return RUN_ALL_TESTS();
}
