// XXH3-128, the hash of every file the disc check compares, from xxHash's
// headers alone (the program links no hash library). It is built twice,
// for AVX2 and for SSE2, and the first use picks the one the processor
// runs: the speed of the check rests on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tasks/disc_manifest.h"

// A hash being computed, fed piece by piece. Its bytes are xxHash's own
// state, which must sit on a 64-byte boundary.
struct alignas(64) DiscHashState {
    unsigned char bytes[640];
};

// One build of the hash: its name ("avx2", "sse2") and its steps.
struct DiscHashKernel {
    const char* name;
    void (*reset)(DiscHashState& state);
    void (*update)(DiscHashState& state, const uint8_t* data, size_t count);
    DiscHash (*digest)(const DiscHashState& state);
};

// The builds of this program; those the processor cannot run are left out
// by discHashKernel(), never called.
extern const DiscHashKernel kDiscHashAvx2;
extern const DiscHashKernel kDiscHashSse2;

// The build picked for this processor (AVX2 where it has it), once.
const DiscHashKernel& discHashKernel();
bool processorHasAvx2();

DiscHash hashDiscBytes(const uint8_t* data, size_t count);
