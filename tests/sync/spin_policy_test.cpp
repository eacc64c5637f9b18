// The decision to watch before sleeping follows the CPUs the calling thread
// may run on, also after that set changes.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>

#include "spin_policy.h"

namespace {

using vx_loc_fw::kSpinPolicyRefresh;
using vx_loc_fw::spinning_may_pay;

// The first CPU, or the first two, of those the process may use; false when
// there are not that many.
bool first_cpus(int wanted, cpu_set_t* set) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return false;
  CPU_ZERO(set);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < wanted; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, set);
      ++taken;
    }
  }
  return taken == wanted;
}

bool pin_self(const cpu_set_t& set) { return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0; }

TEST(SpinPolicyTest, FollowsTheThreadsAffinity) {
  cpu_set_t one, two;
  ASSERT_TRUE(first_cpus(1, &one));
  const bool have_two = first_cpus(2, &two);
  if (!have_two) GTEST_SKIP() << "one CPU only: the decision cannot change";
  // Fresh threads, so nothing is left over from an earlier answer.
  std::thread([&] {
    ASSERT_TRUE(pin_self(one));
    EXPECT_FALSE(spinning_may_pay());
    // Given a second CPU the answer turns within one refresh period.
    ASSERT_TRUE(pin_self(two));
    bool turned = false;
    for (int i = 0; i < kSpinPolicyRefresh && !turned; ++i) turned = spinning_may_pay();
    EXPECT_TRUE(turned);
  }).join();
  std::thread([&] {
    ASSERT_TRUE(pin_self(two));
    EXPECT_TRUE(spinning_may_pay());
    ASSERT_TRUE(pin_self(one));
    bool turned = false;
    for (int i = 0; i < kSpinPolicyRefresh && !turned; ++i) turned = !spinning_may_pay();
    EXPECT_TRUE(turned);
  }).join();
}

}  // namespace
