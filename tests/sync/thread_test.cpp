/*
 * Checks the life cycle of a Thread: one launch, one join, and who deletes the Runnable. Body
 * counts its runs and deletions and can hold its thread inside run, which lets a test delete the
 * Thread object at a known moment. Refused calls are checked by return code and by the log lines
 * they leave.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "log_capture.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"

using namespace vx_loc_fw;
using test_support::clear_log;
using test_support::log_texts;

namespace {

using Lines = std::vector<std::string>;

// Counts runs and deletions; optionally holds its thread until released.
class Body : public Runnable {
 public:
  // The counter belongs to the test and must outlive the body, whose destructor increments it.
  explicit Body(std::atomic<int>* deleted, bool hold = false) : deleted(deleted), hold(hold) {}
  ~Body() override { deleted->fetch_add(1); }
  void run() override {
    std::unique_lock<std::mutex> lock(mutex);
    handle = pthread_self();
    ++runs;
    started = true;
    changed.notify_all();
    // Returns at once unless hold is set; otherwise the thread stays here, with the mutex given
    // up, until release.
    changed.wait(lock, [this] { return !hold; });
  }
  void wait_started() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return started; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    changed.notify_all();
  }

  std::atomic<int>* deleted;
  std::mutex mutex;
  std::condition_variable changed;
  bool hold;
  bool started = false;
  int runs = 0;
  pthread_t handle;
};

// Builds the line for a call refused because of the object's state. It expects errno 0, which is
// why SetUp resets errno.
std::string state_line(const char* tag, const char* op, int code) {
  return std::string("[") + tag + "] " + op + ": result: " + std::to_string(code) + ", errno: 0, [" + strerror(0) +
         "]";
}

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_global_level(EL_VERBOSE);
    clear_log();
    errno = 0;
  }
  void TearDown() override { log_set_global_level(static_cast<ERROR_LEVEL>(0)); }
};

}  // namespace

TEST_F(ThreadTest, RunsTheBodyOnceAndDeletesAnOwnedBody) {
  std::atomic<int> deleted{0};
  Body* body = new Body(&deleted);
  Thread* t = Thread::createInstance("Worker", body, true);
  ASSERT_NE(nullptr, t);
  ASSERT_EQ(0, t->launch());
  ASSERT_EQ(0, t->join());
  EXPECT_EQ(1, body->runs);
  EXPECT_FALSE(pthread_equal(body->handle, pthread_self()));
  // The end of run does not delete an owned body; deleting the Thread object does, so body can
  // still be read after the join.
  EXPECT_EQ(0, deleted.load());
  delete t;
  EXPECT_EQ(1, deleted.load());
  EXPECT_TRUE(log_texts().empty());
}

// A Thread serves for one launch and one join. Even after the join a second launch gives 2, and
// the four refusals leave four log lines under the default tag "Thread".
TEST_F(ThreadTest, LaunchAndJoinOutOfOrderAreRefused) {
  std::atomic<int> deleted{0};
  Body body(&deleted);
  Thread* t = Thread::createInstance(nullptr, &body, false);
  EXPECT_EQ(2, t->join());
  ASSERT_EQ(0, t->launch());
  EXPECT_EQ(2, t->launch());
  ASSERT_EQ(0, t->join());
  EXPECT_EQ(2, t->join());
  EXPECT_EQ(2, t->launch());
  delete t;
  EXPECT_EQ(0, deleted.load());
  EXPECT_EQ(1, body.runs);
  EXPECT_EQ((Lines{state_line("Thread", "join", 2), state_line("Thread", "launch", 2),
                   state_line("Thread", "join", 2), state_line("Thread", "launch", 2)}),
            log_texts());
}

TEST_F(ThreadTest, NeverLaunchedObjectDeletesAnOwnedBody) {
  std::atomic<int> deleted{0};
  delete Thread::createInstance("Idle", new Body(&deleted), true);
  EXPECT_EQ(1, deleted.load());
  Body kept(&deleted);
  // The body is not owned and lives on the stack, so the count stays at 1.
  delete Thread::createInstance("Idle", &kept, false);
  EXPECT_EQ(1, deleted.load());
}

TEST_F(ThreadTest, WithoutARunnableNothingIsStarted) {
  Thread* t = Thread::createInstance("Empty", nullptr, true);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(7, t->launch());
  EXPECT_EQ(2, t->join());
  delete t;
  Lines lines = log_texts();
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("[Empty] ThreadImpl: result: 2", lines[0]);
  EXPECT_EQ("[Empty] launch: result: 7, errno: " + std::to_string(EINVAL) + ", [" + strerror(EINVAL) + "]",
            lines[1]);
}

// Although the object owns its body, deleting it while the thread runs leaves the body undeleted,
// because the thread is still using it.
TEST_F(ThreadTest, DeletingARunningObjectLeavesItsBodyAlone) {
  std::atomic<int> deleted{0};
  Body* body = new Body(&deleted, true);
  Thread* t = Thread::createInstance("Busy", body, true);
  ASSERT_EQ(0, t->launch());
  // Makes sure that the thread is inside run and has stored its handle, which the join below
  // needs.
  body->wait_started();
  delete t;
  EXPECT_EQ((Lines{"[Busy] ~ThreadImpl: thread is probably still running"}), log_texts());
  EXPECT_EQ(0, deleted.load());
  // The object is gone; end the thread and collect it by its own handle.
  body->release();
  // The thread must have ended before the body is deleted, since run still uses its mutex on the
  // way out.
  ASSERT_EQ(0, pthread_join(body->handle, nullptr));
  delete body;
  EXPECT_EQ(1, deleted.load());
}
