// The library's blocks (nothrow_new.h). Weak, so that a test program linking
// the library's objects can put a counting, failing pair in their place.
#include "base/nothrow_new.h"

#include <stdlib.h>

namespace vx_loc_fw {

__attribute__((weak)) void* nothrow_allocate(size_t size) noexcept { return malloc(size); }

__attribute__((weak)) void nothrow_release(void* block) noexcept { free(block); }

}  // namespace vx_loc_fw
