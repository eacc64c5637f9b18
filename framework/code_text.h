// The table form of a public function's result codes and their texts, shared
// by the describe functions of every framework header.
#ifndef VX_LOC_FW_CODE_TEXT_H
#define VX_LOC_FW_CODE_TEXT_H

namespace vx_loc_fw {

struct CodeText {
  int code;
  const char* text;
};

// The text of code in table, or "unknown code".
template <int N>
const char* find_text(const CodeText (&table)[N], int code) {
  for (const CodeText& entry : table) {
    if (entry.code == code) return entry.text;
  }
  return "unknown code";
}

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_CODE_TEXT_H
