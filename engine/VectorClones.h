#pragma once
// Hot loops are compiled twice on x86-64: for the baseline and for AVX2/FMA, picked
// at load time, so one binary runs everywhere and uses wide vectors where present.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define FLUXA_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define FLUXA_VECTOR_CLONES
#endif

// Bodies inlined into the cloned callers, so they are compiled for each target too.
#if defined(__GNUC__)
#define FLUXA_INLINE_BODY inline __attribute__((always_inline))
#else
#define FLUXA_INLINE_BODY inline
#endif
