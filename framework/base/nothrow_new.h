// Allocation that answers "no memory" with null and nothing else.
//
// The C++ runtime's `new (std::nothrow)` is built on the throwing operator
// new: when memory runs out it raises std::bad_alloc and catches it again.
// Raising needs the runtime's per-thread exception state, which a library
// loaded into a Java process may have to allocate on the spot; when that
// fails too the process is killed ("cannot allocate memory for thread-local
// data"), so the caller never sees the null it asked for. Everything the
// library allocates for itself therefore goes through malloc, here:
//
//   Node* node = nothrow_new<Node>(head, value);   // null when memory is out
//   nothrow_delete(node);
//   char* line = nothrow_new_array<char>(size);     // count x size checked
//   nothrow_delete_array(line);
//
// An object a caller deletes through its interface (the factories'
// createInstance) is made as NothrowHeap<Impl>: its class-specific operator
// new and delete use the same blocks, and a virtual destructor releases the
// object with the operator delete of its dynamic type, so `delete object`
// stays right.
//
// Texts and buffers that a public contract hands to the caller for `delete[]`
// (getStringDup copies, buffers given with setBufferOwnership) must come from
// the runtime's array new, since the caller's `delete[]` pairs with it.
#ifndef VX_LOC_FW_BASE_NOTHROW_NEW_H
#define VX_LOC_FW_BASE_NOTHROW_NEW_H

#include <stddef.h>
#include <stdint.h>

#include <new>
#include <type_traits>
#include <utility>

namespace vx_loc_fw {

// malloc and free behind one seam, so that tests can count and fail them.
void* nothrow_allocate(size_t size) noexcept;
void nothrow_release(void* block) noexcept;

template <typename T, typename... Args>
T* nothrow_new(Args&&... args) noexcept {
  void* block = nothrow_allocate(sizeof(T));
  if (block == nullptr) return nullptr;
  if constexpr (std::is_aggregate_v<T>) {
    return new (block) T{std::forward<Args>(args)...};
  } else {
    return new (block) T(std::forward<Args>(args)...);
  }
}

template <typename T>
void nothrow_delete(T* object) noexcept {
  if (object == nullptr) return;
  object->~T();
  nothrow_release(object);
}

// count value-initialised elements; null when memory is out or count x
// sizeof(T) does not fit a size_t.
template <typename T>
T* nothrow_new_array(size_t count) noexcept {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  void* block = nothrow_allocate(count * sizeof(T) > 0 ? count * sizeof(T) : 1);
  if (block == nullptr) return nullptr;
  T* elements = static_cast<T*>(block);
  for (size_t i = 0; i < count; ++i) new (elements + i) T();
  return elements;
}

template <typename T>
void nothrow_delete_array(T* elements) noexcept {
  static_assert(std::is_trivially_destructible_v<T>, "nothrow_delete_array runs no destructors");
  nothrow_release(elements);
}

// The same for elements with a destructor: the caller knows how many it made.
template <typename T>
void nothrow_delete_array(T* elements, size_t count) noexcept {
  if (elements == nullptr) return;
  for (size_t i = 0; i < count; ++i) elements[i].~T();
  nothrow_release(elements);
}

// Impl made with the blocks above: `new (std::nothrow) NothrowHeap<Impl>(args...)`
// is null when memory is out, and `delete` through any base releases the block,
// since the virtual destructor ends in the operator delete of the dynamic type.
// Only these two forms are declared, so a plain `new` of the class does not
// compile. A hidden class that only the library's factories make
// (IndexedInPostcard, IndexedConfigFile) declares the same two operators
// itself: wrapping it would add a class with a virtual table of its own, and
// a base class holding the operators would give every such class the larger
// type information of multiple inheritance.
template <typename Impl>
class NothrowHeap final : public Impl {
 public:
  using Impl::Impl;
  static void* operator new(size_t size, const std::nothrow_t&) noexcept { return nothrow_allocate(size); }
  static void operator delete(void* block) noexcept { nothrow_release(block); }
};

}  // namespace vx_loc_fw

#endif  // VX_LOC_FW_BASE_NOTHROW_NEW_H
