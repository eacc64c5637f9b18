/*
 * Creates the queue's implementation behind the public interface; the result is null when memory
 * runs out.
 */
#include "base/nothrow_new.h"
#include "blocking_queue_impl.h"
#include "vx_loc_fw/sync.h"

namespace vx_loc_fw {

BlockingQueue::~BlockingQueue() {}

BlockingQueue* BlockingQueue::createInstance(const char* name, bool verbose) {
  return new (std::nothrow) NothrowHeap<BlockingQueueImpl>(name, verbose);
}

}  // namespace vx_loc_fw
