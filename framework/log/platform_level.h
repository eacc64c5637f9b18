// The threshold the platform sets for the log's Android records: on a device
// the per-tag log property of the global tag (log.tag.<TAG>) and the
// process's minimum log priority, as liblog's loggability check reads them;
// on a host, where liblog reads no properties, the minimum priority alone.
#ifndef VX_LOC_FW_LOG_PLATFORM_LEVEL_H
#define VX_LOC_FW_LOG_PLATFORM_LEVEL_H

#include "vx_loc_fw/log.h"

namespace vx_loc_fw {

// No platform setting: the log's own thresholds decide.
const ERROR_LEVEL kNoPlatformLevel = static_cast<ERROR_LEVEL>(-1);

// The threshold the platform sets for records under the tag (0 lets nothing
// through), or kNoPlatformLevel.
ERROR_LEVEL platform_level(const char* tag);

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_PLATFORM_LEVEL_H
