// Includes every installed framework header, so each must be complete with
// the installed tree alone, and calls into the library through two of them.
#include <vx_loc_fw/config.h>
#include <vx_loc_fw/log.h>
#include <vx_loc_fw/serial.h>
#include <vx_loc_fw/sync.h>
#include <vx_loc_fw/timestamp.h>

#include <stdio.h>

int main() {
  vx_loc_fw::Mutex* mutex = vx_loc_fw::Mutex::createInstance("Consumer", false);
  if (mutex == nullptr) {
    puts("no mutex");
    return 1;
  }
  const int locked = mutex->lock();
  const int unlocked = mutex->unlock();
  delete mutex;
  const int tag_set = vx_loc_fw::log_set_global_tag("PackageConsumer");
  if (locked != 0 || unlocked != 0 || tag_set != 0) {
    printf("lock %d unlock %d tag %d\n", locked, unlocked, tag_set);
    return 1;
  }
  puts("installed library linked and called");
  return 0;
}
