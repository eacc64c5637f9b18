// The lookup shared by the describe functions of the framework headers.
#include "code_text.h"

namespace vx_loc_fw {

const char* find_pooled_text(const char* texts, const int16_t* codes, const uint16_t* offsets, size_t begin,
                             size_t end, int code) {
  for (size_t i = begin; i < end; ++i) {
    if (codes[i] == code) return texts + offsets[i];
  }
  return "unknown code";
}

}  // namespace vx_loc_fw
