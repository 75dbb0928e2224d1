/*
 * Drives TToolbarButton through messages sent straight to its form and through the real cursor. It
 * checks pressing and releasing, drop-down menus, groups, auto-repeat, keyboard shortcuts, action
 * links, the flat-control registry, and the shared mouse timer and hooks. The ToolButtons fixture
 * shows a fresh form per test, adds buttons through AddButton (whose OnClick appends to clicks),
 * and frees the form in TearDown. Tests that rely on the pointer-tracking timer first place the
 * real cursor with CursorOver, because Send only fakes the message coordinates. RecordingMenu
 * stands in for the menu loop, and two tests save screen images under the build folder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/bitmap.h"
#include "framework/canvas.h"
#include "framework/cp1251.h"
#include "framework/forms.h"
#include "framework/menus.h"
#include "framework/sysutils.h"
#include "framework/win.h"
#include "support/test_support.h"
#include "support/wait.h"
#include "timed_steps.h"
#include "widgets/tb_common.h"
#include "widgets/tool_button.h"

namespace {

// A popup menu that records where it would open instead of running the
// menu loop; `during` runs while it is "open".
class RecordingMenu : public TPopupMenu {
public:
    using TPopupMenu::TPopupMenu;
    // How many times Popup was called. The position arguments are ignored.
    int popups = 0;
    // Runs inside Popup, where the menu loop would run, so it can post messages that arrive while
    // the button still treats its menu as open.
    std::function<void()> during;
    void Popup(int, int) override {
        ++popups;
        if (during) during();
    }
};

// Also until the paints are done: some tests read the screen.
void Pump() { widget_tests::Pump(30); }

class ToolButtons : public ::testing::Test {
protected:
    void SetUp() override {
        form = new TForm(nullptr);
        form->SetBounds(60, 60, 320, 160);
        form->Show();
        SetForegroundWindow(form->Handle());
        Pump();
    }
    void TearDown() override {
        // Frees the form, and with it the buttons and menus created with the form as owner.
        TObject::Free(form);
        Pump();
    }
    // Every button sits at y 10 and is 24 high. OnClick records the sender, so ClicksOf can count
    // clicks per button.
    TToolbarButton* AddButton(int left, int width = 40) {
        auto* b = new TToolbarButton(form);
        b->SetBounds(left, 10, width, 24);
        b->SetParent(form);
        b->OnClick = [this](TObject* sender) { clicks.push_back(static_cast<TToolbarButton*>(sender)); };
        return b;
    }
    void Send(unsigned msg, TToolbarButton* b, int x, int y, WPARAM keys = 0) {
        // Sends to the form, not the button. The point becomes form coordinates by adding the
        // button's Left and Top, and keys goes in WParam as MK_ flags.
        SendMessageW(form->Handle(), msg, keys, MAKELPARAM(b->Left() + x, b->Top() + y));
    }
    // The pointer moves through the X server under Wine, and a motion still
    // on its way from an earlier test would put it back: the move is made
    // again until it stays, as the repeat timer reads where the pointer is.
    void CursorOver(TToolbarButton* b, int x, int y) {
        // The screen point of (x,y) on the button. WaitUntil repeats the move and pump until
        // GetCursorPos reports exactly that point.
        const TPoint p = b->ClientToScreen({x, y});
        EXPECT_TRUE(testing_support::WaitUntil("the pointer staying over the button", [&] {
            SetCursorPos(p.X, p.Y);
            Pump();
            POINT at;
            return GetCursorPos(&at) && at.x == p.X && at.y == p.Y;
        }));
    }
    int ClicksOf(TToolbarButton* b) { return static_cast<int>(std::count(clicks.begin(), clicks.end(), b)); }

    TForm* form = nullptr;
    std::vector<TToolbarButton*> clicks;
};

TEST_F(ToolButtons, PressLeaveComeBackRelease) {
    TToolbarButton* b = AddButton(10);
    CursorOver(b, 5, 5);
    Send(WM_LBUTTONDOWN, b, 5, 5, MK_LBUTTON);
    EXPECT_EQ(b->State(), bsDown);
    // x 100 lies beyond the 40-wide button. The button shows up while the pointer is outside and
    // down again on return, without the press being lost.
    Send(WM_MOUSEMOVE, b, 100, 5, MK_LBUTTON);
    EXPECT_EQ(b->State(), bsUp);
    Send(WM_MOUSEMOVE, b, 6, 6, MK_LBUTTON);
    EXPECT_EQ(b->State(), bsDown);
    Send(WM_LBUTTONUP, b, 6, 6);
    EXPECT_EQ(ClicksOf(b), 1);
    EXPECT_EQ(b->State(), bsUp);

    Send(WM_LBUTTONDOWN, b, 5, 5, MK_LBUTTON);
    Send(WM_MOUSEMOVE, b, 100, 5, MK_LBUTTON);
    Send(WM_LBUTTONUP, b, 100, 5);  // released outside: no click
    EXPECT_EQ(ClicksOf(b), 1);
    EXPECT_EQ(b->State(), bsUp);
}

TEST_F(ToolButtons, RightReleaseClearsThePressWithoutAClick) {
    TToolbarButton* b = AddButton(10);
    CursorOver(b, 5, 5);
    Send(WM_LBUTTONDOWN, b, 5, 5, MK_LBUTTON);
    // A right release during a left press must clear the pressed state. The later left release
    // then gives no click.
    Send(WM_RBUTTONUP, b, 5, 5);
    EXPECT_NE(b->State(), bsDown);
    Send(WM_LBUTTONUP, b, 5, 5);
    EXPECT_EQ(ClicksOf(b), 0);
}

TEST_F(ToolButtons, ComboArrowOpensTheMenuMainPartClicks) {
    TToolbarButton* b = AddButton(10, 40);
    auto* menu = new RecordingMenu(form);
    b->SetDropdownMenu(menu);
    b->SetDropdownCombo(true);
    // Turning on combo mode makes the button 11 wider, from 40 to 51, for the arrow part.
    EXPECT_EQ(b->Width(), 40 + 9 + 2);
    CursorOver(b, 5, 5);

    // Width - 5 falls inside the arrow part at the right edge. The menu opens on the press itself
    // and gives no click.
    Send(WM_LBUTTONDOWN, b, b->Width() - 5, 5, MK_LBUTTON);  // the arrow part
    EXPECT_EQ(menu->popups, 1);
    EXPECT_EQ(ClicksOf(b), 0);
    Send(WM_LBUTTONUP, b, b->Width() - 5, 5);  // the press set no mouse-is-down
    EXPECT_EQ(ClicksOf(b), 0);

    // x 5 lies in the main part, which acts as a plain button: one click on release and no popup.
    Send(WM_LBUTTONDOWN, b, 5, 5, MK_LBUTTON);  // the main part
    EXPECT_EQ(menu->popups, 1);
    Send(WM_LBUTTONUP, b, 5, 5);
    EXPECT_EQ(ClicksOf(b), 1);
    EXPECT_EQ(menu->popups, 1);
}

TEST_F(ToolButtons, ASecondClickOnAnOpenDropdownDoesNotReopenIt) {
    TToolbarButton* b = AddButton(10);
    TToolbarButton* other = AddButton(100);
    auto* menu = new RecordingMenu(form);
    menu->Items()->Add(new TMenuItem(menu));
    b->SetDropdownMenu(menu);
    int otherPresses = 0;
    other->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++otherPresses; };
    // While the menu is open the user clicks the button (to close it) and
    // then the other button.
    menu->during = [&] {
        // Posted, so the presses arrive after Popup returns, in the order a user would click:
        // first back on b, then on other.
        PostMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(b->Left() + 5, b->Top() + 5));
        PostMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(other->Left() + 5, other->Top() + 5));
    };
    CursorOver(b, 5, 5);
    Send(WM_LBUTTONDOWN, b, 5, 5, MK_LBUTTON);
    EXPECT_EQ(menu->popups, 1);
    EXPECT_EQ(ClicksOf(b), 1);  // a plain drop-down button clicks before its menu opens
    menu->during = nullptr;
    Pump();
    // The first posted press, on the button whose menu just closed, must not open the menu again.
    // The second press must still reach other.
    EXPECT_EQ(menu->popups, 1);
    EXPECT_EQ(otherPresses, 1);
    Send(WM_LBUTTONUP, other, 5, 5);
}

TEST_F(ToolButtons, GroupsKeepOneDownUnlessAllUpIsAllowed) {
    TToolbarButton* a = AddButton(10);
    TToolbarButton* b = AddButton(60);
    TToolbarButton* c = AddButton(110);
    for (TToolbarButton* x : {a, b, c}) x->SetGroupIndex(1);
    // a and b share group 1. c moves to group 2, so clicking c cannot release a.
    c->SetGroupIndex(2);
    auto click = [&](TToolbarButton* x) {
        CursorOver(x, 5, 5);
        Send(WM_LBUTTONDOWN, x, 5, 5, MK_LBUTTON);
        Send(WM_LBUTTONUP, x, 5, 5);
    };
    click(a);
    EXPECT_TRUE(a->Down());
    click(c);
    EXPECT_TRUE(a->Down());  // another group
    click(b);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_EQ(a->State(), bsUp);
    click(b);
    EXPECT_TRUE(b->Down());  // no way up without AllowAllUp
    b->SetAllowAllUp(true);
    // Setting AllowAllUp on b spreads to a, which is in the same group, but not to c.
    EXPECT_TRUE(a->AllowAllUp());
    EXPECT_FALSE(c->AllowAllUp());
    click(b);
    EXPECT_FALSE(b->Down());
}

TEST_F(ToolButtons, RepeatStopsWhenItsHandlerDisablesTheButton) {
    TToolbarButton* b = AddButton(10);
    // Repeats start after 20 ms and follow every 10 ms while the button is held.
    b->Repeating = true;
    b->RepeatDelay = 20;
    b->RepeatInterval = 10;
    // Disables the button on the third click. Send's press gives the first click at once, and the
    // repeat timer gives the rest.
    b->OnClick = [&](TObject*) {
        clicks.push_back(b);
        if (ClicksOf(b) == 3) b->SetEnabled(false);
    };
    CursorOver(b, 5, 5);
    Send(WM_LBUTTONDOWN, b, 5, 5, MK_LBUTTON);
    EXPECT_EQ(ClicksOf(b), 1);
    ASSERT_TRUE(testing_support::WaitUntil("three clicks", [&] { return ClicksOf(b) >= 3; }));
    // The extra pump shows that no fourth click follows the disable.
    Pump();
    EXPECT_EQ(ClicksOf(b), 3);
    EXPECT_EQ(b->State(), bsDisabled);
    // Releasing the disabled button must give no click either.
    Send(WM_LBUTTONUP, b, 5, 5);
    Pump();
    EXPECT_EQ(ClicksOf(b), 3);
}

TEST_F(ToolButtons, SettersKeepTheirBounds) {
    TToolbarButton* b = AddButton(10);
    struct Case {
        int set, expected;
    };
    // NumGlyphs is clamped to 1..5: 0 becomes 1, 9 becomes 5, and 3 is kept.
    for (Case c : {Case{0, 1}, Case{9, 5}, Case{3, 3}}) {
        b->SetNumGlyphs(c.set);
        EXPECT_EQ(b->NumGlyphs(), c.expected) << c.set;
    }
    // A width below the minimum is raised, so 3 reads back as 7.
    b->SetDropdownArrowWidth(3);
    EXPECT_EQ(b->DropdownArrowWidth(), 7);
    b->SetDown(true);  // no group: never down
    EXPECT_FALSE(b->Down());
}

// Keys typed on the form, through the message loop as from the keyboard.
TEST_F(ToolButtons, EnterEscapeAndAcceleratorsClickTheirButtons) {
    TToolbarButton* ok = AddButton(10);
    ok->Default = true;
    TToolbarButton* cancel = AddButton(60);
    cancel->Cancel = true;
    TToolbarButton* copy = AddButton(110);
    // Captions are narrow strings, so the Cyrillic text goes through Utf8ToAnsi. The & before the
    // first letter marks that letter as the accelerator.
    copy->SetCaption(Utf8ToAnsi("&Копия"));
    TToolbarButton* pictured = AddButton(160);
    pictured->SetCaption(Utf8ToAnsi("&Рисунок"));
    // Glyph-only, so the caption is not shown. The cases below expect its accelerator to click
    // nothing.
    pictured->SetDisplayMode(dmGlyphOnly);
    TToolbarButton* off = AddButton(210);
    off->SetCaption(Utf8ToAnsi("&Выкл"));
    off->SetEnabled(false);
    ::SetFocus(form->Handle());

    struct Case {
        const char* what;
        unsigned msg;
        WPARAM key;
        TToolbarButton* clicked;
    } cases[] = {
        {"Enter", WM_KEYDOWN, VK_RETURN, ok},
        {"Esc", WM_KEYDOWN, VK_ESCAPE, cancel},
        {"Alt+к", WM_SYSCHAR, 0x043A, copy},
        {"К", WM_CHAR, 0x041A, copy},
        {"р on a glyph-only button", WM_CHAR, 0x0440, nullptr},
        {"в on a disabled button", WM_CHAR, 0x0432, nullptr},
    };
    for (const Case& c : cases) {
        clicks.clear();
        // Posted with lParam 1, a repeat count of one, and pumped, so the form's own key handling
        // decides which button is clicked. Both the lower-case letter with Alt and the upper-case
        // letter alone must reach the same button.
        PostMessageW(form->Handle(), c.msg, c.key, 1);
        Pump();
        EXPECT_EQ(clicks, c.clicked ? std::vector<TToolbarButton*>{c.clicked} : std::vector<TToolbarButton*>{})
            << c.what;
    }
}

TEST_F(ToolButtons, AnActionDrivesDownAndTheImageWhileTheyAgree) {
    TToolbarButton* b = AddButton(10);
    b->SetGroupIndex(1);
    b->SetAllowAllUp(true);
    auto* action = new TAction(form);
    action->SetChecked(true);
    action->SetImageIndex(3);
    action->SetHelpContext(12);
    // Linking takes Checked, ImageIndex and HelpContext from the action into the button.
    b->SetAction(action);
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(b->ImageIndex(), 3);
    EXPECT_EQ(b->HelpContext, 12);
    // Following the action, they are the action's to save.
    EXPECT_FALSE(b->IsCheckedStored());
    EXPECT_FALSE(b->IsImageIndexStored());
    EXPECT_FALSE(b->IsHelpContextStored());

    action->SetChecked(false);
    EXPECT_FALSE(b->Down());
    b->SetDown(true);  // the button's own way: its Down is its own to save
    EXPECT_TRUE(b->IsCheckedStored());
    b->SetImageIndex(1);
    // Once the image indexes differ, the button's own index must survive a later change of the
    // action's index.
    action->SetImageIndex(4);
    EXPECT_EQ(b->ImageIndex(), 1);
    action->SetChecked(true);  // agreeing again, they are linked again
    EXPECT_FALSE(b->IsCheckedStored());

    auto* copy = new TAction(form);
    // Assign from the button copies its Down back into the action as Checked.
    copy->Assign(b);
    EXPECT_TRUE(copy->Checked());
}

TEST_F(ToolButtons, FlatControlRegistry) {
    TToolbarButton* b = AddButton(10);
    EXPECT_FALSE(ControlIsFlatControl(b));
    // The registry holds predicate functions. IsFlatControlOf<TToolbarButton> matches toolbar
    // buttons only, and ControlIsFlatControl returns false for the form and for null.
    RegisterFlatControlClass(IsFlatControlOf<TToolbarButton>);
    EXPECT_TRUE(ControlIsFlatControl(b));
    EXPECT_FALSE(ControlIsFlatControl(form));
    EXPECT_FALSE(ControlIsFlatControl(nullptr));
    // Unregistering the same predicate makes the button non-flat again.
    UnregisterFlatControlClass(IsFlatControlOf<TToolbarButton>);
    EXPECT_FALSE(ControlIsFlatControl(b));
}

TEST_F(ToolButtons, TheSharedTimerAndHooksGoWithTheLastButton) {
    TToolbarButton* b = AddButton(10);
    // One button keeps the shared mouse timer and a kind 2 hook alive. Freeing the only button
    // must remove the timer and leave kinds 0 and 2 at zero.
    EXPECT_TRUE(ToolButtonMouseTimerExists());
    EXPECT_TRUE(HookKindInstalled(2));
    TObject::Free(b);
    EXPECT_FALSE(ToolButtonMouseTimerExists());
    EXPECT_EQ(HookKindCount(0), 0);
    EXPECT_EQ(HookKindCount(2), 0);
}

TEST_F(ToolButtons, TheMouseEntersAndLeaves) {
    TToolbarButton* b = AddButton(10);
    int entered = 0, left = 0;
    b->OnMouseEnter = [&](TObject*) { ++entered; };
    b->OnMouseExit = [&](TObject*) { ++left; };
    CursorOver(b, 5, 5);
    Send(WM_MOUSEMOVE, b, 5, 5);
    // The class-wide ButtonMouseInControl names the button under the pointer.
    EXPECT_EQ(TToolbarButton::ButtonMouseInControl(), b);
    EXPECT_EQ(b->State(), bsMouseIn);
    EXPECT_EQ(entered, 1);
    SetCursorPos(5, 700);  // off the form: the shared timer notices
    // The cursor moves asynchronously under Wine: a mouse move queued before
    // may still find it over the button and enter once more.
    EXPECT_TRUE(testing_support::WaitUntil(
        "the leave noticed", [&] { return left >= entered && !TToolbarButton::ButtonMouseInControl(); }));
    // Each enter must be matched by exactly one exit, however many enters the delayed moves
    // caused.
    EXPECT_GE(left, 1);
    EXPECT_EQ(left, entered);
    EXPECT_EQ(TToolbarButton::ButtonMouseInControl(), nullptr);
    EXPECT_EQ(b->State(), bsUp);
}

TEST_F(ToolButtons, TheLastButtonMayBeFreedWhenTheMouseLeavesIt) {
    TToolbarButton* b = AddButton(10);
    bool freed = false;
    b->OnMouseExit = [&](TObject*) {
        TObject::Free(b);  // from inside the shared timer's callback
        freed = true;
    };
    CursorOver(b, 5, 5);
    Send(WM_MOUSEMOVE, b, 5, 5);
    SetCursorPos(5, 700);
    EXPECT_TRUE(testing_support::WaitUntil("the button freed", [&] { return freed; }));
    // The freed button was the last one, so freeing it from inside the timer callback must also
    // remove the timer.
    Pump();
    EXPECT_FALSE(ToolButtonMouseTimerExists());
}

// --- a row of buttons, written to a screenshot for the eye

std::unique_ptr<TBitmap> GlyphStrip(int count) {
    // Builds count 16x16 cells on a fuchsia background, each holding a black-edged circle. count
    // must not exceed 5, the number of colours. With a count of 2, the second circle is grey
    // instead of green.
    const TColor colours[] = {clNavy, clGreen, clMaroon, clTeal, clPurple};
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(16 * count, 16);
    TCanvas* c = bitmap->Canvas();
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(Rect(0, 0, 16 * count, 16));
    for (int i = 0; i < count; ++i) {
        c->Brush()->SetColor(i == 1 && count == 2 ? clGray : colours[i]);
        c->Pen()->SetColor(clBlack);
        c->Ellipse(i * 16 + 2, 2, i * 16 + 14, 14);
    }
    return bitmap;
}

TEST_F(ToolButtons, ARowOfButtonsForTheScreenshot) {
    form->SetBounds(60, 60, 520, 120);
    form->SetCaption("Tool buttons");
    auto* menu = new RecordingMenu(form);
    menu->Items()->Add(new TMenuItem(menu));
    int x = 8;
    // Lays buttons out left to right with a 4-pixel gap. x holds the next left edge.
    auto add = [&](int glyphs, const char* caption, int width) {
        TToolbarButton* b = AddButton(x, width);
        x += width + 4;
        if (glyphs) {
            auto strip = GlyphStrip(glyphs);
            b->SetGlyph(strip.get());
        }
        b->SetCaption(caption);
        return b;
    };
    add(1, "One", 60);
    add(2, "", 26);
    add(5, "Five", 64)->SetFlat(false);
    TToolbarButton* disabled = add(1, "Off", 56);
    disabled->SetEnabled(false);
    TToolbarButton* disabledOld = add(1, "Old", 56);
    disabledOld->SetOldDisabledStyle(true);
    disabledOld->SetEnabled(false);
    TToolbarButton* drop = add(1, "", 40);
    drop->SetDropdownMenu(menu);
    TToolbarButton* combo = add(1, "", 26);
    combo->SetDropdownMenu(menu);
    combo->SetDropdownCombo(true);
    x += 11;
    TToolbarButton* raised = add(0, "Raised", 60);
    raised->SetFlat(false);
    raised->SetGroupIndex(3);
    // Group 3 lets SetDown keep the button down. Without a group, SetDown is ignored, as
    // SettersKeepTheirBounds checks.
    raised->SetDown(true);
    form->Invalidate();
    Pump();
    EXPECT_EQ(disabled->State(), bsDisabled);

    RECT r;
    GetWindowRect(form->Handle(), &r);
    TBitmap shot;
    shot.SetSize(r.right - r.left, r.bottom - r.top);
    HDC screen = GetDC(nullptr);
    // Copies the form's whole window area, frame included, from the screen.
    BitBlt(shot.Canvas()->Handle(), 0, 0, shot.Width(), shot.Height(), screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    shot.SaveToFile(testing_support::BinaryDir() + "\\tests\\tool_buttons.bmp");
}

// Started by hand from the source tree, the pictures still go under the build
// folder and never into the current folder.
TEST(TestPictures, GoUnderTheBuildFolderWithOrWithoutTheTestEnvironment) {
    const std::string fromEnvironment = testing_support::BinaryDir();
    // Reads BinaryDir once with TEST_BINARY_DIR as the harness set it and once with it removed.
    // The variable is restored afterwards if it was set.
    wchar_t saved[4096] = {};
    const DWORD length = GetEnvironmentVariableW(L"TEST_BINARY_DIR", saved, 4096);
    SetEnvironmentVariableW(L"TEST_BINARY_DIR", nullptr);
    const std::string byHand = testing_support::BinaryDir();
    if (length) SetEnvironmentVariableW(L"TEST_BINARY_DIR", saved);
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::string program = WideToAnsi(exe);
    // Cuts off the file name, leaving the test program's folder. That folder is expected to be the
    // tests folder under the build folder.
    program.erase(program.find_last_of("\\/"));
    // Compared in lower case, because Windows paths ignore case.
    EXPECT_EQ(LowerCase(byHand + "\\tests"), LowerCase(program));
    if (length) EXPECT_EQ(LowerCase(byHand), LowerCase(fromEnvironment));
}

TEST_F(ToolButtons, ADisabledGlyphTakesTheNewShadowAfterAColourChange) {
    TToolbarButton* b = AddButton(10, 24);
    auto strip = GlyphStrip(1);
    b->SetGlyph(strip.get());
    b->SetEnabled(false);
    Pump();
    // The embossed shape's pixels are the shadow colour; find one.
    auto shadowPixels = [&](COLORREF colour) {
        int count = 0;
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x) {
                const TPoint p = b->ClientToScreen({x, y});
                count += widget_tests::ScreenPixel(p.X, p.Y) == colour;
            }
        return count;
    };
    // COLOR_BTNSHADOW is changed for the whole system. It is put back before the final
    // expectation, so a failure cannot leave the colour changed.
    const int element = COLOR_BTNSHADOW;
    const COLORREF saved = GetSysColor(element), changed = RGB(20, 140, 60);
    // More than 10 matching pixels confirm that the disabled glyph uses the shadow colour before
    // the change.
    ASSERT_GT(shadowPixels(saved), 10);
    SetSysColors(1, &element, &changed);  // Windows tells every top-level window
    b->Invalidate();
    Pump();
    // Counted before the colour is restored, because restoring it triggers another repaint.
    const int afterChange = shadowPixels(changed);
    SetSysColors(1, &element, &saved);
    Pump();
    EXPECT_GT(afterChange, 10) << "the disabled image is made again in the new colours";
}

}  // namespace
