#pragma once

// Whether the sanitizers' allocator replaces the C library's (QUORBEL_SANITIZER_ALLOCATOR), and then its
// interface for hooks that see every allocation.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QUORBEL_SANITIZER_ALLOCATOR 1
// The sanitizers' allocator interface (GCC installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                         void (*) (const volatile void*));
#else
 #define QUORBEL_SANITIZER_ALLOCATOR 0
#endif
