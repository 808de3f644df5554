#pragma once
// What the CPU running the engine offers beyond the build's baseline. The hot
// loops that have a faster form (packing history rows, writing text into
// cells) compile it for that target alone and pick it at run time by these
// flags, found once at start-up.

namespace marlinth::vt::engine {

#if defined(__x86_64__)
// 256-bit integer lanes (AVX2).
inline const bool kCpuHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
// Bit deposit and extract (BMI2).
inline const bool kCpuHasBmi2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi2") != 0;
}();
#else
inline constexpr bool kCpuHasAvx2 = false;
inline constexpr bool kCpuHasBmi2 = false;
#endif

}  // namespace marlinth::vt::engine
