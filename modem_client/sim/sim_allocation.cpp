// The simulator's blocks for the allocation helpers of framework/base: the
// same malloc and free as the library's, weak like those, so that a program
// holding both the library and the simulator keeps one pair.
#include <stdlib.h>

#include "base/nothrow_new.h"

namespace vx_loc_fw {

__attribute__((weak)) void* nothrow_allocate(size_t size) noexcept { return malloc(size); }

__attribute__((weak)) void nothrow_release(void* block) noexcept { free(block); }

}  // namespace vx_loc_fw
