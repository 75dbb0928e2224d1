// Load time of a page with a form of 500 controls: read and laid out without
// windows (the engine alone), then loaded into a viewer on screen, where each
// control is a child window of the paint panel, and the cost of making and
// freeing those windows.
//   bench_forms [controls]        that form
//   bench_forms scale [N...]      time per control of pages of N inputs, of N
//                                 inputs with tabindex, of N drop-downs and of
//                                 a few drop-downs of N options each
//   bench_forms pages [bytes...]  pages of that size of <input>, of <select>
//                                 and of tabindex inputs: the time the window
//                                 is held, the windows made, the bytes charged
//   bench_forms lists [N...]      one drop-down of N options and 64 KB of
//                                 three-option drop-downs: made, filled and
//                                 freed by the viewer and, in the same run,
//                                 as many bare drop-downs given as many items
//                                 by a bare process
//   bench_forms textareas [row...] one text area of 64 KB and 1 MB of short
//                                 lines and of 64 KB and 256 KB of words, wrapped
//                                 and not: loaded and freed by the viewer and,
//                                 in the same run, a bare multi-line edit of the
//                                 same style given the same text by a bare
//                                 process (rows numbered from 0; all by default)
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "framework/bitmap.h"
#include "framework/canvas.h"
#include "framework/cp1251.h"
#include "framework/forms.h"
#include "framework/stdctrls.h"
#include "framework/win.h"
#include "framework/small_heap.h"
#include "html/form_controls.h"
#include "html/html_parser.h"
#include "html/parser_entry.h"
#include "html/section_list.h"
#include "viewer/page_viewer.h"
#include "widgets/tool_button.h"

#include <psapi.h>

namespace {

int kControls = 500;  // a first argument sets another count
constexpr int kRepeats = 5;

double BestTime(const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Ten controls to a paragraph: edits, check boxes, radio buttons, drop-downs
// and text areas in the proportions of a long questionnaire.
std::string FormPage() {
    std::string html = "<FORM ACTION=answer>";
    for (int i = 0; i < kControls; ++i) {
        if (i % 10 == 0) html += "<P>Question " + std::to_string(i / 10) + " ";
        const std::string name = "f" + std::to_string(i);
        switch (i % 10) {
            case 0: case 1: case 2: case 3: case 4: case 5:
                html += "<INPUT NAME=" + name + " VALUE=\"answer " + std::to_string(i) + "\"> ";
                break;
            case 6: html += "<INPUT TYPE=checkbox NAME=" + name + " CHECKED> "; break;
            case 7: html += "<INPUT TYPE=radio NAME=g" + std::to_string(i / 10) + " VALUE=1> "; break;
            case 8: html += "<SELECT NAME=" + name + "><OPTION>one<OPTION>two<OPTION SELECTED>three</SELECT> "; break;
            default: html += "<TEXTAREA NAME=" + name + " ROWS=2 COLS=20>text</TEXTAREA>"; break;
        }
    }
    return html + "<P><INPUT TYPE=submit></FORM>";
}

int ChildWindows(HWND parent) {
    int n = 0;
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) ++n;
    return n;
}

// `unit(i)` repeated up to `bytes` of HTML, or `count` times.
std::string Repeated(const std::function<std::string(int)>& unit, size_t bytes, int count) {
    std::string html;
    for (int i = 0; (count > 0 ? i < count : html.size() < bytes); ++i) html += unit(i);
    return html;
}

struct TScaleRow {
    const char* Name;
    std::function<std::string(int)> Unit;
};

// Tab indexes that run against the order of the page, so that every control
// is moved in the tab order.
const TScaleRow kRows[] = {
    {"<input>", [](int) { return std::string("<input>"); }},
    {"<input tabindex>", [](int i) { return "<input tabindex=" + std::to_string(30000 - i % 30000) + ">"; }},
    {"<select> of 3 options", [](int) { return std::string("<select><option>a<option>b<option>c</select>"); }},
};

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct TViewerBench {
    TForm Form{nullptr};
    TPageViewer* Viewer;
    TBitmap Bitmap;
    TViewerBench() {
        Form.SetBounds(0, 0, 900, 700);
        Viewer = new TPageViewer(nullptr);
        Viewer->SetParent(&Form);
        Viewer->SetBounds(0, 0, 860, 660);
        Viewer->DefFontName = "Arial";
        Viewer->PaintPanelControl()->HandleNeeded();
        Bitmap.SetPixelFormat(pf24bit);
        Bitmap.SetSize(Viewer->PaintPanelControl()->Width(), Viewer->PaintPanelControl()->Height());
    }
    ~TViewerBench() { TObject::Free(Viewer); }
    // Load and first paint: the time the window does not answer.
    double Load(const std::string& html) {
        return Seconds([&] {
            Viewer->LoadFromString(html, "");
            Viewer->PaintPanelControl()->Perform(WM_PAINT, reinterpret_cast<uintptr_t>(Bitmap.Canvas()->Handle()));
        });
    }
    int Windows() { return ChildWindows(Viewer->PaintPanelControl()->Handle()); }
};

int Scale(const std::vector<int>& counts) {
    TViewerBench bench;
    std::printf("%-26s %8s %10s %10s %10s\n", "page", "controls", "load ms", "ms/control", "free ms");
    auto row = [&](const std::string& name, const std::string& html, int controls) {
        const double load = bench.Load(html);
        const int windows = bench.Windows();
        const double free = Seconds([&] { bench.Viewer->Clear(); });
        std::printf("%-26s %8d %10.1f %10.3f %10.1f%s\n", name.c_str(), controls, load * 1e3,
                    load * 1e3 / std::max(controls, 1), free * 1e3, windows < controls ? "  (fewer windows)" : "");
        std::fflush(stdout);
    };
    for (int n : counts) {
        for (const TScaleRow& r : kRows) row(r.Name, Repeated(r.Unit, 0, n), n);
        // Ten drop-downs of n options each: the cost is per option.
        const std::string options = "<select>" + Repeated([](int i) { return "<option>item " + std::to_string(i); }, 0, n) + "</select>";
        row("10 <select> of N options", Repeated([&](int) { return options; }, 0, 10), 10);
    }
    return 0;
}

int Pages(const std::vector<int>& sizes) {
    TViewerBench bench;
    std::printf("%-22s %10s %10s %8s %8s %12s %5s\n", "page", "bytes", "held s", "s/MB", "windows", "charged KB",
                "cut");
    const size_t outsideBefore = gOutsideHeapBytes.load();
    for (int size : sizes)
        for (const TScaleRow& r : kRows) {
            const std::string html = Repeated(r.Unit, static_cast<size_t>(size), 0);
            const double held = bench.Load(html);
            const bool cut = ReaderResults().CutShort;
            const size_t charged = gOutsideHeapBytes.load() - outsideBefore;
            std::printf("%-22s %10zu %10.2f %8.2f %8d %12zu %5s\n", r.Name, html.size(), held,
                        held / (static_cast<double>(html.size()) / (1 << 20)), bench.Windows(), charged >> 10,
                        cut ? "yes" : "no");
            std::fflush(stdout);
            bench.Viewer->Clear();
        }
    return 0;
}

double CommittedMB() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
    return static_cast<double>(counters.PagefileUsage) / (1 << 20);
}

// A bare process's two figures, for the run that started it.
int WriteFigures(const std::string& out, double make, double free) {
    FILE* f = std::fopen(out.c_str(), "w");
    if (!f) return 1;
    std::fprintf(f, "%f %f\n", make, free);
    std::fclose(f);
    return 0;
}

// `count` bare drop-downs in a window of their own, each given a font and
// `items` x `text` as the platform would fill one (storage reserved, drawing
// held), the last item chosen and shown, then freed: what the platform
// itself takes. Run in a process of its own (the `bare` mode), free of
// everything the program installs, and written to `out`.
int BareDropDowns(int count, int items, const std::wstring& text, const std::string& out) {
    HWND top = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    const auto bytes = static_cast<LPARAM>(static_cast<size_t>(items) * (text.size() + 1) * sizeof(wchar_t));
    std::vector<HWND> combos;
    const double make = Seconds([&] {
        for (int i = 0; i < count; ++i) {
            HWND w = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS,
                                     kOffScreenLeft, 0, 120, 20, top, nullptr, GetModuleHandleW(nullptr), nullptr);
            SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            SendMessageW(w, WM_SETREDRAW, FALSE, 0);
            SendMessageW(w, CB_INITSTORAGE, static_cast<WPARAM>(items), bytes);
            for (int k = 0; k < items; ++k) SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            SendMessageW(w, WM_SETREDRAW, TRUE, 0);
            SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(items - 1), 0);
            ShowWindow(w, SW_SHOWNA);
            combos.push_back(w);
        }
    });
    const double free = Seconds([&] {
        for (HWND w : combos) DestroyWindow(w);
    });
    DestroyWindow(top);
    DeleteObject(font);
    return WriteFigures(out, make, free);
}

// Runs this program again with `arguments` and a file for its two figures,
// so that a bare process measures the platform alone.
bool RunBareProcess(const std::wstring& arguments, double& make, double& free) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    wchar_t folder[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"bf", 0, file);
    std::wstring command = L"\"" + std::wstring(exe) + L"\" " + arguments + L" \"" + file + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    FILE* f = _wfopen(file, L"r");
    const bool read = f && std::fscanf(f, "%lf %lf", &make, &free) == 2;
    if (f) std::fclose(f);
    DeleteFileW(file);
    return read;
}

// The bare drop-downs measured by a process of this program started for it.
bool RunBare(int count, int items, const std::string& text, double& make, double& free) {
    return RunBareProcess(L"bare " + std::to_wstring(count) + L" " + std::to_wstring(items) + L" " + AnsiToWide(text),
                          make, free);
}

// The page read and laid out by the engine with no viewer and no windows.
void ReadAndLayOutAlone(const std::string& html) {
    TSectionList doc(nullptr);
    doc.SetFonts("Arial", "Courier New", 12, 0, 0xFF0000, 0x800080, 0xFF00FF, 0xFFFFFF, false, true, 1, 5, 10);
    ParseHTMLString(html, &doc, {});
    int scrollWidth = 0, pos = 0;
    doc.DoLogic(nullptr, 0, 800, 600, 0, scrollWidth, pos);
    doc.Clear();
}

int Lists(const std::vector<int>& counts) {
    TViewerBench bench;
    // On screen, as a reader's page is, beside a tool button as the main
    // window has them: the button hooks the messages the thread sends.
    auto* button = new TToolbarButton(&bench.Form);
    button->SetParent(&bench.Form);
    bench.Form.Show();
    std::printf("%-30s %8s %9s %9s %9s %9s %9s %9s\n", "page", "windows", "engine s", "held s", "free s", "bare s",
                "bare free", "MB");
    const double before = CommittedMB();
    // The bare drop-downs are as many as the windows the viewer made. Under
    // Wine the time to make windows swings from run to run several times
    // over: each figure is the best of three, the two taken in turn.
    auto row = [&](const std::string& name, const std::string& html, int items, const std::string& text) {
        double held = 1e30, free = 1e30, bareMake = 1e30, bareFree = 1e30, committed = 0;
        int windows = 0;
        // The page read and laid out with no viewer: the share of "held"
        // that is not windows.
        const double engine = BestTime([&] { ReadAndLayOutAlone(html); });
        for (int round = 0; round < 3; ++round) {
            held = std::min(held, bench.Load(html));
            windows = bench.Windows();
            committed = CommittedMB();
            free = std::min(free, Seconds([&] { bench.Viewer->Clear(); }));
            double make = 0, gone = 0;
            if (RunBare(windows, items, text, make, gone)) {
                bareMake = std::min(bareMake, make);
                bareFree = std::min(bareFree, gone);
            }
        }
        std::printf("%-30s %8d %9.2f %9.2f %9.2f %9.2f %9.2f %9.0f\n", name.c_str(), windows, engine, held, free,
                    bareMake, bareFree, committed);
        std::fflush(stdout);
    };
    for (int n : counts)
        row("<select> of " + std::to_string(n) + " options",
            "<select>" + Repeated([](int) { return std::string("<option>opt"); }, 0, n), n, "opt");
    const std::string small = "<select><option>a<option>b<option>c</select>";
    const std::string page = Repeated([&](int) { return small; }, 65536, 0);
    row("64 KB of 3-option <select>", page, 3, "a");
    std::printf("MB: the process's committed memory with the page shown (%.0f MB before the first)\n", before);
    return 0;
}

// The text areas measured: the text is what the page holds between the tags
// and, with CR LF line ends, what the window is given.
struct TAreaRow {
    const char* Name;
    size_t Bytes;
    bool Words;
    bool Wrap;
};
const TAreaRow kAreaRows[] = {
    {"64 KB of \"x\\n\", wrap=off", 64 << 10, false, false},
    {"64 KB of \"x\\n\", wrapped", 64 << 10, false, true},
    {"1 MB of \"x\\n\", wrap=off", 1 << 20, false, false},
    {"1 MB of \"x\\n\", wrapped", 1 << 20, false, true},
    {"64 KB of words, wrap=off", 64 << 10, true, false},
    {"64 KB of words, wrapped", 64 << 10, true, true},
    {"256 KB of words, wrap=off", 256 << 10, true, false},
    {"256 KB of words, wrapped", 256 << 10, true, true},
};

std::string AreaText(const TAreaRow& row) {
    const char* words[] = {"the ", "term ", "is ", "defined ", "as ", "a ", "word ", "or ", "phrase ", "used "};
    return Repeated([&](int i) { return std::string(row.Words ? words[i % 10] : "x\n"); }, row.Bytes, 0);
}

// A bare multi-line edit of the style the viewer gives a text area, on
// screen, given the text, shown and painted, then freed.
int BareArea(int index, const std::string& out) {
    const TAreaRow& row = kAreaRows[index];
    std::wstring text;
    for (char c : AreaText(row)) {
        if (c == '\n') text += L'\r';
        text += static_cast<wchar_t>(c);
    }
    HWND top = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 700, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Courier New");
    DWORD style = WS_CHILD | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;
    if (!row.Wrap) style |= ES_AUTOHSCROLL | WS_HSCROLL;
    HWND w = nullptr;
    const double make = Seconds([&] {
        w = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, 10, 10, 180, 50, top, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        ShowWindow(w, SW_SHOWNA);
        UpdateWindow(w);
    });
    const double free = Seconds([&] { DestroyWindow(w); });
    DestroyWindow(top);
    DeleteObject(font);
    return WriteFigures(out, make, free);
}

bool RunBareArea(int index, double& make, double& free) {
    return RunBareProcess(L"barearea " + std::to_wstring(index), make, free);
}

// Each figure once: a row of words wrapped can take minutes on the bare
// control alone.
int TextAreas(std::vector<int> rows) {
    if (rows.empty())
        for (int i = 0; i < static_cast<int>(std::size(kAreaRows)); ++i) rows.push_back(i);
    TViewerBench bench;
    auto* button = new TToolbarButton(&bench.Form);
    button->SetParent(&bench.Form);
    bench.Form.Show();
    std::printf("%-28s %9s %9s %9s %9s %9s %9s %9s %8s\n", "text area", "engine s", "held s", "printed s", "free s",
                "bare s", "bare free", "held/bare", "held s/MB");
    for (int index : rows) {
        if (index < 0 || index >= static_cast<int>(std::size(kAreaRows))) continue;
        const TAreaRow& row = kAreaRows[index];
        const std::string html =
            std::string("<textarea") + (row.Wrap ? "" : " wrap=off") + ">" + AreaText(row) + "</textarea>";
        const double engine = Seconds([&] { ReadAndLayOutAlone(html); });
        const double held = bench.Load(html);
        // Printed, the control is drawn from its window's lines.
        double drawn = 0;
        if (!bench.Viewer->Document()->AllFormControls.empty()) {
            TFormControlObj* c = bench.Viewer->Document()->AllFormControls[0];
            drawn = Seconds([&] { c->Draw(bench.Bitmap.Canvas(), nullptr, 0, 0); });
        }
        const double free = Seconds([&] { bench.Viewer->Clear(); });
        double bareMake = -1, bareFree = -1;
        RunBareArea(index, bareMake, bareFree);
        std::printf("%-28s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.1f %8.2f\n", row.Name, engine, held, drawn, free,
                    bareMake, bareFree, bareMake > 0 ? held / bareMake : 0.0,
                    held / (static_cast<double>(html.size()) / (1 << 20)));
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "bare")
        return BareDropDowns(std::atoi(argv[2]), std::max(1, std::atoi(argv[3])), AnsiToWide(argv[4]), argv[5]);
    if (argc == 4 && std::string(argv[1]) == "barearea")
        return BareArea(std::clamp(std::atoi(argv[2]), 0, static_cast<int>(std::size(kAreaRows)) - 1), argv[3]);
    if (argc > 1 && std::string(argv[1]) == "textareas") {
        std::vector<int> rows;
        for (int i = 2; i < argc; ++i) rows.push_back(std::atoi(argv[i]));
        return TextAreas(rows);
    }
    if (argc > 1 && std::string(argv[1]) == "lists") {
        std::vector<int> values;
        for (int i = 2; i < argc; ++i) values.push_back(std::max(1, std::atoi(argv[i])));
        return Lists(values.empty() ? std::vector<int>{12000, 24000, 48000} : values);
    }
    if (argc > 1 && (std::string(argv[1]) == "scale" || std::string(argv[1]) == "pages")) {
        std::vector<int> values;
        for (int i = 2; i < argc; ++i) values.push_back(std::max(1, std::atoi(argv[i])));
        if (std::string(argv[1]) == "scale") return Scale(values.empty() ? std::vector<int>{100, 1000, 10000} : values);
        return Pages(values.empty() ? std::vector<int>{65536, 1 << 20} : values);
    }
    if (argc > 1) kControls = std::max(1, std::atoi(argv[1]));
    const std::string html = FormPage();
    std::printf("Form of %d controls (%zu bytes of HTML)\n", kControls, html.size());

    const double engine = BestTime([&] { ReadAndLayOutAlone(html); });
    std::printf("  %-44s %8.2f ms\n", "read + layout, no windows", engine * 1e3);

    TForm form(nullptr);
    form.SetBounds(0, 0, 900, 700);
    auto* viewer = new TPageViewer(nullptr);
    viewer->SetParent(&form);
    viewer->SetBounds(0, 0, 860, 660);
    viewer->DefFontName = "Arial";
    viewer->PaintPanelControl()->HandleNeeded();
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(viewer->PaintPanelControl()->Width(), viewer->PaintPanelControl()->Height());
    auto paint = [&] {
        viewer->PaintPanelControl()->Perform(WM_PAINT, reinterpret_cast<uintptr_t>(bitmap.Canvas()->Handle()));
    };

    const double load = BestTime([&] {
        viewer->LoadFromString(html, "");
        paint();
    });
    const int windows = ChildWindows(viewer->PaintPanelControl()->Handle());
    std::printf("  %-44s %8.2f ms  (%d child windows)\n", "viewer load + first paint", load * 1e3, windows);

    const double clear = BestTime([&] {
        viewer->LoadFromString(html, "");
        viewer->Clear();
    });
    const double scroll = BestTime([&] {
        viewer->LoadFromString(html, "");
        paint();
        for (int y = 0; y < viewer->GetScrollBarRange(); y += 300) {
            viewer->ScrollTo(y);
            paint();
        }
    });
    std::printf("  %-44s %8.2f ms\n", "viewer load + free", clear * 1e3);
    std::printf("  %-44s %8.2f ms\n", "viewer load, paint at every 300 px", scroll * 1e3);
    std::printf("  %-44s %8.3f ms\n", "windows: load - engine alone, per window",
                windows > 0 ? (load - engine) * 1e3 / windows : 0.0);
    // The floor: the same number of bare edit boxes made on the panel and freed.
    viewer->Clear();
    const double bare = BestTime([&] {
        std::vector<TEdit*> edits;
        for (int i = 0; i < windows; ++i) {
            auto* e = new TEdit(nullptr);
            e->SetBounds(kOffScreenLeft, 0, 120, 20);
            e->SetParent(viewer->PaintPanelControl());
            e->HandleNeeded();
            edits.push_back(e);
        }
        for (TEdit* e : edits) TObject::Free(e);
    });
    std::printf("  %-44s %8.3f ms\n", "bare edit box made and freed, per window", bare * 1e3 / std::max(windows, 1));
    // And the floor of a drop-down: a bare one made, given three options
    // with one chosen, and freed.
    const double bareCombo = BestTime([&] {
        std::vector<TComboBox*> combos;
        for (int i = 0; i < windows; ++i) {
            auto* c = new TComboBox(nullptr);
            c->SetStyle(csDropDownList);
            c->SetBounds(kOffScreenLeft, 0, 120, 20);
            c->SetParent(viewer->PaintPanelControl());
            c->HandleNeeded();
            for (const wchar_t* t : {L"one", L"two", L"three"})
                SendMessageW(c->Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
            SendMessageW(c->Handle(), CB_SETCURSEL, 2, 0);
            combos.push_back(c);
        }
        for (TComboBox* c : combos) TObject::Free(c);
    });
    std::printf("  %-44s %8.3f ms\n", "bare drop-down made, filled, freed, per window",
                bareCombo * 1e3 / std::max(windows, 1));
    TObject::Free(viewer);
    return 0;
}
