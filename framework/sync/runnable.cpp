#include "vx_loc_fw/sync.h"

namespace vx_loc_fw {

Runnable::~Runnable() {}

}  // namespace vx_loc_fw
