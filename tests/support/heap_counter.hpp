#pragma once
// Counts the process's heap allocations at the C library's level, where operator new, aligned
// allocations (Asio's coroutine frames) and OpenSSL's allocations all end up. It replaces malloc and its
// relatives for the whole program, so exactly one source file of a test or benchmark program includes
// this header. Under a sanitizer, which owns the allocator itself, nothing is replaced and
// heap_counting_available() is false.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANE_HEAP_COUNTER 0
#else
#define KORVANE_HEAP_COUNTER 1
#endif

namespace korvane::test {

inline std::atomic<std::uint64_t> heap_allocation_count{0};

constexpr bool heap_counting_available() { return KORVANE_HEAP_COUNTER != 0; }
inline std::uint64_t heap_allocations() { return heap_allocation_count.load(std::memory_order_relaxed); }

}  // namespace korvane::test

#if KORVANE_HEAP_COUNTER
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) noexcept {
    korvane::test::heap_allocation_count.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    korvane::test::heap_allocation_count.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t n) noexcept {
    korvane::test::heap_allocation_count.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) noexcept {
    korvane::test::heap_allocation_count.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(align, n);
}
void* memalign(std::size_t align, std::size_t n) noexcept {
    korvane::test::heap_allocation_count.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) noexcept {
    korvane::test::heap_allocation_count.fetch_add(1, std::memory_order_relaxed);
    void* p = __libc_memalign(align, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) noexcept { __libc_free(p); }
}
#endif
