/*
 * Creates a thread object without starting it; launch does that. Null means there was no memory.
 */
#include "base/nothrow_new.h"
#include "thread_impl.h"
#include "vx_loc_fw/sync.h"

namespace vx_loc_fw {

Thread::~Thread() {}

Thread* Thread::createInstance(const char* name, Runnable* runnable, bool owns_runnable) {
  return new (std::nothrow) NothrowHeap<ThreadImpl>(name, runnable, owns_runnable);
}

}  // namespace vx_loc_fw
