// First a dictionary's voc.ini of 16 MB (its three keys, then lines of
// "key=value", "[sec", "=" and a zero byte) read as the main window reads it at
// start: the time and the memory the process peaks at should be a small
// multiple of the file's. Then listing the keys of a large ini section:
// 16,000, 32,000 and 64,000 keys in one section (plus as many sections of one
// key each), read through TIniFile; then a file of one section repeated as
// often, its key deleted and the section erased. The times should grow with
// the count, not with its square.
#include <chrono>
#include <cstdio>
#include <string>

#include "framework/cp1251.h"
#include "framework/inifiles.h"
#include "framework/strings.h"
#include "framework/streams.h"
#include "framework/sysutils.h"
#include "framework/win.h"

#include <psapi.h>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string IniOfKeys(int keys) {
    std::string text = "[Big]\r\n";
    for (int i = 0; i < keys; ++i) text += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
    for (int i = 0; i < keys; ++i) text += "[Section" + std::to_string(i) + "]\r\nk=v\r\n";
    return text;
}

// Resident and peak resident megabytes (under Wine the host's figures).
void MemoryMB(double& now, double& peak) {
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    now = static_cast<double>(counters.WorkingSetSize) / (1 << 20);
    peak = static_cast<double>(counters.PeakWorkingSetSize) / (1 << 20);
}

// Run first, so that the process's peak is its own.
void ReadLargeVocIni(const std::string& path) {
    std::string text = "[Schemas]\r\nSchema=orange.sch\r\n[Description]\r\nRegKey=voc\r\nTitle=Dictionary\r\n";
    const std::string junk[] = {"key=value\r\n", "[sec\r\n", "=\r\n", std::string(1, '\0') + "\r\n"};
    for (size_t i = 0; text.size() < 16000000; ++i) text += junk[i % std::size(junk)];
    {
        TFileStream file(path, fmCreate);
        file.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    }
    double before, ignored, now, peak;
    MemoryMB(before, ignored);
    const auto start = Clock::now();
    TIniFile ini(path);
    const std::string values = ini.ReadString("Schemas", "Schema", "") + ini.ReadString("Description", "RegKey", "") +
                               ini.ReadString("Description", "Title", "");
    const double time = MillisecondsSince(start);
    MemoryMB(now, peak);
    std::printf("voc.ini of %.1f MB: three values %8.1f ms, peak +%.1f MB (%s)\n",
                static_cast<double>(text.size()) / (1 << 20), time, peak - before, values.c_str());
}

}  // namespace

int main() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::string path = WideToAnsi(temp) + "bench_ini_sections.ini";
    ReadLargeVocIni(path);
    for (int keys : {16000, 32000, 64000}) {
        const std::string text = IniOfKeys(keys);
        {
            TFileStream file(path, fmCreate);
            file.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
        }
        TIniFile ini(path);
        TStringList names, sections;
        auto start = Clock::now();
        ini.ReadSection("Big", &names);
        const double keyTime = MillisecondsSince(start);
        start = Clock::now();
        ini.ReadSections(&sections);
        const double sectionTime = MillisecondsSince(start);
        std::printf("%6d keys (%.1f MB): ReadSection %8.1f ms (%d names), ReadSections %8.1f ms (%d names)\n", keys,
                    static_cast<double>(text.size()) / (1 << 20), keyTime, names.Count(), sectionTime,
                    sections.Count());
        // The same key and the same section written over and over, then removed.
        std::string repeated = "[Keys]\r\n";
        for (int i = 0; i < keys; ++i) repeated += "Key=" + std::to_string(i) + "\r\n";
        for (int i = 0; i < keys; ++i) repeated += "[Same]\r\nk=v\r\n";
        {
            TFileStream file(path, fmCreate);
            file.WriteBuffer(repeated.data(), static_cast<int32_t>(repeated.size()));
        }
        TIniFile again(path);
        start = Clock::now();
        again.DeleteKey("Keys", "Key");
        again.EraseSection("Same");
        std::printf("%6d repeats: DeleteKey and EraseSection %8.1f ms\n", keys, MillisecondsSince(start));
    }
    DeleteFile(path);
    return 0;
}
