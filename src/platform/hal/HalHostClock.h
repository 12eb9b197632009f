#pragma once

/* The monotonic host clock: nanoseconds of CLOCK_MONOTONIC, so its timebase is 1/1. */

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

static inline uint64_t LCHalHostClockNow(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

static inline void LCHalHostClockTimebase(uint32_t* numerator, uint32_t* denominator)
{
    *numerator = 1;
    *denominator = 1;
}

#ifdef __cplusplus
}
#endif
