// The word search brought back by its menu while it is still open, and the
// wheel over an article whose form fields pass under a resting pointer: each
// driven by real input and judged by what the screen and the windows show.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "desktop.h"
#include "support/wait.h"
#include "viewer_session.h"

namespace e2e {
namespace {

using testing_support::WaitFor;
using testing_support::WaitUntil;

class SearchAndWheelJourneys : public ViewerTest {};

void Picture(const RECT& r, const std::wstring& name) { SavePng(r, WorkFolder() + L"\\..\\" + name + L".png"); }

// The text a window of another process holds, asked of the window itself.
std::wstring HeldText(HWND wnd) {
    wchar_t text[256] = {};
    SendMessageW(wnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return text;
}

std::string Utf8(const std::wstring& text) {
    std::string out(text.size() * 3, '\0');
    out.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                       out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::wstring Capitals(std::wstring text) {
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Pixels of the scheme's hit colour, 0xE05A00, in the article outside `hidden`.
int MarkedPixelsOutside(const RECT& article, const RECT& hidden) {
    const Image image = Grab(article);
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const POINT p{article.left + x, article.top + y};
            if (image.At(x, y) == 0xE05A00 && !PtInRect(&hidden, p)) ++n;
        }
    return n;
}

TEST_F(SearchAndWheelJourneys, TheWordSearchBroughtBackByItsMenuReplacesItsPatternWithWhatIsTyped) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());
    const std::vector<int> buttons = viewer.MenuButtons();
    ASSERT_TRUE(j.Check(buttons.size() == 5, "five menu buttons"));

    HWND search = OpenWordSearch(j, viewer, buttons[2]);
    ASSERT_NE(search, nullptr);
    HWND box = ComboBoxIn(search);
    HWND next = ChildWithText(search, L"Найти далее");
    ASSERT_TRUE(j.Check(box && next, "the pattern box and the find next button are there"));

    j.Step("\"сеть\" typed, then Find next");
    TypeAtPersonsPace(L"сеть");
    ASSERT_TRUE(j.Check(WaitFor([&] { return HeldText(box) == L"СЕТЬ"; }), "the box reads СЕТЬ"));
    const RECT article = viewer.ArticleRect();
    const Band start = viewer.SelectedBand();
    Click(Centre(WindowRectOf(next)));
    j.Check(WaitFor([&] {
                return viewer.SelectedBand().top != start.top &&
                       MarkedPixelsOutside(article, WindowRectOf(search)) > 0;
            }),
            "the row moves to a term whose article shows the word marked");

    j.Step("a click in the article to read the hit; the word search stays open");
    const RECT dialog = WindowRectOf(search);
    POINT inArticle{article.left + 20, article.bottom - 12};
    if (PtInRect(&dialog, inArticle)) inArticle = {article.left + 20, article.top + 12};
    Click(inArticle);
    j.Check(WaitFor([&] { return GetForegroundWindow() == viewer.Form(); }), "the main window comes to the front");
    j.Check(IsWindowVisible(search) != 0, "the word search is still open");
    Picture(WindowRectOf(viewer.Form()), L"word-search-left-open");

    ASSERT_EQ(OpenWordSearch(j, viewer, buttons[2]), search);
    j.Step("the menu again: the same window in front, then \"адрес*\" typed");
    j.Check(WaitFor([&] { return GetForegroundWindow() == search; }), "the word search comes to the front");
    TypeAtPersonsPace(L"адрес*");
    const std::wstring typed = Capitals(L"адрес*");
    j.Check(WaitFor([&] { return EndsWith(HeldText(box), typed); }), "the typed pattern reaches the box");
    const std::wstring shown = HeldText(box);
    j.Check(shown == typed, "the box reads АДРЕС*, not the last pattern with it added: it reads " + Utf8(shown));
    Picture(WindowRectOf(search), L"word-search-brought-back");

    j.Step("Find next with the new pattern");
    const Band hit = viewer.SelectedBand();
    Click(Centre(WindowRectOf(next)));
    HWND notFound = nullptr;
    j.Check(WaitFor([&] {
                notFound = viewer.WaitForDialog(L"Шаблон не найден", 0);
                return notFound || viewer.SelectedBand().top != hit.top;
            }),
            "the search answers");
    if (notFound) {
        j.Check(false, "the pattern is found, not reported missing");
        Key(VK_RETURN);
        viewer.WaitUntilGone(notFound);
    } else {
        j.Check(WaitFor([&] { return MarkedPixelsOutside(article, WindowRectOf(search)) > 20; }),
                "the next term's article shows its marked word");
    }
}

}  // namespace
}  // namespace e2e
