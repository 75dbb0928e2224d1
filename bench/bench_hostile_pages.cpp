// Hostile pages given as files, shown one after another in the page viewer as
// the program shows an article: the time each takes to read and lay out, and
// to paint its first screen and its last (the window is frozen meanwhile),
// the heap the document holds after it, the
// process's peak committed memory so far, and whether the page was cut short
// at the document budget.
//   bench_hostile_pages.exe              the pages below at 64 KB, 1 MB, 16 MB
//   bench_hostile_pages.exe PAGE.html...  the pages in these files
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/forms.h"
#include "framework/small_heap.h"
#include "framework/streams.h"
#include "html/html_parser.h"
#include "html/html_startup.h"
#include "viewer/page_viewer.h"

#include "bench_viewer_host.h"

namespace {

// About `bytes` of a page: `head`, then `unit` repeated, then `tail`.
std::string Page(const std::string& head, const std::string& unit, const std::string& tail, size_t bytes) {
    std::string html = head;
    while (html.size() + tail.size() < bytes) html += unit;
    return html + tail;
}

struct THostilePage {
    const char* Name;
    std::string (*Make)(size_t bytes);
};

// Pages whose growth the reader must weigh as it reads: one tag of many short
// attributes, one style rule of many selectors, and bytes that are no
// character of the page's UTF-8, in running text and preformatted; lists
// nested as deep as blocks may nest, whose items all lie at the deepest; a
// line that does not wrap, of framed pieces; and one link left open over
// formatted text, a link of as many runs.
const THostilePage kPages[] = {
    {"attributes of one tag", [](size_t n) { return Page("<p", " a=b", ">x", n); }},
    {"selectors of one rule",
     [](size_t n) {
         std::string html = "<style>.c0";
         for (int i = 1; html.size() < n; ++i) html += ",.c" + std::to_string(i);
         return html + "{color:red}</style>x";
     }},
    {"broken UTF-8 text", [](size_t n) { return Page("\xEF\xBB\xBFx ", "\xF0\x9F", "", n); }},
    {"broken UTF-8 in PRE", [](size_t n) { return Page("\xEF\xBB\xBF<pre>x\n", "\xF0\x9F", "", n); }},
    {"lists nested in lists", [](size_t n) { return Page("", "<ul><li>x", "", n); }},
    {"framed pieces of one line",
     [](size_t n) { return Page("<nobr>", "<span style=\"border:1px solid red\">x</span> ", "", n); }},
    {"one link left open", [](size_t n) { return Page("<a href=x.htm>", "<b>bold</b> plain ", "", n); }},
};

// Lists that grow between two weighings of the budget: one drop-down of as
// many options as the page holds.
const THostilePage kGrowingLists[] = {
    {"options of one drop-down", [](size_t n) { return Page("<select>", "<option>x", "", n); }},
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> pages;  // name, page
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        pages.emplace_back(argv[i], bytes.str());
    }
    if (argc == 1)
        for (const THostilePage& p : kPages)
            for (size_t size : {size_t{64} << 10, size_t{1} << 20, size_t{16} << 20})
                pages.emplace_back(std::string(p.Name) + ", " + (size < (1 << 20) ? "64 KB" : size == (1 << 20) ? "1 MB" : "16 MB"),
                                   p.Make(size));
    if (argc == 1)
        for (const THostilePage& p : kGrowingLists)
            for (size_t size : {size_t{64} << 10, size_t{1} << 20, size_t{16} << 20})
                pages.emplace_back(std::string(p.Name) + ", " + (size < (1 << 20) ? "64 KB" : size == (1 << 20) ? "1 MB" : "16 MB"),
                                   p.Make(size));
    InitializeForms();
    InitHtmlEngine();
    TForm form(nullptr);
    TPageViewer* viewer = HostViewer(form);
    TBitmap screen;
    screen.SetPixelFormat(pf24bit);
    screen.SetSize(viewer->PaintPanelControl()->Width(), viewer->PaintPanelControl()->Height());
    auto paint = [&] {
        const auto start = std::chrono::steady_clock::now();
        viewer->PaintPanelControl()->Perform(WM_PAINT, reinterpret_cast<uintptr_t>(screen.Canvas()->Handle()));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (const auto& [name, html] : pages) {
        TStringStream empty("<p>x");
        viewer->LoadFromStream(&empty, "");
        const double before = static_cast<double>(HeapBytesInUse());
        const auto start = std::chrono::steady_clock::now();
        TStringStream stream(html);
        viewer->LoadFromStream(&stream, "");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double first = paint();
        viewer->SetScrollPos(viewer->GetScrollBarRange());
        const double last = paint();
        PROCESS_MEMORY_COUNTERS counters{};
        GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
        std::printf("%-32s %6.2f MB: %6.2f s, %6.2f s per MB, painted %5.2f s and %5.2f s, document %6.1f MB, "
                    "peak committed %6.1f MB%s\n",
                    name.c_str(), html.size() / 1048576.0, seconds, seconds / (html.size() / 1048576.0), first, last,
                    (static_cast<double>(HeapBytesInUse()) - before) / 1048576.0,
                    counters.PeakPagefileUsage / 1048576.0, ReaderResults().CutShort ? ", cut" : "");
        std::fflush(stdout);
    }
    return 0;
}
