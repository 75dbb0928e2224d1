// Where the main window comes back after a restart, as a person sees it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "desktop.h"
#include "viewer_session.h"

namespace e2e {
namespace {

class WindowPlacement : public ViewerTest {};

// The middle of the caption's maximise button, found the way the system finds
// what lies under the pointer; {-1,-1} when the caption has none.
POINT MaximiseButton(HWND form) {
    const RECT window = WindowRectOf(form);
    const int y = window.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    int first = -1, last = -1;
    for (int x = window.right - 1; x > window.left; --x) {
        const bool on = SendMessageW(form, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTMAXBUTTON;
        if (on && last < 0) last = x;
        if (on) first = x;
        if (!on && last >= 0) break;
    }
    return last < 0 ? POINT{-1, -1} : POINT{(first + last) / 2, y};
}

std::string SizeText(const RECT& r) {
    return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

bool SameSize(const RECT& a, const RECT& b) {
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

// The normal rectangle the placement stored at the last close.
RECT StoredNormalRect() {
    wchar_t text[64] = L"";
    DWORD size = sizeof(text);
    RegGetValueW(HKEY_CURRENT_USER, (SettingsKey() + L"\\TForm1").c_str(), L"NormPos", RRF_RT_REG_SZ, nullptr, text,
                 &size);
    RECT r{};
    swscanf(text, L"%ld,%ld,%ld,%ld", &r.left, &r.top, &r.right, &r.bottom);
    return r;
}

// A click on the caption's maximise (or, maximised, restore) button; true when
// the window then is in the state asked for.
bool ToggleMaximised(Journey& j, ViewerSession& viewer, bool maximised) {
    const POINT button = MaximiseButton(viewer.Form());
    if (!j.Check(button.x >= 0, "the caption has a maximise button")) return false;
    Click(button);
    const bool done = j.CheckWhen([&] { return (IsZoomed(viewer.Form()) != 0) == maximised; },
                                  maximised ? "the window maximised" : "the window restored");
    viewer.Settle(600);  // the panes laid out anew
    return done;
}

TEST_F(WindowPlacement, AMaximisedWindowRestoresToTheSizeItHadAndComesBackWhereAMaximiseByClickPutsIt) {
    Journey j(TestName());
    RECT normal{}, maximised{};
    {
        ViewerSession viewer(j);
        ASSERT_TRUE(viewer.Running());
        normal = WindowRectOf(viewer.Form());
        // The panes as the start laid them out: a restore lays them out anew
        // from the same split, so they must come back as they were.
        const RECT intro = viewer.IntroPaneRect();
        j.Step("maximise by a click on the maximise button, then restore the same way");
        ASSERT_TRUE(ToggleMaximised(j, viewer, true));
        maximised = WindowRectOf(viewer.Form());
        ASSERT_TRUE(ToggleMaximised(j, viewer, false));
        const RECT restored = WindowRectOf(viewer.Form());
        SavePng(restored, WorkFolder() + L"\\..\\restored.png");
        j.Check(EqualRect(&restored, &normal) != 0,
                "the window has its size again: " + SizeText(normal) + ", it is " + SizeText(restored));
        const RECT introAgain = viewer.IntroPaneRect();
        j.Check(EqualRect(&introAgain, &intro) != 0, "the introduction pane is " + SizeText(intro) +
                                                          " again, as at the start; it is " + SizeText(introAgain));
        j.Step("maximise again, Alt+F4");
        ASSERT_TRUE(ToggleMaximised(j, viewer, true));
        Keys({VK_MENU, VK_F4});
        ASSERT_TRUE(j.Check(viewer.WaitForExit(), "the viewer ends"));
        j.Check(SameSize(StoredNormalRect(), normal), "the size kept for a restore is " + SizeText(normal) + ", not " +
                                                          SizeText(StoredNormalRect()));
    }
    j.Step("start again");
    ViewerSession again(j);
    ASSERT_TRUE(again.Running());
    j.CheckWhen([&] { return IsZoomed(again.Form()) != 0; }, "the window back maximised");
    const RECT restored = WindowRectOf(again.Form());
    j.Check(EqualRect(&restored, &maximised) != 0,
            "the window lies where the click put it, at (" + std::to_string(maximised.left) + "," +
                std::to_string(maximised.top) + ") " + SizeText(maximised) + "; it is at (" +
                std::to_string(restored.left) + "," + std::to_string(restored.top) + ") " + SizeText(restored));
    // What shows of it: the frame of a maximised window lies past the screen.
    RECT shown{}, screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    IntersectRect(&shown, &restored, &screen);
    SavePng(shown, WorkFolder() + L"\\..\\maximised-after-restart.png");
    j.Step("restore by a click after the restart");
    ASSERT_TRUE(ToggleMaximised(j, again, false));
    const RECT normalAgain = WindowRectOf(again.Form());
    j.Check(SameSize(normalAgain, normal), "the window has its size again: " + SizeText(normal) + ", it is " +
                                               SizeText(normalAgain));
}

}  // namespace
}  // namespace e2e
