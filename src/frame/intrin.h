// The x86 vector intrinsics for the kernel files (*_sse2.cpp, *_ssse3.cpp,
// *_avx2.cpp): the compiler's own on x86; on other processors SIMDe's
// translation of the same intrinsics, here onto arm64's Advanced SIMD, so one
// source per kernel gives the same bytes everywhere.  Include this instead of
// <emmintrin.h> or <immintrin.h>; only kernel files and their headers do.
// SIMDe's names are function-like macros: a template call with more than one
// template argument inside an intrinsic's arguments needs parentheses of its
// own, or the arm64 build stops (`_mm_or_si128((F<a, b>(x)), y)`).
#ifndef ZC_FRAME_INTRIN_H
#define ZC_FRAME_INTRIN_H

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// For functions using 256-bit intrinsics in files built without -mavx2.
#define ZC_TARGET_AVX2 __attribute__((target("avx2")))
// For functions that may issue the prefetch for writing (after asking
// HasWritePrefetch(): processors of some levels lack it).
#define ZC_TARGET_WRITE_PREFETCH __attribute__((target("prfchw")))
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx2.h>
#define ZC_TARGET_AVX2
#define ZC_TARGET_WRITE_PREFETCH
#endif

#endif
