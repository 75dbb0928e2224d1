// Form fields in the article pane under a person's hands: where their windows
// stand while the pane scrolls sideways, and what a list shows at first.
#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <string>
#include <vector>

#include "desktop.h"
#include "support/test_support.h"
#include "viewer_session.h"

namespace e2e {
namespace {

// Adds nothing to ViewerTest.
class FormJourneys : public ViewerTest {};

// Pictures are saved in the folder above WorkFolder().
void Picture(const RECT& r, const std::wstring& name) { SavePng(r, WorkFolder() + L"\\..\\" + name + L".png"); }

// Presses `key` and waits until what `where` reports moves: a key sent before
// the last one was taken would carry the pane past where a person stops. False
// when nothing moved (an end reached).
bool PressAndWaitForMove(WORD key, const std::function<long()>& where) {
    const long before = where();
    Key(key);
    // The result of WaitFor, false when the position never changed.
    return testing_support::WaitFor([&] { return where() != before; });
}

bool Overlap(const RECT& a, const RECT& b) {
    RECT common;
    return IntersectRect(&common, &a, &b) != 0;
}

// The rows of a list box drawn in the selection colour, from its top row.
std::vector<bool> SelectedRows(HWND list, int rows) {
    const COLORREF system = GetSysColor(COLOR_HIGHLIGHT);
    // COLORREF stores 0x00BBGGRR, so it is rebuilt as 0x00RRGGBB to compare with captures:
    // RGB(255, 0, 0), stored as 0x0000FF, becomes 0xFF0000.
    const uint32_t highlight = GetRValue(system) << 16 | GetGValue(system) << 8 | GetBValue(system);
    const int rowHeight = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    const Image image = Grab(ClientRectOnScreen(list));
    std::vector<bool> selected;
    for (int row = 0; row < rows && rowHeight > 0; ++row) {
        // Each row is sampled on its middle scan line; with 16-pixel rows, that is y = 8, 24, 40
        // and so on.
        const int y = row * rowHeight + rowHeight / 2;
        int marked = 0;
        // Rows below the capture fail the y check at once and count no marked pixels.
        for (int x = 0; y < image.height && x < image.width; ++x) marked += (image.At(x, y) & 0xFFFFFF) == highlight;
        // A row counts as selected when more than a third of that line has the highlight colour.
        selected.push_back(marked > image.width / 3);
    }
    return selected;
}

TEST_F(FormJourneys, AFieldOfACellScrolledOutSidewaysLeavesThePane) {
    Journey j(TestName());
    // "ПРАВОЕ ПОЛЕ" in the articles' code page.
    ShowAsFirstArticle(
        "<table border=1><tr><td><img src=\"nothere.png\" width=1100 height=40></td>"
        "<td><input value=\"\xCF\xD0\xC0\xC2\xCE\xC5 \xCF\xCE\xCB\xC5\"></td></tr></table>");
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());
    HWND field = nullptr;
    j.CheckWhen(
        [&] {
            for (HWND edit : WindowsOfKind(viewer.Article(), L"EDIT"))
                if (HeldText(edit) == L"ПРАВОЕ ПОЛЕ") field = edit;
            return field != nullptr;
        },
        "the field's window");
    HWND bar = nullptr;
    for (HWND b : WindowsOfKind(viewer.Article(), L"SCROLLBAR"))
        if (!(GetWindowLongW(b, GWL_STYLE) & SBS_VERT)) bar = b;
    ASSERT_TRUE(j.Check(field != nullptr, "the field's window is there"));
    ASSERT_TRUE(j.Check(bar != nullptr, "the pane has a horizontal scroll bar"));
    const RECT article = viewer.ArticleRect();
    const RECT barRect = WindowRectOf(bar);
    // The pane ends at the bar's top, so the bar itself is not counted as pane.
    const RECT pane{article.left, article.top, article.right, barRect.top};
    auto inPane = [&](const RECT& r) {
        return r.left >= pane.left && r.right <= pane.right && r.top >= pane.top && r.bottom <= pane.bottom;
    };
    j.Check(!Overlap(WindowRectOf(field), pane), "the field starts out of sight");

    j.Step("a click below the table, then Right held until the field shows");
    // Clicks near the pane's lower left, below the table, away from the field.
    Click({pane.left + 40, pane.bottom - 10});
    const Image start = viewer.Still(pane);
    auto thumb = [&] { return static_cast<long>(SendMessageW(bar, SBM_GETPOS, 0, 0)); };
    // At most 200 presses, stopping once the field is inside the pane or the thumb stops moving.
    for (int i = 0; i < 200 && !inPane(WindowRectOf(field)); ++i)
        if (!PressAndWaitForMove(VK_RIGHT, thumb)) break;
    const RECT shown = WindowRectOf(field);
    ASSERT_TRUE(j.Check(inPane(shown), "the field shows in the pane"));
    const Image fieldPixels = Grab(shown);
    Picture(WindowRectOf(viewer.Form()), L"sideways-field-shown");

    j.Step("a click on the scroll bar's trough left of its thumb");
    // A click 3 pixels right of the left arrow button falls in the trough left of the thumb.
    const int arrow = barRect.bottom - barRect.top;  // the arrow buttons are square
    Click({barRect.left + arrow + 3, (barRect.top + barRect.bottom) / 2});
    j.CheckWhen([&] { return !Overlap(WindowRectOf(field), pane); }, "the field's window leaving the pane");
    // The pixels where the field stood must change once it has gone.
    j.CheckWhen([&] { return !(Grab(shown) == fieldPixels); }, "the field no longer drawn where it stood");
    Picture(WindowRectOf(viewer.Form()), L"sideways-paged-left");

    j.Step("Left held until the pane shows the page's left edge");
    // A thumb position of 0 is the page's left edge.
    for (int i = 0; i < 200 && thumb() > 0; ++i)
        if (!PressAndWaitForMove(VK_LEFT, thumb)) break;
    j.Check(thumb() == 0, "the thumb is at the left");
    // The pane must match start, captured before any scrolling, pixel for pixel.
    j.CheckWhen([&] { return Grab(pane) == start; }, "the pane showing what it showed before the scroll");
}

TEST_F(FormJourneys, TheProtocolListFirstShowsItsSelectedRowsOnTopAsAfterAReset) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());
    // Room for the list and the reset button below it.
    ASSERT_TRUE(MaximiseByCaption(j, viewer));

    j.Step("the form's term typed at a person's pace");
    const std::wstring term = L"парам";  // Параметры подключения
    const Image before = Grab(viewer.ArticleRect());
    // The first letter goes alone, and the article it brings is awaited before the rest is typed.
    Type(term.substr(0, 1));
    j.CheckWhen([&] { return !(Grab(viewer.ArticleRect()) == before); }, "the first letter's article");
    TypeAtPersonsPace(term.substr(1));
    std::vector<HWND> lists;
    ASSERT_TRUE(j.CheckWhen([&] { return (lists = WindowsOfKind(viewer.Article(), L"LISTBOX")).size() == 1; },
                            "the article showing one list"));
    viewer.Settle(600);
    // Looked up again after settling, and the count is checked once more.
    lists = WindowsOfKind(viewer.Article(), L"LISTBOX");
    ASSERT_TRUE(j.Check(lists.size() == 1, "the article shows one list"));
    const HWND list = lists.front();
    const HWND reset = ChildWithText(viewer.Article(), L"Вернуть как было");
    ASSERT_TRUE(j.Check(reset != nullptr, "the reset button is there"));

    j.Step("a click on the heading, then Down until the reset button shows whole");
    const RECT article = viewer.ArticleRect();
    auto whole = [&](HWND wnd) {
        const RECT r = WindowRectOf(wnd);
        // whole also keeps a 20-pixel band clear above the article's bottom edge.
        return r.top >= article.top && r.bottom <= article.bottom - 20 && r.left >= article.left &&
               r.right <= article.right;
    };
    // Clicks near the article's top left, on the heading.
    Click({article.left + 40, article.top + 22});
    viewer.Settle(300);
    for (int i = 0; i < 40 && !whole(reset); ++i)
        if (!PressAndWaitForMove(VK_DOWN, [&] { return WindowRectOf(reset).top; })) break;
    viewer.Still(article);
    ASSERT_TRUE(j.Check(whole(reset) && whole(list), "the list and the reset button show whole in the pane"));
    Picture(ClientRectOnScreen(viewer.Form()), L"protocols-first");
    const Image first = Grab(ClientRectOnScreen(list));
    // Only the first four rows are sampled.
    j.Check(SelectedRows(list, 4) == std::vector<bool>{true, true, false, false},
            "the selected TCP and UDP are its two top rows");
    j.Check(SendMessageW(list, LB_GETTOPINDEX, 0, 0) == 0, "its top row is its first option");

    j.Step("the list scrolled by its arrow, then a click on \"Вернуть как было\"");
    const RECT listRect = WindowRectOf(list);
    const int arrow = GetSystemMetrics(SM_CXVSCROLL);
    // Clicks the middle of the square arrow button at the list's lower right, 2 pixels in from the
    // corner.
    Click({listRect.right - arrow / 2 - 2, listRect.bottom - arrow / 2 - 2});
    j.CheckWhen([&] { return !(Grab(ClientRectOnScreen(list)) == first); }, "the arrow scrolling the list");
    viewer.Settle(300);
    Click(Centre(WindowRectOf(reset)));
    // After the reset, the list must show exactly its first image.
    j.CheckWhen([&] { return Grab(ClientRectOnScreen(list)) == first; }, "the list showing what it showed at first");
    Picture(ClientRectOnScreen(viewer.Form()), L"protocols-reset");
}

}  // namespace
}  // namespace e2e
