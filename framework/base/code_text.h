// The table form of a public function's result codes and their texts, shared
// by the describe functions of every framework header.
#ifndef VX_LOC_FW_BASE_CODE_TEXT_H
#define VX_LOC_FW_BASE_CODE_TEXT_H

namespace vx_loc_fw {

struct CodeText {
  int code;
  const char* text;
};

// The text of code among the count entries of table, or "unknown code".
// One copy out of line: inlined into every describe function's cases, the
// loop would cost more than the tables it reads.
const char* find_text(const CodeText* table, int count, int code);

template <int N>
inline const char* find_text(const CodeText (&table)[N], int code) {
  return find_text(table, N, code);
}

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_BASE_CODE_TEXT_H
