/*
 * Hashes a whole buffer in one call, its state on the stack.
 */
#include "tasks/disc_hash.h"

bool processorHasAvx2()
{
    // Needed if a static constructor hashes before the compiler runtime's own has run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const DiscHashKernel& discHashKernel()
{
    // Threads racing on the first call wait for one initialisation.
    static const DiscHashKernel& picked = processorHasAvx2() ? kDiscHashAvx2 : kDiscHashSse2;
    return picked;
}

DiscHash hashDiscBytes(const uint8_t* data, size_t count)
{
    const DiscHashKernel& kernel = discHashKernel();
    DiscHashState state;
    kernel.reset(state);
    kernel.update(state, data, count);
    return kernel.digest(state);
}
