// The viewer under the mouse and the keys: selecting, hovering, following
// links, the visited list, panning and the auto-scroll loop on a clock the
// test drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "framework/application.h"
#include "framework/cp1251.h"
#include "framework/forms.h"
#include "framework/stdctrls.h"
#include "framework/sysutils.h"
#include "framework/timer.h"
#include "framework/win.h"
#include "html/font_obj.h"
#include "html/text_section.h"
#include "html/image_obj.h"
#include "html/block.h"
#include "html/html_startup.h"
#include "support/test_support.h"
#include "support/wait.h"
#include "viewer/page_viewer.h"

namespace {

std::string Lines(int count, int first = 1) {
    std::string html;
    for (int i = first; i < first + count; ++i) html += "<p>Line " + std::to_string(i) + "</p>\n";
    return html;
}

// The pointer, the window under it, the time and the wheel as the test sets
// them. Waiting moves the clock on at once (and lets real timers fire).
struct FakePointer {
    // Screen point the viewer reads as the cursor; the default lies off every window, so nothing
    // is hovered until a test moves it.
    TPoint Screen{-100, -100};
    // Window returned for any point; nullptr means the pointer is over none of the viewer's
    // windows, which the hover tests treat as leaving.
    HWND Window = nullptr;
    // Fake millisecond clock that moves only when Wait is called, so spans between steps are
    // counted in the waits the viewer asks for.
    unsigned Now = 100000;
    // Wheel scroll setting handed to the viewer; WheelLines sets it to 3, 1, 0 and -1.
    int WheelLines = 3;
    // Waits and Ticks count calls; tests reset Waits before each loop and bound it to show the
    // loop ended by itself.
    int Waits = 0;
    int Ticks = 0;
    HWND Viewer = nullptr;  // told to stop a loop that would never end
    // Runs after every wait while the viewer's loop is running, so a test can watch the scroll
    // position or move the pointer and post messages mid-loop.
    std::function<void()> OnWait;

    // Installs the hooks into the viewer's static PointerClock, so they affect every viewer until
    // the destructor resets them.
    FakePointer() {
        TPageViewer::PointerClock.CursorPos = [this] { return Screen; };
        TPageViewer::PointerClock.WindowAt = [this](TPoint) { return Window; };
        TPageViewer::PointerClock.TickCount = [this] {
            // A loop that reads the clock 20000 times without waiting would spin forever on a
            // clock that never moves; the viewer is then sent WM_CANCELMODE.
            if (++Ticks == 20000 && Viewer) PostMessageW(Viewer, WM_CANCELMODE, 0, 0);
            return Now;
        };
        TPageViewer::PointerClock.Wait = [this](unsigned ms) {
            // Advances the fake clock by the whole span at once, so a 100 ms step costs no real
            // time.
            Now += ms;
            // Still blocks up to 2 ms for input, so real timers and posted messages reach the
            // thread during the loop.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
            // Second stop: after 500 waits the viewer is cancelled, which the tests' Waits bounds
            // stay well below.
            if (++Waits == 500 && Viewer) PostMessageW(Viewer, WM_CANCELMODE, 0, 0);
            if (OnWait) OnWait();
        };
        TPageViewer::PointerClock.WheelLines = [this] { return WheelLines; };
    }
    // Puts the viewer's own pointer and clock functions back, so a failing test does not leave the
    // fakes for the next one.
    ~FakePointer() { TPageViewer::ResetPointerClock(); }
    // Copies are deleted: the lambdas capture `this`, and a copy would leave the hooks pointing at
    // the original object.
    FakePointer(const FakePointer&) = delete;
    FakePointer& operator=(const FakePointer&) = delete;
};

// MAKELPARAM keeps the low 16 bits of each coordinate, so a negative y such as -6 travels as its
// two's complement.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// Fixture: a shown 640 x 480 form holding a 420 x 300 viewer, whose paint panel receives the mouse
// messages.
class ViewerMouseTest : public ::testing::Test {
protected:
    ViewerMouseTest() : form(new TForm(nullptr)) {
        // The form owns the viewer and frees it with itself; the raw pointer is valid only while
        // `form` holds the form.
        viewer = new TPageViewer(form.get());
        form->SetBounds(0, 0, 640, 480);
        viewer->SetParent(form.get());
        viewer->SetBounds(0, 0, 420, 300);
        viewer->DefFontName = "Arial";
        form->Show();
        panel = viewer->PaintPanelControl();
        // Creates the panel's window now, so Send can use its handle before any paint.
        panel->HandleNeeded();
        // Message boxes are recorded, not shown; clearing the list makes each test's counts start
        // at zero.
        testing_support::ShownMessageBoxes().clear();
        // The real pointer stays off the form: moves that Windows makes up
        // when windows change under it would reach the pane.
        SetCursorPos(1270, 1010);
    }
    // Cleared again on the way out, so boxes raised here never reach a later test.
    ~ViewerMouseTest() override { ShownMessageBoxesClear(); }
    static void ShownMessageBoxesClear() { testing_support::ShownMessageBoxes().clear(); }

    // Dispatches the pending messages once, including those the viewer posts to itself.
    void Pump() { Application->ProcessMessages(); }

    // Panel coordinates of a document position (its left edge, mid-line).
    TPoint PointOf(int pos) {
        // Both start at 0, so a failed lookup still returns a point while the expectations below
        // report the failure.
        int x = 0, y = 0;
        // The section that holds the character: the one before answers for
        // its own end at the same position.
        wchar_t ch = 0;
        TObject* holder = nullptr;
        // GetChAtPos returns the object holding the character; only a section can map a position
        // to coordinates, so anything else counts as not found.
        auto* section = viewer->Document()->GetChAtPos(pos, ch, holder) ? dynamic_cast<TSectionBase*>(holder) : nullptr;
        EXPECT_NE(section, nullptr) << pos;
        if (section) {
            EXPECT_TRUE(section->CursorToXY(nullptr, pos, x, y));
        }
        // Document coordinates become panel ones by taking off both scroll offsets; the small
        // additions move the point inside the character, so a hit test lands on it and not on its
        // neighbour.
        return {x - viewer->GetHScrollPos() + 2, y - viewer->GetScrollPos() + 6};
    }
    // Where a string of the page's text starts.
    int PosOf(const std::string& utf8) {
        // Searches from position 0 for the wide form of the UTF-8 text and returns the first
        // match; a negative result fails the expectation and is still returned.
        const int pos = viewer->Document()->FindString(0, Utf8ToWide(utf8), true);
        EXPECT_GE(pos, 0) << utf8;
        return pos;
    }
    // Sent, not posted: the control has handled the message when Send returns, and only its own
    // posted follow-ups need Pump.
    void Send(TWinControl* control, unsigned msg, WPARAM w, LPARAM l) { SendMessageW(control->Handle(), msg, w, l); }
    // Press and release at one point with no move between; `keys` adds modifiers such as MK_SHIFT
    // to both messages.
    void Click(int x, int y, WPARAM keys = 0) {
        Send(panel, WM_LBUTTONDOWN, MK_LBUTTON | keys, At(x, y));
        Send(panel, WM_LBUTTONUP, keys, At(x, y));
    }
    TPoint ScreenOfViewer(int x, int y) { return viewer->ClientToScreen({x, y}); }
    // Selection bounds are read from the document; after a plain click both equal the caret.
    int SelStart() { return viewer->Document()->SelFirstPos; }
    int SelEnd() { return viewer->Document()->SelEndPos; }

    owned_ptr<TForm> form;
    TPageViewer* viewer;  // the form's
    TPaintPanel* panel;
};

// ---- selection

TEST_F(ViewerMouseTest, DragAndShiftClickSelect) {
    viewer->LoadFromString(Lines(10), "");
    const TPoint a = PointOf(PosOf("Line 2"));
    const TPoint b = PointOf(PosOf("Line 4"));
    Send(panel, WM_LBUTTONDOWN, MK_LBUTTON, At(a.X, a.Y));
    Send(panel, WM_MOUSEMOVE, MK_LBUTTON, At(b.X, b.Y));
    Send(panel, WM_LBUTTONUP, 0, At(b.X, b.Y));
    EXPECT_EQ(SelStart(), PosOf("Line 2"));
    EXPECT_EQ(SelEnd(), PosOf("Line 4"));
    // Capture taken on the press must be gone after the button-up, or later moves would still go
    // to the pane.
    EXPECT_EQ(GetCapture(), nullptr);

    // A plain click leaves the caret there; Shift+click runs from it.
    Click(a.X, a.Y);
    EXPECT_EQ(SelStart(), SelEnd());
    const TPoint c = PointOf(PosOf("Line 6"));
    Click(c.X, c.Y, MK_SHIFT);
    EXPECT_EQ(SelStart(), PosOf("Line 2"));
    EXPECT_EQ(SelEnd(), PosOf("Line 6"));
    // A Shift+click above the caret selects upwards.
    Click(a.X, a.Y);
    Click(PointOf(PosOf("Line 1")).X, PointOf(PosOf("Line 1")).Y, MK_SHIFT);
    EXPECT_EQ(SelStart(), PosOf("Line 1"));
    EXPECT_EQ(SelEnd(), PosOf("Line 2"));
}

TEST_F(ViewerMouseTest, DoubleClickSelectsOneWord) {
    // Cyrillic page converted to the ANSI code page the viewer loads; its link jumps to the anchor
    // in the last paragraph.
    const std::string page = Utf8ToAnsi(
        "<p>Термин <b>словарь</b>, x1y2 и ещё</p><p><a href=\"#end\">ссылка</a></p><p><a name=end>конец</a>");
    viewer->LoadFromString(page, "");
    int doubles = 0;
    // Counts OnMouseDouble calls: each of the five word cases fires it once and the link case not
    // at all.
    viewer->OnMouseDouble = [&](TObject*, TMouseButton button, TShiftState, int, int) {
        EXPECT_EQ(button, mbLeft);
        ++doubles;
    };
    struct Case {
        const char* click;  // where the double click lands (UTF-8)
        const char* word;   // what it selects; empty: nothing
    } cases[] = {
        {"ермин", "Термин"},   // a Russian word, clicked inside
        {"x1y2", "x1y2"},      // digits and Latin letters belong to the word
        {"щё", "ещё"},         // "ё" is a word character like every code from 192
        {"онец", "конец"},     // the last word of the document
        {"ловарь", "словарь"}, // a word in its own font run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        const int pos = PosOf(c.click);
        const TPoint p = PointOf(pos);
        // A full double click as Windows sends it: down, up, then the double-click message and its
        // up.
        Send(panel, WM_LBUTTONDOWN, MK_LBUTTON, At(p.X, p.Y));
        Send(panel, WM_LBUTTONUP, 0, At(p.X, p.Y));
        Send(panel, WM_LBUTTONDBLCLK, MK_LBUTTON, At(p.X, p.Y));
        Send(panel, WM_LBUTTONUP, 0, At(p.X, p.Y));
        const std::wstring word = Utf8ToWide(c.word);
        // The word's start is found by its text, and the selection must cover exactly its wide
        // length, e.g. six characters for "Термин".
        const int start = PosOf(c.word);
        EXPECT_EQ(SelStart(), start);
        EXPECT_EQ(SelEnd(), start + static_cast<int>(word.size()));
        EXPECT_EQ(viewer->CaretPos(), start);
    }
    EXPECT_EQ(doubles, 5);

    // On a link the first click follows it and the double click selects nothing.
    viewer->ScrollTo(0);
    // Two characters into the link text, so the point lies well inside the link run.
    const TPoint link = PointOf(PosOf("ссылка") + 2);
    Send(panel, WM_LBUTTONDOWN, MK_LBUTTON, At(link.X, link.Y));
    Send(panel, WM_LBUTTONUP, 0, At(link.X, link.Y));
    Send(panel, WM_LBUTTONDBLCLK, MK_LBUTTON, At(link.X, link.Y));
    // The first click followed the link, so the double click selected nothing and fired no
    // OnMouseDouble.
    EXPECT_EQ(SelStart(), SelEnd());
    EXPECT_EQ(doubles, 5);
}

// As these expectations use it, GetWordAtCursor puts the word in `word`, sets st to its length and
// leaves en at -1; e.g. "ab9Z_x" gives "ab9Z", four characters.
TEST_F(ViewerMouseTest, WordCharactersAndObjectBoundaries) {
    // Each character class against the word rule: the click lands on the
    // first letter of "ab", the neighbour after it decides.
    struct Case {
        const char* html;
        int length;
    } cases[] = {
        {"<p>ab9Z_x</p>", 4},  // '_' ends the word
        {"<p>ab-cd</p>", 2},
        {"<p>abЯя</p>", 4},   // codes 192 and up belong to words
        {"<p>ab°cd</p>", 2},  // codes 128 to 191 do not
        {"<p>ab</p><p>cd</p>", 2},  // never across two text objects
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        // Converted so 'Я', 'я' and '°' each become one ANSI code that the word rule tests by
        // value.
        viewer->LoadFromString(Utf8ToAnsi(c.html), "");
        // Position 0 is the 'a' of "ab" in every case.
        const TPoint p = PointOf(0);
        int st = 0, en = 0;
        std::wstring word;
        ASSERT_TRUE(viewer->GetWordAtCursor(p.X, p.Y, st, en, word));
        EXPECT_EQ(static_cast<int>(word.size()), c.length);
        EXPECT_EQ(st, c.length);
        EXPECT_EQ(en, -1);
    }
    int st = 0, en = 0;
    std::wstring word;
    // A point below all the text finds no word and leaves `word` empty.
    EXPECT_FALSE(viewer->GetWordAtCursor(400, 280, st, en, word));  // below the text
    EXPECT_TRUE(word.empty());
}

// ---- links

class ViewerLinkTest : public ViewerMouseTest {
protected:
    // Writes the pages into the work directory: page.htm links to its own anchor 60 lines down,
    // other.htm has an anchor "mid", and the other files have extensions the link rules sort.
    ViewerLinkTest() {
        testing_support::WriteFileBytes("page.htm", "<title>Page</title><p><a href=\"#target\">down</a></p>" +
                                                        Lines(60) + "<p><a name=\"target\">Target</a></p>" +
                                                        Lines(40, 61));
        testing_support::WriteFileBytes("other.htm",
                                        "<title>Other</title>" + Lines(50) + "<p><a name=\"mid\">Mid</a></p>" +
                                            Lines(30, 51));
        testing_support::WriteFileBytes("notes.txt", "plain");
        testing_support::WriteFileBytes("more.htmlx", "<p>more</p>");
        // The picture files hold no image data; the cases check only that image mode is chosen by
        // extension in any letter case.
        for (const char* picture : {"a.JPG", "b.jpeg", "c.Png"}) testing_support::WriteFileBytes(picture, "not really");
        // History keeps at most 5 entries, which bounds the growth checked in
        // UrlActionByKindOfLink.
        viewer->HistoryMaxCount = 5;
        viewer->SetHistoryMaxCount(5);
        // Loaded before OnParseBegin is set, so this load is never counted in `parses`.
        viewer->LoadFromFile("page.htm");
        viewer->OnParseBegin = [this](TObject*, std::string&) { ++parses; };
    }
    // Follows a link without the mouse: set the hover URL, then run the action a click would run.
    void Follow(const std::string& url) {
        viewer->SetHoverURL(url, "");
        viewer->UrlAction();
    }
    // Scroll position when the document has an ID object found under "TARGET", else -1.
    int TargetY() { return viewer->Document()->IDObjects->FindObject("TARGET") ? viewer->GetScrollPos() : -1; }

    // Members are built before the constructor body runs, so the work directory is in place before
    // the files are written into it.
    testing_support::TempWorkDir dir;
    int parses = 0;
};

TEST_F(ViewerLinkTest, UrlActionByKindOfLink) {
    // Full paths, as CurrentFile reports them.
    const std::string page = ExpandFileName("page.htm");
    const std::string other = ExpandFileName("other.htm");
    // One link kind per case; the file, type, scroll, parse count, history growth and front of the
    // visited list are checked together.
    struct Case {
        const char* url;
        std::string file;       // CurrentFile after
        ThtmlFileType type;
        bool scrolled;          // the view left the top
        int parses;             // pages read
        int history;            // entries added
        std::string visited;    // the front of the visited list ("" : none added)
    } cases[] = {
        {"#TARGET", page, HTMLType, true, 0, 1, page + "#TARGET"},
        {"other.htm#mid", other, HTMLType, true, 1, 1, other + "#mid"},
        {"page.htm", page, HTMLType, false, 0, 0, ""},  // the page on show, no anchor
        {"page.htm#target", page, HTMLType, true, 0, 1, page + "#target"},
        {"notes.txt", page, HTMLType, false, 0, 0, ""},
        {"a.JPG", ExpandFileName("a.JPG"), ImgType, false, 1, 1, ""},
        {"b.jpeg", ExpandFileName("b.jpeg"), ImgType, false, 1, 1, ""},
        {"c.Png", ExpandFileName("c.Png"), ImgType, false, 1, 1, ""},
        // The extension is cut to five characters before it is compared.
        {"more.htmlx", ExpandFileName("more.htmlx"), HTMLType, false, 1, 1, ExpandFileName("more.htmlx")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Each case starts from page.htm at the top with an empty visited list: a cap of 0 drops
        // every link, then 50 lets new ones in again.
        viewer->LoadFromFile("page.htm");
        viewer->ScrollTo(0);
        viewer->SetVisitedMaxCount(0);
        viewer->SetVisitedMaxCount(50);
        parses = 0;
        const int history = viewer->HistoryCount();
        Follow(c.url);
        EXPECT_EQ(viewer->CurrentFile(), c.file);
        EXPECT_EQ(viewer->FileType(), c.type);
        EXPECT_EQ(viewer->GetScrollPos() > 0, c.scrolled);
        EXPECT_EQ(parses, c.parses);
        // Growth is capped by the 5-entry history: with 4 entries a case expecting 1 adds 1, with
        // 5 entries it adds 0.
        EXPECT_EQ(viewer->HistoryCount() - history, std::min(c.history, 5 - history));
        // An empty expectation means the follow adds nothing to the visited list, as for the page
        // on show, the text file and the pictures.
        if (c.visited.empty()) {
            EXPECT_TRUE(viewer->VisitedLinks().empty());
        } else {
            ASSERT_FALSE(viewer->VisitedLinks().empty());
            EXPECT_EQ(viewer->VisitedLinks().front(), c.visited);
        }
    }
}

// Hovering sets the hand cursor and fires OnHotSpotCovered once; the click then scrolls to the
// anchor and marks the run visited.
TEST_F(ViewerLinkTest, AnchorLinkClickScrollsAndTurnsVisited) {
    int covered = 0;
    viewer->OnHotSpotCovered = [&](TObject*, const std::string&) { ++covered; };
    const TPoint link = PointOf(PosOf("down") + 1);
    Send(panel, WM_MOUSEMOVE, 0, At(link.X, link.Y));
    EXPECT_EQ(panel->Cursor(), HandCursor);
    Click(link.X, link.Y);
    EXPECT_GT(viewer->GetScrollPos(), 0);
    // Two entries: the loaded page and the jump to its anchor.
    EXPECT_EQ(viewer->HistoryCount(), 2);
    // The page's first link run is the "down" link.
    const TFontObj* run = viewer->Document()->LinkRuns.at(0);
    EXPECT_TRUE(run->IsVisited);
    EXPECT_EQ(covered, 1);
}

// A rectangle over the picture's left and a circle centred at (75,20) with radius 15; width and
// height fix the picture's 100 x 40 box, and usemap names the map in other letters than its name.
TEST_F(ViewerLinkTest, ClicksOnAPicturesMapAreasFollowTheirLinks) {
    testing_support::WriteFileBytes(
        "map.htm", "<map name=nav><area shape=rect coords=0,0,49,39 href=other.htm title=Other>"
                   "<area shape=circle coords=75,20,15 href=\"#low\"></map>"
                   "<p><img src=none.bmp usemap=#NAV width=100 height=40 border=0></p>" +
                       Lines(60) + "<p><a name=low>Low</a></p>" + Lines(40, 61));
    viewer->LoadFromFile("map.htm");
    UpdateWindow(panel->Handle());
    TImageObj* picture = nullptr;
    // Walks the sections depth first, descending into each block's child cell, and stops at the
    // first section holding an image.
    std::function<void(TCellBasic&)> find = [&](TCellBasic& cell) {
        for (int i = 0; i < cell.Count() && !picture; ++i) {
            if (auto* s = dynamic_cast<TSection*>(cell.Section(i)); s && s->Images.Count() > 0)
                picture = dynamic_cast<TImageObj*>(s->Images.Obj(0));
            else if (auto* b = dynamic_cast<TBlock*>(cell.Section(i)))
                find(*b->ChildCell);
        }
    };
    find(*viewer->Document());
    ASSERT_NE(picture, nullptr);
    // PaintX and PaintY are document coordinates; taking off the vertical scroll gives panel ones.
    const int x = picture->PaintX, y = picture->PaintY - viewer->GetScrollPos();

    // Between the areas: no link.
    Send(panel, WM_MOUSEMOVE, 0, At(x + 52, y + 2));
    // (52,2) lies right of the rectangle, which ends at x 49, and left of the circle, which starts
    // at x 60, so no area is hit.
    EXPECT_NE(panel->Cursor(), HandCursor);
    // The circle's link is an anchor of the page.
    Send(panel, WM_MOUSEMOVE, 0, At(x + 75, y + 20));
    EXPECT_EQ(panel->Cursor(), HandCursor);
    // The centre of the circle: its "#low" link scrolls within map.htm.
    Click(x + 75, y + 20);
    EXPECT_GT(viewer->GetScrollPos(), 0);
    EXPECT_EQ(viewer->CurrentFile(), ExpandFileName("map.htm"));
    // The rectangle's goes to another page.
    viewer->ScrollTo(0);
    // Repainted at the top, so the picture's paint position is current before the rectangle is
    // clicked.
    UpdateWindow(panel->Handle());
    // (10,10) lies inside the rectangle 0,0 to 49,39, whose link loads other.htm.
    Click(x + 10, y + 10);
    EXPECT_EQ(viewer->CurrentFile(), ExpandFileName("other.htm"));
}

TEST_F(ViewerLinkTest, ClickOnLinkWithSelectionDoesNotFollow) {
    const TPoint link = PointOf(PosOf("down") + 1);
    const TPoint below = PointOf(PosOf("Line 2"));
    const int history = viewer->HistoryCount();
    // Selection made by a drag that ends on the link.
    Send(panel, WM_LBUTTONDOWN, MK_LBUTTON, At(below.X, below.Y));
    Send(panel, WM_MOUSEMOVE, MK_LBUTTON, At(link.X, link.Y));
    Send(panel, WM_LBUTTONUP, 0, At(link.X, link.Y));
    EXPECT_LT(SelStart(), SelEnd());
    EXPECT_EQ(viewer->GetScrollPos(), 0);
    EXPECT_EQ(viewer->HistoryCount(), history);
}

TEST_F(ViewerLinkTest, MissingPageIsReportedAndViewerGoesOn) {
    // The link names a file that is never written.
    testing_support::WriteFileBytes("broken.htm", "<p><a href=\"gone.htm\">gone</a></p>" + Lines(3));
    viewer->LoadFromFile("broken.htm");
    const TPoint link = PointOf(PosOf("gone") + 1);
    Click(link.X, link.Y);  // through the window procedure: shown, not thrown
    // Exactly one box, whose text begins with the reason followed by the full expanded path.
    ASSERT_EQ(testing_support::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(testing_support::ShownMessageBoxes()[0].text.find("Can't locate file: " + ExpandFileName("gone.htm")),
              0u);
    // After the failure capture is released and the viewer is not left processing, so the next
    // click is served.
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(viewer->Processing());
    // The next link works.
    viewer->LoadFromFile("page.htm");
    Click(PointOf(PosOf("down") + 1).X, PointOf(PosOf("down") + 1).Y);
    EXPECT_GT(viewer->GetScrollPos(), 0);
    // Still one box: the working link raised none.
    EXPECT_EQ(testing_support::ShownMessageBoxes().size(), 1u);
}

// A link to a page whose full name is past the longest file name finds no
// file, though the disk has it (written through the long form); one at the
// bound is followed.
TEST_F(ViewerLinkTest, LinksPastTheLongestFileNameFindNoFile) {
    // Each name is padded with 'l' so that folder plus name is exactly `length` characters: the
    // name gets length minus the folder's size minus 4 letters, then ".htm".
    const std::string folder = IncludeTrailingBackslash(GetCurrentDir());
    for (const size_t length : {kMaxFileNameLength - 1, kMaxFileNameLength, kMaxFileNameLength + 1}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - folder.size() - 4, 'l') + ".htm";
        // Copied through the "\\?\" prefix, which lets Windows create the file even when its full
        // path is past the classic limit.
        ASSERT_TRUE(CopyFileW(L"other.htm", (L"\\\\?\\" + AnsiToWide(folder + name)).c_str(), FALSE));
        viewer->LoadFromFile("page.htm");
        // At or under the bound the link is followed; one character more makes Follow throw
        // EInOutError and the page stays.
        if (length <= kMaxFileNameLength) {
            Follow(name);
            EXPECT_EQ(viewer->CurrentFile(), folder + name);
        } else {
            EXPECT_THROW(Follow(name), EInOutError);
            EXPECT_EQ(viewer->CurrentFile(), folder + "page.htm");
        }
        DeleteFileW((L"\\\\?\\" + AnsiToWide(folder + name)).c_str());
    }
}

// A link in the "\\?\" form is followed up to that form's own limit.
TEST_F(ViewerLinkTest, LinksInTheLongFormAreFollowedPastTheClassicLimit) {
    // The link itself carries the "\\?\" prefix; with the folder, 250 letters and ".htm" pass
    // kMaxFileNameLength.
    const std::string folder = "\\\\?\\" + IncludeTrailingBackslash(GetCurrentDir());
    const std::string name = folder + std::string(250, 'l') + ".htm";
    ASSERT_GT(name.size(), kMaxFileNameLength);
    ASSERT_TRUE(CopyFileW(L"other.htm", AnsiToWide(name).c_str(), FALSE));
    Follow(name);
    // The title shows that other.htm's content was read under the long name.
    EXPECT_EQ(viewer->Title(), L"Other");
    EXPECT_EQ(viewer->CurrentFile(), name);
    DeleteFileW(AnsiToWide(name).c_str());
}

// A link to a file that cannot be opened is reported in a box that fits the
// screen: the name whole when a line of the box holds it, else its start and
// its end around an ellipsis; a name too long to open is said to be so, even
// when its file is there (written through the long form).
TEST_F(ViewerLinkTest, AMissingFilesMessageFitsTheScreenAndNamesItsReason) {
    // The full path ends six characters past the bound, so the file exists yet cannot be opened by
    // that name.
    const std::string folder = IncludeTrailingBackslash(GetCurrentDir());
    const std::string longName = std::string(kMaxFileNameLength + 6 - folder.size() - 4, 'l') + ".htm";
    ASSERT_TRUE(CopyFileW(L"other.htm", (L"\\\\?\\" + AnsiToWide(folder + longName)).c_str(), FALSE));
    std::string huge;
    while (huge.size() < (2u << 20)) huge += "a/../";
    huge += "x.htm";
    std::string hugeTaken = folder + huge;  // joined to the page's folder with the platform's separators
    std::replace(hugeTaken.begin(), hugeTaken.end(), '/', '\\');
    // Reason for names too long, written in UTF-8 and converted, since the box text is in the ANSI
    // code page.
    const std::string tooLong = Utf8ToAnsi("Слишком длинное имя файла: ");
    const struct Case {
        std::string href, name;  // the name as the viewer took it
        std::string reason;
        // whole: the name is shown in full; otherwise it is cut around an ellipsis.
        bool whole;
    } cases[] = {
        {"gone.htm", folder + "gone.htm", "Can't locate file: ", true},
        {longName, folder + longName, tooLong, false},
        {huge, hugeTaken, tooLong, false},
    };
    // The message font from the system's nonclient metrics, selected into a screen DC, so the
    // shown name is measured as a message box draws it.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, font);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href.size());
        testing_support::WriteFileBytes("broken.htm", "<p><a href=\"" + c.href + "\">gone</a></p>");
        viewer->LoadFromFile("broken.htm");
        // Boxes from loading are dropped, so only the click's box is counted.
        ShownMessageBoxesClear();
        const TPoint link = PointOf(PosOf("gone") + 1);
        Click(link.X, link.Y);
        // Lets any posted part of the follow run before the boxes are counted.
        Pump();
        ASSERT_EQ(testing_support::ShownMessageBoxes().size(), 1u);
        const std::string text = testing_support::ShownMessageBoxes()[0].text;
        // rfind(reason, 0) == 0 tests that the text begins with the reason; the shown name lies
        // between it and the final period.
        ASSERT_EQ(text.rfind(c.reason, 0), 0u) << text.substr(0, 60);
        ASSERT_EQ(text.back(), '.');
        const std::string shown = text.substr(c.reason.size(), text.size() - c.reason.size() - 1);
        // The ellipsis is one character of the ANSI text, so start and end are split on it.
        const size_t ellipsis = shown.find('\x85');
        if (c.whole) {
            EXPECT_EQ(shown, c.name);
        } else {
            ASSERT_NE(ellipsis, std::string::npos) << shown;
            const std::string start = shown.substr(0, ellipsis), end = shown.substr(ellipsis + 1);
            // The kept start has more than 10 characters and is a prefix of the full name, and the
            // kept end is its suffix ending in ".htm", so both ends of the name show.
            EXPECT_GT(start.size(), 10u);
            EXPECT_EQ(c.name.rfind(start, 0), 0u);
            EXPECT_TRUE(c.name.ends_with(end) && end.ends_with(".htm")) << end;
        }
        const std::wstring wide = AnsiToWide(shown);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &size));
        // In the message font, the shown name must be narrower than three quarters of the screen
        // width.
        EXPECT_LT(size.cx, GetSystemMetrics(SM_CXSCREEN) * 3 / 4) << "the name is one word of the box";
        EXPECT_FALSE(viewer->Processing());
    }
    // The DC gets its old font back before it is released and the created font is deleted.
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    // The over-long file is removed through the same prefix it was made with.
    DeleteFileW((L"\\\\?\\" + AnsiToWide(folder + longName)).c_str());
}

TEST_F(ViewerLinkTest, EnterOnFocusedLinkFollowsItOtherKeysScroll) {
    testing_support::WriteFileBytes("links.htm", "<p><a href=\"other.htm\">to other</a></p>" + Lines(60));
    viewer->LoadFromFile("links.htm");
    // The links' focusable window is the panel's windowed child at left -4000, outside the pane;
    // focusing it focuses the link run.
    TWinControl* stop = nullptr;
    for (int i = 0; i < panel->ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(panel->Controls(i)); w && w->Left() == -4000) stop = w;
    ASSERT_NE(stop, nullptr);
    stop->SetFocus();
    Pump();
    EXPECT_TRUE(viewer->Document()->LinkRuns.at(0)->Focused);
    // It asks the dialog manager only for the arrow keys.
    EXPECT_EQ(SendMessageW(stop->Handle(), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
    Send(stop, WM_KEYDOWN, VK_DOWN, 0);
    // 16 pixels, one line step, as VK_DOWN gives on the viewer itself.
    EXPECT_EQ(viewer->GetScrollPos(), 16);
    // Enter does not load at once: the follow waits for a later message, so the file changes only
    // after Pump.
    Send(stop, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(viewer->CurrentFile(), ExpandFileName("links.htm"));  // after the key's message
    Pump();
    EXPECT_EQ(viewer->CurrentFile(), ExpandFileName("other.htm"));
    // The focused window went with its page: the viewer holds the focus now.
    EXPECT_EQ(form->ActiveControl(), viewer);
    EXPECT_EQ(GetFocus(), viewer->Handle());
}

// Forty links, so the lower ones run past the pane's bottom.
TEST_F(ViewerLinkTest, ClickedLinkTakesFocusWithoutScrollingAndLoadsSafely) {
    std::string html;
    for (int i = 0; i < 40; ++i) html += "<p><a href=\"other.htm\">link " + std::to_string(100 + i) + "</a></p>";
    testing_support::WriteFileBytes("links.htm", html);
    viewer->LoadFromFile("links.htm");
    // The lowest link still on show: focus arriving there by the keyboard
    // would scroll it up.
    int chosen = -1;
    // Keeps the last link whose point lies more than 8 pixels above the pane's bottom.
    for (int i = 0; i < 40; ++i)
        if (PointOf(PosOf("link " + std::to_string(100 + i))).Y < panel->Height() - 8) chosen = i;
    ASSERT_GT(chosen, 0);
    const TPoint link = PointOf(PosOf("link " + std::to_string(100 + chosen)) + 1);
    bool handled = true;
    // While `handled` is true the handler takes the click, so the first click only focuses the
    // link; set to false, the second click follows it.
    viewer->OnHotSpotClick = [&](TObject*, const std::string&, bool& h) { h = handled; };
    Click(link.X, link.Y);
    // Focus given by a click must not scroll, though this link sits near the bottom.
    EXPECT_EQ(viewer->GetScrollPos(), 0);
    EXPECT_TRUE(viewer->Document()->LinkRuns.at(static_cast<size_t>(chosen))->Focused);

    // Followed, the page that comes takes the focused window with it.
    handled = false;
    Click(link.X, link.Y);
    EXPECT_EQ(viewer->CurrentFile(), ExpandFileName("other.htm"));
    EXPECT_EQ(form->ActiveControl(), viewer);
    EXPECT_EQ(GetFocus(), viewer->Handle());
}

TEST_F(ViewerMouseTest, HitTestsFollowTheSidewaysScroll) {
    viewer->LoadFromString("<pre>" + std::string(200, '-') + " rightword " + std::string(100, '-') + "</pre>" + Lines(20),
                           "");
    int x = 0, y = 0;
    ASSERT_TRUE(viewer->Document()->CursorToXY(nullptr, PosOf("rightword"), x, y));
    // A 200-dash preformatted line puts "rightword" far right; scrolling sideways to 100 pixels
    // before it keeps the word inside the pane.
    viewer->SetHScrollPos(x - 100);
    ASSERT_EQ(viewer->GetHScrollPos(), x - 100);
    const TPoint p = PointOf(PosOf("rightword") + 2);
    ASSERT_GT(p.X, 0);
    ASSERT_LT(p.X, panel->Width());
    Send(panel, WM_LBUTTONDBLCLK, MK_LBUTTON, At(p.X, p.Y));
    EXPECT_EQ(SelStart(), PosOf("rightword"));
    // 9 is the length of "rightword".
    EXPECT_EQ(SelEnd(), PosOf("rightword") + 9);
}

// A graphic control whose button-up handler raises still gives the mouse back.
TEST_F(ViewerMouseTest, CaptureIsReleasedWhenAMouseUpHandlerRaises) {
    // A graphic control has no window, so the form receives its mouse messages and takes capture
    // on the press.
    auto* spot = new TGraphicControl(form.get());
    spot->SetParent(form.get());
    spot->SetBounds(500, 10, 50, 50);
    spot->OnMouseUp = [](TObject*, TMouseButton, TShiftState, int, int) { throw std::runtime_error("up"); };
    SendMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(510, 20));
    EXPECT_EQ(GetCapture(), form->Handle());
    SendMessageW(form->Handle(), WM_LBUTTONUP, 0, At(510, 20));
    EXPECT_EQ(GetCapture(), nullptr);
    // The exception is reported in a message box instead of leaving SendMessageW.
    EXPECT_EQ(testing_support::ShownMessageBoxes().size(), 1u);

    // The viewer's pane too.
    viewer->LoadFromString(Lines(5), "");
    viewer->OnMouseUp = [](TObject*, TMouseButton, TShiftState, int, int) { throw std::runtime_error("up"); };
    Send(panel, WM_LBUTTONDOWN, MK_LBUTTON, At(20, 20));
    EXPECT_EQ(GetCapture(), panel->Handle());
    Send(panel, WM_LBUTTONUP, 0, At(20, 20));
    EXPECT_EQ(GetCapture(), nullptr);
    // A second box, from the pane's handler.
    EXPECT_EQ(testing_support::ShownMessageBoxes().size(), 2u);
}

// ---- visited links

TEST_F(ViewerLinkTest, VisitedListOrderCapAndCase) {
    // A cap of 3 links, newest first.
    viewer->SetVisitedMaxCount(3);
    const std::string page = ExpandFileName("page.htm");
    for (const char* link : {"a", "b", "c"}) viewer->AddVisitedLink(link);
    viewer->AddVisitedLink("A");  // case ignored: the entry moves to the front
    EXPECT_EQ(viewer->VisitedLinks(), (std::vector<std::string>{"A", "c", "b"}));
    viewer->AddVisitedLink("a");  // already in front: nothing
    EXPECT_EQ(viewer->VisitedLinks(), (std::vector<std::string>{"A", "c", "b"}));
    viewer->AddVisitedLink("d");
    // "d" enters in front and pushes the oldest, "b", out.
    EXPECT_EQ(viewer->VisitedLinks(), (std::vector<std::string>{"d", "A", "c"}));
    viewer->SetVisitedMaxCount(2);
    // Lowering the cap drops entries from the back.
    EXPECT_EQ(viewer->VisitedLinks(), (std::vector<std::string>{"d", "A"}));

    // Adding the link's full target in other letters marks it.
    TFontObj* run = viewer->Document()->LinkRuns.at(0);
    EXPECT_FALSE(run->IsVisited);
    // The run's target is page.htm's full path plus "#target"; in upper case it still marks the
    // run.
    viewer->AddVisitedLink(UpperCase(page) + "#target");
    EXPECT_TRUE(run->IsVisited);
    // A reload finds it again; a zero count forgets every link.
    viewer->LoadFromFile("other.htm");
    viewer->LoadFromFile("page.htm");
    EXPECT_TRUE(viewer->Document()->LinkRuns.at(0)->IsVisited);
    // A negative cap is read as 0, which empties the list and clears every mark; following a link
    // then adds nothing.
    viewer->SetVisitedMaxCount(-4);
    EXPECT_EQ(viewer->VisitedMaxCount(), 0);
    EXPECT_TRUE(viewer->VisitedLinks().empty());
    EXPECT_FALSE(viewer->Document()->LinkRuns.at(0)->IsVisited);
    Follow("#target");
    EXPECT_FALSE(viewer->Document()->LinkRuns.at(0)->IsVisited);
    EXPECT_TRUE(viewer->VisitedLinks().empty());
}

// ---- hover

TEST_F(ViewerLinkTest, HoverOnAndOffALinkAndTheTimer) {
    // Fake pointer, so the hover timer reads the test's window and not the real cursor.
    FakePointer pointer;
    std::vector<std::string> covered;
    viewer->OnHotSpotCovered = [&](TObject*, const std::string& url) { covered.push_back(url); };
    const TPoint link = PointOf(PosOf("down") + 1);
    const TPoint text = PointOf(PosOf("Line 3"));
    Send(panel, WM_MOUSEMOVE, 0, At(link.X, link.Y));
    // A second move within the same link makes no second report.
    Send(panel, WM_MOUSEMOVE, 0, At(link.X + 1, link.Y));
    EXPECT_EQ(panel->Cursor(), HandCursor);
    Send(panel, WM_MOUSEMOVE, 0, At(text.X, text.Y));
    EXPECT_NE(panel->Cursor(), HandCursor);
    // One report on entering the link and an empty URL on leaving it.
    EXPECT_EQ(covered, (std::vector<std::string>{"#target", ""}));

    // Back on the link, then the pointer leaves the pane without a move
    // message: the timer notices.
    covered.clear();
    // The pointer counts as over the pane, so the timer has nothing to report during the next 500
    // ms.
    pointer.Window = panel->Handle();
    Send(panel, WM_MOUSEMOVE, 0, At(link.X, link.Y));
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 500) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
    }
    EXPECT_EQ(covered, (std::vector<std::string>{"#target"}));  // still over the pane
    // No window under the pointer: the next timer tick reports the leave.
    pointer.Window = nullptr;
    EXPECT_TRUE(testing_support::WaitUntil("the leave noticed", [&] { return covered.size() >= 2; }));
    EXPECT_EQ(covered, (std::vector<std::string>{"#target", ""}));
    EXPECT_TRUE(viewer->HoverURL().empty());
}

TEST_F(ViewerLinkTest, ClearingThePageStopsTheHoverTimer) {
    FakePointer pointer;
    std::vector<std::string> covered;
    viewer->OnHotSpotCovered = [&](TObject*, const std::string& url) { covered.push_back(url); };
    const TPoint link = PointOf(PosOf("down") + 1);
    pointer.Window = panel->Handle();
    Send(panel, WM_MOUSEMOVE, 0, At(link.X, link.Y));
    ASSERT_EQ(covered, (std::vector<std::string>{"#target"}));
    // Cleared while the pointer is on the link, so the timer has to stop with the page.
    viewer->Clear();
    // The pointer leaves; no tick reports leaving a link of the page gone.
    pointer.Window = nullptr;
    const DWORD start = GetTickCount();
    // 700 ms of real messages give any timer left running time to tick.
    while (GetTickCount() - start < 700) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
    }
    EXPECT_EQ(covered, (std::vector<std::string>{"#target"}));
}

// No fakes here: the real cursor is moved onto the link and the hover timer reads the system's
// pointer.
TEST_F(ViewerLinkTest, HoverTimerWithTheRealPointer) {
    std::vector<std::string> covered;
    viewer->OnHotSpotCovered = [&](TObject*, const std::string& url) { covered.push_back(url); };
    const TPoint link = PointOf(PosOf("down") + 1);
    const TPoint onScreen = panel->ClientToScreen(link);
    ASSERT_TRUE(SetCursorPos(onScreen.X, onScreen.Y));
    Send(panel, WM_MOUSEMOVE, 0, At(link.X, link.Y));
    auto pumpFor = [&](DWORD ms) {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            Pump();
        }
    };
    // 450 ms over the link must keep the hover.
    pumpFor(450);
    EXPECT_EQ(viewer->HoverURL(), "#target");
    // Back to the fixture's resting point off the form; the timer should then clear the hover URL.
    SetCursorPos(1270, 1010);
    EXPECT_TRUE(testing_support::WaitUntil("the leave noticed", [&] { return viewer->HoverURL().empty(); }));
    ASSERT_FALSE(covered.empty());
    EXPECT_EQ(covered.front(), "#target");
    EXPECT_EQ(covered.back(), "");
}

// ---- right click

TEST_F(ViewerLinkTest, RightClickParametersAndARaisingHandler) {
    // The handler receives the URL, the word under the click and the image, which is null on a
    // text link.
    const TPoint link = PointOf(PosOf("down") + 1);
    std::string url;
    std::wstring word;
    viewer->OnRightClick = [&](TObject*, TPageViewer::TRightClickParameters* p) {
        url = p->URL;
        word = p->ClickWord;
        EXPECT_EQ(p->Image, nullptr);
    };
    Send(panel, WM_RBUTTONDOWN, MK_RBUTTON, At(link.X, link.Y));
    Send(panel, WM_RBUTTONUP, 0, At(link.X, link.Y));
    EXPECT_EQ(url, "#target");
    EXPECT_EQ(word, L"down");

    // Perform calls the window procedure directly, so the handler's exception comes through to the
    // caller.
    viewer->OnRightClick = [&](TObject*, TPageViewer::TRightClickParameters*) { throw std::runtime_error("boom"); };
    EXPECT_THROW(panel->Perform(WM_RBUTTONUP, 0, At(link.X, link.Y)), std::runtime_error);
    // The viewer's timer component must still be enabled after the exception.
    TTimer* timer = nullptr;
    for (int i = 0; i < viewer->ComponentCount(); ++i)
        if (auto* t = dynamic_cast<TTimer*>(viewer->Components(i))) timer = t;
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->Enabled());
}

// ---- keys and the wheel

TEST_F(ViewerMouseTest, ScrollingKeysAndTheirLimits) {
    // A 1500-pixel table makes the page scroll sideways, and 100 lines make it tall.
    viewer->LoadFromString("<table width=1500><tr><td>wide</td></tr></table>" + Lines(100), "");
    // A page step is the panel height less 16, one line.
    const int page = panel->Height() - 16;
    const int range = viewer->GetScrollBarRange();
    ASSERT_GT(range, 3 * page);
    // Start position and expected result per key: VK_PRIOR from page+5 goes to 5 and from 5 stops
    // at 0, VK_UP from 40 goes to 24, VK_NEXT from range-3 stops at range, VK_TAB does not scroll.
    struct Case {
        WORD key;
        int from;
        int to;
    } cases[] = {
        {VK_NEXT, 0, page},       {VK_PRIOR, page + 5, 5}, {VK_PRIOR, 5, 0},   {VK_DOWN, 0, 16},
        {VK_UP, 40, 24},          {VK_UP, 10, 0},          {VK_HOME, 300, 0},  {VK_END, 0, range},
        {VK_NEXT, range - 3, range}, {VK_DOWN, range, range}, {VK_TAB, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " from " << c.from);
        viewer->ScrollTo(c.from);
        // Keys go to the viewer itself, not to the panel.
        Send(viewer, WM_KEYDOWN, c.key, 0);
        EXPECT_EQ(viewer->GetScrollPos(), c.to);
    }
    viewer->SetHScrollPos(0);
    Send(viewer, WM_KEYDOWN, VK_RIGHT, 0);
    // One right arrow moves 15 pixels sideways; two lefts from 15 stop at 0.
    EXPECT_EQ(viewer->GetHScrollPos(), 15);
    Send(viewer, WM_KEYDOWN, VK_LEFT, 0);
    Send(viewer, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(viewer->GetHScrollPos(), 0);

    // A page shorter and narrower than the pane never moves.
    viewer->LoadFromString("<p>short</p>", "");
    for (WORD key : {VK_END, VK_NEXT, VK_DOWN, VK_RIGHT}) {
        Send(viewer, WM_KEYDOWN, key, 0);
        EXPECT_EQ(viewer->GetScrollPos(), 0) << key;
        EXPECT_EQ(viewer->GetHScrollPos(), 0) << key;
    }
}

TEST_F(ViewerMouseTest, WheelLines) {
    FakePointer pointer;
    viewer->LoadFromString(Lines(100), "");
    // Setting, delta, movement: with 3 lines one notch (-120) moves 3 x 16 = 48; 1 line and two
    // notches move 16; 0 or -1 moves 60 per notch; delta 7 with 0 lines gives 60 x 7 / 120 = 3.5,
    // kept as 3 upwards.
    struct Case {
        int lines;
        int delta;
        int moved;
    } cases[] = {
        {3, -120, 48}, {3, 120, -48}, {1, -240, 16}, {0, -120, 60}, {0, 120, -60}, {-1, -120, 60}, {0, 7, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, delta " << c.delta);
        pointer.WheelLines = c.lines;
        viewer->ScrollTo(200);
        Send(viewer, WM_MOUSEWHEEL, MAKEWPARAM(0, c.delta), 0);
        EXPECT_EQ(viewer->GetScrollPos(), 200 + c.moved);
    }
    // A handler that takes the wheel leaves the page where it is.
    viewer->OnMouseWheel = [](TObject*, TShiftState, int, TPoint, bool& handled) { handled = true; };
    Send(viewer, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    // 200 - 3 is where the delta-7 case left the page; the handled wheel moves nothing.
    EXPECT_EQ(viewer->GetScrollPos(), 200 - 3);
}

TEST_F(ViewerMouseTest, RealWheelSettingMovesThreeLines) {
    viewer->LoadFromString(Lines(100), "");
    viewer->SetFocus();
    UINT lines = 0;
    // The system setting is read, so the expectation holds wherever it is not three.
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const int before = viewer->GetScrollPos();
    Send(viewer, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    // 16 pixels per line.
    EXPECT_EQ(viewer->GetScrollPos() - before, static_cast<int>(lines) * 16);
}

TEST_F(ViewerMouseTest, ArrowsReachTheViewerInADialog) {
    viewer->LoadFromString(Lines(100), "");
    // Registering the form as a modeless dialog makes dialog navigation run on its messages; the
    // guard removes it at scope exit, even when an assertion returns early.
    Application->AddModelessDialog(form->Handle());
    struct Remove {
        HWND Wnd;
        ~Remove() { Application->RemoveModelessDialog(Wnd); }
    } remove{form->Handle()};
    viewer->SetFocus();
    Pump();
    ASSERT_EQ(GetFocus(), viewer->Handle());
    // Posted, not sent, so the arrow passes through the application's message loop and its dialog
    // handling.
    PostMessageW(viewer->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    Pump();
    EXPECT_EQ(viewer->GetScrollPos(), 16);
}

// ---- panning and the auto-scroll loop

TEST_F(ViewerMouseTest, DragAboveThePaneScrollsEachStepAndGrowsTheSelection) {
    FakePointer pointer;
    // With the viewer's handle the fake clock can cancel a loop that runs away.
    pointer.Viewer = viewer->Handle();
    viewer->LoadFromString(Lines(200), "");
    // 10 and 20 pixels above the pane; the expected step grows from 16 to 128 with the distance.
    for (int above : {10, 20}) {
        SCOPED_TRACE(above);
        viewer->ScrollTo(2000);
        const TPoint start = PointOf(PosOf("Line 120"));
        Send(panel, WM_LBUTTONDOWN, MK_LBUTTON, At(start.X, start.Y));
        const int firstSelected = SelStart();
        // The pointer is held above the pane in screen coordinates, where the loop reads it.
        pointer.Screen = ScreenOfViewer(start.X, -above);
        std::vector<std::pair<unsigned, int>> steps;  // time, position
        int last = viewer->GetScrollPos();
        pointer.Waits = 0;
        // Records each scroll change with its fake time, and after four steps moves the pointer
        // back into the pane so the scrolling stops.
        pointer.OnWait = [&] {
            if (viewer->GetScrollPos() != last) {
                last = viewer->GetScrollPos();
                steps.push_back({pointer.Now, last});
            }
            if (steps.size() == 4) pointer.Screen = ScreenOfViewer(start.X, 50);
        };
        // The move above the pane starts the auto-scroll loop, which the viewer posts and the Pump
        // below runs.
        Send(panel, WM_MOUSEMOVE, MK_LBUTTON, At(start.X, -above - 1));
        Pump();  // runs the posted loop
        pointer.OnWait = nullptr;
        Send(panel, WM_LBUTTONUP, 0, At(start.X, 50));
        ASSERT_GE(steps.size(), 4u);
        // From 2000 the steps land at 1984, 1968 and so on for 10 above, and at 1872, 1744 and so
        // on for 20 above.
        const int each = above == 10 ? 16 : 128;
        int position = 2000;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(steps[i].second, position - each * static_cast<int>(i + 1));
            if (i > 0) {
                // More than 100 fake milliseconds between steps: the loop paces itself by waiting.
                EXPECT_GT(steps[i].first - steps[i - 1].first, 100u);
            }
        }
        // The selection grew upwards from the press point.
        EXPECT_LT(SelStart(), firstSelected);
        // Far below the 500 waits at which the fake clock cancels, so the loop ended by itself.
        EXPECT_LT(pointer.Waits, 100);
    }
}

TEST_F(ViewerMouseTest, MiddleButtonPansSlowAndFastUntilAKey) {
    FakePointer pointer;
    pointer.Viewer = viewer->Handle();
    viewer->LoadFromString(Lines(200), "");
    // Pointer offset from the press point, scroll per step and cursor during panning: 30 pixels
    // step 8, 70 step 32, negative offsets scroll up.
    struct Case {
        int offset;
        int step;
        TCursor cursor;
    } cases[] = {{30, 8, DownOnlyCursor}, {70, 32, DownOnlyCursor}, {-30, -8, UpOnlyCursor}, {-70, -32, UpOnlyCursor}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        viewer->ScrollTo(1000);
        const int y = 150;
        Send(panel, WM_MBUTTONDOWN, MK_MBUTTON, At(100, y));
        Send(panel, WM_MBUTTONUP, 0, At(100, y));  // no movement: panning stays on
        EXPECT_EQ(panel->Cursor(), UpDownCursor);
        // ScreenOfViewer maps from viewer coordinates, so the press y gets the panel's top inside
        // the viewer added.
        const int originInViewer = y + panel->Top();
        pointer.Screen = ScreenOfViewer(100, originInViewer + c.offset);
        std::vector<int> positions;
        TCursor during = crDefault;
        pointer.OnWait = [&] {
            if (positions.empty() || positions.back() != viewer->GetScrollPos())
                positions.push_back(viewer->GetScrollPos());
            during = panel->Cursor();
            // After three distinct positions a Shift key-down is posted to end panning.
            if (positions.size() == 3) PostMessageW(viewer->Handle(), WM_KEYDOWN, VK_SHIFT, 0);
        };
        Send(panel, WM_MOUSEMOVE, 0, At(100, y + c.offset));
        Pump();
        pointer.OnWait = nullptr;
        ASSERT_GE(positions.size(), 3u);
        // The first change is one step from 1000 and the third three steps, e.g. 1008 and 1024 for
        // an offset of 30.
        EXPECT_EQ(positions[0], 1000 + c.step);
        EXPECT_EQ(positions[2], 1000 + 3 * c.step);
        EXPECT_EQ(during, c.cursor);
        // The key ended panning: the pane is back to its own cursor.
        EXPECT_EQ(panel->Cursor(), viewer->Cursor());
        const int after = viewer->GetScrollPos();
        // A move after the key must not start panning again.
        Send(panel, WM_MOUSEMOVE, 0, At(100, y + c.offset));
        Pump();
        EXPECT_EQ(viewer->GetScrollPos(), after);
    }
    // The next press ends panning and does nothing else.
    Send(panel, WM_MBUTTONDOWN, MK_MBUTTON, At(100, 100));
    Send(panel, WM_MBUTTONUP, 0, At(100, 100));
    // The middle press ended panning, so this left drag must leave the selection end where it was.
    const int selEnd = SelEnd();
    Send(panel, WM_LBUTTONDOWN, MK_LBUTTON, At(30, 30));
    EXPECT_EQ(panel->Cursor(), viewer->Cursor());
    Send(panel, WM_MOUSEMOVE, MK_LBUTTON, At(30, 120));
    Send(panel, WM_LBUTTONUP, 0, At(30, 120));
    EXPECT_EQ(SelEnd(), selEnd);
}

TEST_F(ViewerMouseTest, TheLoopEndsOnCancelModeFocusLossAndQuit) {
    FakePointer pointer;
    pointer.Viewer = viewer->Handle();
    viewer->LoadFromString(Lines(200), "");
    // An edit box that takes the focus in the FocusLoss case.
    auto* other = new TEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(450, 10, 100, 24);
    enum How { CancelMode, FocusLoss, Quit };
    for (How how : {CancelMode, FocusLoss, Quit}) {
        SCOPED_TRACE(how);
        const bool quit = how == Quit;
        viewer->SetFocus();
        viewer->ScrollTo(2000);
        const TPoint start = PointOf(PosOf("Line 120"));
        Send(panel, WM_LBUTTONDOWN, MK_LBUTTON, At(start.X, start.Y));
        pointer.Screen = ScreenOfViewer(start.X, -5);
        pointer.Waits = 0;
        // On the second wait one way of stopping is set off: a quit message, a focus change, or
        // WM_CANCELMODE to the panel.
        pointer.OnWait = [&] {
            if (pointer.Waits != 2) return;
            if (how == Quit)
                PostQuitMessage(7);
            else if (how == FocusLoss)
                other->SetFocus();
            else
                PostMessageW(panel->Handle(), WM_CANCELMODE, 0, 0);
        };
        Send(panel, WM_MOUSEMOVE, MK_LBUTTON, At(start.X, -6));  // posts the loop's message
        // Run by hand: a pump of the application's own would take the quit.
        MSG loop;
        // The loop's message is taken from the viewer's queue and dispatched here, so a quit
        // posted inside it stays queued for the check below.
        ASSERT_TRUE(PeekMessageW(&loop, viewer->Handle(), WM_USER + 102, WM_USER + 102, PM_REMOVE));
        DispatchMessageW(&loop);
        pointer.OnWait = nullptr;
        // Between 2 and 9 waits: the loop ran until the stop and ended soon after it.
        EXPECT_GE(pointer.Waits, 2);
        EXPECT_LT(pointer.Waits, 10);
        MSG msg;
        if (quit) {
            // The quit must still be queued with its code 7, so an outer message loop would see
            // it.
            ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
            EXPECT_EQ(msg.wParam, 7u);
            // Releases the button, so the next case starts without a press held.
            Send(panel, WM_LBUTTONUP, 0, At(start.X, 50));
        } else {
            // The drag is over: moving back over the page selects nothing more.
            const int end = SelEnd();
            Send(panel, WM_MOUSEMOVE, MK_LBUTTON, At(start.X, 60));
            EXPECT_EQ(SelEnd(), end);
        }
    }
}

TEST_F(ViewerMouseTest, ClosingTheFormInsideTheLoopNeitherCrashesNorHangs) {
    FakePointer pointer;
    pointer.Viewer = viewer->Handle();
    viewer->LoadFromString(Lines(200), "");
    viewer->ScrollTo(2000);
    const TPoint start = PointOf(PosOf("Line 120"));
    Send(panel, WM_LBUTTONDOWN, MK_LBUTTON, At(start.X, start.Y));
    pointer.Screen = ScreenOfViewer(start.X, -5);
    // The form leaves owned_ptr, so closing it with caFree can free it, and the viewer with it,
    // while the loop runs.
    TForm* doomed = form.release();
    doomed->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    // A real timer closes the form after 20 ms from inside the running loop, disabling itself
    // first so it fires once.
    TTimer closer(nullptr);
    closer.SetInterval(20);
    closer.SetOnTimer([&](TObject*) {
        closer.SetEnabled(false);
        doomed->Close();
    });
    closer.SetEnabled(true);
    // Posting the loop's message starts the auto-scroll with the pointer held above the pane.
    PostMessageW(viewer->Handle(), WM_USER + 102, 0, 0);
    const DWORD begin = GetTickCount();
    // 300 ms of pumping runs the loop, the close and the frees.
    while (GetTickCount() - begin < 300) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        Pump();
    }
    // Fewer than 400 waits: the loop did not run on to the fake clock's own stop at 500.
    EXPECT_LT(pointer.Waits, 400);
    // The timer fired, so the form was closed during the test.
    EXPECT_FALSE(closer.Enabled());
}

}  // namespace
