/*
 * Sets up and drives the viewer program for the end-to-end journeys, and records their failures.
 * PrepareWorkFolder has to run before any ViewerSession: it fills the work folder with the sample
 * dictionary, a copy of the viewer and an ini that points the viewer at this suite's registry key.
 * The session constructor starts voc.exe in that folder and keeps handles to the main form, the
 * term list and the introduction and article panes, then waits for the first article to be
 * painted. Later queries take geometry from those handles and pixels from screen grabs, and they
 * drive menus with real clicks and keys. Journey::Check turns each failed step into a test failure
 * with a screenshot.
 */
#include "viewer_session.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace e2e {

namespace {

// The registry subkey this suite uses: PrepareWorkFolder writes it into voc.ini, and SettingsKey
// and ForgetSettings build on it.
const wchar_t kRegKeyName[] = L"e2e-journeys";

// Turns each byte into one wide character, so only ASCII text comes through unchanged.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring BuildFolder() { return Widen(testing_support::BinaryDir()); }

// Any character at or above 128 becomes '?', so paths and messages stay plain ASCII in gtest
// output.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Borrows the caller's predicate; found keeps the first visible window that matched.
struct ThreadWindows {
    const std::function<bool(HWND)>* match;
    HWND found = nullptr;
};

// Returning FALSE ends EnumThreadWindows at the first visible match.
BOOL CALLBACK FindMatching(HWND wnd, LPARAM param) {
    auto* search = reinterpret_cast<ThreadWindows*>(param);
    if (IsWindowVisible(wnd) && (*search->match)(wnd)) {
        search->found = wnd;
        return FALSE;
    }
    return TRUE;
}

struct Children {
    std::wstring className;
    std::vector<HWND> found;
};

// EnumChildWindows walks every descendant, not only direct children, so nested panels are searched
// too.
BOOL CALLBACK CollectChildren(HWND wnd, LPARAM param) {
    auto* search = reinterpret_cast<Children*>(param);
    if (IsWindowVisible(wnd) && ClassOf(wnd) == search->className) search->found.push_back(wnd);
    return TRUE;
}

std::vector<HWND> VisibleChildren(HWND parent, const wchar_t* className) {
    Children search{className, {}};
    EnumChildWindows(parent, CollectChildren, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

// A failure is non-fatal (ADD_FAILURE). Each failure saves the whole primary screen as
// <name>-<n>.png in the e2e folder, so a third failure writes name-3.png. It returns false so
// callers can wrap it in ASSERT_TRUE when the journey cannot go on.
bool Journey::Check(bool ok, const std::string& what) {
    if (ok) return true;
    ++failures_;
    const std::wstring folder = BuildFolder() + L"\\e2e";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring wideName(name_.begin(), name_.end());
    const std::wstring picture = folder + L"\\" + wideName + L"-" + std::to_wstring(failures_) + L".png";
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SavePng(screen, picture);
    ADD_FAILURE() << "step \"" << step_ << "\": " << what << " (screen: " << Narrow(picture) << ")";
    return false;
}

// Reports the wait in whole seconds by integer division, so a cap of 2500 ms shows as "2 s".
bool Journey::CheckWhen(const std::function<bool()>& state, const std::string& what, unsigned capMs) {
    return testing_support::WaitFor(state, capMs) ||
           Check(false, "waited " + std::to_string(capMs / 1000) + " s for: " + what);
}

std::wstring WorkFolder() { return BuildFolder() + L"\\e2e\\work"; }

std::wstring SettingsKey() { return std::wstring(L"Software\\velkarumid\\") + kRegKeyName; }

// The viewer path comes from TEST_VIEWER_EXE. A path in slash form that starts with '/' is
// rewritten to the Z: drive form, so /opt/v/voc.exe becomes Z:\opt\v\voc.exe.
void PrepareWorkFolder() {
    CreateDirectoryW((BuildFolder() + L"\\e2e").c_str(), nullptr);
    CreateDirectoryW(WorkFolder().c_str(), nullptr);
    SetCurrentDirectoryW(WorkFolder().c_str());
    testing_support::CopySampleDictionary();
    wchar_t viewer[MAX_PATH] = {};
    GetEnvironmentVariableW(L"TEST_VIEWER_EXE", viewer, MAX_PATH);
    std::wstring exe = viewer;
    if (!exe.empty() && exe[0] == L'/') {
        exe = L"Z:" + exe;
        std::replace(exe.begin(), exe.end(), L'/', L'\\');
    }
    CopyFileW(exe.c_str(), L"voc.exe", FALSE);
    // The journeys' own registry key: the ini names it.
    std::string text = testing_support::ReadFileBytes("voc.ini");
    const size_t at = text.find("RegKey=");
    if (at != std::string::npos) {
        // If no line break follows, end is npos, and replace then clamps the count and replaces up
        // to the end of the text.
        const size_t end = text.find_first_of("\r\n", at);
        text.replace(at, end - at, "RegKey=" + Narrow(kRegKeyName));
    }
    testing_support::WriteFileBytes("voc.ini", text);
}

// The page is appended to voc.dat. Bytes 4–7 of voc.ind get its offset, which is the old size of
// voc.dat, and bytes 8–11 get its length, both little-endian; an offset of 0x012345 is written as
// 45 23 01 00.
void ShowAsFirstArticle(const std::string& page) {
    const std::string articles = testing_support::ReadFileBytes("voc.dat");
    std::string index = testing_support::ReadFileBytes("voc.ind");
    ASSERT_GT(index.size(), 12u);
    for (int i = 0; i < 4; ++i) {
        index[4 + i] = static_cast<char>(articles.size() >> (8 * i) & 0xFF);
        index[8 + i] = static_cast<char>(page.size() >> (8 * i) & 0xFF);
    }
    testing_support::WriteFileBytes("voc.dat", articles + page);
    testing_support::WriteFileBytes("voc.ind", index);
}

void ForgetSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, SettingsKey().c_str()); }

ViewerSession::ViewerSession(Journey& journey) : journey_(journey) {
    const std::wstring folder = WorkFolder();
    std::wstring command = L"\"" + folder + L"\\voc.exe\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!journey_.Check(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                       &startup, &process_) != 0,
                        "the viewer starts")) {
        // Cleared so that the destructor and WaitForWindow see no process and return early.
        process_ = {};
        return;
    }
    std::function<bool(HWND)> isMain = [](HWND wnd) { return ClassOf(wnd) == L"TForm1"; };
    // Ends early if the process exits, and then form_ stays null. Otherwise it waits until the
    // TForm1 window has both a visible term grid and at least one visible page viewer.
    testing_support::WaitFor([&] {
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0) return true;
        ThreadWindows search{&isMain};
        EnumThreadWindows(process_.dwThreadId, FindMatching, reinterpret_cast<LPARAM>(&search));
        if (!search.found) return false;
        std::vector<HWND> lists = VisibleChildren(search.found, L"TCustomGrid");
        std::vector<HWND> viewers = VisibleChildren(search.found, L"TPageViewer");
        if (lists.empty() || viewers.empty()) return false;
        form_ = search.found;
        list_ = lists.front();
        // The article pane lies below the introduction pane.
        std::sort(viewers.begin(), viewers.end(),
                  [](HWND a, HWND b) { return WindowRectOf(a).top < WindowRectOf(b).top; });
        article_ = viewers.back();
        // With a single page viewer there is no introduction pane, and IntroPaneRect and
        // RightColumnRect return an empty RECT.
        intro_ = viewers.size() > 1 ? viewers.front() : nullptr;
        return true;
    });
    if (!journey_.Check(form_ != nullptr, "the main window and its term list appear")) return;
    // The article counts as painted once ColourShare of its top-left pixel's colour is below 1.
    journey_.CheckWhen(
        [&] {
            const Image article = Grab(ArticleRect());
            return SelectedBand().found && ColourShare(article, article.At(0, 0)) < 1;
        },
        "the first row selected and its article painted");
    Settle(500);  // the introduction's pictures
}

ViewerSession::~ViewerSession() {
    if (!process_.hProcess) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        // A journey that failed half-way may leave a dialog open: end the
        // process rather than guess which keys would close it.
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

// SendMessageTimeout with SMTO_BLOCK returns only after the viewer's thread has handled WM_NULL,
// or after 10 s, so messages queued earlier have been processed. A second round trip after the
// sleep catches work the sleep started.
void ViewerSession::Settle(DWORD ms) {
    if (!form_) return;
    DWORD_PTR ignored;
    // A round trip through the viewer's queue: only a wait, never an input.
    SendMessageTimeoutW(form_, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored);
    Sleep(ms);
    SendMessageTimeoutW(form_, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored);
}

// Only top-level windows of the viewer's main thread are searched. It returns nullptr once the
// timeout passes with no visible match.
HWND ViewerSession::WaitForWindow(const std::function<bool(HWND)>& match, DWORD timeoutMs) {
    if (!process_.hProcess) return nullptr;
    ThreadWindows search{&match};
    testing_support::WaitFor(
        [&] {
            EnumThreadWindows(process_.dwThreadId, FindMatching, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeoutMs);
    return search.found;
}

bool ViewerSession::WaitUntilGone(HWND wnd, DWORD timeoutMs) {
    return testing_support::WaitFor([&] { return !IsWindow(wnd) || !IsWindowVisible(wnd); }, timeoutMs);
}

HWND ViewerSession::Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return process_.hProcess && GetGUIThreadInfo(process_.dwThreadId, &info) ? info.hwndFocus : nullptr;
}

// Grabs again after each 200 ms settle until two successive grabs are equal. std::exchange hands
// back the older grab while storing the newer one.
Image ViewerSession::Still(const RECT& r) {
    Image before = Grab(r), now;
    const bool still = testing_support::WaitFor([&] {
        Settle(200);
        now = Grab(r);
        return std::exchange(before, now) == now;
    });
    journey_.Check(still, "waited 30 s for the paint to end");
    return now;
}

HWND ViewerSession::OpenMenu() const {
    // Menus are top-level windows of the desktop.
    HWND menu = nullptr;
    // #32768 is the system menu window class; the first visible one on the desktop is returned,
    // whatever process owns it.
    while ((menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) != nullptr)
        if (IsWindowVisible(menu)) return menu;
    return nullptr;
}

HWND ViewerSession::WaitForDialog(const std::wstring& text, DWORD timeoutMs) {
    return WaitForWindow(
        [&](HWND wnd) { return ClassOf(wnd) == L"#32770" && AllTexts(wnd).find(text) != std::wstring::npos; },
        timeoutMs);
}

bool ViewerSession::WaitForExit(DWORD timeoutMs) {
    return process_.hProcess && WaitForSingleObject(process_.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

RECT ViewerSession::LabelRect() const {
    const RECT list = WindowRectOf(list_);
    // The label's frame is 39 pixels high above the list's own frame.
    return {list.left, list.top - 52, list.right, list.top - 14};
}

RECT ViewerSession::MenuBarRect() const {
    const RECT client = ClientRectOnScreen(form_);
    const RECT list = WindowRectOf(list_);
    return {client.left, client.top, client.right, std::min(client.top + 24, list.top - 52)};
}

// Reads a one-pixel-wide column 3 px inside the list and treats its most common colour as the
// fill; on a tie, the map's order keeps the lowest colour value. The first run of at least 8 equal
// non-fill pixels is the selection, for example rows 40–57 give {true, 40, 18, colour}. The top is
// relative to ListRect's top, and runs shorter than 8 are skipped.
Band ViewerSession::SelectedBand() const {
    const RECT r = ListRect();
    // Left of the term's text (drawn from x = 10): only the cell's fill.
    const Image strip = Grab({r.left + 3, r.top, r.left + 4, r.bottom});
    std::map<uint32_t, int> counts;
    for (uint32_t px : strip.pixels) ++counts[px];
    uint32_t background = 0;
    int most = -1;
    for (auto [colour, n] : counts)
        if (n > most) most = n, background = colour;
    Band band;
    for (int y = 0; y < strip.height; ++y) {
        if (strip.At(0, y) == background) continue;
        int end = y;
        while (end < strip.height && strip.At(0, end) == strip.At(0, y)) ++end;
        if (end - y >= 8) return {true, y, end - y, strip.At(0, y)};
        y = end;
    }
    return band;
}

// Returns the left edge of each drop-down, in menu order. It stops when a drop-down opens at the
// first edge again, when none opens, or after 8 of them.
std::vector<int> ViewerSession::MenuButtons() {
    const RECT bar = MenuBarRect();
    std::vector<int> buttons;
    Click({bar.left + 12, (bar.top + bar.bottom) / 2});
    // Each Right opens the next drop-down; the last one's Right, the first again.
    auto nextMenu = [&] {
        HWND menu = nullptr;
        testing_support::WaitFor([&] {
            menu = OpenMenu();
            // The previous drop-down can still be visible just after Right, so the wait is for one
            // at a new left edge.
            return menu && (buttons.empty() || WindowRectOf(menu).left != buttons.back());
        });
        return menu;
    };
    for (int i = 0; i < 8; ++i) {
        HWND menu = nextMenu();
        if (!menu) break;
        const int left = WindowRectOf(menu).left;
        if (!buttons.empty() && left == buttons.front()) break;
        buttons.push_back(left);
        Settle(300);  // a person's look at the drop-down before the next key
        Key(VK_RIGHT);
    }
    // The first Escape closes the drop-down, the second leaves the bar.
    Key(VK_ESCAPE);
    Key(VK_ESCAPE);
    testing_support::WaitFor([&] { return OpenMenu() == nullptr; });
    Settle(200);
    return buttons;
}

HWND ViewerSession::OpenMenuAt(int left) {
    const RECT bar = MenuBarRect();
    // Clicks 8 px right of a left edge that MenuButtons recorded, on the bar's vertical middle. It
    // settles only if a menu opened.
    Click({left + 8, (bar.top + bar.bottom) / 2});
    HWND menu = nullptr;
    if (testing_support::WaitFor([&] { return (menu = OpenMenu()) != nullptr; })) Settle(300);
    return menu;
}

RECT ViewerSession::ListColumnRect() const {
    // The list sits in its frame panel, which sits in the column.
    return WindowRectOf(GetParent(GetParent(list_)));
}

RECT ViewerSession::IntroPaneRect() const { return intro_ ? WindowRectOf(GetParent(intro_)) : RECT{}; }

RECT ViewerSession::RightColumnRect() const { return intro_ ? WindowRectOf(GetParent(GetParent(intro_))) : RECT{}; }

// For row 2 with a row height of 18, the point is 40 px in and top + 36 + 9 = top + 45 down.
POINT ViewerSession::ListRow(int row, int rowHeight) const {
    const RECT r = ListRect();
    return {r.left + 40, r.top + row * rowHeight + rowHeight / 2};
}

std::wstring ViewerSession::ArticleText() {
    // Emptying the clipboard first keeps the wait from ending on stale text. Ctrl+A and Ctrl+C go
    // to whatever has the focus, and if nothing arrives before WaitFor gives up the result is
    // empty.
    EmptyClipboardText();
    Keys({VK_CONTROL, 'A'});
    Keys({VK_CONTROL, 'C'});
    std::wstring text;
    testing_support::WaitFor([&] { return !(text = ClipboardText()).empty(); });
    return text;
}

// Returns the first visible FwCOMBOBOX at any depth below parent, or nullptr.
HWND ComboBoxIn(HWND parent) {
    HWND found = nullptr;
    EnumChildWindows(
        parent,
        [](HWND wnd, LPARAM param) -> BOOL {
            if (!IsWindowVisible(wnd) || ClassOf(wnd) != L"FwCOMBOBOX") return TRUE;
            *reinterpret_cast<HWND*>(param) = wnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND OpenWordSearch(Journey& j, ViewerSession& viewer, int searchButton) {
    j.Step("the search menu by a click, its second item");
    j.Check(viewer.OpenMenuAt(searchButton) != nullptr, "the search menu opens");
    // Down then Return choose the item from the freshly opened drop-down.
    Key(VK_DOWN);
    Key(VK_RETURN);
    HWND search = viewer.WaitForWindow([](HWND w) { return ClassOf(w) == L"TFindAllWords"; });
    // What is typed next goes where the window put the focus.
    if (j.Check(search != nullptr, "the word search window is shown"))
        j.CheckWhen([&] { return IsChild(search, viewer.Focus()); }, "the focus in the word search");
    return search;
}

bool MaximiseByCaption(Journey& j, ViewerSession& viewer) {
    // Maximises by double-clicking the caption rather than using the maximise button.
    DoubleClick(CaptionPoint(viewer.Form()));
    const bool zoomed = j.CheckWhen([&] { return IsZoomed(viewer.Form()) != 0; }, "the window maximised");
    viewer.Settle(600);  // the panes laid out anew
    return zoomed;
}

}  // namespace e2e
