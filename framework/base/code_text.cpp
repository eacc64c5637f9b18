// The lookup shared by the describe functions of the framework headers.
#include "code_text.h"

namespace vx_loc_fw {

const char* find_text(const CodeText* table, int count, int code) {
  for (int i = 0; i < count; ++i) {
    if (table[i].code == code) return table[i].text;
  }
  return "unknown code";
}

}  // namespace vx_loc_fw
