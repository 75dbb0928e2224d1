// Long articles through the main window: the time of the tick that shows one
// and the memory the process peaks at above what it held before the tick.
// A copy of the sample dictionary gets an index of two terms, a short article
// shown first (the first display loads twice) and then the long one: 200 MB
// and 300 MB of text, and a damaged record naming 2 GB of a sparse 2 GB
// "voc.dat". Each case runs in a process of its own, so that its peak is its
// own.
//   bench_article_length.exe [dictionary folder]
// The seam is declared before the platform names its message box as a macro.
#include "framework/seams.h"

#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/application.h"
#include "framework/forms.h"
#include "framework/grids.h"
#include "framework/timer.h"
#include "html/html_startup.h"
#include "shell/main_form.h"
#include "viewer/page_viewer.h"

// The seam's name, not the platform's macro.
#undef MessageBox

namespace {

namespace fs = std::filesystem;
constexpr double kMB = 1024 * 1024;

void PutInt32(std::string& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

void PutTerm(std::string& out, int32_t offset, int32_t length, char key) {
    PutInt32(out, offset);
    PutInt32(out, length);
    out += {1, 1, key, key, 0};
}

// Resident and peak resident megabytes (under Wine the host's figures; Wine
// keeps no peak of committed memory).
void MemoryMB(double& now, double& peak) {
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    now = static_cast<double>(counters.WorkingSetSize) / kMB;
    peak = static_cast<double>(counters.PeakWorkingSetSize) / kMB;
}

// "voc.dat": a short article, then `textBytes` of words, or a sparse file of
// `sparseBytes` with nothing in it.
int64_t WriteArticles(int64_t textBytes, int64_t sparseBytes) {
    std::ofstream out("voc.dat", std::ios::binary | std::ios::trunc);
    out << "<p>short";
    std::string block;
    for (int i = 0; i < 10000; ++i) block += i % 20 == 19 ? "word\r\n" : "word ";
    for (int64_t written = 0; written < textBytes; written += static_cast<int64_t>(block.size())) out << block;
    out.close();
    if (sparseBytes > 0) fs::resize_file("voc.dat", static_cast<uintmax_t>(sparseBytes));
    return static_cast<int64_t>(fs::file_size("voc.dat"));
}

void RunCase(const char* name, int64_t textBytes, int64_t sparseBytes, int32_t length) {
    const int64_t size = WriteArticles(textBytes, sparseBytes);
    std::string index;
    PutInt32(index, 2);
    PutTerm(index, 0, 8, 'a');
    PutTerm(index, 8, length > 0 ? length : static_cast<int32_t>(size - 8), 'b');
    std::ofstream("voc.ind", std::ios::binary | std::ios::trunc) << index;

    auto* form = new TForm1(Application);
    form->Show();
    auto tick = [form] { form->Timer1->OnTimer()(form->Timer1); };
    tick();
    form->List->SetRow(1);
    double before, ignored;
    MemoryMB(before, ignored);
    const auto start = std::chrono::steady_clock::now();
    tick();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double now, peak;
    MemoryMB(now, peak);
    std::printf("%-28s page %7.1f MB  tick %6.2f s  peak +%7.1f MB  held +%7.1f MB\n", name,
                static_cast<double>(form->Viewer->Source().size()) / kMB, seconds, peak - before, now - before);
    std::fflush(stdout);
    TObject::Free(form);
}

struct TCase {
    const char* Name;
    int64_t TextBytes, SparseBytes;
    int32_t Length;
};
const TCase kCases[] = {
    {"200 MB article", int64_t{200} << 20, 0, 0},
    {"300 MB article", int64_t{300} << 20, 0, 0},
    {"2 GB record, sparse voc.dat", 0, int64_t{2} << 30, 0x7FFFFFF0},
};

}  // namespace

int main(int argc, char** argv) {
    const fs::path source = fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::path("build/testdata/dictionary"));
    if (!fs::exists(source / "voc.ind")) {
        std::printf("no sample dictionary: run the tests first, or name its folder\n");
        return 0;
    }
    if (argc < 3) {
        for (size_t c = 0; c < std::size(kCases); ++c) {
            std::string command = "\"" + std::string(argv[0]) + "\" \"" + source.string() + "\" " + std::to_string(c);
            STARTUPINFOA startup{};
            startup.cb = sizeof(startup);
            PROCESS_INFORMATION process{};
            if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                &process))
                return 1;
            WaitForSingleObject(process.hProcess, INFINITE);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        return 0;
    }
    const TCase& c = kCases[std::min<size_t>(std::strtoul(argv[2], nullptr, 10), std::size(kCases) - 1)];
    const fs::path work = fs::temp_directory_path() / "bench_article_length";
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::copy(source, work, fs::copy_options::recursive);
    fs::current_path(work);
    InitializeForms();
    InitHtmlEngine();
    // A cut article's message would wait for a person.
    seams::MessageBox = [](void*, const std::string&, const std::string&, unsigned) { return IDOK; };
    RunCase(c.Name, c.TextBytes, c.SparseBytes, c.Length);
    fs::current_path(work.parent_path());
    fs::remove_all(work, ec);
    return 0;
}
