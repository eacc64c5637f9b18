// One word of per-thread state that a thread can use without allocating.
//
// `thread_local` in a library loaded at run time (System.loadLibrary) lives
// in dynamic TLS, which the C library allocates on each thread's first use;
// when memory is out at that moment the loader ends the process ("cannot
// allocate memory for thread-local data"), whatever the library would have
// done. A POSIX key's value is kept in the thread's own control block
// instead, so reading it never allocates; storing may fail, and then the
// thread goes on with the word at 0.
//
//   ThreadWord hand_over_only;      // static storage, before any thread uses it
//   if (hand_over_only.get() != 0) ...
//   hand_over_only.set(1);
#ifndef VX_LOC_FW_BASE_THREAD_WORD_H
#define VX_LOC_FW_BASE_THREAD_WORD_H

#include <pthread.h>
#include <stdint.h>

#include <atomic>

namespace vx_loc_fw {

class ThreadWord {
 public:
  constexpr ThreadWord() = default;
  ThreadWord(const ThreadWord&) = delete;
  ThreadWord& operator=(const ThreadWord&) = delete;

  // 0 on a thread that never stored a word.
  uintptr_t get() {
    pthread_key_t key;
    return key_of(&key) ? reinterpret_cast<uintptr_t>(pthread_getspecific(key)) : 0;
  }
  // False when the word could not be stored; get() then keeps its value.
  bool set(uintptr_t word) {
    pthread_key_t key;
    return key_of(&key) && pthread_setspecific(key, reinterpret_cast<void*>(word)) == 0;
  }

 private:
  // The key, made on first use; of two threads making it at once one keeps
  // its key and the other deletes its own. The key is never deleted: a
  // ThreadWord has static storage.
  bool key_of(pthread_key_t* key) {
    uintptr_t held = made.load(std::memory_order_acquire);
    if (held == 0) {
      pthread_key_t fresh;
      if (pthread_key_create(&fresh, nullptr) != 0) return false;
      const uintptr_t mine = static_cast<uintptr_t>(fresh) + 1;
      if (made.compare_exchange_strong(held, mine, std::memory_order_acq_rel)) {
        held = mine;
      } else {
        pthread_key_delete(fresh);
      }
    }
    *key = static_cast<pthread_key_t>(held - 1);
    return true;
  }

  std::atomic<uintptr_t> made{0};  // the key plus one; 0 before it is made
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_BASE_THREAD_WORD_H
