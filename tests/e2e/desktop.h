// What a person at the desktop does and sees: real input through SendInput at
// screen coordinates, and the screen's pixels, the clipboard and window texts.
#pragma once

#include <windows.h>

#include "support/wait.h"
#include "tools/screenshot/real_input.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// ------------------------------------------------------------------ input

using real_input::Click;
using real_input::DoubleClick;
using real_input::Drag;
using real_input::Key;
using real_input::Keys;
using real_input::MoveMouse;
using real_input::Type;
using real_input::TypeAtPersonsPace;
using real_input::Wheel;

// ------------------------------------------------------------------ screen

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Image&) const = default;
};

Image Grab(const RECT& screenRect);
// The rectangle once `done` accepts it, or as it is after `timeoutMs`: a
// loaded machine may take its time to deliver input, load and repaint.
Image GrabWhen(const RECT& screenRect, const std::function<bool(const Image&)>& done,
               DWORD timeoutMs = testing_support::kStateWaitMs);
bool SavePng(const RECT& screenRect, const std::wstring& path);
RECT ClientRectOnScreen(HWND wnd);
RECT WindowRectOf(HWND wnd);
POINT Centre(const RECT& r);
// The middle of a window's caption bar, where a person takes it to drag it
// or double-clicks it to maximise it.
POINT CaptionPoint(HWND wnd);
// Share of the pixels of `image` equal to `colour` (0..1).
double ColourShare(const Image& image, uint32_t colour);
// Pixels of `colour` in `image`, taken of the screen at `at`, outside the
// screen rectangle `hidden` (a window over it, say).
int PixelsOutside(const Image& image, const RECT& at, uint32_t colour, const RECT& hidden);

// ------------------------------------------------------------------ texts

std::wstring ClipboardText();
void EmptyClipboardText();
std::wstring WindowText(HWND wnd);
std::wstring ClassOf(HWND wnd);
// Texts of a window and all its descendants, joined by newlines.
std::wstring AllTexts(HWND wnd);
// The visible child window showing `text`, as a person finds a check box by
// its label; null when there is none.
HWND ChildWithText(HWND parent, const std::wstring& text);
// The visible descendants of `parent` whose class names hold `kind` (in capitals).
std::vector<HWND> WindowsOfKind(HWND parent, const std::wstring& kind);
// The text a window of another process holds, asked of the window itself
// (WindowText gives only a caption across processes).
std::wstring HeldText(HWND wnd);

}  // namespace e2e
