#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "pthread_faults.h"
#include "vx_loc_fw/log.h"
#include "vx_loc_fw/sync.h"

using namespace vx_loc_fw;
using test_support::clear_log;
using test_support::log_texts;

namespace {

std::string err_text(int e) { return std::string(strerror(e)); }

class MutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_global_level(EL_VERBOSE);
    clear_log();
  }
  void TearDown() override {
    test_support::clear_pthread_faults();
    log_set_global_level(static_cast<ERROR_LEVEL>(0));
  }
};

}  // namespace

TEST_F(MutexTest, VerboseTraceOfOneLockAndUnlock) {
  std::unique_ptr<Mutex> quiet(Mutex::createInstance(nullptr, false));
  ASSERT_EQ(0, quiet->lock());
  ASSERT_EQ(0, quiet->unlock());
  EXPECT_TRUE(log_texts().empty());

  std::unique_ptr<Mutex> m(Mutex::createInstance("Cache", true));
  ASSERT_EQ(0, m->lock());
  ASSERT_EQ(0, m->unlock());
  EXPECT_EQ((std::vector<std::string>{"[Cache] lock: about to lock", "[Cache] lock: just acquired",
                                      "[Cache] lock: just released"}),
            log_texts());
}

TEST_F(MutexTest, RelockingAndForeignUnlockFailWithoutBlocking) {
  std::unique_ptr<Mutex> m(Mutex::createInstance(nullptr, false));
  ASSERT_EQ(0, m->lock());
  EXPECT_EQ(1, m->lock());
  int foreign = -1;
  std::thread([&] { foreign = m->unlock(); }).join();
  EXPECT_EQ(1, foreign);
  EXPECT_EQ(0, m->unlock());
  EXPECT_EQ(1, m->unlock());
  EXPECT_EQ((std::vector<std::string>{
                "[Mutex] lock: pthread_mutex_lock return code: " + std::to_string(EDEADLK) + ", [" +
                    err_text(EDEADLK) + "]",
                "[Mutex] unlock: pthread_mutex_unlock error: " + std::to_string(EPERM) + ", [" +
                    err_text(EPERM) + "]",
                "[Mutex] unlock: pthread_mutex_unlock error: " + std::to_string(EPERM) + ", [" +
                    err_text(EPERM) + "]"}),
            log_texts());
}

TEST_F(MutexTest, DestroyingALockedMutexIsReported) {
  Mutex* m = Mutex::createInstance("Held", false);
  ASSERT_EQ(0, m->lock());
  test_support::fail_pthread_call(test_support::PthreadCall::MutexDestroy, EBUSY);
  delete m;
  EXPECT_EQ((std::vector<std::string>{"[Held] ~MutexImpl: pthread_mutex_destroy rc: " + std::to_string(EBUSY) +
                                      ", [" + err_text(EBUSY) + "]"}),
            log_texts());
}

TEST_F(MutexTest, FailedSetUpIsLoggedWithItsStepAndLeavesAnInertMutex) {
  struct Case {
    test_support::PthreadCall call;
    int step;
    bool usable;
  } cases[] = {
      {test_support::PthreadCall::MutexattrInit, 2, false},
      {test_support::PthreadCall::MutexattrSettype, 3, false},
      {test_support::PthreadCall::MutexInit, 4, false},
      {test_support::PthreadCall::MutexattrDestroy, 5, true},
  };
  for (const Case& c : cases) {
    clear_log();
    test_support::fail_pthread_call(c.call, ENOMEM);
    std::unique_ptr<Mutex> m(Mutex::createInstance("Setup", false));
    ASSERT_NE(nullptr, m);
    std::vector<std::string> texts = log_texts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("[Setup] MutexImpl: result: " + std::to_string(c.step) + ", error: " + std::to_string(ENOMEM) +
                  ", [" + err_text(ENOMEM) + "]",
              texts[0]);
    EXPECT_EQ(c.usable ? 0 : 1, m->lock()) << c.step;
    EXPECT_EQ(c.usable ? 0 : 1, m->unlock()) << c.step;
  }
}

TEST_F(MutexTest, AutoLockHoldsForItsScope) {
  std::unique_ptr<Mutex> m(Mutex::createInstance(nullptr, false));
  {
    AutoLock lock(m.get(), nullptr);
    EXPECT_EQ(0, lock.ZeroIfLocked());
    int foreign_unlock = -1;
    std::thread([&] { foreign_unlock = m->unlock(); }).join();
    EXPECT_EQ(1, foreign_unlock);  // held by this thread
    clear_log();
  }
  // Released: another thread can take it.
  int taken = -1;
  std::thread([&] {
    AutoLock lock(m.get(), "Other");
    taken = lock.ZeroIfLocked();
  }).join();
  EXPECT_EQ(0, taken);
  EXPECT_TRUE(log_texts().empty());
}

TEST_F(MutexTest, AutoLockFailuresAreReportedUnderItsName) {
  {
    AutoLock lock(nullptr, nullptr);
    EXPECT_EQ(1, lock.ZeroIfLocked());
  }
  EXPECT_EQ((std::vector<std::string>{"[AutoLock] AutoLock: lock error: 2", "[AutoLock] AutoLock: unlock error: 2"}),
            log_texts());

  // A nested AutoLock on a mutex this thread already holds fails, and its
  // end must not release the outer hold.
  std::unique_ptr<Mutex> m(Mutex::createInstance("M", false));
  AutoLock outer(m.get(), "Outer");
  ASSERT_EQ(0, outer.ZeroIfLocked());
  clear_log();
  {
    AutoLock inner(m.get(), "Inner");
    EXPECT_EQ(1, inner.ZeroIfLocked());
  }
  EXPECT_EQ(2u, log_texts().size());
  EXPECT_EQ("[Inner] AutoLock: lock error: 3", log_texts()[1]);
  int other_thread_lock = -1;
  std::thread([&] {
    // Still held by this thread, so a foreign unlock fails.
    other_thread_lock = m->unlock();
  }).join();
  EXPECT_EQ(1, other_thread_lock);
}

TEST_F(MutexTest, AutoLockReportsAFailedUnlock) {
  struct BrokenUnlock : Mutex {
    int lock() override { return 0; }
    int unlock() override { return 1; }
  } broken;
  { AutoLock lock(&broken, "Broken"); }
  EXPECT_EQ((std::vector<std::string>{"[Broken] AutoLock: unlock error: 3"}), log_texts());
}

TEST_F(MutexTest, ExcludesConcurrentWriters) {
  std::unique_ptr<Mutex> m(Mutex::createInstance(nullptr, false));
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        AutoLock lock(m.get(), nullptr);
        ++counter;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(40000, counter);
}
