// The decision to watch before sleeping follows the CPUs the calling thread
// may run on, also after that set changes.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <thread>

#include "spin_policy.h"

namespace {

using vx_loc_fw::kSpinPolicyRefresh;
using vx_loc_fw::spinning_may_pay;

bool pin_self(const cpu_set_t& set) { return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0; }

// The first CPUs, up to wanted, that a thread of this process may be pinned
// to. Each is tried on a thread of its own, so that a process started on one
// CPU (taskset -c 5) still finds the machine's others.
int usable_cpus(int wanted, cpu_set_t* set) {
  CPU_ZERO(set);
  const long configured = sysconf(_SC_NPROCESSORS_CONF);
  const int last = configured > 0 && configured < CPU_SETSIZE ? static_cast<int>(configured) : CPU_SETSIZE;
  int found = 0;
  for (int cpu = 0; cpu < last && found < wanted; ++cpu) {
    bool usable = false;
    std::thread([&] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      usable = pin_self(one);
    }).join();
    if (usable) {
      CPU_SET(cpu, set);
      ++found;
    }
  }
  return found;
}

// The first usable CPU alone, and the first two.
void one_and_two(cpu_set_t* one, cpu_set_t* two, int* usable) {
  *usable = usable_cpus(2, two);
  CPU_ZERO(one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, two)) {
      CPU_SET(cpu, one);
      break;
    }
  }
}

TEST(SpinPolicyTest, PinnedToOneCpuItDoesNotWatch) {
  cpu_set_t one, two;
  int usable = 0;
  one_and_two(&one, &two, &usable);
  ASSERT_GE(usable, 1);
  std::thread([&] {
    ASSERT_TRUE(pin_self(one));
    EXPECT_FALSE(spinning_may_pay());
  }).join();
}

TEST(SpinPolicyTest, FollowsTheThreadsAffinity) {
  cpu_set_t one, two;
  int usable = 0;
  one_and_two(&one, &two, &usable);
  if (usable < 2) GTEST_SKIP() << "the machine gives this process one CPU: the decision cannot change";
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
