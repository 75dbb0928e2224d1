// The process's peak memory so far, for the benchmarks built both for Windows
// and natively: the peak committed memory there, the peak resident set here.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

inline double PeakMB() {
    constexpr double kMegabyte = 1024 * 1024;
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
    return static_cast<double>(counters.PeakPagefileUsage) / kMegabyte;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024 / kMegabyte;
#endif
}
