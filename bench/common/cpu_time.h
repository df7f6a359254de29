// CPU time, for the benchmarks that say what share of a core they take.
#ifndef VESTREL_BENCH_CPU_TIME_H
#define VESTREL_BENCH_CPU_TIME_H

#include <windows.h>

// Kernel plus user time, in seconds.
inline double TotalSeconds(const FILETIME &kernel, const FILETIME &user)
{
    ULARGE_INTEGER k, u;
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    return (double)(k.QuadPart + u.QuadPart) * 1e-7;
}

// Of the whole process: every thread.
inline double CpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return TotalSeconds(kernel, user);
}

#endif
