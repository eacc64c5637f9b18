// SharedAttempt: callers that arrive during a run wait for it and take its
// outcome, a run that left nothing lasting is started again by the next
// caller, and once the result lasts nobody runs.
#include "shared_attempt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

const int kWaiters = 6;
const std::chrono::seconds kBound(30);

// done() runs once per caller before it decides, so counting its calls
// tells when every caller has arrived.
struct Fixture {
  SharedAttempt attempt;
  std::atomic<bool> lasting{false};
  std::atomic<int> arrivals{0};

  SharedAttempt::Role enter(int* outcome) {
    return attempt.enter(
        [this] {
          ++arrivals;
          return lasting.load();
        },
        outcome);
  }

  bool wait_for_arrivals(int count) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (arrivals.load() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
};

TEST(SharedAttemptTest, CallersDuringARunTakeItsOutcomeAndAFailedRunIsTriedAgain) {
  Fixture f;
  int outcome = -1;
  ASSERT_EQ(SharedAttempt::kRun, f.enter(&outcome));

  std::vector<SharedAttempt::Role> roles(kWaiters, SharedAttempt::kRun);
  std::vector<int> outcomes(kWaiters, -1);
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&f, &roles, &outcomes, i] { roles[i] = f.enter(&outcomes[i]); });
  }
  // Every waiter has arrived while the run is still going; a waiter that
  // started a run of its own would already be back with kRun.
  ASSERT_TRUE(f.wait_for_arrivals(1 + kWaiters));
  f.attempt.finish(7);  // not lasting: lasting stays false
  for (std::thread& t : waiters) t.join();
  for (int i = 0; i < kWaiters; ++i) {
    EXPECT_EQ(SharedAttempt::kWaited, roles[i]);
    EXPECT_EQ(7, outcomes[i]);
  }

  // The next caller runs again, and this run's result lasts.
  ASSERT_EQ(SharedAttempt::kRun, f.enter(&outcome));
  f.lasting = true;
  f.attempt.finish(0);
  EXPECT_EQ(SharedAttempt::kDone, f.enter(&outcome));
}

}  // namespace
