// The launchers' global allocation functions. Nothing in a launcher catches
// an exception, so running out of memory would end the run anyway; ending it
// with abort() here, as an uncaught std::bad_alloc would, keeps the C++
// runtime's exception machinery and unwinder (three quarters of a static
// binary's C++ weight) out of the launchers. Linked into the launchers alone.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  std::abort();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
