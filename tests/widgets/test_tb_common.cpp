/*
 * Tests the shared toolbar helpers: the hook-procedure registry, ListSortEx, SelectNCUpdateRgn,
 * HandleWMPrint with HandleWMPrintClient, and the toolbar string table. Free callback functions
 * write their names into g_calls, which the tests share. Each test that reads g_calls clears it
 * first. Each test also unregisters every procedure it installs, so the next test finds every hook
 * kind at zero. The print tests draw into a memory bitmap and read single pixels to see which
 * parts were painted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/canvas.h"
#include "framework/controls.h"
#include "framework/forms.h"
#include "framework/message_run.h"
#include "framework/win.h"
#include "widgets/tb_common.h"

namespace {

// Names of the callbacks in the order they ran. The vector is shared by every hook test, so each
// test that reads it clears it before installing anything.
std::vector<std::string> g_calls;

void MouseMoveProc(THookProcCode, HWND, uintptr_t, intptr_t) {
    g_calls.push_back("mouse");
}
// The only window DestroyProc reports. Destroying any other window while the procedure is
// installed leaves g_calls alone.
HWND g_watched = nullptr;
void DestroyProc(THookProcCode, HWND wnd, uintptr_t, intptr_t) {
    if (wnd == g_watched) g_calls.push_back("destroy");
}
// Removes MouseMoveProc from inside a hook call. The test that installs this procedure expects
// MouseMoveProc not to run afterwards for that same message.
void UnregistersOther(THookProcCode, HWND, uintptr_t, intptr_t) {
    g_calls.push_back("unregister");
    UninstallHookProc(MouseMoveProc);
}

// As the expectations here show, hpSendActivateApp falls under kind 0 and hpPostMouseMove under
// kind 2. Each registration that takes hooks adds one to every kind its codes need, and the first
// uninstall removes the later registration.
TEST(HookProcRegistry, SameProcedureTwiceKeepsOneEntryAndCountsKinds) {
    InstallHookProc(MouseMoveProc, HookCodes({hpPostMouseMove, hpSendActivateApp}), false);
    InstallHookProc(MouseMoveProc, HookCodes({hpPostMouseMove}), false);
    EXPECT_EQ(HookProcRegistrations(MouseMoveProc), 2);
    EXPECT_EQ(HookKindCount(2), 2);
    EXPECT_EQ(HookKindCount(0), 1);
    EXPECT_TRUE(HookKindInstalled(0));
    EXPECT_TRUE(HookKindInstalled(2));

    UninstallHookProc(MouseMoveProc);
    EXPECT_EQ(HookKindCount(2), 1);
    EXPECT_TRUE(HookKindInstalled(0));  // the first registration still holds it
    UninstallHookProc(MouseMoveProc);
    // Kind 1 is checked too, although neither registration named a code under it.
    for (int kind = 0; kind < 3; ++kind) {
        EXPECT_EQ(HookKindCount(kind), 0) << kind;
        EXPECT_FALSE(HookKindInstalled(kind)) << kind;
    }
    EXPECT_EQ(HookProcRegistrations(MouseMoveProc), 0);
}

// A last argument of true registers the procedure without taking a reference on any hook kind.
// Kind 1, which belongs to hpPreDestroy, is therefore counted once, for the first registration
// only.
TEST(HookProcRegistry, OnlyIncrementCountTakesNoHookReferences) {
    InstallHookProc(DestroyProc, HookCodes({hpPreDestroy}), false);
    InstallHookProc(DestroyProc, HookCodes({hpPreDestroy}), true);
    EXPECT_EQ(HookKindCount(1), 1);
    EXPECT_FALSE(HookKindInstalled(0));
    EXPECT_FALSE(HookKindInstalled(2));
    UninstallHookProc(DestroyProc);  // gives back nothing: that one took nothing
    EXPECT_TRUE(HookKindInstalled(1));
    UninstallHookProc(DestroyProc);
    EXPECT_FALSE(HookKindInstalled(1));
    // A third uninstall, with no registration left, must leave every count untouched.
    UninstallHookProc(DestroyProc);  // not registered: nothing happens
    EXPECT_EQ(HookKindCount(1), 0);
}

TEST(HookProcRegistry, DestroyingAWindowCallsPreDestroyProcedures) {
    // Exactly one "destroy" entry is expected. The procedure is uninstalled only after
    // DestroyWindow returns, and g_watched filters out other windows.
    g_calls.clear();
    InstallHookProc(DestroyProc, HookCodes({hpPreDestroy}), false);
    // A bare 1x1 popup of the system STATIC class is enough to raise the hook codes. No framework
    // control is involved.
    HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    g_watched = wnd;
    DestroyWindow(wnd);
    UninstallHookProc(DestroyProc);
    EXPECT_EQ(g_calls, std::vector<std::string>{"destroy"});
}

TEST(HookProcRegistry, AProcedureMayUnregisterAnotherDuringAWalk) {
    // Only "unregister" is expected. MouseMoveProc, removed by the other procedure during the same
    // posted WM_MOUSEMOVE, must not be called afterwards. With both procedures gone, kind 2 must
    // have no holders left.
    g_calls.clear();
    InstallHookProc(UnregistersOther, HookCodes({hpPostMouseMove}), false);
    InstallHookProc(MouseMoveProc, HookCodes({hpPostMouseMove}), false);
    HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // The message is posted, not sent, so the post-mouse-move code is raised when the loop below
    // takes it off the queue and dispatches it.
    PostMessageW(wnd, WM_MOUSEMOVE, 0, 0);
    MSG msg;
    while (PeekMessageW(&msg, wnd, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    DestroyWindow(wnd);
    UninstallHookProc(UnregistersOther);
    EXPECT_EQ(g_calls, std::vector<std::string>{"unregister"});
    EXPECT_FALSE(HookKindInstalled(2));
    EXPECT_EQ(HookKindCount(2), 0);
}

void ActivateProc(THookProcCode, HWND, uintptr_t, intptr_t) {
    g_calls.push_back("activate");
}

// A run of messages goes without the call-window-procedure hook, which is
// back after the outermost run, unless its last user left during the run.
TEST(HookProcRegistry, AMessageRunLiftsTheCallWindowProcedureHookUntilItEnds) {
    // The runs are nested. The inner run ending must not bring the hook back while the outer run
    // is still going, which is why kind 0 is checked only after the inner scope closes.
    g_calls.clear();
    InstallHookProc(ActivateProc, HookCodes({hpSendActivateApp}), false);
    HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    {
        TMessageRun run;
        {
            TMessageRun inner;
        }
        EXPECT_FALSE(HookKindInstalled(0));
        // Sent while kind 0 is lifted, so ActivateProc is expected not to see it. g_calls ends up
        // holding only the entry from the second send.
        SendMessageW(wnd, WM_ACTIVATEAPP, TRUE, 0);
    }
    EXPECT_TRUE(HookKindInstalled(0));
    EXPECT_EQ(HookKindCount(0), 1);
    SendMessageW(wnd, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(g_calls, std::vector<std::string>{"activate"});
    {
        // The last user of kind 0 is uninstalled inside the run, so nothing is left to restore
        // when the run ends. Kind 0 stays off with a count of zero.
        TMessageRun run;
        UninstallHookProc(ActivateProc);
    }
    EXPECT_FALSE(HookKindInstalled(0));
    EXPECT_EQ(HookKindCount(0), 0);
    DestroyWindow(wnd);
}

// Comparison for ListSortEx. The list items are integers stored in the pointers themselves, and
// extra points at an int of 1 or -1 that flips the order. For example, a=3 and b=1 with direction
// -1 gives -1 * 1 = -1, so 3 sorts before 1.
int CompareInts(void* a, void* b, void* extra) {
    int direction = *static_cast<int*>(extra);
    auto x = reinterpret_cast<intptr_t>(a);
    auto y = reinterpret_cast<intptr_t>(b);
    return direction * (x < y ? -1 : x > y ? 1 : 0);
}

TEST(ListSortEx, SortsWithTheExtraData) {
    struct Case {
        std::vector<intptr_t> input;
        int direction;
        std::vector<intptr_t> expected;
    };
    // Covers an empty list, a single item, an ascending sort, and a descending sort with a
    // duplicate 4.
    const Case cases[] = {
        {{}, 1, {}},
        {{7}, 1, {7}},
        {{3, 1, 2}, 1, {1, 2, 3}},
        {{3, 1, 2, 5, 4, 4}, -1, {5, 4, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        std::vector<void*> list;
        for (intptr_t v : c.input) list.push_back(reinterpret_cast<void*>(v));
        int direction = c.direction;
        ListSortEx(list, CompareInts, &direction);
        std::vector<intptr_t> got;
        for (void* p : list) got.push_back(reinterpret_cast<intptr_t>(p));
        EXPECT_EQ(got, c.expected);
    }
}

// Items compare by key only; the partition order shows in how equal keys end up.
TEST(ListSortEx, KeepsThePartitionOrderOfEqualKeys) {
    struct Item {
        int key;
        char name;
    };
    // The keys are 1, 0, 1, 0 with names a to d. The expected "dbac" puts the later 0 ('d') ahead
    // of 'b', so the sort is not stable. The test pins the exact order its partitioning produces.
    Item items[] = {{1, 'a'}, {0, 'b'}, {1, 'c'}, {0, 'd'}};
    std::vector<void*> list;
    for (Item& item : items) list.push_back(&item);
    // The comparison returns the key difference (negative, zero or positive) and ignores extra,
    // which is null here.
    ListSortEx(
        list,
        [](void* a, void* b, void*) { return static_cast<Item*>(a)->key - static_cast<Item*>(b)->key; },
        nullptr);
    std::string order;
    for (void* p : list) order += static_cast<Item*>(p)->name;
    EXPECT_EQ(order, "dbac");
}

TEST(SelectNCUpdateRgn, RegionOneLeavesTheClippingAlone) {
    HWND wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 10, 10, 50, 40, nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetWindowDC(wnd);
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    // A region handle of 1 must leave the DC without a clipping region, which GetClipRgn reports
    // by returning 0.
    SelectNCUpdateRgn(wnd, dc, reinterpret_cast<HRGN>(1));
    EXPECT_EQ(GetClipRgn(dc, probe), 0);  // still no clipping region

    HRGN update = CreateRectRgn(10, 10, 30, 20);  // screen coordinates
    SelectNCUpdateRgn(wnd, dc, update);
    ASSERT_EQ(GetClipRgn(dc, probe), 1);
    RECT box;
    GetRgnBox(probe, &box);
    // The window sits at screen (10,10), so the update rectangle (10,10)-(30,20) shifts by -10 on
    // both axes. That gives (0,0)-(20,10) in window-DC coordinates.
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(box.bottom, 10);
    DeleteObject(update);
    DeleteObject(probe);
    ReleaseDC(wnd, dc);
    DestroyWindow(wnd);
}

// A control that sends WM_PRINT through HandleWMPrint and records which of WM_PRINTCLIENT and a
// DC-carrying WM_ERASEBKGND reach it. It paints solid red, so the bitmap shows whether the client
// area was drawn.
class PrintProbe : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    std::vector<unsigned> seen;
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_PRINT) {
            HandleWMPrint(Handle(), m, nullptr, 0);
            return;
        }
        if (m.Msg == WM_PRINTCLIENT) {
            seen.push_back(m.Msg);
            HandleWMPrintClient(this, m);
            return;
        }
        if (m.Msg == WM_ERASEBKGND && m.WParam) seen.push_back(m.Msg);
        TCustomControl::WndProc(m);
    }

protected:
    void Paint() override {
        Canvas()->Brush()->SetColor(clRed);
        Canvas()->FillRect(ClientRect());
    }
};

TEST(HandleWMPrint, PrintsTheClientOnlyWhenAsked) {
    // The control exactly fills the 20x10 bitmap. The bitmap starts white, so pixel (5,5) stays
    // white unless the client area is painted red.
    TForm* form = new TForm(nullptr);
    auto* probe = new PrintProbe(form);
    probe->SetBounds(0, 0, 20, 10);
    probe->SetParent(form);
    form->Show();

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 10);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, 20, 10, WHITENESS);

    // Pending paints run first and seen is cleared, so only what the WM_PRINT calls cause gets
    // recorded.
    Application->ProcessMessages();
    probe->seen.clear();
    // Without PRF_CLIENT and PRF_ERASEBKGND, neither an erase nor a client print may happen, even
    // with the nonclient and children flags set.
    SendMessageW(probe->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CHILDREN);
    EXPECT_TRUE(probe->seen.empty());
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255));

    SendMessageW(probe->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    // The erase must come before the client print.
    EXPECT_EQ(probe->seen, (std::vector<unsigned>{WM_ERASEBKGND, WM_PRINTCLIENT}));
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));

    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    TObject::Free(form);
}

// A form (or a control on one) that prints itself, its children and its
// owned windows through HandleWMPrint and paints in one colour.
template <class Base>
class Printed : public Base {
public:
    Printed(TComponent* owner, TColor colour) : Base(owner), colour_(colour) {}
    // Same routing as PrintProbe, without the recording. The single colour makes each window's
    // area recognisable in the printed bitmap.
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_PRINT) {
            HandleWMPrint(this->Handle(), m, nullptr, 0);
            return;
        }
        if (m.Msg == WM_PRINTCLIENT) {
            HandleWMPrintClient(this, m);
            return;
        }
        Base::WndProc(m);
    }

protected:
    void Paint() override {
        this->Canvas()->Brush()->SetColor(colour_);
        this->Canvas()->FillRect(this->ClientRect());
    }

private:
    TColor colour_;
};

class PrintedBox : public Printed<TCustomControl> {
    using Printed::Printed;
};
class PrintedForm : public Printed<TForm> {
    using Printed::Printed;
};

TEST(HandleWMPrint, ChildrenAndOwnedWindowsArePrintedWhereTheyLie) {
    // top is 60x20 at (100,100). red covers x 0-19, blue covers 20-39, and top's white client
    // shows at 40-59. owned lies at screen x 140, which is top's x 40, so it is expected there
    // when PRF_OWNED is given.
    auto* top = new PrintedForm(nullptr, clWhite);
    top->SetBorderStyle(bsNone);
    top->SetBounds(100, 100, 60, 20);
    auto* red = new PrintedBox(top, clRed);
    red->SetBounds(0, 0, 20, 20);
    red->SetParent(top);
    auto* blue = new PrintedBox(top, clBlue);
    blue->SetBounds(20, 0, 20, 20);
    blue->SetParent(top);
    top->Show();
    auto* owned = new PrintedForm(nullptr, clLime);
    owned->SetBorderStyle(bsNone);
    owned->SetBounds(140, 100, 20, 20);
    // Makes top the owner of owned. owned stays a top-level window rather than a child, so only
    // PRF_OWNED reaches it.
    SetWindowLongPtrW(owned->Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(top->Handle()));
    owned->Show();
    Application->ProcessMessages();

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 60, 20);
    HGDIOBJ old = SelectObject(dc, bitmap);
    struct Case {
        LPARAM flags;
        COLORREF left, middle, right;
    } cases[] = {
        {PRF_CLIENT, RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)},
        {PRF_CLIENT | PRF_CHILDREN, RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 255, 255)},
        {PRF_CLIENT | PRF_CHILDREN | PRF_OWNED, RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 0)},
    };
    for (const Case& c : cases) {
        // Filled black first, so an unprinted pixel reads black instead of an earlier case's
        // colour.
        PatBlt(dc, 0, 0, 60, 20, BLACKNESS);
        SendMessageW(top->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dc), c.flags);
        // Pixels 10, 30 and 50 are the middles of the red, blue and right-hand thirds.
        EXPECT_EQ(GetPixel(dc, 10, 10), c.left) << c.flags;
        EXPECT_EQ(GetPixel(dc, 30, 10), c.middle) << c.flags;
        EXPECT_EQ(GetPixel(dc, 50, 10), c.right) << c.flags;
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    TObject::Free(owned);
    TObject::Free(top);
}

TEST(ToolbarStrings, ComeFromTheStringTable) {
    // Known identifiers must give their English text. The unknown id 12345 must give an empty
    // string.
    EXPECT_EQ(LoadToolbarString(STB97ToolbarControlNotChildOfToolbar), "Control '%s' is not a child of the toolbar");
    EXPECT_EQ(LoadToolbarString(STB97ToolwinParentNotAllowed),
              "A tool window can only be placed on a TDock or directly on the form");
    EXPECT_EQ(LoadToolbarString(12345), "");
}

}  // namespace
