#pragma once
// Included last by each source file that defines Asio coroutines; it affects the rest of that file.
//
// GCC 12 takes the frame allocation of Asio's coroutines (aligned_alloc inside the frame's own operator
// new) and the matching class operator delete for a mismatched pair, depending on what it inlines; the
// warning is a known false positive of that compiler.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
