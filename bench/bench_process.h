// What the benchmarks built both for Windows and natively ask of their own
// process: its peak memory so far, and a bound on a run that may not end.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

// The peak committed memory on Windows, the peak resident set natively.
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

// Natively, a layout whose cost grows faster than the page is cut after
// `seconds` (0: no bound) and kept to 4 GB, not waited for nor let take the
// machine. The Windows build runs unbounded.
inline void BoundThisRun(int seconds) {
#ifndef _WIN32
    if (seconds > 0) {
        alarm(static_cast<unsigned>(seconds));
        const rlimit memory{size_t{4} << 30, size_t{4} << 30};
        setrlimit(RLIMIT_AS, &memory);
    }
#else
    (void)seconds;
#endif
}
