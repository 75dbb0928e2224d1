#include "timed_steps.h"

#include <cstdio>

#include "framework/application.h"
#include "framework/bitmap.h"
#include "framework/canvas.h"
#include "framework/win.h"
#include "support/test_support.h"
#include "support/wait.h"

namespace widget_tests {

namespace {

const std::vector<Step>* gSteps = nullptr;
size_t gNext = 0;

// Under load the system delivers injected input late: a step that ran on time
// alone would release before the press had started a drag, or before the drag
// had seen the last move.
const char* Unsettled(const Step& step) {
    if (const char* unread = testing_support::InputUnread()) return unread;
    if (step.ready && !step.ready()) return step.what.c_str();
    return nullptr;
}

DWORD gTurnStart = 0;
std::string gFailure;

void CALLBACK RunNextStep(HWND, UINT, UINT_PTR, DWORD) {
    if (!gSteps || gNext >= gSteps->size()) return;
    // The timer ticks again; the step runs once its state has come. Past the
    // cap it runs all the same: a step may be what ends the modal loop this
    // runs in, and the test is to fail, not hang.
    if (const char* waitingFor = Unsettled((*gSteps)[gNext])) {
        if (GetTickCount() - gTurnStart < testing_support::kStateWaitMs) return;
        if (gFailure.empty())
            gFailure = "step " + std::to_string(gNext + 1) + " waited " +
                       std::to_string(testing_support::kStateWaitMs / 1000) + " s for: " + waitingFor;
    }
    // The step may start a modal loop that runs further steps from inside.
    const size_t index = gNext++;
    gTurnStart = GetTickCount();
    (*gSteps)[index].run();
}

// Where the last MoveMouse sent the pointer, in the absolute input units.
bool gMoved = false;
DWORD gMoveX = 0, gMoveY = 0;

// Presses and releases carry the place of the last move: under a Wine virtual
// desktop a late pointer event from an earlier move can still put the cursor
// back where it was, and a press without a place lands there.
void MouseEvent(DWORD flags) {
    if (gMoved)
        mouse_event(flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, gMoveX, gMoveY, 0, 0);
    else
        mouse_event(flags, 0, 0, 0, 0);
}

}  // namespace

::testing::AssertionResult RunSteps(const std::vector<Step>& steps, int intervalMs) {
    // The last script's clicks must not pair with this one's into double clicks.
    Pump(static_cast<int>(GetDoubleClickTime()) + 50);
    gSteps = &steps;
    gNext = 0;
    gFailure.clear();
    gTurnStart = GetTickCount();
    UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(intervalMs), RunNextStep);
    // Leaves no step behind that could still end a modal loop.
    while (gNext < steps.size() && GetTickCount() - gTurnStart < testing_support::kStateWaitMs + 2000u) {
        Application->ProcessMessages();
        Sleep(5);
    }
    KillTimer(nullptr, timer);
    if (gNext < steps.size() && gFailure.empty())
        gFailure = "step " + std::to_string(gNext + 1) + " of " + std::to_string(steps.size()) + " did not run";
    gSteps = nullptr;
    Pump(0);
    if (!gFailure.empty()) return ::testing::AssertionFailure() << "Timed steps: " << gFailure;
    return ::testing::AssertionSuccess();
}

void Pump(int ms) {
    const DWORD start = GetTickCount();
    do {
        Application->ProcessMessages();
        Sleep(5);
    } while (GetTickCount() - start < static_cast<DWORD>(ms));
    testing_support::WaitFor([] { return !testing_support::InputUnread() && testing_support::PaintsDone(); });
}

void MoveMouse(int x, int y) {
    // Absolute input alone, as a mouse gives it: SetCursorPos warps the
    // pointer behind the input stream's back, and the desktop reports that
    // warp as a move of its own, possibly after later ones.
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    gMoved = true;
    gMoveX = static_cast<DWORD>((x * 65536 + w - 1) / w);
    gMoveY = static_cast<DWORD>((y * 65536 + h - 1) / h);
    mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, gMoveX, gMoveY, 0, 0);
    // Lets the driver take in the move before the next injected event (a
    // peek makes it read its events; nothing is removed or dispatched), until
    // the cursor is where it was sent; bounded, so a test fails, not hangs.
    const DWORD start = GetTickCount();
    MSG msg;
    POINT at{};
    do {
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        Sleep(2);
        GetCursorPos(&at);
    } while ((GetTickCount() - start < 30 || at.x != x || at.y != y) && GetTickCount() - start < 2000);
}
void LeftDown() { MouseEvent(MOUSEEVENTF_LEFTDOWN); }
void LeftUp() { MouseEvent(MOUSEEVENTF_LEFTUP); }
void RightDown() { MouseEvent(MOUSEEVENTF_RIGHTDOWN); }
void RightUp() { MouseEvent(MOUSEEVENTF_RIGHTUP); }

void Key(unsigned vk, bool up) {
    keybd_event(static_cast<BYTE>(vk), static_cast<BYTE>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)), up ? KEYEVENTF_KEYUP : 0, 0);
}

void Tap(unsigned vk) {
    Key(vk, false);
    Key(vk, true);
}

unsigned ScreenPixel(int x, int y) {
    HDC dc = GetDC(nullptr);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(nullptr, dc);
    return c;
}

std::vector<unsigned> ScreenPixels(const TRect& r) {
    std::vector<unsigned> out;
    HDC dc = GetDC(nullptr);
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) out.push_back(GetPixel(dc, x, y));
    ReleaseDC(nullptr, dc);
    return out;
}

std::string ScreenshotDir() {
    static std::string dir;
    if (dir.empty()) {
        dir = testing_support::BinaryDir() + "\\tests\\widget_screenshots";
        // Absolute: tests that work in a folder of their own change the current one.
        char full[MAX_PATH];
        if (GetFullPathNameA(dir.c_str(), MAX_PATH, full, nullptr) - 1 < MAX_PATH - 1) dir = full;
        CreateDirectoryA(dir.c_str(), nullptr);
        std::printf("Widget screenshots go to %s\n", dir.c_str());
    }
    return dir;
}

void SaveScreenshot(const std::string& name, const TRect& r) {
    TBitmap shot;
    shot.SetSize(r.Width(), r.Height());
    HDC screen = GetDC(nullptr);
    BitBlt(shot.Canvas()->Handle(), 0, 0, r.Width(), r.Height(), screen, r.Left, r.Top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    shot.SaveToFile(ScreenshotDir() + "/" + name + ".bmp");
}

}  // namespace widget_tests
