// The process-wide global tag, read by every log message without a lock and
// changed by log_set_global_tag under the log mutex. A sequence count that is
// odd while the text changes lets a reader copy a whole, unmixed tag; a
// reader that meets a change in progress simply copies again. The text is
// kept in words, so that a copy takes a few atomic loads.
#ifndef VX_LOC_FW_LOG_SHARED_TAG_H
#define VX_LOC_FW_LOG_SHARED_TAG_H

#include <sched.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace vx_loc_fw {

class SharedTag {
 public:
  enum { kSize = 64 };

  template <size_t N>
  constexpr explicit SharedTag(const char (&initial)[N]) : sequence(0), words{} {
    static_assert(N <= kSize, "initial tag too long");
    for (size_t i = 0; i < N; ++i) {
      words[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(initial[i])) << byte_shift(i % 4);
    }
  }
  SharedTag(const SharedTag&) = delete;
  SharedTag& operator=(const SharedTag&) = delete;

  // Stores at most kSize - 1 characters of source, terminated, and returns
  // the length of source, so that the caller can tell a cut (strlcpy).
  // Callers are serialised by the log mutex.
  size_t store(const char* source) {
    const size_t length = strlen(source);
    char text[kSize] = {};
    memcpy(text, source, length < kSize - 1 ? length : kSize - 1);
    const unsigned before = __atomic_load_n(&sequence, __ATOMIC_RELAXED);
    __atomic_store_n(&sequence, before + 1, __ATOMIC_RELAXED);
    // Release stores: a reader that sees any new word also sees the odd count.
    for (size_t w = 0; w < kWords; ++w) {
      uint32_t word;
      memcpy(&word, text + 4 * w, sizeof word);
      __atomic_store_n(&words[w], word, __ATOMIC_RELEASE);
    }
    __atomic_store_n(&sequence, before + 2, __ATOMIC_RELEASE);
    return length;
  }

  // Copies the tag, terminated, into out (kSize bytes) and returns its length.
  size_t load(char* out) const {
    for (;;) {
      const unsigned before = __atomic_load_n(&sequence, __ATOMIC_ACQUIRE);
      if ((before & 1) == 0) {
        // Acquire loads keep the second look at the count after the copy.
        for (size_t w = 0; w < kWords; ++w) {
          const uint32_t word = __atomic_load_n(&words[w], __ATOMIC_ACQUIRE);
          memcpy(out + 4 * w, &word, sizeof word);
          if (has_zero_byte(word)) break;
        }
        if (__atomic_load_n(&sequence, __ATOMIC_RELAXED) == before) {
          out[kSize - 1] = '\0';
          return strlen(out);
        }
      }
      sched_yield();
    }
  }

 private:
  static const size_t kWords = kSize / 4;

  static constexpr unsigned byte_shift(size_t index) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<unsigned>(8 * (3 - index));
#else
    return static_cast<unsigned>(8 * index);
#endif
  }
  static bool has_zero_byte(uint32_t word) { return ((word - 0x01010101u) & ~word & 0x80808080u) != 0; }

  unsigned sequence;
  uint32_t words[kWords];
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_LOG_SHARED_TAG_H
