#pragma once
// Counts the bytes that operator new hands out on this thread while a decoder runs, so that fuzz tests
// can hold each decode to a bound proportional to its input. Replaces the global operator new and
// delete: include it from exactly one source file of a test program.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace korvane::test {
namespace detail {
inline thread_local bool g_counting = false;
inline thread_local std::size_t g_allocated = 0;
}  // namespace detail

// A decode may hold several times its encoded size in memory (a one-byte empty text becomes a string
// object); the bound is that factor, not the counts the input claims.
inline constexpr std::size_t kAllocFactor = 64;
inline constexpr std::size_t kAllocSlack = 1024;
inline std::size_t allocation_bound(std::size_t input_size) { return kAllocFactor * input_size + kAllocSlack; }

// Runs `f` and returns its result with the bytes it allocated.
template <class F>
auto counted(F&& f) {
    detail::g_allocated = 0;
    detail::g_counting = true;
    auto result = std::forward<F>(f)();
    detail::g_counting = false;
    return std::pair{std::move(result), detail::g_allocated};
}

}  // namespace korvane::test

__attribute__((noinline)) void* operator new(std::size_t n) {
    if (korvane::test::detail::g_counting) korvane::test::detail::g_allocated += n;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
