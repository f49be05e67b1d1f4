// What the processor offers the vector paths, asked once at run time.
// Each answer is false on processors other than x86-64, where only the
// portable paths are built.
#pragma once

namespace qlrules {

#if defined(__x86_64__)
inline bool CpuHasSsse3() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3");
    }();
    return has;
}

inline bool CpuHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    }();
    return has;
}

// 512-bit registers with byte and word elements and their masks.
inline bool CpuHasAvx512Bw() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    }();
    return has;
}

// The 512-bit byte permutes, with the byte masks they are used with.
inline bool CpuHasAvx512Vbmi() {
    static const bool has = [] { return CpuHasAvx512Bw() && __builtin_cpu_supports("avx512vbmi"); }();
    return has;
}

// 512-bit byte and word elements as above, the shorter vectors' masked
// forms and the 64-bit element instructions.
inline bool CpuHasAvx512BwVlDq() {
    static const bool has = [] {
        return CpuHasAvx512Bw() && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    }();
    return has;
}
#else
inline bool CpuHasSsse3() { return false; }
inline bool CpuHasAvx2() { return false; }
inline bool CpuHasAvx512Bw() { return false; }
inline bool CpuHasAvx512Vbmi() { return false; }
inline bool CpuHasAvx512BwVlDq() { return false; }
#endif

}  // namespace qlrules
