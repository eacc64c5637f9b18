// The texts of a header's result codes, kept without a single pointer: the
// describe function of every framework header reads one of these.
//
// A table of pointers to texts costs a relocation per entry, which the
// dynamic linker writes at every load, on top of the pointer itself. Here
// the tables are written as usual, one a function, and the compiler folds
// them into one object of plain bytes: each distinct text once in a pool,
// and per function its codes with the offset of their text.
//
//   constexpr CodeText kPush[] = {{QUEUE_PUSH_OK, "success"}, ...};
//   constexpr CodeTable kTables[] = {{SYNC_FN_QUEUE_PUSH, kPush}, ...};  // in enum order
//   constexpr auto kTexts = pool_code_texts<kTables>();
//   ... return kTexts.find(function, code);
//
// The row arrays and the table list are used by the compiler only; the
// library holds just the pool.
#ifndef VX_LOC_FW_BASE_CODE_TEXT_H
#define VX_LOC_FW_BASE_CODE_TEXT_H

#include <stddef.h>
#include <stdint.h>

namespace vx_loc_fw {

struct CodeText {
  int code;
  const char* text;
};

// The rows of one function. Several functions may name the same rows.
struct CodeTable {
  template <size_t N>
  constexpr CodeTable(int function, const CodeText (&rows)[N]) : function(function), rows(rows), count(N) {}

  int function;
  const CodeText* rows;
  size_t count;
};

// The text of code among the entries [begin, end) of a pool, or "unknown
// code". One copy out of line for every pool.
const char* find_pooled_text(const char* texts, const int16_t* codes, const uint16_t* offsets, size_t begin,
                             size_t end, int code);

namespace code_text_detail {

constexpr size_t length_of(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

constexpr bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

template <size_t Functions>
constexpr size_t row_count(const CodeTable (&tables)[Functions]) {
  size_t rows = 0;
  for (const CodeTable& table : tables) rows += table.count;
  return rows;
}

// The tables list the functions 0, 1, 2 ... in order, and every code fits
// the pool's 16-bit words.
template <size_t Functions>
constexpr bool tables_fit(const CodeTable (&tables)[Functions]) {
  for (size_t f = 0; f < Functions; ++f) {
    if (tables[f].function != static_cast<int>(f)) return false;
    for (size_t r = 0; r < tables[f].count; ++r) {
      const int code = tables[f].rows[r].code;
      if (code < INT16_MIN || code > INT16_MAX) return false;
    }
  }
  return row_count(tables) <= UINT16_MAX;
}

// Places each distinct text once; calls place(entry, offset) for every row
// in order and returns the pool's size.
template <size_t Rows, size_t Functions, typename Place>
constexpr size_t lay_out(const CodeTable (&tables)[Functions], Place place) {
  const char* placed[Rows] = {};
  size_t placed_at[Rows] = {};
  size_t distinct = 0;
  size_t bytes = 0;
  size_t entry = 0;
  for (const CodeTable& table : tables) {
    for (size_t r = 0; r < table.count; ++r, ++entry) {
      const char* text = table.rows[r].text;
      size_t at = bytes;
      bool seen = false;
      for (size_t i = 0; i < distinct && !seen; ++i) {
        if (same_text(placed[i], text)) {
          at = placed_at[i];
          seen = true;
        }
      }
      if (!seen) {
        placed[distinct] = text;
        placed_at[distinct] = at;
        ++distinct;
        bytes += length_of(text) + 1;
      }
      place(entry, at, text, !seen);
    }
  }
  return bytes;
}

struct PlaceNothing {
  constexpr void operator()(size_t, size_t, const char*, bool) const {}
};

}  // namespace code_text_detail

template <size_t Bytes, size_t Rows, size_t Functions>
class CodeTexts {
  static_assert(Bytes <= UINT16_MAX, "a text's offset must fit 16 bits");

 public:
  // The pool's size: each distinct text once, with its terminating zero.
  static constexpr size_t kTextBytes = Bytes;

  constexpr explicit CodeTexts(const CodeTable (&tables)[Functions]) {
    size_t entry = 0;
    for (size_t f = 0; f < Functions; ++f) {
      first[f] = static_cast<uint16_t>(entry);
      for (size_t r = 0; r < tables[f].count; ++r, ++entry) {
        codes[entry] = static_cast<int16_t>(tables[f].rows[r].code);
      }
    }
    first[Functions] = static_cast<uint16_t>(entry);
    Writer writer{texts, offsets};
    code_text_detail::lay_out<Rows>(tables, writer);
  }

  // The text of code as function's result, or "unknown code".
  const char* find(int function, int code) const {
    const bool known = function >= 0 && function < static_cast<int>(Functions);
    return find_pooled_text(texts, codes, offsets, known ? first[function] : 0, known ? first[function + 1] : 0,
                            code);
  }

 private:
  struct Writer {
    char* texts;
    uint16_t* offsets;
    constexpr void operator()(size_t entry, size_t at, const char* text, bool fresh) const {
      offsets[entry] = static_cast<uint16_t>(at);
      if (!fresh) return;
      for (size_t i = 0; text[i] != '\0'; ++i) texts[at + i] = text[i];
    }
  };

  char texts[Bytes] = {};
  uint16_t first[Functions + 1] = {};
  int16_t codes[Rows] = {};
  uint16_t offsets[Rows] = {};
};

// The pool of a list of tables, which must have static storage.
template <const auto& Tables>
constexpr auto pool_code_texts() {
  static_assert(code_text_detail::tables_fit(Tables), "tables in enum order, codes of 16 bits");
  constexpr size_t kRows = code_text_detail::row_count(Tables);
  constexpr size_t kBytes = code_text_detail::lay_out<kRows>(Tables, code_text_detail::PlaceNothing{});
  constexpr size_t kFunctions = sizeof(Tables) / sizeof(Tables[0]);
  return CodeTexts<kBytes, kRows, kFunctions>(Tables);
}

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_BASE_CODE_TEXT_H
