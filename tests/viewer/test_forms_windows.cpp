// Form controls as real windows on the viewer's paint panel: how many there
// are across loads, their sizes, the keys they answer, the tab order, where
// they stand while scrolling, and their printed look.
#include <gtest/gtest.h>

#include "framework/application.h"
#include "framework/bitmap.h"
#include "framework/canvas.h"
#include "framework/forms.h"
#include "framework/gdi_handles.h"
#include "framework/stdctrls.h"
#include "framework/win.h"
#include "framework/small_heap.h"
#include "html/form_controls.h"
#include "html/html_parser.h"
#include "html/image_obj.h"
#include "html/text_measure.h"
#include "html/text_measure_gdi.h"
#include "support/wait.h"
#include "viewer/page_viewer.h"

namespace {

using Strings = std::vector<std::string>;

const std::string kForm =
    "<FORM ACTION=go>"
    "<P>Name <INPUT NAME=q VALUE=abc> Pass <INPUT TYPE=password NAME=p>"
    "<P><INPUT TYPE=checkbox NAME=c CHECKED> <INPUT TYPE=radio NAME=r VALUE=1 CHECKED>"
    "<INPUT TYPE=radio NAME=r VALUE=2><INPUT TYPE=radio NAME=r VALUE=3>"
    "<P><SELECT NAME=s><OPTION>one<OPTION SELECTED>two</SELECT>"
    "<SELECT NAME=l SIZE=3 MULTIPLE><OPTION>a<OPTION>b</SELECT>"
    "<P><TEXTAREA NAME=t ROWS=3 COLS=20>line</TEXTAREA>"
    "<P><INPUT TYPE=submit NAME=go VALUE=Search><INPUT TYPE=reset><INPUT TYPE=hidden NAME=h VALUE=x>"
    "</FORM>";
constexpr int kWindowsInForm = 11;  // every control but the hidden one

int ChildWindows(HWND parent) {
    int n = 0;
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) ++n;
    return n;
}

class FormWindowsTest : public ::testing::Test {
protected:
    FormWindowsTest() : form(new TForm(nullptr)), viewer(new TPageViewer(nullptr)) {
        form->SetBounds(0, 0, 640, 480);
        viewer->SetParent(form.get());
        viewer->SetBounds(0, 0, 600, 400);
        viewer->DefFontName = "Arial";
        viewer->PaintPanelControl()->HandleNeeded();
    }
    void Load(const std::string& html) {
        viewer->LoadFromString(html, "");
        Paint();
        TSectionList* doc = viewer->Document();
        doc->FormSubmitHandler = [this](const std::string&, const std::string&, const std::string&,
                                        const std::string&, const Strings& results) { submitted = results; };
    }
    void Paint() {
        TPaintPanel* panel = viewer->PaintPanelControl();
        owned_ptr<TBitmap> bitmap(new TBitmap);
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetSize(panel->Width(), panel->Height());
        panel->Perform(WM_PAINT, reinterpret_cast<uintptr_t>(bitmap->Canvas()->Handle()));
    }
    std::vector<TFormControlObj*>& Controls() { return viewer->Document()->AllFormControls; }
    template <class T>
    T* Control(size_t i) {
        return dynamic_cast<T*>(Controls().at(i));
    }
    HWND Panel() { return viewer->PaintPanelControl()->Handle(); }

    owned_ptr<TForm> form;
    owned_ptr<TPageViewer> viewer;
    Strings submitted;
};

TEST_F(FormWindowsTest, EveryShownControlIsOneChildOfThePanelAndLoadsDoNotGrowThem) {
    Load(kForm);
    EXPECT_EQ(ChildWindows(Panel()), kWindowsInForm);
    for (TFormControlObj* c : Controls()) {
        if (!c->GetControl()) continue;
        EXPECT_EQ(GetParent(c->GetControl()->Handle()), Panel());
    }
    viewer->Clear();
    EXPECT_EQ(ChildWindows(Panel()), 0);
    Load(kForm);
    const int windows = GuiResourceCount(TGuiResource::Window);
    const int fonts = GuiResourceCount(TGuiResource::Font);
    for (int i = 0; i < 50; ++i) Load(kForm);
    EXPECT_EQ(ChildWindows(Panel()), kWindowsInForm);
    EXPECT_EQ(GuiResourceCount(TGuiResource::Window), windows);
    EXPECT_EQ(GuiResourceCount(TGuiResource::Font), fonts);  // controls take the shared fonts
    for (int i = 0; i < 100; ++i) Paint();
    EXPECT_EQ(GuiResourceCount(TGuiResource::Font), fonts);
}

TEST_F(FormWindowsTest, ListBoxesShowTheirRows) {
    struct Case {
        int options;
        const char* size;
        int rows;
    } cases[] = {{12, "", 8}, {3, "", 3}, {0, "", 1}, {2, " SIZE=4", 4}};
    for (const Case& c : cases) {
        std::string html = std::string("<SELECT MULTIPLE") + c.size + ">";
        for (int i = 0; i < c.options; ++i) html += "<OPTION>item " + std::to_string(i);
        Load(html + "</SELECT>");
        auto* list = Control<TListBoxFormControlObj>(0);
        ASSERT_TRUE(list && list->GetControl());
        TTextMeasurer& m = ScreenMeasurer();
        const int line = m.Metrics(m.Font(list->Font)).Height;
        RECT client{};
        GetClientRect(list->GetControl()->Handle(), &client);
        EXPECT_EQ(client.bottom, c.rows * line) << c.options << c.size;
    }
}

// Its options are selected while the page is read, before the window has its
// height: the list still shows from its first row, as after a reset.
TEST_F(FormWindowsTest, AListWithTwoOptionsSelectedShowsFromItsFirstRow) {
    Load("<SELECT SIZE=4 MULTIPLE><OPTION SELECTED>TCP<OPTION SELECTED>UDP<OPTION>ICMP<OPTION>ARP<OPTION>IGMP</SELECT>");
    auto* window = dynamic_cast<TCustomListBox*>(Control<TListBoxFormControlObj>(0)->GetControl());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->TopIndex(), 0);
    EXPECT_TRUE(window->Selected(0) && window->Selected(1));
}

// The windows show the characters of a UTF-8 page that code page 1251 has
// not, and keep them when a window is made anew.
TEST_F(FormWindowsTest, WindowsShowEveryCharacterOfThePage) {
    const std::string cafe = "caf\xC3\xA9";
    Load("\xEF\xBB\xBF<input name=q value=\"" + cafe + "\"><textarea name=t>" + cafe +
         "</textarea><input type=submit value=\"" + cafe + "\"><select name=s><option>x<option selected>" + cafe +
         "</select><select name=l multiple size=2><option>" + cafe + "<option selected>y</select>");
    auto text = [](TWinControl* w) {
        wchar_t buffer[64] = {};
        GetWindowTextW(w->Handle(), buffer, 64);
        return std::wstring(buffer);
    };
    auto item = [](TWinControl* w, bool list, int i) {
        wchar_t buffer[64] = {};
        SendMessageW(w->Handle(), list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(buffer));
        return std::wstring(buffer);
    };
    const std::wstring shown = L"caf\x00E9";
    char enter = 13;
    Control<TEditFormControlObj>(0)->KeyPress(enter);
    EXPECT_EQ(submitted, (Strings{"q=" + cafe, "t=" + cafe, "s=" + cafe, "l=y"}));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(text(Controls().at(i)->GetControl()), shown) << i;
        auto* combo = Control<TComboFormControlObj>(3);
        auto* list = Control<TListBoxFormControlObj>(4);
        ASSERT_TRUE(combo && list);
        EXPECT_EQ(item(combo->GetControl(), false, 1), shown);
        EXPECT_EQ(combo->ItemIndex(), 1);
        EXPECT_EQ(item(list->GetControl(), true, 0), shown);
        if (round == 0) {
            EXPECT_FALSE(list->IsSelected(0));
            EXPECT_TRUE(list->IsSelected(1));
        }
        for (TFormControlObj* c : Controls()) c->GetControl()->RecreateWnd();
    }
}

TEST_F(FormWindowsTest, EnterInAnEditSubmitsAndInATextAreaStartsALine) {
    Load(kForm);
    auto* edit = Control<TEditFormControlObj>(0);
    SendMessageW(edit->GetControl()->Handle(), WM_CHAR, 13, 0);
    EXPECT_EQ(submitted, (Strings{"q=abc", "p=", "c=on", "r=1", "s=two", "t=line", "h=x"}));
    submitted.clear();
    auto* area = Control<TTextAreaFormControlObj>(8);
    ASSERT_NE(area, nullptr);
    HWND memo = area->GetControl()->Handle();
    SendMessageW(memo, EM_SETSEL, 4, 4);
    SendMessageW(memo, WM_CHAR, 13, 0);
    SendMessageW(memo, WM_CHAR, 'x', 0);
    EXPECT_TRUE(submitted.empty());
    EXPECT_EQ(area->GetText(), L"line\r\nx");
}

TEST_F(FormWindowsTest, ArrowKeysMoveWithinTheRadioGroupAndStopAtItsEnds) {
    form->Show();
    Load(kForm);
    HWND radios[3];
    for (size_t i = 0; i < 3; ++i) radios[i] = Control<TRadioButtonFormControlObj>(3 + i)->GetControl()->Handle();
    auto press = [](HWND w, WPARAM key) { SendMessageW(w, WM_KEYDOWN, key, 0); };
    SetFocus(radios[0]);
    press(radios[0], VK_RIGHT);
    EXPECT_EQ(GetFocus(), radios[1]);
    press(radios[1], VK_DOWN);
    EXPECT_EQ(GetFocus(), radios[2]);
    press(radios[2], VK_RIGHT);
    EXPECT_EQ(GetFocus(), radios[2]);  // not past the last
    press(radios[2], VK_UP);
    press(radios[1], VK_LEFT);
    press(radios[0], VK_LEFT);
    EXPECT_EQ(GetFocus(), radios[0]);
    // Only the checked button of the group is a tab stop.
    EXPECT_TRUE(Control<TRadioButtonFormControlObj>(3)->GetControl()->TabStop);
    EXPECT_FALSE(Control<TRadioButtonFormControlObj>(4)->GetControl()->TabStop);
    form->Hide();
}

TEST_F(FormWindowsTest, TabReachesEveryRadioGroupOnceAtItsCheckedOrFirstButton) {
    Load("<FORM><INPUT TYPE=radio NAME=a VALUE=1><INPUT TYPE=radio NAME=A VALUE=2>"
         "<INPUT TYPE=radio NAME=b VALUE=1><INPUT TYPE=radio NAME=b VALUE=2 CHECKED>"
         "<INPUT TYPE=radio VALUE=x><INPUT TYPE=radio VALUE=y><INPUT TYPE=reset></FORM>");
    auto stops = [&] {
        std::vector<bool> v;
        for (size_t i = 0; i < 6; ++i) v.push_back(Control<TRadioButtonFormControlObj>(i)->GetControl()->TabStop);
        return v;
    };
    // Group a has none checked: its first button; b its checked one; each
    // button without a name stands alone.
    EXPECT_EQ(stops(), (std::vector<bool>{true, false, false, true, true, true}));
    // Checking a's second button moves the stop there; a reset brings it back.
    auto* second = Control<TRadioButtonFormControlObj>(1);
    second->SetChecked(true);
    second->RadioClick();
    EXPECT_EQ(stops(), (std::vector<bool>{false, true, false, true, true, true}));
    viewer->Document()->DocForms.at(0)->ResetControls();
    EXPECT_EQ(stops(), (std::vector<bool>{true, false, false, true, true, true}));
}

TEST_F(FormWindowsTest, TheTabKeyReachesARadioGroupWithNothingChecked) {
    form->Show();
    SetForegroundWindow(form->Handle());
    Application->ProcessMessages();
    if (GetForegroundWindow() != form->Handle()) GTEST_SKIP() << "the window is not in the foreground";
    Load("<FORM><INPUT NAME=q><INPUT TYPE=radio NAME=r VALUE=1><INPUT TYPE=radio NAME=r VALUE=2>"
         "<INPUT NAME=after></FORM>");
    HWND edit = Control<TEditFormControlObj>(0)->GetControl()->Handle();
    HWND first = Control<TRadioButtonFormControlObj>(1)->GetControl()->Handle();
    HWND after = Control<TEditFormControlObj>(3)->GetControl()->Handle();
    SetFocus(edit);
    auto tab = [&] {
        keybd_event(VK_TAB, static_cast<BYTE>(MapVirtualKeyW(VK_TAB, MAPVK_VK_TO_VSC)), 0, 0);
        keybd_event(VK_TAB, static_cast<BYTE>(MapVirtualKeyW(VK_TAB, MAPVK_VK_TO_VSC)), KEYEVENTF_KEYUP, 0);
        testing_support::WaitFor([] { return !testing_support::InputUnread(); });
    };
    tab();
    EXPECT_EQ(GetFocus(), first);
    tab();  // the group is one stop
    EXPECT_EQ(GetFocus(), after);
    form->Hide();
}

// Keys typed next go to the viewer's handlers, not to the panel that takes none.
TEST_F(FormWindowsTest, AFieldWithTheFocusLeavesItToTheViewerWhenItsPageGoes) {
    form->Show();
    SetForegroundWindow(form->Handle());
    Application->ProcessMessages();
    if (GetForegroundWindow() != form->Handle()) GTEST_SKIP() << "the window is not in the foreground";
    Load(kForm);
    SetFocus(Control<TEditFormControlObj>(0)->GetControl()->Handle());
    Load("<P>the next page");
    EXPECT_EQ(GetFocus(), viewer->Handle());
    EXPECT_EQ(form->ActiveControl(), viewer.get());
    form->Hide();
}

TEST_F(FormWindowsTest, TabIndexOrdersTheControlsBeforeTheRest) {
    Load("<INPUT NAME=a><INPUT NAME=b TABINDEX=3><INPUT NAME=c TABINDEX=1><INPUT NAME=d TABINDEX=3>"
         "<INPUT NAME=e TABINDEX=2>");
    auto order = [&](size_t i) { return Controls().at(i)->GetControl()->TabOrder(); };
    EXPECT_EQ(order(2), 0);  // c
    EXPECT_EQ(order(4), 1);  // e
    EXPECT_EQ(order(1), 2);  // b, then d: the same index keeps the page's order
    EXPECT_EQ(order(3), 3);
    EXPECT_EQ(order(0), 4);  // a, without an index, comes after them
}

TEST_F(FormWindowsTest, ControlsScrolledOutWaitLeftOfTheView) {
    std::string html = "<INPUT NAME=top>";
    for (int i = 0; i < 80; ++i) html += "<P>Line " + std::to_string(i);
    Load(html + "<P><INPUT NAME=bottom>");
    TWinControl* top = Controls().at(0)->GetControl();
    TWinControl* bottom = Controls().at(1)->GetControl();
    EXPECT_GE(top->Left(), 0);
    EXPECT_EQ(bottom->Left(), kOffScreenLeft);
    viewer->ScrollTo(viewer->GetScrollBarRange());
    Paint();
    EXPECT_EQ(top->Left(), kOffScreenLeft);
    EXPECT_GE(bottom->Left(), 0);
    EXPECT_LT(bottom->Top(), viewer->PaintPanelControl()->Height());
}

// A cell far beside the view is not drawn, so its windows are not placed
// when the page scrolls sideways: they are put out of sight instead.
TEST_F(FormWindowsTest, WindowsOfACellScrolledOutSidewaysWaitOutOfSight) {
    Load("<TABLE BORDER=1><TR><TD><IMG SRC=nothere.png WIDTH=1100 HEIGHT=40></TD>"
         "<TD><INPUT NAME=far><PANEL NAME=p></TD></TR></TABLE>");
    TWinControl* edit = Controls().at(0)->GetControl();
    ASSERT_EQ(viewer->Document()->PanelItems.size(), 1u);
    TWinControl* panel = viewer->Document()->PanelItems[0]->PanelWindow;
    ASSERT_TRUE(edit && panel);
    const int paneWidth = viewer->PaintPanelControl()->Width();
    viewer->SetHScrollPos(viewer->GetHScrollBarRange());
    Paint();
    EXPECT_GE(edit->Left(), 0);
    EXPECT_LE(edit->Left() + edit->Width(), paneWidth);
    EXPECT_TRUE(panel->Visible());
    viewer->SetHScrollPos(0);
    Paint();
    EXPECT_LE(edit->Left() + edit->Width(), 0);
    EXPECT_FALSE(panel->Visible());
}

TEST_F(FormWindowsTest, ARepaintTakesAwayTheControlsOfABlockHiddenSinceTheLastPaint) {
    form->Show();
    // The viewer's window was made while the form was hidden; showing the
    // form does not show it.
    viewer->Hide();
    viewer->Show();
    Load("<INPUT NAME=kept><DIV ID=box><INPUT NAME=gone></DIV>");
    TWinControl* kept = Controls().at(0)->GetControl();
    TWinControl* gone = Controls().at(1)->GetControl();
    ASSERT_GE(gone->Left(), 0);
    viewer->SetIDDisplay("box", false);
    // As a host holding any control would ask for it.
    static_cast<TControl*>(viewer.get())->Repaint();
    EXPECT_EQ(gone->Left(), kOffScreenLeft);
    EXPECT_GE(kept->Left(), 0);
}

TEST_F(FormWindowsTest, AHitOnAnImageButtonGivesTheControlAndThePoint) {
    form->Show();
    Load("<FORM><INPUT TYPE=image NAME=map SRC=missing.gif WIDTH=60 HEIGHT=40></FORM>");
    auto* map = Control<TImageFormControlObj>(0);
    ASSERT_TRUE(map && map->ImageObj);
    TUrlTarget* target = nullptr;
    TImageFormControlObj* hit = nullptr;
    std::string title;
    const guResultType r = viewer->Document()->GetURL(nullptr, map->ImageObj->PaintX + 12, map->ImageObj->PaintY + 5,
                                                      target, hit, title);
    EXPECT_TRUE(r & guControl);
    ASSERT_EQ(hit, map);
    hit->ImageClick();
    EXPECT_EQ(GetFocus(), map->GetControl()->Handle()) << "the click gives the button the focus";
    ASSERT_EQ(submitted.size(), 2u);
    EXPECT_EQ(submitted[0], "map.x=" + std::to_string(map->LastX));
    EXPECT_NEAR(map->LastX, 12, 2);
    EXPECT_NEAR(map->LastY, 5, 2);
    form->Hide();
}

TEST_F(FormWindowsTest, PrintedImitationsDrawIntoABitmap) {
    Load("<INPUT NAME=q VALUE=WWWWWW><INPUT TYPE=checkbox CHECKED><INPUT TYPE=radio CHECKED>"
         "<SELECT><OPTION>Chosen</SELECT><TEXTAREA>WWW</TEXTAREA><INPUT TYPE=submit VALUE=Send>");
    for (TFormControlObj* c : Controls()) {
        SCOPED_TRACE(typeid(*c).name());
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(c->Width + 4, c->Height + 4);
        TCanvas* canvas = bitmap.Canvas();
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
        c->Draw(canvas, nullptr, 2, 2);
        int dark = 0;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x) dark += (canvas->Pixels(x, y) & 0xFF) < 0x40;
        EXPECT_GT(dark, 0);
    }
    // A print copy of the page draws the controls too.
    owned_ptr<TBitmap> printed(viewer->MakeBitmap(0, 600, 600, 200));
    ASSERT_NE(printed.get(), nullptr);
    int dark = 0;
    for (int y = 0; y < printed->Height(); ++y)
        for (int x = 0; x < printed->Width(); ++x) dark += (printed->Canvas()->Pixels(x, y) & 0xFF) < 0x40;
    EXPECT_GT(dark, 100);
}

// What the thread sends its edit windows: a text area's window rewraps its
// whole text whenever it is given the text or resized, and finds a line by
// walking the lines before it.
struct TEditTraffic {
    static inline std::vector<std::pair<HWND, int>> Texts;  // window, its width then
    static inline int LineIndexes = 0;
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && m->message == WM_SETTEXT && m->lParam &&
            *reinterpret_cast<const wchar_t*>(m->lParam)) {
            RECT r{};
            GetWindowRect(m->hwnd, &r);
            Texts.emplace_back(m->hwnd, static_cast<int>(r.right - r.left));
        }
        if (code == HC_ACTION && m->message == EM_LINEINDEX) ++LineIndexes;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
};

TEST_F(FormWindowsTest, ALongTextAreaIsGivenItsTextOnceAtItsSizeAndPrintsItsRowsAlone) {
    std::string lines, words;
    for (int i = 0; i < 400; ++i) lines += "x\n", words += "word ";
    TEditTraffic::Texts.clear();
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &TEditTraffic::Hook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    Load("<textarea rows=2 cols=10>" + words + "</textarea><textarea rows=3 cols=10 wrap=off>" + lines +
         "</textarea><textarea rows=2 cols=10 wrap=hard>" + lines + "</textarea>");
    ASSERT_EQ(Controls().size(), 3u);
    for (TFormControlObj* c : Controls()) {
        ASSERT_TRUE(c->GetControl());
        HWND w = c->GetControl()->Handle();
        std::vector<int> widths;
        for (const auto& [window, width] : TEditTraffic::Texts)
            if (window == w) widths.push_back(width);
        EXPECT_EQ(widths, std::vector<int>{c->Width});
    }
    // Printed, each shows its first rows, read from its window.
    TEditTraffic::LineIndexes = 0;
    for (TFormControlObj* c : Controls()) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(c->Width + 4, c->Height + 4);
        c->Draw(bitmap.Canvas(), nullptr, 2, 2);
    }
    UnhookWindowsHookEx(hook);
    EXPECT_LT(TEditTraffic::LineIndexes, 30);
    EXPECT_EQ(dynamic_cast<TTextAreaFormControlObj*>(Controls()[1])->DisplayedLines().size(), 401u);
}

TEST_F(FormWindowsTest, APrintedPushButtonIsAPictureOfItsWindow) {
    Load("<INPUT TYPE=submit VALUE=Send>");
    auto* button = Control<TButtonFormControlObj>(0);
    TWinControl* window = button->Window;
    ASSERT_TRUE(window && window->HandleAllocated());
    // Each printout against a capture of the window: twice at one size (the
    // second from the same picture), then once more after the window grew.
    HBITMAP first = nullptr;
    for (int printout = 0; printout < 3; ++printout) {
        SCOPED_TRACE(printout);
        if (printout == 2) {
            button->Width += 30;
            button->SyncWindowSize();
        }
        TBitmap shot;
        shot.SetPixelFormat(pf24bit);
        shot.SetSize(window->Width(), window->Height());
        ASSERT_TRUE(PrintWindow(window->Handle(), shot.Canvas()->Handle(), 0));
        owned_ptr<TBitmap> printed(viewer->MakeBitmap(0, 600, 600, 200));
        ASSERT_NE(printed.get(), nullptr);
        int differing = 0, varied = 0;
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x) {
                const TColor seen = shot.Canvas()->Pixels(x, y) & 0xFFFFFF;
                differing += (printed->Canvas()->Pixels(window->Left() + x, window->Top() + y) & 0xFFFFFF) != seen;
                varied += seen != (shot.Canvas()->Pixels(shot.Width() / 2, 3) & 0xFFFFFF);
            }
        EXPECT_GT(varied, 0) << "the capture is not blank";
        EXPECT_EQ(differing, 0) << "the face, frame and caption as the window paints them";
        ASSERT_NE(button->PrintImage.get(), nullptr);
        if (printout == 0) first = button->PrintImage.get();
        if (printout == 1) EXPECT_EQ(button->PrintImage.get(), first) << "the window is painted once";
    }
}

}  // namespace

namespace {

// A page of more controls than it may have windows for ends at the last one
// that has its window, with a note that names the cause; the windows are
// charged to the document's budget while they live.
TEST_F(FormWindowsTest, APageOfTooManyControlsEndsAtTheCapWithItsNote) {
    const size_t outsideBefore = gOutsideHeapBytes.load();
    std::string html;
    for (int i = 0; i < 1200; ++i) html += "<INPUT>";
    Load(html + "<P>after");
    const int windows = ChildWindows(Panel());
    EXPECT_EQ(windows, 1000);
    EXPECT_EQ(Controls().size(), 1000u) << "no control past the cap";
    int bottom = 0;
    for (TFormControlObj* c : Controls())
        if (c->Window) bottom = std::max(bottom, c->DocY + c->Height);
    EXPECT_LT(viewer->DocumentHeight() - bottom, 60) << "the note, and no blank lines, below the last window";
    viewer->SelectAll();
    const std::wstring text = viewer->GetSelText();
    EXPECT_NE(text.find(L"Страница показана не полностью: на ней больше элементов формы, чем можно показать; "
                        L"показаны первые 1000."),
              std::wstring::npos);
    EXPECT_EQ(text.find(L"памяти"), std::wstring::npos) << "not the memory note";
    EXPECT_EQ(text.find(L"after"), std::wstring::npos);
    const size_t charged = gOutsideHeapBytes.load() - outsideBefore;
    EXPECT_GT(charged, 0u);
    EXPECT_EQ(charged % static_cast<size_t>(windows), 0u);
    viewer->Clear();
    EXPECT_EQ(gOutsideHeapBytes.load(), outsideBefore);
    Load(kForm);
    EXPECT_EQ(ChildWindows(Panel()), kWindowsInForm);
    EXPECT_FALSE(ReaderResults().CutShort);
}

// The cap counts windows: a hidden input has none and passes it, a file
// input has two (its edit and its button) and ends the page where the second
// would pass it; the note tells how many elements show.
TEST_F(FormWindowsTest, TheCapOnControlsCountsTheirWindows) {
    auto repeat = [](const char* unit, int times) {
        std::string s;
        for (int i = 0; i < times; ++i) s += unit;
        return s;
    };
    const struct Case {
        std::string html;
        int windows;
        int shown;  // in the note; 0: the page is whole
    } cases[] = {
        {repeat("<INPUT>", 1000), 1000, 0},
        {repeat("<INPUT>", 1001), 1000, 1000},
        {repeat("<INPUT>", 1000) + "<INPUT TYPE=hidden>", 1000, 0},
        {repeat("<INPUT TYPE=hidden>", 5) + repeat("<INPUT>", 1000), 1000, 0},
        {repeat("<INPUT>", 998) + "<INPUT TYPE=file>", 1000, 0},
        {repeat("<INPUT>", 999) + "<INPUT TYPE=file>", 999, 999},
        {repeat("<INPUT TYPE=file>", 500) + "<TEXTAREA></TEXTAREA>", 1000, 500},
        {repeat("<INPUT>", 1000) + "<INPUT TYPE=image SRC=none.gif>", 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        Load(c.html + "<P>after");
        EXPECT_EQ(ChildWindows(Panel()), c.windows);
        EXPECT_EQ(ReaderResults().TooManyControls, c.shown > 0);
        viewer->SelectAll();
        const std::wstring text = viewer->GetSelText();
        EXPECT_EQ(text.find(L"after") != std::wstring::npos, c.shown == 0);
        const std::wstring note = L"на ней больше элементов формы, чем можно показать; показаны первые " +
                                  std::to_wstring(c.shown) + L".";
        EXPECT_EQ(text.find(note) != std::wstring::npos, c.shown > 0);
    }
}

// A field's window holds no more than a person could type into it, and what
// the windows of fields and text areas hold of their texts counts against the
// document's budget with the rest of the page: a page of them that passes it
// ends with the memory note, its text areas' texts weighed as they are read.
TEST_F(FormWindowsTest, ControlTextsCountAgainstTheBudgetAndAFieldHoldsWhatAPersonCouldType) {
    Load("<INPUT VALUE=\"" + std::string(100000, 'x') + "\">");
    ASSERT_NE(Control<TEditFormControlObj>(0)->Window, nullptr);
    EXPECT_EQ(static_cast<size_t>(GetWindowTextLengthW(Control<TEditFormControlObj>(0)->Window->Handle())),
              kMaxEditChars);

    struct TBudget {
        TBudget() { gDocumentMemoryBudget = std::size_t{32} << 20; }
        ~TBudget() { gDocumentMemoryBudget = kDocumentMemoryBudget; }
    } budget;
    auto repeat = [](const std::string& unit, size_t times) {
        std::string s;
        for (size_t i = 0; i < times; ++i) s += unit;
        return s;
    };
    // Each page's heap alone stays within the reader's share of the budget;
    // with what its windows hold it passes it (the text area's page by about
    // a fifth either way).
    const std::string fields = repeat("<INPUT VALUE=\"" + std::string(kMaxEditChars, 'x') + "\">", 60);
    const std::string area = "<TEXTAREA>" + repeat(std::string(30, 'x') + "\r\n", 65000) + "</TEXTAREA>";
    for (const std::string* page : {&fields, &area}) {
        SCOPED_TRACE(page->substr(0, 10));
        viewer->Clear();
        Load(*page + "<P>after");
        EXPECT_TRUE(ReaderResults().CutShort);
        EXPECT_FALSE(ReaderResults().TooManyControls);
        viewer->SelectAll();
        const std::wstring text = viewer->GetSelText();
        EXPECT_NE(text.find(L"Страница показана не полностью: она не умещается в 32 МБ памяти"), std::wstring::npos);
        EXPECT_EQ(text.find(L"after"), std::wstring::npos);
    }
}

// A control wider than the place where windows wait left of the view: its
// waiting window covers none of the page, so the page paints itself, "before"
// and the control's window at its box; at the end "after" shows below it.
TEST_F(FormWindowsTest, AControlWiderThanThePaneLetsThePageAroundItShow) {
    form->Show();
    viewer->Hide();
    viewer->Show();
    viewer->LoadFromString("<p>before<textarea rows=2147483647 cols=2147483647>t</textarea><p>after", "");
    TPaintPanel* panel = viewer->PaintPanelControl();
    auto settle = [] {
        testing_support::WaitFor([] { return false; }, 200);
        testing_support::WaitFor(testing_support::PaintsDone);
    };
    // Dark pixels of the panel as the screen shows it, between two of its rows.
    auto darkRows = [&](int top, int bottom) {
        RECT r{};
        GetWindowRect(panel->Handle(), &r);
        HDC screen = GetDC(nullptr);
        int dark = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, panel->Height()); ++y)
            for (int x = 0; x < 200; ++x) dark += (GetPixel(screen, r.left + x, r.top + y) & 0xFF) < 0x60;
        ReleaseDC(nullptr, screen);
        return dark;
    };
    settle();
    TFormControlObj* c = Controls().at(0);
    ASSERT_TRUE(c->GetControl());
    HWND w = c->GetControl()->Handle();
    RECT box{};
    GetWindowRect(w, &box);
    MapWindowPoints(nullptr, panel->Handle(), reinterpret_cast<POINT*>(&box), 2);
    EXPECT_EQ(box.right - box.left, c->Width);
    EXPECT_EQ(box.bottom - box.top, c->Height);
    EXPECT_GE(box.left, 0);
    EXPECT_GT(box.top, 0);
    EXPECT_GT(darkRows(0, box.top), 0) << "before";
    viewer->ScrollTo(viewer->GetScrollBarRange());
    settle();
    GetWindowRect(w, &box);
    MapWindowPoints(nullptr, panel->Handle(), reinterpret_cast<POINT*>(&box), 2);
    EXPECT_LT(box.bottom, panel->Height());
    EXPECT_GT(darkRows(box.bottom, panel->Height()), 0) << "after";
}

// Pages of thousands of fonts each, read and painted one after another while
// a page with a control stays open in another viewer: the screen keeps only
// so many font handles open, every page's text still draws, and the control
// keeps the font it was given: the very handle the screen still lends for
// its description (Wine puts off deleting a font some context holds, so a
// handle closed under the control could still look like its font).
TEST_F(FormWindowsTest, PagesOfThousandsOfFontsLeaveFewHandlesOpenAndAControlKeepsItsFont) {
    Load("<FORM><INPUT NAME=q VALUE=abc STYLE=\"font-family:Arial;font-size:7px\"></FORM>");
    auto* control = Control<TEditFormControlObj>(0);
    ASSERT_TRUE(control->GetControl());
    const HWND edit = control->GetControl()->Handle();
    const auto given = reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0));
    auto isControlFont = [&] {
        LOGFONTW lf{};
        return GetObjectType(given) == OBJ_FONT && GetObjectW(given, sizeof lf, &lf) == sizeof lf &&
               lf.lfHeight == control->Font.Height && std::wstring(lf.lfFaceName) == L"Arial";
    };
    ASSERT_TRUE(isControlFont());
    auto& source = dynamic_cast<TGdiGlyphSource&>(ScreenMeasurer().Source());

    owned_ptr<TPageViewer> other(new TPageViewer(nullptr));
    other->SetParent(form.get());
    other->SetBounds(0, 0, 600, 400);
    other->PaintPanelControl()->HandleNeeded();
    const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
    const char* decorations[] = {"", ";text-decoration:underline", ";text-decoration:line-through"};
    constexpr int kFontsPerPage = 1500;
    for (int page = 0; page < 3; ++page) {
        std::string html;
        // 36 fonts to a size: face, weight, slant and line apart.
        for (int k = page * kFontsPerPage; k < (page + 1) * kFontsPerPage; ++k)
            html += std::string("<span style=\"font-family:") + faces[k % 3] + (k / 3 % 2 ? ";font-weight:bold" : "") +
                    (k / 6 % 2 ? ";font-style:italic" : "") + decorations[k / 12 % 3] +
                    ";font-size:" + std::to_string(8 + k / 36) + "px\">word</span> ";
        other->LoadFromString(html, "");
        // Those the last page was drawn with closed as they came back, though
        // a page read again opens none to be measured.
        EXPECT_LE(source.OpenHandles(), TGdiGlyphSource::HandleLimit) << "page " << page;
        TPaintPanel* panel = other->PaintPanelControl();
        owned_ptr<TBitmap> bitmap(new TBitmap);
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetSize(panel->Width(), panel->Height());
        panel->Perform(WM_PAINT, reinterpret_cast<uintptr_t>(bitmap->Canvas()->Handle()));
        int dark = 0;
        for (int y = 0; y < panel->Height(); y += 2)
            for (int x = 0; x < panel->Width(); x += 2) dark += (GetPixel(bitmap->Canvas()->Handle(), x, y) & 0xFF) < 0x60;
        EXPECT_GT(dark, 100) << "page " << page;
    }
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), given);
    EXPECT_EQ(PlatformFont(ScreenMeasurer(), ScreenMeasurer().Font(control->Font)).get(), given);
    EXPECT_TRUE(isControlFont());
    Paint();
    EXPECT_TRUE(isControlFont());
}

}  // namespace

// The wheel over a field scrolls the page: the platform gives the wheel to the
// window under the pointer, and a field the page brings under it must neither
// change its value nor stop the page. Only the field with the focus takes it.
TEST_F(FormWindowsTest, TheWheelOverAFieldWithoutTheFocusScrollsThePage) {
    std::string html = "<P><SELECT NAME=s><OPTION>one<OPTION SELECTED>two<OPTION>three</SELECT>"
                       "<P><SELECT NAME=l SIZE=2><OPTION>a<OPTION>b<OPTION>c<OPTION>d<OPTION>e</SELECT>"
                       "<P><TEXTAREA NAME=t ROWS=2 COLS=20>1\n2\n3\n4\n5\n6</TEXTAREA>";
    for (int i = 0; i < 80; ++i) html += "<P>Line " + std::to_string(i);
    form->Show();
    Load(html);
    // What each field shows of itself: the drop-down's value, the list's and
    // the text area's first visible row.
    struct Field {
        const char* name;
        UINT shownMessage;
    } fields[] = {{"drop-down", CB_GETCURSEL}, {"list", LB_GETTOPINDEX}, {"text area", EM_GETFIRSTVISIBLELINE}};
    for (size_t i = 0; i < std::size(fields); ++i) {
        SCOPED_TRACE(fields[i].name);
        HWND field = Controls().at(i)->GetControl()->Handle();
        const LRESULT shown = SendMessageW(field, fields[i].shownMessage, 0, 0);
        RECT r{};
        GetWindowRect(field, &r);
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        viewer->SetFocus();
        viewer->ScrollTo(0);
        SendMessageW(field, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), at);
        EXPECT_EQ(SendMessageW(field, fields[i].shownMessage, 0, 0), shown);
        EXPECT_GT(viewer->GetScrollPos(), 0);

        SetFocus(field);
        viewer->ScrollTo(0);
        SendMessageW(field, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), at);
        EXPECT_NE(SendMessageW(field, fields[i].shownMessage, 0, 0), shown);
        EXPECT_EQ(viewer->GetScrollPos(), 0);
    }
    form->Hide();
}
