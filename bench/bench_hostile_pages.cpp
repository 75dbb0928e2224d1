// Hostile pages given as files, shown one after another in the page viewer as
// the program shows an article: the time each takes to read and lay out, and
// to paint its first screen and its last (the window is frozen meanwhile),
// the heap the document holds after it, the
// process's peak committed memory so far, and whether the page was cut short
// at the document budget; for the clicked pages, the time a click on what they
// name takes, the message it shows included. Under Wine the committed memory leaves out the
// platform's bitmaps: for a page of pictures, run it alone (--only) and take
// the process's peak resident set from outside (/usr/bin/time -f %M).
//   bench_hostile_pages.exe              the pages below at 64 KB, 1 MB, 16 MB
//   bench_hostile_pages.exe PAGE.html...  the pages in these files
//   bench_hostile_pages.exe --only TEXT   the built-in pages whose name holds TEXT
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/cp1251.h"
#include "framework/forms.h"
#include "framework/small_heap.h"
#include "framework/streams.h"
#include "html/html_parser.h"
#include "html/html_startup.h"
#include "viewer/page_viewer.h"

#include "bench_pictures.h"
#include "bench_viewer_host.h"
#include "image_test_util.h"
#include "support/crafted_jpeg.h"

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

// Pages that name files and pictures the program must refuse before it asks
// the platform or a decoder: a picture's, a link's and a BASE's name as long as
// the page, pictures of names as long as the platform's longest, and pages of pictures whose decoded pixels claim more than the
// pictures' share of the document budget (their files in `folder`, written by
// WritePictures).
std::string LongName(size_t bytes) {
    std::string name;
    while (name.size() < bytes) name += "a/../";
    return name;
}

const THostilePage kNamePages[] = {
    {"picture of a long name", [](size_t n) { return "<img src=\"" + LongName(n) + "x.png\">"; }},
    {"pictures of 32 KB names",
     [](size_t n) {
         std::string html = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";
         for (int i = 0; html.size() < n; ++i) html += "<img src=\"" + LongName(32700) + std::to_string(i) + ".png\">";
         return html;
     }},
    {"link of a long name", [](size_t n) { return "<a href=\"" + LongName(n) + "x.htm\">x</a>"; }},
    {"BASE of a long name", [](size_t n) { return "<base href=\"file:///" + LongName(n) + "\"><img src=x.png>"; }},
};

// A GIF of `frames` frames of frameSide on a screen of screenSide, each frame's
// data one pixel long (the decoder fills the rest with the first colour).
std::string ManyFrameGif(int screenSide, int frameSide, int frames) {
    image_tests::GifFile gif;
    gif.Width = gif.Height = screenSide;
    gif.Palette = {0x000000, 0xFFFFFF};
    gif.LoopCount = 0;
    image_tests::GifFrame frame;
    frame.Width = frame.Height = frameSide;
    frame.Delay = 5;
    frame.MinCodeSize = 2;
    frame.Data = "\x44\x01";  // clear, one pixel, end
    gif.Frames.assign(static_cast<size_t>(frames), frame);
    return image_tests::WriteGif(gif);
}

std::string PictureFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return WideToAnsi(temp) + "bench_hostile_pictures\\";
}

void WritePictures(const std::string& folder) {
    CreateDirectoryW(AnsiToWide(folder).c_str(), nullptr);
    auto put = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder + name, std::ios::binary) << bytes;
    };
    put("frames.gif", ManyFrameGif(512, 512, 2000));
    put("dots.gif", ManyFrameGif(4096, 1, 65535));
    for (int i = 0; i < 3; ++i) put(("big" + std::to_string(i) + ".png").c_str(), bench_pictures::BigPng(5792, 0x40 * i));
    put("scans.jpg", testing_support::ManyScanJpeg(4500, 4500, 30));
    // Bytes the decoder skips before the frame, which a walk of the markers
    // cannot pass: a marker without parameters, and two stray bytes.
    for (int i = 0; i < 3; ++i) {
        put(("rst" + std::to_string(i) + ".jpg").c_str(), testing_support::ManyScanJpeg(5600, 5600, 2 + i, "\xFF\xD0"));
        put(("stray" + std::to_string(i) + ".jpg").c_str(), testing_support::ManyScanJpeg(5600, 5600, 2 + i, "\x12\x34"));
    }
}

// Each picture page is short: a few IMGs of one kind, the rest of the page text.
std::string PicturePage(const std::string& imgs, size_t bytes) {
    return Page("<p>" + imgs + "<p>", "Text around the pictures. ", "", bytes);
}

std::vector<std::pair<std::string, std::string>> PicturePages(const std::string& folder) {
    const std::string pngs = "<img src=\"" + folder + "big0.png\"><img src=\"" + folder + "big1.png\"><img src=\"" +
                             folder + "big2.png\">";
    const std::pair<const char*, std::string> kinds[] = {
        {"GIF of 2,000 frames of 512x512", "<img src=\"" + folder + "frames.gif\">"},
        {"three PNGs of 5792x5792", pngs},
        {"progressive JPEG of 30 scans", "<img src=\"" + folder + "scans.jpg\">"},
        {"GIF of 65,535 dots on 4096x4096", "<img src=\"" + folder + "dots.gif\">"},
    };
    std::vector<std::pair<std::string, std::string>> pages;
    for (const auto& [name, imgs] : kinds) pages.emplace_back(std::string(name) + ", 64 KB", PicturePage(imgs, 64 << 10));
    auto three = [&](const char* stem) {
        std::string imgs;
        for (int i = 0; i < 3; ++i) imgs += "<img src=\"" + folder + stem + std::to_string(i) + ".jpg\">";
        return imgs;
    };
    const std::pair<const char*, std::string> hidden[] = {
        {"three JPEGs of 5600x5600 after RST0", three("rst")},
        {"three JPEGs of 5600x5600 after 2 stray bytes", three("stray")},
    };
    for (const auto& [name, imgs] : hidden)
        for (size_t size : {size_t{1} << 20, size_t{16} << 20})
            pages.emplace_back(std::string(name) + (size == (1 << 20) ? ", 1 MB" : ", 16 MB"), PicturePage(imgs, size));
    return pages;
}

// Framed inline elements between boxes: plain spans, and inline-blocks that
// hold a float. The first paint turns every element's ends into document
// positions.
const THostilePage kFramedInlinePages[] = {
    {"framed spans between boxes",
     [](size_t n) { return Page("", "<span style=\"border:1px solid\">a</span><div>b</div>", "", n); }},
    {"framed inline-blocks with floats",
     [](size_t n) {
         return Page("",
                     "<span style=\"display:inline-block;width:50px;border:1px solid\">a<div "
                     "style=\"float:left;width:30px;height:7px\">b</div></span>",
                     "", n);
     }},
};

// Names a person clicks: a link and an image map's area whose names are as
// long as the page, at the page's top left where the click lands, and a
// field whose value is the page.
const THostilePage kClickedPages[] = {
    {"clicked link of a long name", [](size_t n) { return "<a href=\"" + LongName(n) + "x.htm\">xxxx</a>"; }},
    {"clicked map area of a long name",
     [](size_t n) {
         return "<map name=m><area shape=rect coords=\"0,0,200,100\" href=\"" + LongName(n) +
                "x.htm\"></map><img usemap=\"#m\" width=200 height=100>";
     }},
};

const THostilePage kFieldPages[] = {
    {"field of a long value", [](size_t n) { return "<input value=\"" + std::string(n, 'x') + "\">"; }},
};

// Lists that grow between two weighings of the budget: one drop-down of as
// many options as the page holds.
const THostilePage kGrowingLists[] = {
    {"options of one drop-down", [](size_t n) { return Page("<select>", "<option>x", "", n); }},
};

// Spans cycling through 3 faces, 400 sizes and 9 weights; as the weights
// repeat with the faces, 3,600 fonts, each met again every 3,600 spans, in
// the character set of the dictionary's articles.
const THostilePage kManyFonts[] = {
    {"spans cycling through 3,600 fonts",
     [](size_t n) {
         const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
         std::string html = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";
         for (int i = 0; html.size() < n; ++i)
             html += std::string("<span style=\"font-family:") + faces[i % 3] + ";font-size:" +
                     std::to_string(8 + i / 3 % 400) + "px;font-weight:" + std::to_string(100 * (1 + i % 9)) +
                     "\">word</span> ";
         return html;
     }},
};

// A style sheet of many descendant rules over elements nested as deep as
// blocks may nest: each element of its own ancestry is matched against every
// rule whose last level names it.
const THostilePage kDescendantRules[] = {
    {"descendant rules over deep nesting",
     [](size_t n) {
         return Page("<style>", "div div div div div div div div{color:red}", "</style>", n / 2) +
                Page("", "<div>x", "", n - n / 2);
     }},
    // Each element of a class of its own, so no style worked out for one is
    // taken for the next: every element meets the whole sheet.
    {"descendant rules over elements of distinct classes",
     [](size_t n) {
         std::string page = Page("<style>", "div div{color:red}", "</style>", n / 2);
         for (size_t i = 0; page.size() < n; ++i) page += "<div class=a" + std::to_string(i) + ">x</div>";
         return page;
     }},
};

}  // namespace

int main(int argc, char** argv) {
    // Each page is made when its turn comes, so that the peak memory of one
    // holds no other.
    std::vector<std::pair<std::string, std::function<std::string()>>> pages;  // name, page
    // "--only TEXT": the built-in pages whose name holds TEXT, so that a run
    // of its own gives their peak memory.
    const std::string only = argc == 3 && std::string(argv[1]) == "--only" ? argv[2] : "";
    for (int i = 1; i < argc && only.empty(); ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        pages.emplace_back(argv[i], [page = bytes.str()] { return page; });
    }
    if (argc == 1 || !only.empty()) {
        auto add = [&](const auto& table) {
            for (const THostilePage& p : table)
                for (size_t size : {size_t{64} << 10, size_t{1} << 20, size_t{16} << 20}) {
                    std::string name = std::string(p.Name) + ", " + (size < (1 << 20) ? "64 KB" : size == (1 << 20) ? "1 MB" : "16 MB");
                    if (name.find(only) != std::string::npos)
                        pages.emplace_back(std::move(name), [&p, size] { return p.Make(size); });
                }
        };
        add(kPages);
        add(kNamePages);
        add(kFramedInlinePages);
        add(kGrowingLists);
        add(kManyFonts);
        add(kClickedPages);
        add(kFieldPages);
        add(kDescendantRules);
        auto pictures = PicturePages(PictureFolder());
        std::erase_if(pictures, [&](const auto& page) { return page.first.find(only) == std::string::npos; });
        if (!pictures.empty()) WritePictures(PictureFolder());
        for (auto& [name, page] : pictures) pages.emplace_back(std::move(name), [page] { return page; });
    }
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
    // A click at the page's top left, where the clicked pages put what they
    // name, and the messages it posts; a message box it shows is closed as
    // soon as it waits for an answer. The boxes closed.
    auto click = [&](int& boxes) {
        static int closed = 0;
        closed = 0;
        viewer->SetScrollPos(0);
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
            EnumThreadWindows(
                GetCurrentThreadId(),
                [](HWND w, LPARAM) -> BOOL {
                    wchar_t kind[16] = {};
                    GetClassNameW(w, kind, 16);
                    if (std::wstring(kind) == L"#32770" && IsWindowVisible(w)) {
                        PostMessageW(w, WM_COMMAND, IDOK, 0);
                        ++closed;
                    }
                    return TRUE;
                },
                0);
        });
        const auto start = std::chrono::steady_clock::now();
        HWND panel = viewer->PaintPanelControl()->Handle();
        const LPARAM at = MAKELPARAM(viewer->MarginWidth + 3, viewer->MarginHeight + 6);
        SendMessageW(panel, WM_MOUSEMOVE, 0, at);
        SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(panel, WM_LBUTTONUP, 0, at);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        KillTimer(nullptr, timer);
        boxes = closed;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (const auto& [name, make] : pages) {
        const std::string html = make();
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
        std::string clicked;
        if (name.rfind("clicked", 0) == 0) {
            int boxes = 0;
            const double seconds = click(boxes);
            char line[80];
            std::snprintf(line, sizeof line, ", clicked %5.2f s (%d message box%s)", seconds, boxes,
                          boxes == 1 ? "" : "es");
            clicked = line;
        }
        PROCESS_MEMORY_COUNTERS counters{};
        GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
        std::printf("%-32s %6.2f MB: %6.2f s, %6.2f s per MB, painted %5.2f s and %5.2f s, document %6.1f MB, "
                    "peak committed %6.1f MB%s%s\n",
                    name.c_str(), html.size() / 1048576.0, seconds, seconds / (html.size() / 1048576.0), first, last,
                    (static_cast<double>(HeapBytesInUse()) - before) / 1048576.0,
                    counters.PeakPagefileUsage / 1048576.0, ReaderResults().CutShort ? ", cut" : "", clicked.c_str());
        std::fflush(stdout);
    }
    return 0;
}
