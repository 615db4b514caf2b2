// XXH3-128 on SSE2, which every x86-64 processor has.
#define XXH_VECTOR XXH_SSE2
#define XXH_NAMESPACE discSse2_
#include "tasks/disc_hash_kernel.inc"

const DiscHashKernel kDiscHashSse2 = {"sse2", resetState, updateState, digestState};
