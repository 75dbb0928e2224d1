/*
 * Implements the desktop helpers the end-to-end tests use to see the screen and read windows. It
 * captures screen rectangles into Image, gives window geometry in screen coordinates, reads and
 * empties the clipboard, and finds texts by enumerating child windows. Grab and GrabWhen feed the
 * pixel checks, whose counts ColourShare and PixelsOutside compute from a capture.
 */
#include "desktop.h"

#include <cwctype>

#include "tools/screenshot/screen_png.h"

namespace e2e {

Image Grab(const RECT& r) {
    Image image;
    // A failed capture gives an empty image with width and height 0.
    if (!screen_png::CaptureScreenRect(r.left, r.top, r.right - r.left, r.bottom - r.top, image.pixels)) return {};
    image.width = r.right - r.left;
    image.height = r.bottom - r.top;
    return image;
}

Image GrabWhen(const RECT& r, const std::function<bool(const Image&)>& done, DWORD timeoutMs) {
    Image image;
    // Every poll captures again and keeps the result, so after a timeout the last capture is
    // returned even though done did not accept it.
    testing_support::WaitFor([&] { return done(image = Grab(r)); }, timeoutMs);
    return image;
}

bool SavePng(const RECT& r, const std::wstring& path) {
    return screen_png::WriteScreenRect(r.left, r.top, r.right - r.left, r.bottom - r.top, path.c_str());
}

RECT ClientRectOnScreen(HWND wnd) {
    RECT r{};
    GetClientRect(wnd, &r);
    // Two points are mapped, the rectangle's corners: a client rectangle (0, 0, w, h) becomes its
    // place on the screen.
    MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT WindowRectOf(HWND wnd) {
    RECT r{};
    GetWindowRect(wnd, &r);
    return r;
}

// Integer halves truncate: (0, 0, 5, 5) gives (2, 2).
POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

POINT CaptionPoint(HWND wnd) {
    const RECT r = WindowRectOf(wnd);
    // Half the caption height plus 2 below the window's top; with a 23-pixel caption, that is top
    // + 13.
    return {(r.left + r.right) / 2, r.top + GetSystemMetrics(SM_CYCAPTION) / 2 + 2};
}

double ColourShare(const Image& image, uint32_t colour) {
    if (image.pixels.empty()) return 0;
    size_t n = 0;
    // Only exact matches count, in the capture's 0x00RRGGBB form.
    for (uint32_t px : image.pixels) n += px == colour;
    return static_cast<double>(n) / static_cast<double>(image.pixels.size());
}

std::wstring ClipboardText() {
    std::wstring text;
    // The viewer may hold the clipboard while it writes it.
    testing_support::WaitFor([] { return OpenClipboard(nullptr) != 0; });
    // The handle belongs to the clipboard, so it is only locked and unlocked, never freed.
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void EmptyClipboardText() {
    testing_support::WaitFor([] { return OpenClipboard(nullptr) != 0; });
    EmptyClipboard();
    CloseClipboard();
}

std::wstring WindowText(HWND wnd) {
    wchar_t text[1024] = {};
    // Texts longer than 1023 characters are cut off.
    GetWindowTextW(wnd, text, 1024);
    return text;
}

std::wstring ClassOf(HWND wnd) {
    wchar_t name[64] = {};
    // Class names longer than 63 characters are cut off.
    GetClassNameW(wnd, name, 64);
    return name;
}

namespace {

BOOL CALLBACK AppendText(HWND wnd, LPARAM param) {
    auto* all = reinterpret_cast<std::wstring*>(param);
    *all += WindowText(wnd) + L"\n";
    return TRUE;
}

}  // namespace

std::wstring AllTexts(HWND wnd) {
    std::wstring all = WindowText(wnd) + L"\n";
    EnumChildWindows(wnd, AppendText, reinterpret_cast<LPARAM>(&all));
    return all;
}

HWND ChildWithText(HWND parent, const std::wstring& text) {
    struct Search {
        const std::wstring* text;
        HWND found;
    } search{&text, nullptr};
    EnumChildWindows(
        parent,
        [](HWND wnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            // Returning FALSE stops the enumeration, so the first visible match in enumeration
            // order wins.
            if (!IsWindowVisible(wnd) || WindowText(wnd) != *s->text) return TRUE;
            s->found = wnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> WindowsOfKind(HWND parent, const std::wstring& kind) {
    struct Search {
        const std::wstring* kind;
        std::vector<HWND> found;
    } search{&kind, {}};
    EnumChildWindows(
        parent,
        [](HWND wnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            std::wstring name = ClassOf(wnd);
            // Upper-cased so a kind given in capitals matches: "Edit" becomes "EDIT" and matches
            // L"EDIT".
            for (wchar_t& ch : name) ch = static_cast<wchar_t>(std::towupper(ch));
            if (IsWindowVisible(wnd) && name.find(*s->kind) != std::wstring::npos) s->found.push_back(wnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring HeldText(HWND wnd) {
    wchar_t text[256] = {};
    // WM_GETTEXT reaches the window's own handler; up to 255 characters plus the terminator.
    SendMessageW(wnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return text;
}

int PixelsOutside(const Image& image, const RECT& at, uint32_t colour, const RECT& hidden) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const POINT p{at.left + x, at.top + y};
            // Image coordinates are moved by at's corner into screen coordinates. PtInRect leaves
            // out hidden's right and bottom edges.
            if (image.At(x, y) == colour && !PtInRect(&hidden, p)) ++n;
        }
    return n;
}

}  // namespace e2e
