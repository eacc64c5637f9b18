// A program built against the library the way its users build theirs. Built
// with the library's time_t width it reads intervals and timestamps back as
// the library wrote them; built with another width it must not compile, and
// the time_t_width_mismatch test compiles it so.
#include <stdio.h>
#include <time.h>

#include "vx_loc_fw/timestamp.h"

int main() {
  vx_loc_fw::TimeDiff interval(true);
  const int added = interval.add_msec(1500);
  const timespec* read = interval.getTimeDiffPtr();

  timespec start_time;
  start_time.tv_sec = 5;
  start_time.tv_nsec = 700000000;
  const vx_loc_fw::Timestamp start(vx_loc_fw::Timestamp::kClockMonotonic, start_time);
  const vx_loc_fw::Timestamp end = start + interval;
  const timespec* end_time = end.getTimestampPtr();
  const vx_loc_fw::TimeDiff back = end - start;

  printf("interval %lld s %ld ns, end %lld s %ld ns, back %.1f ms\n", static_cast<long long>(read->tv_sec),
         static_cast<long>(read->tv_nsec), static_cast<long long>(end_time->tv_sec),
         static_cast<long>(end_time->tv_nsec), static_cast<double>(back.get_total_msec()));
  const bool ok = added == 0 && read->tv_sec == 1 && read->tv_nsec == 500000000 && end.is_valid() &&
                  end_time->tv_sec == 7 && end_time->tv_nsec == 200000000 && back.is_valid() &&
                  back.get_total_msec() == 1500.0f;
  return ok ? 0 : 1;
}
