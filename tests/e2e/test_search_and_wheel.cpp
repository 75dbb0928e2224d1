// The word search brought back by its menu while it is still open, and the
// wheel over an article whose form fields pass under a resting pointer: each
// driven by real input and judged by what the screen and the windows show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <string>
#include <vector>

#include "desktop.h"
#include "support/wait.h"
#include "viewer_session.h"

namespace e2e {
namespace {

using testing_support::WaitFor;
using testing_support::WaitUntil;

// Shares ViewerTest's fixture; the journeys here add no state of their own.
class SearchAndWheelJourneys : public ViewerTest {};

// Pictures are saved in the folder above the work folder, named after the given name.
void Picture(const RECT& r, const std::wstring& name) { SavePng(r, WorkFolder() + L"\\..\\" + name + L".png"); }

// Each UTF-16 unit needs at most 3 UTF-8 bytes, so the buffer is large enough. It is then cut to
// the byte count written, which is empty if the conversion fails. Used to put Cyrillic box text
// into check messages.
std::string Utf8(const std::wstring& text) {
    std::string out(text.size() * 3, '\0');
    out.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                       out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Upper-cases a copy in place, because the pattern box shows what is typed in capitals.
std::wstring Capitals(std::wstring text) {
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Pixels of the scheme's hit colour, 0xE05A00, in the article outside `hidden`.
int MarkedPixelsOutside(const RECT& article, const RECT& hidden) {
    return PixelsOutside(Grab(article), article, 0xE05A00, hidden);
}

TEST_F(SearchAndWheelJourneys, TheWordSearchBroughtBackByItsMenuReplacesItsPatternWithWhatIsTyped) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());
    const std::vector<int> buttons = viewer.MenuButtons();
    // The third recorded drop-down edge, buttons[2], is the one used to open the word search.
    ASSERT_TRUE(j.Check(buttons.size() == 5, "five menu buttons"));

    HWND search = OpenWordSearch(j, viewer, buttons[2]);
    ASSERT_NE(search, nullptr);
    HWND box = ComboBoxIn(search);
    HWND next = ChildWithText(search, L"Найти далее");
    ASSERT_TRUE(j.Check(box && next, "the pattern box and the find next button are there"));

    j.Step("\"сеть\" typed, then Find next");
    TypeAtPersonsPace(L"сеть");
    ASSERT_TRUE(j.Check(WaitFor([&] { return HeldText(box) == L"СЕТЬ"; }), "the box reads СЕТЬ"));
    // The article rect and the starting row are taken before the click, so that a move to another
    // term can be seen.
    const RECT article = viewer.ArticleRect();
    const Band start = viewer.SelectedBand();
    Click(Centre(WindowRectOf(next)));
    // Marked pixels are counted only outside the dialog, because the word search may cover part of
    // the article.
    j.Check(WaitFor([&] {
                return viewer.SelectedBand().top != start.top &&
                       MarkedPixelsOutside(article, WindowRectOf(search)) > 0;
            }),
            "the row moves to a term whose article shows the word marked");

    j.Step("a click in the article to read the hit; the word search stays open");
    const RECT dialog = WindowRectOf(search);
    // Aims 20 px in and 12 px above the article's bottom. If the dialog covers that point, it aims
    // 12 px below the top instead.
    POINT inArticle{article.left + 20, article.bottom - 12};
    if (PtInRect(&dialog, inArticle)) inArticle = {article.left + 20, article.top + 12};
    Click(inArticle);
    j.Check(WaitFor([&] { return GetForegroundWindow() == viewer.Form(); }), "the main window comes to the front");
    j.Check(IsWindowVisible(search) != 0, "the word search is still open");
    Picture(WindowRectOf(viewer.Form()), L"word-search-left-open");

    // Opening the search again has to bring back the same window, not create a second one.
    ASSERT_EQ(OpenWordSearch(j, viewer, buttons[2]), search);
    j.Step("the menu again: the same window in front, then \"адрес*\" typed");
    j.Check(WaitFor([&] { return GetForegroundWindow() == search; }), "the word search comes to the front");
    TypeAtPersonsPace(L"адрес*");
    const std::wstring typed = Capitals(L"адрес*");
    // Waits only for the typed text to end the box, so that an old pattern left in front of it
    // still ends the wait; the exact comparison after it then shows such leftovers.
    j.Check(WaitFor([&] { return EndsWith(HeldText(box), typed); }), "the typed pattern reaches the box");
    const std::wstring shown = HeldText(box);
    j.Check(shown == typed, "the box reads АДРЕС*, not the last pattern with it added: it reads " + Utf8(shown));
    Picture(WindowRectOf(search), L"word-search-brought-back");

    j.Step("Find next with the new pattern");
    const Band hit = viewer.SelectedBand();
    Click(Centre(WindowRectOf(next)));
    // Each poll looks once for the not-found dialog (timeout 0) as well as for the row moving, so
    // either answer ends the wait.
    HWND notFound = nullptr;
    j.Check(WaitFor([&] {
                notFound = viewer.WaitForDialog(L"Шаблон не найден", 0);
                return notFound || viewer.SelectedBand().top != hit.top;
            }),
            "the search answers");
    if (notFound) {
        j.Check(false, "the pattern is found, not reported missing");
        // Return dismisses the not-found dialog before the journey ends.
        Key(VK_RETURN);
        viewer.WaitUntilGone(notFound);
    } else {
        // More than 20 marked pixels, not just any, counts as the next article showing its hit.
        j.Check(WaitFor([&] { return MarkedPixelsOutside(article, WindowRectOf(search)) > 20; }),
                "the next term's article shows its marked word");
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The article viewer's scroll bar: where it stands and the furthest it goes.
struct ScrollState {
    // True only when a vertical scroll bar answered SBM_GETSCROLLINFO.
    bool found = false;
    int pos = 0;
    // The furthest position, nMax - nPage + 1: with nMax 999 and nPage 200 it is 800.
    int last = 0;
};

// Uses the first visible vertical SCROLLBAR below the article that answers SBM_GETSCROLLINFO. With
// none, the result is the default, where found is false.
ScrollState ArticleScroll(HWND article) {
    for (HWND bar : WindowsOfKind(article, L"SCROLLBAR")) {
        // Horizontal bars lack SBS_VERT and are skipped.
        if (!(GetWindowLongW(bar, GWL_STYLE) & SBS_VERT)) continue;
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_ALL;
        if (!SendMessageW(bar, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info))) continue;
        return {true, info.nPos, info.nMax - static_cast<int>(info.nPage) + 1};
    }
    return {};
}

// The part of the article pane the page shows in, left of and above its scroll bars.
RECT PagePane(HWND article) {
    RECT pane = ClientRectOnScreen(article);
    for (HWND bar : WindowsOfKind(article, L"SCROLLBAR")) {
        const RECT r = WindowRectOf(bar);
        // Vertical bars cut the pane's right edge and all other bars cut its bottom, so the result
        // excludes both.
        if (GetWindowLongW(bar, GWL_STYLE) & SBS_VERT)
            pane.right = std::min(pane.right, r.left);
        else
            pane.bottom = std::min(pane.bottom, r.top);
    }
    return pane;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// A field of the form as the person sees it: its look the first time it shows
// whole, and what its window says it shows.
struct Field {
    const char* name;
    HWND wnd;
    std::function<LRESULT()> shown;
    // Stays empty until the field first lies wholly inside the pane; only then is there a look to
    // compare.
    Image look;
    // The baseline of shown(), read once before the notches begin.
    LRESULT value = 0;
};

TEST_F(SearchAndWheelJourneys, TheWheelScrollsTheFormArticleOnOverFieldsThatComeUnderTheRestingPointer) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());

    j.Step("the form's term typed at a person's pace");
    TypeAtPersonsPace(L"парам");  // Параметры подключения
    HWND combo = nullptr, list = nullptr, area = nullptr;
    // The last visible combo box and list box below the article are kept, along with the last
    // multiline edit, and the wait lasts until the drop-down fits inside the pane.
    ASSERT_TRUE(j.Check(WaitFor([&] {
                            combo = list = area = nullptr;
                            for (HWND w : WindowsOfKind(viewer.Article(), L"COMBOBOX")) combo = w;
                            for (HWND w : WindowsOfKind(viewer.Article(), L"LISTBOX")) list = w;
                            for (HWND w : WindowsOfKind(viewer.Article(), L"EDIT"))
                                if (GetWindowLongW(w, GWL_STYLE) & ES_MULTILINE) area = w;
                            return combo && list && area && Inside(WindowRectOf(combo), PagePane(viewer.Article()));
                        }),
                        "the form shows with its drop-down in the pane"));
    const RECT pane = PagePane(viewer.Article());
    const std::wstring value = HeldText(combo);
    j.Check(value == L"выдаёт DHCP", "the drop-down shows its first value");

    j.Step("a click on the heading, a notch with the pointer left of the form");
    const RECT article = viewer.ArticleRect();
    Click({article.left + 40, article.top + 22});
    const ScrollState top = ArticleScroll(viewer.Article());
    // Without room to scroll, the wheel could not be judged, so the test stops.
    ASSERT_TRUE(j.Check(top.found && top.last > top.pos, "the article can scroll"));
    const RECT at = WindowRectOf(combo);
    // The wheel turns at 6 px in from the article's left edge, left of the form, so the first
    // notch cannot land on a field; -1 is a downward notch.
    Wheel({article.left + 6, (pane.top + pane.bottom) / 2}, -1);
    ASSERT_TRUE(j.Check(WaitFor([&] {
                            return ArticleScroll(viewer.Article()).pos > top.pos && WindowRectOf(combo).top < at.top;
                        }),
                        "the article and its drop-down move up"));
    const RECT moved = WindowRectOf(combo);
    // The pixels one notch moves the page, used to place the resting point.
    const int step = at.top - moved.top;

    j.Step("the pointer rests where the drop-down comes with the next notch; notch after notch");
    // The drop-down's centre lifted by one notch's step, which is where that centre arrives after
    // the next notch. A top of 300, a bottom of 322 and a step of 60 give y = 311 - 60 = 251.
    const POINT rest{moved.left + 20, (moved.top + moved.bottom) / 2 - step};
    ASSERT_TRUE(j.Check(rest.y > pane.top + 2, "the resting point is in the pane"));
    MoveMouse(rest);
    // The selection, the list's top index and the first visible line are each what a wheel taken
    // by that field would change.
    std::vector<Field> fields = {
        {"the drop-down", combo, [&] { return SendMessageW(combo, CB_GETCURSEL, 0, 0); }, {}, 0},
        {"the list", list, [&] { return SendMessageW(list, LB_GETTOPINDEX, 0, 0); }, {}, 0},
        {"the text area", area, [&] { return SendMessageW(area, EM_GETFIRSTVISIBLELINE, 0, 0); }, {}, 0},
    };
    for (Field& f : fields) f.value = f.shown();
    auto fieldChanged = [&] {
        for (Field& f : fields)
            if (f.shown() != f.value) return true;
        return false;
    };
    std::vector<HWND> cameUnder;
    // At most 30 notches, and the loop ends once the article reaches its furthest position.
    for (int notch = 0; notch < 30; ++notch) {
        const ScrollState before = ArticleScroll(viewer.Article());
        if (before.pos >= before.last) break;
        for (Field& f : fields)
            if (f.look.pixels.empty() && Inside(WindowRectOf(f.wnd), pane)) f.look = Grab(WindowRectOf(f.wnd));
        // The window under the resting point names the notch in messages and is recorded for the
        // final check.
        HWND under = WindowFromPoint(rest);
        std::string over = "the page";
        for (Field& f : fields)
            if (under == f.wnd) over = f.name;
        // The picture is taken only the first time the drop-down is under the pointer.
        if (under == combo && std::find(cameUnder.begin(), cameUnder.end(), combo) == cameUnder.end())
            Picture(WindowRectOf(viewer.Form()), L"form-wheel-drop-down-under-the-pointer");
        // Every window is recorded, the page included, so that the final check can look for each
        // field.
        cameUnder.push_back(under);
        // The pane before the notch: a scroll counts only if its pixels change as well as the
        // position.
        const Image shown = Grab(pane);
        Wheel(rest, -1);
        const std::string what = "notch " + std::to_string(notch + 1) + " over " + over;
        j.Check(WaitFor([&] {
                    return fieldChanged() ||
                           (ArticleScroll(viewer.Article()).pos != before.pos && !(Grab(pane) == shown));
                }),
                what + ": the notch is answered");
        j.Check(ArticleScroll(viewer.Article()).pos > before.pos, what + ": the article moves");
        for (Field& f : fields) {
            j.Check(f.shown() == f.value, what + ": " + f.name + " keeps what it shows");
            const RECT r = WindowRectOf(f.wnd);
            if (!f.look.pixels.empty() && Inside(r, pane))
                j.Check(Grab(r) == f.look, what + ": " + f.name + " looks as before");
        }
        // A field that took the wheel stays changed against its baseline, so the loop stops rather
        // than repeat the same failures.
        if (fieldChanged()) break;
    }
    // Each field has to have been under the resting pointer during at least one notch.
    for (const Field& f : fields)
        j.Check(std::find(cameUnder.begin(), cameUnder.end(), f.wnd) != cameUnder.end(),
                std::string(f.name) + " came under the resting pointer");
    j.Check(HeldText(combo) == value, "the drop-down still reads \"выдаёт DHCP\"");
    Picture(WindowRectOf(viewer.Form()), L"form-wheel-end");
}

}  // namespace
}  // namespace e2e
