// Run-time choice between a portable kernel and its x86-64 vector forms. A library keeps the portable
// kernel in src/ and the vector ones in src/x86/, which the build compiles only when SUITE_X86_SIMD is 1
// (SUITE_SIMD on an x86-64 processor); code that picks a kernel asks `cpu::has` and falls back to the
// portable one, so every build runs the same interface with the same results.
#pragma once

#ifndef SUITE_X86_SIMD
#error "SUITE_X86_SIMD comes from the suite_common target"
#endif

#if SUITE_X86_SIMD
#include <cpuid.h>
#endif

namespace suite::cpu {

enum class feature { sse2, ssse3, sse41, pclmul, avx2, bmi2, lzcnt };

// Whether this build carries the x86 kernels and this processor runs code that needs `f`.
inline bool has(feature f) {
#if SUITE_X86_SIMD
  switch (f) {
    case feature::sse2: return __builtin_cpu_supports("sse2");
    case feature::ssse3: return __builtin_cpu_supports("ssse3");
    case feature::sse41: return __builtin_cpu_supports("sse4.1");
    case feature::pclmul: return __builtin_cpu_supports("pclmul");
    case feature::avx2: return __builtin_cpu_supports("avx2");
    case feature::bmi2: return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    case feature::lzcnt: {
      // Not every compiler's __builtin_cpu_supports knows it: ECX bit 5 of CPUID leaf 0x80000001.
      unsigned eax, ebx, ecx, edx;
      return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
    }
  }
  return false;
#else
  (void)f;
  return false;
#endif
}

}  // namespace suite::cpu
