#pragma once
// Counts the global allocations of the calling thread while counting is switched on for it.
// Including this header replaces the global operator new and delete of the test executable:
// include it in exactly one source file per executable.
#include <cstdlib>
#include <new>

namespace testalloc {
inline thread_local bool counting = false;
inline thread_local long allocations = 0;

// Starts counting on the calling thread from zero.
inline void start() {
    allocations = 0;
    counting = true;
}
// Stops counting and answers how many allocations the thread made since start().
inline long stop() {
    counting = false;
    return allocations;
}
} // namespace testalloc

void* operator new(std::size_t size) {
    if (testalloc::counting)
        ++testalloc::allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
