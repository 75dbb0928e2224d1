// Hostile pages given as files, shown one after another in the page viewer as
// the program shows an article: the time each takes to read and lay out (the
// window is frozen meanwhile), the heap the document holds after it, the
// process's peak committed memory so far, and whether the page was cut short
// at the document budget.
//   bench_hostile_pages.exe PAGE.html...
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/forms.h"
#include "framework/small_heap.h"
#include "framework/streams.h"
#include "html/html_parser.h"
#include "html/html_startup.h"
#include "viewer/page_viewer.h"

int main(int argc, char** argv) {
    InitializeForms();
    InitHtmlEngine();
    TForm form(nullptr);
    form.SetBounds(0, 0, 700, 560);
    auto* viewer = new TPageViewer(&form);
    viewer->SetParent(&form);
    viewer->SetBounds(0, 0, 640, 500);
    viewer->PaintPanelControl()->HandleNeeded();
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        const std::string html = bytes.str();
        TStringStream empty("<p>x");
        viewer->LoadFromStream(&empty, "");
        const double before = static_cast<double>(HeapBytesInUse());
        const auto start = std::chrono::steady_clock::now();
        TStringStream stream(html);
        viewer->LoadFromStream(&stream, "");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        PROCESS_MEMORY_COUNTERS counters{};
        GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
        std::printf("%-28s %6.2f MB: %6.2f s, %6.2f s per MB, document %6.1f MB, peak committed %6.1f MB%s\n",
                    argv[i], html.size() / 1048576.0, seconds, seconds / (html.size() / 1048576.0),
                    (static_cast<double>(HeapBytesInUse()) - before) / 1048576.0,
                    counters.PeakPagefileUsage / 1048576.0, ReaderResults().CutShort ? ", cut" : "");
        std::fflush(stdout);
    }
    return 0;
}
