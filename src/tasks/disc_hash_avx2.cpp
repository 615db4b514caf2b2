// XXH3-128 for processors with AVX2; this file alone is compiled with
// -mavx2, and only called where the processor has it.
#define XXH_VECTOR XXH_AVX2
#define XXH_NAMESPACE discAvx2_
#include "tasks/disc_hash_kernel.inc"

const DiscHashKernel kDiscHashAvx2 = {"avx2", resetState, updateState, digestState};
