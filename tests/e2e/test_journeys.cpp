// The viewer under a person's hands: each test is one journey through the real
// program, driven only by keystrokes and mouse events at screen coordinates,
// judged only by what the screen, the clipboard, files and the registry show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <map>

#include "desktop.h"
#include "tools/file_printer/file_printer.h"
#include "support/test_support.h"
#include "viewer_session.h"

namespace e2e {
namespace {

class Journeys : public ViewerTest {};

// True when a and b lie at most slack apart, both ends included: Near(100, 102) holds and
// Near(100, 103) fails with the default of 2. Sizes read back after a drag or a restart are
// compared with it, since they may round by a pixel or more.
bool Near(int a, int b, int slack = 2) { return std::abs(a - b) <= slack; }

// The tests' own PostScript printer, the default one while it lives.
struct PrinterScope {
    // Registers a PostScript printer named kName that writes into file, with the tests' ppd, and
    // keeps what Register returns in failure; each test checks that string is empty before it
    // starts the viewer.
    explicit PrinterScope(const std::wstring& file)
        : failure(file_printer::Register(kName, file, L"e2e_file_printer.ppd")) {}
    // Removes the printer by kName whatever Register returned. Because the test declares the
    // viewer session after this scope, the session is destroyed first and the printer goes only
    // after the viewer has ended.
    ~PrinterScope() { file_printer::Remove(kName); }
    // The one name used both to register and to remove, so the two calls always name the same
    // printer.
    static constexpr const wchar_t* kName = L"Journeys file printer";
    std::string failure;
};

// A picture of a window state the journey reached, beside the failure pictures.
void Picture(const RECT& r, const std::wstring& name) { SavePng(r, WorkFolder() + L"\\..\\" + name + L".png"); }

// What the article pane shows, to see that it changed.
Image ArticlePixels(const ViewerSession& viewer) { return Grab(viewer.ArticleRect()); }

// A click on the list's row 1 (row 0 selected), done once its article shows.
void ClickRowOne(Journey& j, ViewerSession& viewer) {
    // The band drawn selected is row 0 here, so its height is the row height that ListRow needs to
    // place the click on row 1.
    const int rowHeight = viewer.SelectedBand().height;
    // Taken before the click so the check below can tell that the article changed, not only the
    // row.
    const Image article = ArticlePixels(viewer);
    Click(viewer.ListRow(1, rowHeight));
    // Both parts must hold in the same poll: the selected band starting one row height down (row
    // 1, with row 0 at the list's top) and the article pane differing from the one shown before.
    j.CheckWhen([&] { return viewer.SelectedBand().top == rowHeight && !(ArticlePixels(viewer) == article); },
                "row 1 selected and its article painted");
    // A further pause after the checks, before the caller grabs the window as its baseline.
    viewer.Settle(400);
}

TEST_F(Journeys, TypingAtOnceAfterStartSelectsTheTermAndTheKeysMoveTheRow) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());

    // The label is grabbed while it is empty; later checks compare it with this picture to tell
    // typed text from none.
    j.Step("start: row 0 selected, label empty");
    const Image emptyLabel = Grab(viewer.LabelRect());
    const Band first = viewer.SelectedBand();
    // Row 0 must be drawn selected within 2 pixels of the list's top; every expected row position
    // below is counted from first.top.
    ASSERT_TRUE(j.Check(first.found && first.top <= 2, "row 0 is drawn selected"));
    // Each row offset below is a multiple of this: with 18-pixel rows, "2 rows from the top" means
    // first.top + 36.
    const int rowHeight = first.height;

    j.Step("type the first letters of a term before any click");
    Image article = ArticlePixels(viewer);
    Type(L"сок");  // Сокет
    j.CheckWhen([&] { return viewer.SelectedBand().top > first.top; }, "the typed term's row selected");
    j.CheckWhen([&] { return !(Grab(viewer.LabelRect()) == emptyLabel); }, "the label showing the typed text");
    j.CheckWhen([&] { return !(ArticlePixels(viewer) == article); }, "the term's article painted");

    j.Step("Backspace back to empty");
    // One Backspace for each of the three typed letters, so the typed text is empty again.
    for (int i = 0; i < 3; ++i) Key(VK_BACK);
    j.CheckWhen([&] { return Grab(viewer.LabelRect()) == emptyLabel; }, "the label empty again");
    j.CheckWhen([&] { return viewer.SelectedBand().top == first.top; }, "row 0 selected again");

    // Down and Up move the row on the screen; PgDn, Home and End scroll the
    // list with it, so they are judged by what the list shows.
    const Image startList = Grab(viewer.ListRect());
    struct Move {
        const char* step;
        WORD key;
        // A value of -1 marks keys that scroll the list, where the check becomes "the list's
        // pixels changed" instead of a row position.
        int rows;  // where the selected row must be drawn, in rows from the top; -1: anywhere
    };
    // Each expected row counts from where the previous move left the selection: Down to 1, Down to
    // 2, Up back to 1, then PgDn scrolls, Home returns to 0 and End scrolls again.
    const Move moves[] = {
        {"Down", VK_DOWN, 1}, {"Down again", VK_DOWN, 2}, {"Up", VK_UP, 1},
        {"PgDn", VK_NEXT, -1}, {"Home", VK_HOME, 0},      {"End", VK_END, -1},
    };
    for (const Move& move : moves) {
        j.Step(move.step);
        // Both snapshots are taken before the key, so each move is judged only by what that one
        // key changed.
        article = ArticlePixels(viewer);
        const Image list = Grab(viewer.ListRect());
        Key(move.key);
        if (move.rows >= 0)
            j.CheckWhen([&] { return viewer.SelectedBand().top == first.top + move.rows * rowHeight; },
                        "the selected row drawn " + std::to_string(move.rows) + " rows from the top");
        else
            j.CheckWhen([&] { return !(Grab(viewer.ListRect()) == list); }, "the list scrolled");
        // Every move, scrolling or not, must also bring a new article into the pane.
        j.CheckWhen([&] { return !(ArticlePixels(viewer) == article); }, "the article following the row");
        j.Check(viewer.SelectedBand().found, "a row is drawn selected");
    }
    j.Step("Home again: the list as at the start");
    Key(VK_HOME);
    // Compared with the list grabbed before any move: pixel equality shows both the scroll
    // position and row 0's selection as they were.
    j.CheckWhen([&] { return Grab(viewer.ListRect()) == startList; }, "row 0 at the top, selected");
    Key(VK_END);
    j.Step("End: the last row is at the list's bottom");
    const RECT list = viewer.ListRect();
    j.CheckWhen(
        [&] {
            const Band last = viewer.SelectedBand();
            // The band's top is relative to the list and list.bottom - list.top is its height, so
            // the last row's bottom must land within one row of the list's bottom: with a
            // 400-pixel list and 18-pixel rows, a band at 384 ends at 402 and passes.
            return Near(last.top + last.height, list.bottom - list.top, rowHeight);
        },
        "the last row at the bottom");
}

TEST_F(Journeys, AMenuDismissedByAClickOnTheListLeavesTheArrowsToTheList) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());
    const RECT bar = viewer.MenuBarRect();
    // The menu bar with no button highlighted; each later comparison with it is the evidence that
    // no menu is open or lit.
    const Image quietBar = Grab(bar);
    const int rowHeight = viewer.SelectedBand().height;
    // All clicks and expected positions below are multiples of the row height, so a zero height
    // would make them meaningless.
    ASSERT_GT(rowHeight, 0);

    j.Step("find the menu buttons: open the first, then Right through the others");
    const std::vector<int> buttons = viewer.MenuButtons();
    // The click on row 0 comes after the buttons are found, leaving row 0 selected and the list as
    // the starting point for each menu.
    Click(viewer.ListRow(0, rowHeight));
    viewer.Settle(300);
    ASSERT_TRUE(j.Check(buttons.size() == 5, "five menus open one after the other, found " +
                                                  std::to_string(buttons.size())));

    for (size_t i = 0; i < buttons.size(); ++i) {
        j.Step("menu " + std::to_string(i + 1) + ": open by a click");
        j.Check(viewer.OpenMenuAt(buttons[i]) != nullptr, "its drop-down is open");

        j.Step("menu " + std::to_string(i + 1) + ": dismiss by a click on the list's row 1");
        Click(viewer.ListRow(1, rowHeight));
        j.CheckWhen([&] { return viewer.OpenMenu() == nullptr; }, "the drop-down closed");
        Click(viewer.ListRow(1, rowHeight));  // the click that closed the menu may not reach the list
        j.CheckWhen([&] { return viewer.SelectedBand().top == rowHeight; }, "row 1 selected by the click");

        j.Step("menu " + std::to_string(i + 1) + ": Down in the list");
        // Down then Up brings the selection back to row 1, so every pass of the loop starts from
        // the same row.
        Key(VK_DOWN);
        j.CheckWhen([&] { return viewer.SelectedBand().top == 2 * rowHeight; }, "the next term's row selected");
        j.Check(viewer.OpenMenu() == nullptr, "no menu opens");
        Key(VK_UP);
        j.CheckWhen([&] { return viewer.SelectedBand().top == rowHeight; }, "Up selecting row 1 again");
        j.CheckWhen([&] { return Grab(bar) == quietBar; }, "no menu button highlighted");
    }

    struct Entry {
        const char* step;
        WORD key;
    };
    // Alt and F10 each put the menu bar in keyboard mode; after Escape the arrows must go to the
    // list again and not open a menu.
    for (const Entry& entry : {Entry{"Alt then Escape", VK_MENU}, Entry{"F10 then Escape", VK_F10}}) {
        j.Step(entry.step);
        // Taken per pass, since neither pass brings the row back; the expected position after Down
        // is one row below wherever the pass began.
        const int before = viewer.SelectedBand().top;
        Key(entry.key);
        // A pause between the key and Escape, so Escape is not pressed before the first key has
        // taken effect.
        viewer.Settle(200);
        Key(VK_ESCAPE);
        j.CheckWhen([&] { return Grab(bar) == quietBar; }, "the menu bar quiet after Escape");
        Key(VK_DOWN);
        j.CheckWhen([&] { return viewer.SelectedBand().top == before + rowHeight; }, "Down moving the row");
        j.Check(viewer.OpenMenu() == nullptr, "Down opens no menu");
        j.Check(Grab(bar) == quietBar, "the menu bar stays quiet");
    }

    j.Step("Alt then a click on the list");
    Key(VK_MENU);
    viewer.Settle(200);
    // A click on the list while Alt has put the bar in keyboard mode must leave that mode and
    // select row 1.
    Click(viewer.ListRow(1, rowHeight));
    j.CheckWhen([&] { return viewer.SelectedBand().top == rowHeight; }, "row 1 selected by the click");
    j.CheckWhen([&] { return Grab(bar) == quietBar; }, "no menu button highlighted");
    Key(VK_DOWN);
    j.CheckWhen([&] { return viewer.SelectedBand().top == 2 * rowHeight; }, "Down moving the row");
    j.Check(viewer.OpenMenu() == nullptr, "Down opens no menu");

    j.Step("Alt then Down opens the first menu, the pointer resting on the last");
    // The pointer rests 8 pixels right of the last button's x, half way down the bar; the values
    // in buttons are x coordinates, as the check below compares one with a drop-down's left edge.
    MoveMouse({buttons.back() + 8, (bar.top + bar.bottom) / 2});
    viewer.Settle(200);
    Key(VK_MENU);
    viewer.Settle(200);
    Key(VK_DOWN);
    j.CheckWhen([&] { return viewer.OpenMenu() != nullptr; }, "a drop-down open");
    HWND menu = viewer.OpenMenu();
    // The first drop-down opens at the first button's x, which tells it from the menu under the
    // pointer.
    j.Check(menu != nullptr && WindowRectOf(menu).left == buttons.front(), "the first drop-down is open");
    Key(VK_ESCAPE);
    // The first Escape closes the drop-down and the second leaves the bar; the pointer is then
    // moved onto the list before the bar is compared with its quiet picture.
    Key(VK_ESCAPE);
    MoveMouse(viewer.ListRow(1, rowHeight));
    j.CheckWhen([&] { return viewer.OpenMenu() == nullptr && Grab(bar) == quietBar; }, "two Escapes leaving the menus");

    j.Step("the article's popup menu");
    // The true argument makes this a right click, which opens the article's popup menu.
    Click(Centre(viewer.ArticleRect()), true);
    j.CheckWhen([&] { return viewer.OpenMenu() != nullptr; }, "the article's popup menu open after a right click");
    Key(VK_ESCAPE);
    j.CheckWhen([&] { return viewer.OpenMenu() == nullptr; }, "Escape closing it");
}

// Whitespace aside: a partial copy breaks lines where the whole one may not.
std::wstring Squeezed(const std::wstring& text) {
    // Keeps each character iswspace does not count as space: L"a b\r\nc" becomes L"abc", so two
    // copies that break lines differently compare equal.
    std::wstring out;
    for (wchar_t c : text)
        if (!iswspace(c)) out += c;
    return out;
}

// True when some character lies in U+0410 to U+044F, the basic Cyrillic capitals and small letters
// from А to я; Ё and ё fall outside that range.
bool HasCyrillic(const std::wstring& text) {
    for (wchar_t c : text)
        if (c >= 0x410 && c <= 0x44F) return true;
    return false;
}

TEST_F(Journeys, FindDialogMovesTheRowAndReportsATextThatMatchesNothing) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());
    const Band start = viewer.SelectedBand();

    j.Step("Ctrl+F opens the find dialog");
    Keys({VK_CONTROL, 'F'});
    // The find dialog is taken to be a window of the standard dialog class holding an Edit child,
    // which is where the typed text goes.
    HWND find = viewer.WaitForWindow([](HWND w) {
        return ClassOf(w) == L"#32770" && FindWindowExW(w, nullptr, L"Edit", nullptr) != nullptr;
    });
    ASSERT_TRUE(j.Check(find != nullptr, "the find dialog is shown"));

    j.Step("part of a term, Enter");
    Type(L"адрес");  // IP-адрес, below row 0
    Key(VK_RETURN);
    // The find moves the row down from the start to a term whose text holds the typed word; found
    // records where, for the checks that follow.
    j.CheckWhen([&] { return viewer.SelectedBand().top > start.top; }, "the row moved down to a term holding the text");
    const Band found = viewer.SelectedBand();

    j.Step("a text that matches nothing, Enter");
    Key(VK_HOME);
    // Home then Shift+End select the text already in the edit, so the new letters replace it
    // instead of being added to it.
    Keys({VK_SHIFT, VK_END});
    Type(L"щщщ");
    Key(VK_RETURN);
    HWND box = viewer.WaitForDialog(L"Терминов по контексту не найдено");
    j.Check(box != nullptr, "the message box says no term was found");
    if (box) j.Check(WindowText(box) == L"Поиск", "the box's caption");

    j.Step("Enter closes the message box");
    Key(VK_RETURN);
    // With no box found there is nothing to wait for, so the check passes at once instead of
    // waiting on a null window.
    j.Check(!box || viewer.WaitUntilGone(box), "the box closes");
    viewer.Settle(300);
    // A failed find must leave the row where the previous find put it.
    j.Check(viewer.SelectedBand().top == found.top, "the row stays");

    j.Step("Escape closes the find dialog; the list has the keys again");
    Key(VK_ESCAPE);
    j.Check(viewer.WaitUntilGone(find), "the find dialog closes");
    viewer.Settle(300);
    const Image article = ArticlePixels(viewer);
    Key(VK_DOWN);
    // Down moves exactly one row, found.height below the row the find chose.
    j.CheckWhen([&] { return viewer.SelectedBand().top == found.top + found.height; }, "Down moving the row");
    j.CheckWhen([&] { return !(ArticlePixels(viewer) == article); }, "the next term's article painted");
    // The next term's article must not name IP-адрес, which shows the pane changed to another term
    // and not only repainted.
    j.Check(viewer.ArticleText().find(L"IP-адрес") == std::wstring::npos, "the next term's article is shown");
}

TEST_F(Journeys, CopiesTheDraggedTextTheWholeArticleAndThroughThePopup) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());

    j.Step("Ctrl+A then Ctrl+C copies the whole article");
    // Per the step, ArticleText copies the whole article; this text is the reference for every
    // later comparison.
    const std::wstring whole = viewer.ArticleText();
    j.Check(whole.find(L"DHCP") != std::wstring::npos && whole.find(L"протокол динамической") != std::wstring::npos,
            "the clipboard holds the first term's article");

    j.Step("a drag across two paragraphs, Ctrl+C");
    const RECT article = viewer.ArticleRect();
    Click({article.right - 30, article.bottom - 10});  // clears the selection
    viewer.Settle(200);
    // The clipboard is emptied so that text read afterwards can only come from the copy that
    // follows.
    EmptyClipboardText();
    // A drag from 20,50 to 200,150 within the pane: 100 pixels down, enough to cross a paragraph
    // break.
    Drag({article.left + 20, article.top + 50}, {article.left + 200, article.top + 150});
    viewer.Settle(200);
    Keys({VK_CONTROL, 'C'});
    std::wstring part;
    // The text read is stored in part by the lambda, so it is ready for the checks once the poll
    // succeeds.
    j.CheckWhen([&] { return !(part = ClipboardText()).empty(); }, "text on the clipboard");
    // More than 20 characters, yet fewer than the whole article, so the drag copied a part and not
    // everything.
    j.Check(part.size() > 20 && part.size() < whole.size(), "a part of the article is copied");
    j.Check(HasCyrillic(part), "the part holds Russian letters");
    // Spaces and line breaks are dropped from both sides before the search, since a partial copy
    // may break lines where the whole one does not.
    j.Check(Squeezed(whole).find(Squeezed(part)) != std::wstring::npos, "the part is the article's own text");
    j.Check(part.find(L'\n') != std::wstring::npos, "the part spans a paragraph break");

    j.Step("the popup's copy after Ctrl+A");
    Keys({VK_CONTROL, 'A'});
    viewer.Settle(200);
    // Emptied again so that only the popup's copy can fill it.
    EmptyClipboardText();
    Click(Centre(article), true);
    j.CheckWhen([&] { return viewer.OpenMenu() != nullptr; }, "the popup menu open");
    // Its items: the search submenu, then "Копировать".
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_RETURN);
    j.CheckWhen([&] { return !ClipboardText().empty(); }, "text on the clipboard");
    // Exact equality: the popup's copy after Ctrl+A must give the same text as Ctrl+A then Ctrl+C.
    j.Check(ClipboardText() == whole, "the popup's copy holds the whole article");
}

TEST_F(Journeys, HelpAndAboutOpenAndCloseAndTheListKeepsTheKeys) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());
    const int rowHeight = viewer.SelectedBand().height;

    j.Step("F1 shows the help window");
    Key(VK_F1);
    // The help window is recognised by its window class only.
    HWND help = viewer.WaitForWindow([](HWND w) { return ClassOf(w) == L"THelpWindow"; });
    j.Check(help != nullptr, "the help window is shown");
    if (help) {
        // Alt+F4 goes to the active window: wait until the help window is it.
        j.CheckWhen([&] { return GetForegroundWindow() == help; }, "the help window active");
        viewer.Settle(200);
        Keys({VK_MENU, VK_F4});
        // Alt+F4 reaches the help window only once it is the foreground window, which the poll
        // above waits for.
        j.Check(viewer.WaitUntilGone(help), "Alt+F4 closes it");
    }
    viewer.Settle(300);

    const std::vector<int> buttons = viewer.MenuButtons();
    ASSERT_TRUE(j.Check(buttons.size() == 5, "five menu buttons"));
    // Both keys are cast to WORD so the braced list has a single element type; each pass opens
    // About and closes it with one of them.
    for (WORD closeKey : {WORD(VK_RETURN), WORD(VK_ESCAPE)}) {
        j.Step(closeKey == VK_RETURN ? "About, closed by Enter" : "About, closed by Escape");
        const int before = viewer.SelectedBand().top;
        // The last menu button is the help menu, whose first item is help and second is About.
        j.Check(viewer.OpenMenuAt(buttons.back()) != nullptr, "the help menu opens");
        Key(VK_DOWN);  // from "Справка" to "О Программе..."
        Key(VK_RETURN);
        HWND about = viewer.WaitForWindow([](HWND w) { return ClassOf(w) == L"TAbout"; });
        // When the About box is not found the pass is skipped, so the other closing key is still
        // tried.
        if (!j.Check(about != nullptr, "the About box is shown")) continue;
        j.CheckWhen([&] { return GetForegroundWindow() == about; }, "the About box active");
        Key(closeKey);
        j.Check(viewer.WaitUntilGone(about), "the About box closes");
        viewer.Settle(300);
        Key(VK_DOWN);
        // After About closes, Down must move the list's row: the list has the keys back.
        j.CheckWhen([&] { return viewer.SelectedBand().top == before + rowHeight; }, "Down in the list moving the row");
    }
}

TEST_F(Journeys, PrintsTheArticleIntoTheFilePrinter) {
    Journey j(TestName());
    // The file is deleted first so that one left by an earlier run cannot satisfy the checks.
    const std::wstring printed = WorkFolder() + L"\\printed.ps";
    DeleteFileW(printed.c_str());
    // A byte path for ReadFileBytes, made by copying each wide character into a char.
    const std::string printedName(printed.begin(), printed.end());
    // Declared before the viewer, so the printer exists when the viewer starts and, by reverse
    // destruction, is removed after the viewer ends.
    PrinterScope printer(printed);
    ASSERT_TRUE(j.Check(printer.failure.empty(), "the file printer is set up: " + printer.failure));
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());

    j.Step("Ctrl+P, Enter in the print dialog");
    Keys({VK_CONTROL, 'P'});
    HWND dialog = viewer.WaitForWindow([](HWND w) { return ClassOf(w) == L"#32770"; });
    ASSERT_TRUE(j.Check(dialog != nullptr, "the print dialog is shown"));
    // A pause so the dialog is ready to take Enter, which prints with its defaults.
    viewer.Settle(300);
    Key(VK_RETURN);
    j.Check(viewer.WaitUntilGone(dialog), "the dialog closes");

    j.Step("the printer's file");
    std::string bytes;
    j.CheckWhen(
        [&] {
            // The spooler may not have made the file yet, or may hold it.
            try {
                if (GetFileAttributesW(printed.c_str()) != INVALID_FILE_ATTRIBUTES)
                    bytes = testing_support::ReadFileBytes(printedName);
            } catch (const std::exception&) {
            }
            // A read that throws is ignored and tried again on the next poll; the file counts as
            // written only once it holds the "%%EOF" end marker.
            return bytes.find("%%EOF") != std::string::npos;
        },
        "the printed file's end");
    // rfind from position 0 matches only at the start, so this asks whether the file begins with
    // "%!PS".
    j.Check(bytes.rfind("%!PS", 0) == 0, "a PostScript file is written");
    j.Check(bytes.find("%%Page:") != std::string::npos, "it holds a page");
    // The article's words are set in its fonts, so the file names them.
    j.Check(bytes.find("Liberation") != std::string::npos, "the article's fonts are in the file");
}

TEST_F(Journeys, PlaceSizeAndSplitComeBackAfterAltF4) {
    Journey j(TestName());
    // Declared outside the block so the sizes measured in the first session survive it and can be
    // compared after the restart.
    RECT window{}, column{}, intro{}, right{};
    {
        ViewerSession viewer(j);
        ASSERT_TRUE(viewer.Running());
        ASSERT_TRUE(j.Check(viewer.Intro() != nullptr, "the introduction pane is shown"));
        const RECT startWindow = WindowRectOf(viewer.Form());
        const RECT startColumn = viewer.ListColumnRect();
        const RECT startIntro = viewer.IntroPaneRect();

        j.Step("drag the splitter beside the list to the right");
        // The splitter lies one pixel right of the list's column; the drag moves it 60 pixels
        // right at the column's middle height.
        const int splitterX = startColumn.right + 1;
        const int midY = (startColumn.top + startColumn.bottom) / 2;
        Drag({splitterX, midY}, {splitterX + 60, midY});
        j.CheckWhen(
            [&] {
                column = viewer.ListColumnRect();
                // Within 2 pixels of the old width plus 60.
                return Near(column.right - column.left, startColumn.right - startColumn.left + 60);
            },
            "the list's column 60 pixels wider");

        j.Step("drag the splitter below the introduction down");
        const int splitterY = startIntro.bottom;
        const int midX = (startIntro.left + startIntro.right) / 2;
        // The drag is 50 pixels down, but the check asks only for more than 30, leaving room for a
        // minimum or snapped size.
        Drag({midX, splitterY}, {midX, splitterY + 50});
        j.CheckWhen([&] { return viewer.IntroPaneRect().bottom > startIntro.bottom + 30; }, "the introduction pane taller");
        intro = viewer.IntroPaneRect();

        j.Step("drag the window's right border to the left");
        const RECT articleBefore = viewer.ArticleRect();
        // The drag starts 2 pixels inside the window's right edge, on its sizing border, and moves
        // it 80 pixels left; Near allows 4 pixels either way.
        Drag({startWindow.right - 2, (startWindow.top + startWindow.bottom) / 2},
             {startWindow.right - 82, (startWindow.top + startWindow.bottom) / 2});
        j.CheckWhen(
            [&] {
                window = WindowRectOf(viewer.Form());
                return Near(window.right - window.left, startWindow.right - startWindow.left - 80, 4);
            },
            "the window 80 pixels narrower");
        j.CheckWhen([&] { return viewer.ArticleRect().right < articleBefore.right - 40; },
                    "the article pane narrowing with it");
        viewer.Settle(400);
        // Read again after the resize has settled, since narrowing the window can change the
        // panes; these are the sizes stored at exit.
        intro = viewer.IntroPaneRect();
        right = viewer.RightColumnRect();
        column = viewer.ListColumnRect();

        j.Step("Alt+F4");
        Keys({VK_MENU, VK_F4});
        j.Check(viewer.WaitForExit(), "the viewer ends");
    }
    j.Step("the registry after exit");
    DWORD prc = 0, size = sizeof(prc);
    // The split is read as a DWORD value named Prc under the viewer's settings key in
    // HKEY_CURRENT_USER.
    j.Check(RegGetValueW(HKEY_CURRENT_USER, SettingsKey().c_str(), L"Prc", RRF_RT_REG_DWORD, nullptr, &prc, &size) ==
                ERROR_SUCCESS,
            "the split is stored");
    // The introduction's height as a whole percentage of the right column's: 180 of 600 pixels
    // gives 30. The division truncates, so the stored value may differ by one.
    const int share = (intro.bottom - intro.top) * 100 / (right.bottom - right.top);
    j.Check(Near(static_cast<int>(prc), share, 1),
            "the stored split is the introduction's share: " + std::to_string(prc) + " against " + std::to_string(share));

    j.Step("start again");
    ViewerSession again(j);
    ASSERT_TRUE(again.Running());
    const RECT window2 = WindowRectOf(again.Form());
    // The window must come back to the exact rectangle it had before Alt+F4, with no slack.
    j.Check(EqualRect(&window, &window2) != 0, "the window's place and size come back");
    const RECT intro2 = again.IntroPaneRect();
    // Up to 6 pixels of slack, since the height is rebuilt from a whole percentage: one percent of
    // a 600-pixel column is 6 pixels.
    j.Check(Near(intro2.bottom - intro2.top, intro.bottom - intro.top, 6),
            "the split comes back: the introduction is " + std::to_string(intro2.bottom - intro2.top) +
                " pixels high, was " + std::to_string(intro.bottom - intro.top));
}

TEST_F(Journeys, AppearanceOKWithoutAChangeKeepsThePixelsCustomColoursComeBackAfterARestart) {
    Journey j(TestName());
    // Kept outside the block so the selected row and the list as drawn under custom colours can be
    // compared after the restart.
    Band band;
    Image list;
    {
        ViewerSession viewer(j);
        ASSERT_TRUE(viewer.Running());
        const std::vector<int> buttons = viewer.MenuButtons();
        ASSERT_TRUE(j.Check(buttons.size() == 5, "five menu buttons"));
        // Row 1 is selected in both sessions, so the list and its selected row are drawn alike
        // before and after the restart.
        ClickRowOne(j, viewer);
        // Everything but the introduction pane, whose picture moves on its own.
        const std::vector<RECT> still{viewer.MenuBarRect(), viewer.ListColumnRect(), viewer.ArticleRect()};
        auto grabStill = [&] {
            std::vector<Image> parts;
            for (const RECT& r : still) parts.push_back(Grab(r));
            return parts;
        };
        // The untouched look: later grabs are compared with it to tell whether anything changed.
        const std::vector<Image> before = grabStill();

        auto openAppearance = [&] {
            // The fourth menu button is the service menu; Enter then picks its first item. The
            // lambda returns the dialog, or null when it does not show.
            j.Check(viewer.OpenMenuAt(buttons[3]) != nullptr, "the service menu opens");
            Key(VK_RETURN);  // its first item, "Оформление..."
            HWND dialog = viewer.WaitForWindow([](HWND w) { return ClassOf(w) == L"TFParam"; });
            j.Check(dialog != nullptr, "the appearance dialog is shown");
            viewer.Settle(200);
            return dialog;
        };

        j.Step("open, change nothing, OK");
        HWND dialog = openAppearance();
        ASSERT_NE(dialog, nullptr);
        Key(VK_RETURN);
        j.Check(viewer.WaitUntilGone(dialog), "the dialog closes");
        // All three regions must be pixel-equal with the grabs before the dialog, so an OK with no
        // change alters nothing.
        j.CheckWhen([&] { return grabStill() == before; }, "the window as it looked: the article's font and every colour");

        j.Step("custom colours on, OK");
        dialog = openAppearance();
        ASSERT_NE(dialog, nullptr);
        HWND hand = ChildWithText(dialog, L"Настроить цвета самостоятельно");
        ASSERT_TRUE(j.Check(hand != nullptr, "the custom colours box is there"));
        // A click at the box's centre toggles custom colours on.
        Click(Centre(WindowRectOf(hand)));
        viewer.Settle(200);
        Key(VK_RETURN);
        j.Check(viewer.WaitUntilGone(dialog), "the dialog closes");
        j.CheckWhen([&] { return !(grabStill() == before); }, "the custom appearance applied");
        viewer.Settle(600);
        // Taken after a pause so the stored row colour and list picture are the settled custom
        // look.
        band = viewer.SelectedBand();
        list = Grab(viewer.ListRect());

        j.Step("Alt+F4");
        Keys({VK_MENU, VK_F4});
        j.Check(viewer.WaitForExit(), "the viewer ends");
    }
    j.Step("start again");
    ViewerSession again(j);
    ASSERT_TRUE(again.Running());
    ClickRowOne(j, again);
    // The colour alone is compared, since the row after ClickRowOne must be drawn in the custom
    // colour it had.
    j.CheckWhen([&] { return again.SelectedBand().colour == band.colour; }, "the selected row in the colour it had");
    j.CheckWhen([&] { return Grab(again.ListRect()) == list; }, "the list as it looked");
}

TEST_F(Journeys, CustomColoursOnThenOffGiveTheLookOfAStartAtOnceAndAfterARestart) {
    Journey j(TestName());
    std::vector<Image> start;
    // Takes the viewer as a parameter so the same grab serves both the first session and the one
    // after the restart.
    auto grabStill = [](ViewerSession& viewer) {
        // The introduction pane is left out: its picture moves on its own.
        return std::vector<Image>{Grab(viewer.MenuBarRect()), Grab(viewer.ListColumnRect()),
                                  Grab(viewer.ArticleRect())};
    };
    {
        ViewerSession viewer(j);
        ASSERT_TRUE(viewer.Running());
        const std::vector<int> buttons = viewer.MenuButtons();
        ASSERT_TRUE(j.Check(buttons.size() == 5, "five menu buttons"));
        ClickRowOne(j, viewer);
        start = grabStill(viewer);
        // The same click toggles the box each pass: on in the first, back off in the second.
        for (const bool on : {true, false}) {
            j.Step(on ? "custom colours on, OK" : "custom colours off again, OK");
            j.Check(viewer.OpenMenuAt(buttons[3]) != nullptr, "the service menu opens");
            Key(VK_RETURN);  // "Оформление..."
            HWND dialog = viewer.WaitForWindow([](HWND w) { return ClassOf(w) == L"TFParam"; });
            ASSERT_TRUE(j.Check(dialog != nullptr, "the appearance dialog is shown"));
            viewer.Settle(200);
            Click(Centre(WindowRectOf(ChildWithText(dialog, L"Настроить цвета самостоятельно"))));
            viewer.Settle(200);
            Key(VK_RETURN);
            j.Check(viewer.WaitUntilGone(dialog), "the dialog closes");
            // The comparison with the start must come out different when on is true and equal when
            // it is false.
            j.CheckWhen([&] { return (grabStill(viewer) == start) != on; },
                        on ? "the custom look applied" : "the article and list looking as at the start");
        }
        Keys({VK_MENU, VK_F4});
        j.Check(viewer.WaitForExit(), "the viewer ends");
    }
    j.Step("start again");
    ViewerSession again(j);
    ASSERT_TRUE(again.Running());
    ClickRowOne(j, again);
    // After the restart the look must equal the one grabbed before custom colours were ever turned
    // on.
    j.CheckWhen([&] { return grabStill(again) == start; }, "the window looking as it did");
}

// The article's link colour: the bluest colour drawn most often; 0 when none is.
uint32_t LinkColour(const Image& image) {
    // A pixel counts as blue when its blue channel exceeds red by more than 80 and green by more
    // than 40: 0x3366CC does (204 against 51 and 102), 0x808080 does not.
    std::map<uint32_t, int> blues;
    for (uint32_t px : image.pixels) {
        const int red = px >> 16 & 0xFF, green = px >> 8 & 0xFF, blue = px & 0xFF;
        if (blue > red + 80 && blue > green + 40) ++blues[px];
    }
    uint32_t link = 0;
    int most = 0;
    // The map iterates in ascending order and only a strictly larger count replaces, so on a tie
    // the lower colour value wins.
    for (auto [colour, n] : blues)
        if (n > most) most = n, link = colour;
    return link;
}

// The lines of a pane that hold link text, each given by a point on its first
// pixel of the link colour.
std::vector<POINT> LinkLinesIn(const RECT& r, uint32_t link) {
    const Image image = Grab(r);
    std::vector<POINT> lines;
    // With no link colour there is nothing to find, and 0 would otherwise match black pixels.
    if (link == 0) return lines;
    // Starts far above the image so the first link pixel always opens a line.
    int lastY = -100;
    // The scroll bar at the right is left out.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width - 24; ++x) {
            if (image.At(x, y) != link) continue;
            // A row more than 6 rows below the last one holding link colour starts a new line;
            // rows closer belong to the same line. With link pixels on rows 10 to 22 and 40, lines
            // start at 10 and 40. The point is moved 3 pixels right and down onto the text and
            // given in screen coordinates.
            if (y - lastY > 6) lines.push_back({r.left + x + 3, r.top + y + 3});
            lastY = y;
            // Only the first link pixel of each row matters, so the scan goes on with the next
            // row.
            break;
        }
    return lines;
}

std::vector<POINT> LinkLines(const ViewerSession& viewer) {
    // The link colour is found in the article pane and then sought in that same pane.
    return LinkLinesIn(viewer.ArticleRect(), LinkColour(Grab(viewer.ArticleRect())));
}

TEST_F(Journeys, LinksScrollToASectionShowAPictureAndReportAMissingFile) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());
    const int rowHeight = viewer.SelectedBand().height;

    j.Step("maximise by a double click on the caption, then the long article");
    MaximiseByCaption(j, viewer);
    Type(L"скс");
    // Its contents: four sections, the picture, the page beside it, the missing file.
    std::vector<POINT> links;
    // The links found by the poll are kept through the assignment inside the lambda.
    ASSERT_TRUE(j.CheckWhen([&] { return (links = LinkLines(viewer)).size() >= 7; }, "the contents' seven links"));
    viewer.Settle(600);
    const Band row = viewer.SelectedBand();
    links = LinkLines(viewer);
    const Image top = Grab(viewer.ArticleRect());
    // A followed link is drawn as visited, so the contents' places tell.
    auto contentsInPlace = [&] {
        const std::vector<POINT> now = LinkLines(viewer);
        return !now.empty() && now[0].y == links[0].y;
    };

    j.Step("a click on the link to the last section");
    // The fourth link, the last of the four sections.
    Click(links[3]);
    // The link's focus frame shows at once, the scroll after it.
    j.CheckWhen([&] { return !contentsInPlace(); }, "the contents out of place");
    // A plain check: by the time the contents have moved, the article is expected to have
    // scrolled.
    j.Check(!(Grab(viewer.ArticleRect()) == top), "the article scrolls");
    viewer.Settle(600);
    j.Check(viewer.SelectedBand().top == row.top, "the term stays selected");

    j.Step("Home in the article, then the picture link");
    Key(VK_HOME);
    j.CheckWhen(contentsInPlace, "Home going back to the top");
    viewer.Settle(400);
    const Image home = Grab(viewer.ArticleRect());
    // The fifth link, the picture.
    Click(links[4]);
    j.CheckWhen([&] { return !(Grab(viewer.ArticleRect()) == home); }, "the picture shown");
    viewer.Settle(800);
    const Image picture = Grab(viewer.ArticleRect());

    // The list still marks the term: a click on it, or on the page link's
    // way back, is the way back to its article.
    for (const size_t link : {size_t{4}, size_t{5}}) {
        j.Step(link == 4 ? "a click on the marked term after the picture" : "the page link, then the marked term");
        if (link == 5) {
            Click(links[5]);
            j.CheckWhen([&] { return !contentsInPlace(); }, "the page shown");
            viewer.Settle(800);
        }
        // The selected band's top divided by the row height gives its row index: a top of 54 with
        // 18-pixel rows is row 3.
        Click(viewer.ListRow(row.top / rowHeight, rowHeight));
        j.CheckWhen(contentsInPlace, "the term's article shown again");
        viewer.Settle(600);
        j.Check(viewer.SelectedBand().top == row.top, "the term stays selected");
    }
    // The window is maximised: its frame lies past the screen's edges.
    SavePng({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
            WorkFolder() + L"\\..\\article-after-link.png");

    j.Step("back to the article, then the link to the missing file");
    // The row above the long article's term; both conditions must hold together before the step
    // passes.
    Click(viewer.ListRow(row.top / rowHeight - 1, rowHeight));
    j.CheckWhen([&] { return viewer.SelectedBand().top == row.top - rowHeight && !(Grab(viewer.ArticleRect()) == picture); },
                "the term above's article replacing the picture");
    viewer.Settle(600);
    Click(viewer.ListRow(row.top / rowHeight, rowHeight));
    j.CheckWhen(contentsInPlace, "the long article shown again");
    viewer.Settle(600);
    // The seventh link, the missing file.
    Click(links[6]);
    HWND box = viewer.WaitForDialog(L"Can't locate file: ");
    j.Check(box != nullptr, "the message names the missing file");
    if (box) {
        // The file's name is sought in all of the box's texts, not only in the line WaitForDialog
        // matched.
        j.Check(AllTexts(box).find(L"normy.htm") != std::wstring::npos, "the missing file's name is shown");
        Key(VK_RETURN);
        j.Check(viewer.WaitUntilGone(box), "Enter closes the message");
    }

    j.Step("the term above still shows");
    Click(viewer.ListRow(row.top / rowHeight - 1, rowHeight));
    // The link's focus frame goes with the click at once; the article only with the poll.
    j.CheckWhen([&] { return !contentsInPlace(); }, "the long article gone");
    j.Check(!(Grab(viewer.ArticleRect()) == top), "the next term's article is painted");
    // The article must be the one holding Сетевой адаптер, the term above the long article.
    j.Check(viewer.ArticleText().find(L"Сетевой адаптер") != std::wstring::npos, "the article is that term's");
}

TEST_F(Journeys, ATermTypedAfterALinkTookTheFocusIsFound) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());
    const int rowHeight = viewer.SelectedBand().height;
    // A click gives the list the keys and forgets what was typed before; the
    // arrows clear what chose the long article.
    auto chooseTheLongArticle = [&] {
        Click(viewer.ListRow(0, rowHeight));
        j.CheckWhen([&] { return viewer.SelectedBand().top == 0; }, "row 0 selected by the click");
        viewer.Settle(400);
        TypeAtPersonsPace(L"скс");
        // Only the first of the contents' links lies wholly in the pane at the window's first size.
        j.CheckWhen([&] { return !LinkLines(viewer).empty(); }, "the long article's links");
        Key(VK_DOWN);
        // The next term's article has no link colour at all, so an empty result tells the pane
        // changed.
        j.CheckWhen([&] { return LinkLines(viewer).empty(); }, "Down showing the next term's article");
        Key(VK_UP);
        j.CheckWhen([&] { return !LinkLines(viewer).empty(); }, "Up back on the long article");
        viewer.Settle(600);
    };
    chooseTheLongArticle();
    const Band sks = viewer.SelectedBand();
    const std::vector<POINT> sections = LinkLines(viewer);
    ASSERT_TRUE(j.Check(!sections.empty(), "the contents' links are seen"));
    // The introduction's links lie below its picture: the wheel brings them.
    const RECT intro = ClientRectOnScreen(viewer.Intro());
    Wheel(Centre(intro), -3);
    std::vector<POINT> introLinks;
    ASSERT_TRUE(j.CheckWhen(
        [&] { return !(introLinks = LinkLinesIn(intro, LinkColour(Grab(viewer.ArticleRect())))).empty(); },
        "the introduction's links"));
    viewer.Settle(400);
    introLinks = LinkLinesIn(intro, LinkColour(Grab(viewer.ArticleRect())));
    Picture(WindowRectOf(viewer.Form()), L"links-before-typing");

    // The label as the arrows leave it, and as the word typed into the list
    // shows it: what every leg must show.
    j.Step("a term typed into the list at a person's pace");
    // The label after the arrows have cleared what chose the long article; every leg must show
    // this picture after its link takes the focus.
    const Image emptyLabel = Grab(viewer.LabelRect());
    TypeAtPersonsPace(L"линии");  // Линии доступа
    j.CheckWhen([&] { return viewer.SelectedBand().top != sks.top; }, "the typed term's row selected");
    // The label with the whole word typed, as every leg must show after typing.
    const Image wholeWord = viewer.Still(viewer.LabelRect());
    ASSERT_TRUE(j.Check(!(wholeWord == emptyLabel), "the label shows the typed text"));
    auto labelShows = [&](const Image& expected) {
        // True only when the label grab GrabWhen returns equals the expected picture.
        return GrabWhen(viewer.LabelRect(), [&](const Image& now) { return now == expected; }) == expected;
    };

    // Each way a link takes the focus; then a term typed as in the list.
    struct Leg {
        const char* step;
        std::function<void()> focusLink;
    };
    // Four ways for a link or Tab to take the focus; each is followed by the same typed word.
    const Leg legs[] = {
        {"a click on the contents' first link", [&] { Click(sections.front()); }},
        {"a click on a section link of the article, Home, then Enter on the link",
         [&] {
             const Image contents = Grab(viewer.ArticleRect());
             Click(sections.front());
             j.CheckWhen([&] { return !(Grab(viewer.ArticleRect()) == contents); }, "the section shown");
             const Image section = viewer.Still(viewer.ArticleRect());
             Key(VK_HOME);
             j.CheckWhen([&] { return !(Grab(viewer.ArticleRect()) == section); }, "Home back at the top");
             viewer.Settle(400);
             Key(VK_RETURN);
             j.CheckWhen([&] { return Grab(viewer.ArticleRect()) == section; }, "Enter following the focused link again");
         }},
        {"a click on a link of the introduction", [&] { Click(introLinks.front()); }},
        {"Tab in the list", [&] { Key(VK_TAB); }},
    };
    for (const Leg& leg : legs) {
        j.Step(std::string(leg.step) + " in the long article's term");
        // Each leg starts again from the long article's term.
        chooseTheLongArticle();
        j.Check(viewer.SelectedBand().top == sks.top, "the long article's term is selected");
        leg.focusLink();
        viewer.Settle(400);
        j.Check(labelShows(emptyLabel), "the label is empty");
        j.Check(viewer.SelectedBand().top == sks.top, "the long article's term stays selected");

        // The first letter chooses a term whose article takes the long one's
        // place, and with it the windows of its links; the rest follow.
        j.Step(std::string(leg.step) + ", then a term typed at a person's pace");
        const Image article = Grab(viewer.ArticleRect());
        Type(L"л");
        // After the first letter the article must change before the rest is typed, since that
        // article's link windows replace the long one's.
        j.Check(!(GrabWhen(viewer.ArticleRect(), [&](const Image& now) { return !(now == article); }) == article),
                "the first letter's term shows its article");
        TypeAtPersonsPace(L"инии");
        // The whole word in the label shows no typed letter was lost while a link held the focus.
        j.Check(labelShows(wholeWord), "the label shows the whole word");
    }
    Picture(WindowRectOf(viewer.Form()), L"typed-after-a-link");
}

TEST_F(Journeys, AnArticleFileCutShortIsReportedOnceAndTheListGoesOn) {
    Journey j(TestName());
    // The last terms' articles lie past the cut; the first term's does not.
    const std::string articles = testing_support::ReadFileBytes("voc.dat");
    ASSERT_GT(articles.size(), 30000u);
    // The article file is cut to its first 30,000 bytes, after a check that it is longer than
    // that.
    testing_support::WriteFileBytes("voc.dat", articles.substr(0, 30000));
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());
    // A 300-wait for any message naming voc.dat; none must appear for the first term.
    j.Check(viewer.WaitForDialog(L"voc.dat", 300) == nullptr, "the first term's article is read without a word");

    j.Step("End: the last term, whose article is cut off");
    Key(VK_END);
    // End selects the last term, whose article lies past the cut.
    HWND box = viewer.WaitForDialog(L"voc.dat");
    ASSERT_TRUE(j.Check(box != nullptr, "a message names the article file"));
    const std::wstring text = AllTexts(box);
    j.Check(text.find(L"Не могу прочитать статью из файла") != std::wstring::npos, "it says the article cannot be read");
    // The message must hold the file's full path inside the work folder.
    j.Check(text.find(WorkFolder() + L"\\voc.dat") != std::wstring::npos, "it gives the file's full name");
    SavePng(WindowRectOf(viewer.Form()), WorkFolder() + L"\\..\\unreadable-article.png");
    Key(VK_RETURN);
    j.Check(viewer.WaitUntilGone(box), "Enter closes the message");
    viewer.Settle();

    j.Step("Up: the term before, cut off too, says nothing more");
    const Band last = viewer.SelectedBand();
    Key(VK_UP);
    j.CheckWhen([&] { return viewer.SelectedBand().top == last.top - last.height; }, "the row above selected");
    viewer.Settle(600);
    // A second cut-off article must not raise the message again.
    j.Check(viewer.WaitForDialog(L"voc.dat", 300) == nullptr, "no second message");

    j.Step("Home: the first term's article");
    // The pane as drawn for a cut-off article, to tell when the first term's article replaces it.
    const Image empty = ArticlePixels(viewer);
    Key(VK_HOME);
    j.CheckWhen([&] { return !(ArticlePixels(viewer) == empty); }, "an article painted");
    j.Check(viewer.ArticleText().find(L"протокол динамической") != std::wstring::npos, "the first article is shown");
}

TEST_F(Journeys, APageOfTooManyFormControlsEndsAtTheLastOneWithANoteThatSaysSo) {
    Journey j(TestName());
    // The first term's article becomes 1,200 edit boxes, put at the end of
    // the article file: the first index record points at it.
    std::string page = "<p>Questions</p>";
    // 1,200 boxes, more than the 1,000 the note says are shown.
    for (int i = 0; i < 1200; ++i) page += "<input size=4>";
    // Text after the last box, which must not reach the page since it comes past the limit.
    page += "<p>after";
    ShowAsFirstArticle(page);
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());

    j.Step("a click on the heading, then End");
    const RECT article = viewer.ArticleRect();
    // A click 20 pixels in and 14 down, on the heading, gives the article the keys for End.
    Click({article.left + 20, article.top + 14});
    viewer.Settle(200);
    Key(VK_END);
    // The boxes' frames stand right above the note, not screens of white.
    j.CheckWhen(
        [&] {
            const Image end = Grab(article);
            int marked = 0;
            // Counts rows in the top two thirds that hold a pixel unlike the top-left one, leaving
            // out the 20 rightmost columns. More than a quarter of the height must be marked: a
            // 600-pixel pane scans 400 rows and needs over 150.
            for (int y = 0; y < end.height * 2 / 3; ++y)
                for (int x = 0; x < end.width - 20; ++x)
                    if ((end.At(x, y) & 0xFFFFFF) != (end.At(0, 0) & 0xFFFFFF)) {
                        ++marked;
                        break;
                    }
            return marked > end.height / 4;
        },
        "the last boxes showing above the note");
    SavePng(article, WorkFolder() + L"\\..\\too-many-controls-end.png");

    j.Step("Ctrl+A, Ctrl+C: the page's text");
    const std::wstring text = viewer.ArticleText();
    j.Check(text.find(L"Questions") != std::wstring::npos, "the page is the one written");
    // The note must name form controls as the cause and the count of 1,000 shown.
    j.Check(text.find(L"Страница показана не полностью: на ней больше элементов формы, чем можно показать; "
                      L"показаны первые 1000.") != std::wstring::npos,
            "the note names the cause");
    j.Check(text.find(L"памяти") == std::wstring::npos, "not the memory note");
    j.Check(text.find(L"after") == std::wstring::npos, "nothing past the last box");
}

TEST_F(Journeys, WheelAndPgDnScrollTheArticleAndANarrowerWindowShrinksTheTable) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());

    j.Step("the long article, a click in it");
    Type(L"скс");
    j.CheckWhen([&] { return !LinkLines(viewer).empty(); }, "the long article's links");
    viewer.Settle(600);
    const RECT article = viewer.ArticleRect();
    // A click near the pane's bottom right, in the article, gives it the keys and the wheel's
    // target.
    Click({article.right - 40, article.bottom - 8});
    viewer.Settle(200);
    Image now = viewer.Still(article);

    j.Step("the wheel");
    Wheel({article.right - 40, article.bottom - 8}, -3);
    j.CheckWhen([&] { return !(Grab(article) == now); }, "the wheel scrolling the article");
    now = viewer.Still(article);

    j.Step("PgDn");
    Key(VK_NEXT);
    j.CheckWhen([&] { return !(Grab(article) == now); }, "PgDn scrolling the article");

    j.Step("the table article, the window's border dragged to the left");
    now = Grab(article);
    // A click on row 0 first, so the typed letters start a fresh search and the table article is
    // found by them.
    Click(viewer.ListRow(0, viewer.SelectedBand().height));
    j.CheckWhen([&] { return viewer.SelectedBand().top == 0 && !(Grab(article) == now); }, "row 0's article shown");
    now = viewer.Still(article);
    Type(L"лин");
    j.CheckWhen([&] { return viewer.SelectedBand().top > 0 && !(Grab(article) == now); }, "the table article shown");
    viewer.Still(article);
    // The table fills the width: its right edge is the rightmost dark pixel.
    auto tableRight = [&] {
        const RECT r = viewer.ArticleRect();
        const Image image = Grab(r);
        int right = -1;
        for (int y = 0; y < image.height; ++y)
            for (int x = image.width - 25; x > right; --x)
                if ((image.At(x, y) >> 16 & 0xFF) + (image.At(x, y) >> 8 & 0xFF) + (image.At(x, y) & 0xFF) < 200) {
                    right = x;
                    break;
                }
        return right;
    };
    const int wide = tableRight();
    const RECT window = WindowRectOf(viewer.Form());
    const int midY = (window.top + window.bottom) / 2;
    // The right border is dragged 120 pixels left at the window's middle height; the checks ask
    // for more than 100.
    Drag({window.right - 2, midY}, {window.right - 122, midY});
    j.CheckWhen([&] { return WindowRectOf(viewer.Form()).right < window.right - 100; }, "the window narrower");
    j.CheckWhen(
        [&] {
            const int narrow = tableRight();
            // Both edges must be found and the table's right edge must move over 100 pixels left.
            return wide > 0 && narrow > 0 && narrow < wide - 100;
        },
        "the table shrinking with the pane from its right edge at " + std::to_string(wide));
}

// Types `pattern` as a person does once the word search shows, without a
// click into its pattern box; false when the box does not show the pattern
// in capitals.
bool TypeWordPattern(Journey& j, HWND search, const std::wstring& pattern) {
    HWND box = ComboBoxIn(search);
    if (!j.Check(box != nullptr, "the pattern box is there")) return false;
    TypeAtPersonsPace(pattern);
    std::wstring capitals = pattern;
    // Upper-cases the pattern in place: the box is expected to show the typed pattern in capitals.
    CharUpperBuffW(capitals.data(), static_cast<DWORD>(capitals.size()));
    // Asked of the box itself: the text another process keeps for a window
    // is not what was typed into it.
    return j.CheckWhen(
        [&] {
            wchar_t shown[256] = {};
            // Up to 255 characters and a terminating null fit in the buffer.
            SendMessageW(box, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(shown));
            return shown == capitals;
        },
        "the pattern box showing the typed pattern");
}

TEST_F(Journeys, WildcardSearchFromTheMenuMarksTheHitsAndFindNextMovesOn) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());
    const std::vector<int> buttons = viewer.MenuButtons();
    ASSERT_TRUE(j.Check(buttons.size() == 5, "five menu buttons"));
    const Band start = viewer.SelectedBand();

    HWND search = OpenWordSearch(j, viewer, buttons[2]);
    ASSERT_NE(search, nullptr);
    // It stays on top: moved off the article by its caption, as a person would.
    const RECT at = WindowRectOf(search);
    const POINT caption = CaptionPoint(search);
    const RECT article = viewer.ArticleRect();
    // Dragged down by the distance that puts the window's top 10 pixels below the article's
    // bottom.
    Drag(caption, {caption.x, caption.y + (article.bottom + 10 - at.top)});
    viewer.Settle(300);

    j.Step("a pattern with * and ?, the words shown");
    ASSERT_TRUE(TypeWordPattern(j, search, L"?дрес*"));
    HWND show = ChildWithText(search, L"Показывать слова");
    HWND next = ChildWithText(search, L"Найти далее");
    ASSERT_TRUE(j.Check(show && next, "the window's box and button are there"));
    // A click gives the box the focus but under Wine does not check it; Space does.
    const RECT box = WindowRectOf(show);
    // A click 6 pixels in from the box's left, at its middle height, where the check square is.
    Click({box.left + 6, (box.top + box.bottom) / 2});
    Key(VK_SPACE);
    j.CheckWhen(
        [&] {
            HWND words = FindWindowExW(search, nullptr, nullptr, nullptr);
            // Walks the search window's children until one reports items to LB_GETCOUNT; finding
            // one means the words are listed.
            for (; words && SendMessageW(words, LB_GETCOUNT, 0, 0) <= 0;
                 words = FindWindowExW(search, words, nullptr, nullptr)) {
            }
            return words != nullptr;
        },
        "the found words listed");

    j.Step("Find next: a term whose article holds such a word");
    Image shown = Grab(viewer.ArticleRect());
    Click(Centre(WindowRectOf(next)));
    // The scheme's hit colour, 0xE05A00, marks the words in the article.
    auto hitsMarked = [&] {
        const Image now = Grab(viewer.ArticleRect());
        return !(now == shown) && ColourShare(now, 0xE05A00) > 0;
    };
    j.CheckWhen([&] { return viewer.SelectedBand().top != start.top; }, "the row moved");
    j.CheckWhen(hitsMarked, "the hits marked in the hit colour");
    const Band first = viewer.SelectedBand();

    j.Step("Find next again");
    // Updated so the second check needs a change from the first hit's article.
    shown = viewer.Still(viewer.ArticleRect());
    Click(Centre(WindowRectOf(next)));
    j.CheckWhen([&] { return viewer.SelectedBand().top != first.top; }, "the row moved on");
    j.CheckWhen(hitsMarked, "that article's hits marked too");
}

TEST_F(Journeys, WordSearchShowsTheFirstHitClearOfItsWindow) {
    Journey j(TestName());
    ViewerSession viewer(j);
    ASSERT_TRUE(viewer.Running());
    const std::vector<int> buttons = viewer.MenuButtons();
    ASSERT_TRUE(j.Check(buttons.size() == 5, "five menu buttons"));

    HWND search = OpenWordSearch(j, viewer, buttons[2]);
    ASSERT_NE(search, nullptr);

    j.Step("a pattern that matches one word far down one long article");
    ASSERT_TRUE(TypeWordPattern(j, search, L"сертиф*"));

    j.Step("Find next: the article opens at its first hit");
    HWND next = ChildWithText(search, L"Найти далее");
    ASSERT_TRUE(j.Check(next != nullptr, "the find next button is there"));
    Click(Centre(WindowRectOf(next)));
    const RECT article = viewer.ArticleRect();
    const RECT dialog = WindowRectOf(search);
    // The scheme's hit colour, 0xE05A00, marks the word.
    j.CheckWhen([&] { return PixelsOutside(Grab(article), article, 0xE05A00, dialog) > 20; },
                "the marked word on screen, not under the search window");
    Picture(WindowRectOf(viewer.Form()), L"word-search-first-hit");

    j.Step("closed by its button");
    HWND close = ChildWithText(search, L"Закрыть");
    ASSERT_TRUE(j.Check(close != nullptr, "the close button is there"));
    Click(Centre(WindowRectOf(close)));
    j.Check(viewer.WaitUntilGone(search), "the word search closes");
    search = OpenWordSearch(j, viewer, buttons[2]);
    ASSERT_NE(search, nullptr);
    j.Step("the word search opened again: a new pattern typed replaces the last one");
    TypeWordPattern(j, search, L"адрес*");
    Picture(WindowRectOf(search), L"word-search-reopened");

    j.Step("Find next with the new pattern");
    const Image before = Grab(article);
    Click(Centre(WindowRectOf(next)));
    j.CheckWhen(
        [&] {
            const Image found = Grab(article);
            return !(found == before) && PixelsOutside(found, article, 0xE05A00, WindowRectOf(search)) > 20;
        },
        "the next term's article showing its marked word");
    // A 300-wait for a pattern-not-found message; if one shows, the step fails and Enter closes
    // it.
    if (HWND notFound = viewer.WaitForDialog(L"Шаблон не найден", 300)) {
        j.Check(false, "the pattern is found, not reported missing");
        Key(VK_RETURN);
        viewer.WaitUntilGone(notFound);
    }
}

// The dropped list of a combo box, among the viewer's windows.
bool IsDroppedList(HWND wnd) {
    std::wstring name = ClassOf(wnd);
    // The class name is upper-cased so any spelling matches: ComboLBox becomes COMBOLBOX.
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name.find(L"LBOX") != std::wstring::npos;
}

std::wstring ListItem(HWND list, int index, UINT lengthMessage, UINT textMessage) {
    const LRESULT length = SendMessageW(list, lengthMessage, index, 0);
    // A negative length is an error from the list, and the item is taken as empty.
    if (length < 0) return {};
    // One extra character for the terminating null that the text message writes; the resize then
    // drops it.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, textMessage, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

TEST_F(Journeys, AnotherSchemeDressesTheIntroductionAsARestartWould) {
    Journey j(TestName());
    // The introduction's text in the new scheme's text colour, as points: the
    // picture in the pane moves on its own and has none of that colour.
    constexpr uint32_t kOrangeText = 0x2A1A0A;
    const std::wstring kOrange = L"апельсин";
    // The index of every pixel that has exactly the scheme's text colour; equal lists mean every
    // letter at the same place in a pane of the same size.
    auto textPoints = [](const ViewerSession& viewer) {
        const Image image = Grab(viewer.IntroPaneRect());
        std::vector<int> points;
        for (size_t i = 0; i < image.pixels.size(); ++i)
            if (image.pixels[i] == kOrangeText) points.push_back(static_cast<int>(i));
        return points;
    };
    std::vector<int> atOnce;
    {
        ViewerSession viewer(j);
        ASSERT_TRUE(viewer.Running());
        const std::vector<int> buttons = viewer.MenuButtons();
        ASSERT_TRUE(j.Check(buttons.size() == 5, "five menu buttons"));
        j.Check(textPoints(viewer).empty(), "the sea scheme's introduction has no orange text");

        j.Step("the service menu, a click on its first item");
        HWND menu = viewer.OpenMenuAt(buttons[3]);
        ASSERT_TRUE(j.Check(menu != nullptr, "the service menu opens"));
        // The first item's row starts at the top of the drop-down, under its frame.
        const RECT drop = WindowRectOf(menu);
        // The click falls at the drop-down's middle x and 10 pixels below its top, or half its
        // height when it is shorter than 20.
        Click({(drop.left + drop.right) / 2, drop.top + std::min(10L, (drop.bottom - drop.top) / 2)});
        HWND dialog = viewer.WaitForWindow([](HWND w) { return ClassOf(w) == L"TFParam"; });
        ASSERT_TRUE(j.Check(dialog != nullptr, "the appearance dialog is shown"));
        viewer.Settle(200);

        j.Step("the orange scheme clicked in the scheme box's list");
        HWND scheme = ComboBoxIn(dialog);
        ASSERT_TRUE(j.Check(scheme != nullptr, "the scheme box is there"));
        Click(Centre(WindowRectOf(scheme)));
        HWND list = viewer.WaitForWindow(IsDroppedList);
        ASSERT_TRUE(j.Check(list != nullptr, "the box's list drops down"));
        viewer.Settle(200);
        int orange = -1;
        const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        // The loop stops at the first item whose text is the orange scheme's name.
        for (int i = 0; i < count && orange < 0; ++i)
            if (ListItem(list, i, LB_GETTEXTLEN, LB_GETTEXT) == kOrange) orange = i;
        ASSERT_TRUE(j.Check(orange >= 0, "the list offers the orange scheme"));
        RECT row{};
        SendMessageW(list, LB_GETITEMRECT, orange, reinterpret_cast<LPARAM>(&row));
        const RECT listOnScreen = ClientRectOnScreen(list);
        // LB_GETITEMRECT gives the row in the list's client coordinates; offsetting by the client
        // area's screen origin gives the point to click.
        OffsetRect(&row, listOnScreen.left, listOnScreen.top);
        Click(Centre(row));
        j.Check(viewer.WaitUntilGone(list), "the list closes");
        viewer.Settle(200);
        ASSERT_TRUE(j.CheckWhen(
            [&] {
                const int chosen = static_cast<int>(SendMessageW(scheme, CB_GETCURSEL, 0, 0));
                // CB_GETCURSEL gives -1 with nothing chosen; ListItem then returns an empty string
                // and the check fails.
                return ListItem(scheme, chosen, CB_GETLBTEXTLEN, CB_GETLBTEXT) == kOrange;
            },
            "the box showing the orange scheme"));

        j.Step("OK");
        HWND ok = ChildWithText(dialog, L"OK");
        ASSERT_TRUE(j.Check(ok != nullptr, "the OK button is there"));
        Click(Centre(WindowRectOf(ok)));
        j.Check(viewer.WaitUntilGone(dialog), "the dialog closes");
        j.CheckWhen([&] { return !textPoints(viewer).empty(); }, "the introduction written in the new scheme's colour");
        viewer.Settle(600);
        // The settled text points after OK, which the restarted viewer must reproduce.
        atOnce = textPoints(viewer);
        Picture(WindowRectOf(viewer.Form()), L"scheme-changed-at-once");
        Keys({VK_MENU, VK_F4});
        j.Check(viewer.WaitForExit(), "the viewer ends");
    }
    j.Step("start again");
    ViewerSession again(j);
    ASSERT_TRUE(again.Running());
    // The same points: the same colour, size and place of every letter.
    j.CheckWhen([&] { return textPoints(again) == atOnce; }, "the introduction looking as it did before the restart");
    Picture(WindowRectOf(again.Form()), L"scheme-changed-after-restart");
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
    // Standard Google Test start: flags are parsed from the command line, then every test is run
    // and its result returned.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
