// The viewer's printing members.
#include <gtest/gtest.h>

#include <functional>

#include "framework/application.h"
#include "framework/bitmap.h"
#include "framework/forms.h"
#include "framework/metafile.h"
#include "framework/streams.h"
#include "framework/sysutils.h"
#include "viewer/document_printing.h"
#include "viewer/metafile_printer.h"
#include "html/font_obj.h"
#include "html/image_cache.h"
#include "viewer/frame_viewer.h"
#include "viewer/page_viewer.h"
#include "viewer/test_print_support.h"
#include "support/test_support.h"

using namespace print_test;

namespace {

// Panel-create handler for the last two tests: it keeps each panel's position and fixes its size
// at 40 by 20, so every panel takes the same space on each print run.
void SizePanel(TObject*, const std::string&, const std::string&, const std::string&, TWinControl* panel) {
    panel->SetBounds(panel->Left(), panel->Top(), 40, 20);
}

// Panel-print handler that fills the whole bitmap with one colour, so a printed panel comes out
// the same on every run and pages can be compared exactly.
void PrintPanel(TObject*, TWinControl*, TBitmap* bitmap) {
    bitmap->Canvas()->Brush()->SetColor(0x0000FF);
    bitmap->Canvas()->FillRect(TRect{0, 0, bitmap->Width(), bitmap->Height()});
}

// Three pages of every kind of control, and panels.
std::string FormPage() {
    std::string form = "<title>Form</title><form>";
    // 80 paragraphs give the tests that use this page at least three printed pages. Each panel
    // gets its own name, p0 to p79.
    for (int i = 0; i < 80; ++i)
        form += "<p>Host <input name=h value=kabinet-214> <select name=s><option>one<option selected>two</select>"
                " <input type=radio name=r checked> <input type=checkbox checked> <textarea rows=2>note</textarea>"
                " <input type=reset value=Back> <panel name=p" + std::to_string(i) + "></p>";
    return form + "</form>";
}

class ViewerPrintTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the printer scope exists before the viewer. They
    // are destroyed in reverse, so the viewer goes before its parent form and the printer scope.
    ViewerPrintTest() : printer(A4(100)), form(new TForm(nullptr)) {
        form->SetBounds(0, 0, 640, 480);
        viewer.reset(new TPageViewer(nullptr));
        viewer->SetParent(form.get());
        viewer->SetBounds(0, 0, 600, 400);
        viewer->DefFontName = "Arial";
        // 120 numbered lines fill at least two pages, which the counting and header tests rely on.
        viewer->LoadFromString("<title>Printed page</title>" + NumberedLines(120), "");
    }
    TBitmapPrinterScope printer;
    owned_ptr<TForm> form;
    owned_ptr<TPageViewer> viewer;
};

TEST_F(ViewerPrintTest, CountingPagesMatchesPrintingAndKeepsThePageHandler) {
    std::vector<int> events;
    viewer->OnPageEvent = [&](TObject*, int page, bool&) { events.push_back(page); };
    // Counting pages must not fire the page event, and the handler must still be set after the
    // count.
    const int counted = viewer->NumPrinterPages();
    EXPECT_GE(counted, 2);
    EXPECT_TRUE(events.empty()) << "counting is not printing";
    ASSERT_TRUE(viewer->OnPageEvent) << "the handler is back";

    // 9999 is above any page count here, so the whole document prints.
    viewer->Print(1, 9999);
    EXPECT_EQ(static_cast<int>(printer.Device.Pages.size()), counted);
    EXPECT_EQ(viewer->PrintedPageCount, counted);
    // The handler's first call carries 0 and its last carries the page count, so one event comes
    // before page 1 is printed.
    EXPECT_EQ(events.front(), 0);
    EXPECT_EQ(events.back(), counted);
    // The job's title is taken from the document's title element.
    EXPECT_EQ(printer.Device.Title, L"Printed page");

    TMetaFilePrinter preview(nullptr);
    // A preview must produce as many pages as counting and printing, and report that number both
    // from the call and from the preview.
    EXPECT_EQ(viewer->PrintPreview(&preview), counted);
    EXPECT_EQ(preview.GetPageNum(), counted);
}

// A panel prints through the host: the printed copy has no window of its
// own, and the host is handed the viewer and the panel it filled.
TEST_F(ViewerPrintTest, APanelIsPrintedByTheHostFromTheViewersOwnPanel) {
    TWinControl* created = nullptr;
    viewer->SetOnPanelCreate([&](TObject*, const std::string&, const std::string&, const std::string&,
                                 TWinControl* panel) {
        created = panel;
        // A fixed 80 by 50 size sets the smallest amount of fill colour the printed page must
        // show.
        panel->SetBounds(panel->Left(), panel->Top(), 80, 50);
    });
    std::vector<std::pair<TObject*, TWinControl*>> printed;
    viewer->SetOnPanelPrint([&](TObject* sender, TWinControl* panel, TBitmap* bitmap) {
        printed.emplace_back(sender, panel);
        bitmap->Canvas()->Brush()->SetColor(0x0000FF);
        bitmap->Canvas()->FillRect(TRect{0, 0, bitmap->Width(), bitmap->Height()});
    });
    viewer->LoadFromString("<p>before <panel name=chart> after", "");
    ASSERT_NE(created, nullptr);
    viewer->Print(1, 9999);
    ASSERT_EQ(printed.size(), 1u);
    // The host is called with the viewer as the sender and the same panel the create handler saw,
    // not a copy made for the job.
    EXPECT_EQ(printed[0].first, viewer.get());
    EXPECT_EQ(printed[0].second, created);
    ASSERT_EQ(printer.Device.Pages.size(), 1u);
    const TPage& page = printer.Device.Pages[0];
    int red = 0;
    for (int y = 0; y < page.Height; ++y)
        for (int x = 0; x < page.Width; ++x) red += page.Pixel(x, y) == 0x0000FF;
    // The threshold is half the panel's area, so more than 2000 pixels must carry the fill colour.
    EXPECT_GT(red, 80 * 50 / 2);
}

TEST_F(ViewerPrintTest, HTMLHeaderIsLoadedIntoAHiddenBandViewerAndPrintedAboveThePage) {
    std::vector<std::pair<int, bool>> asked;
    // The band viewer passed to the handler must be hidden and share the viewer's default font.
    // Each call loads a header that names its page, so every page gets its own band.
    viewer->OnPrintHTMLHeader = [&](TObject* sender, TPageViewer* band, int page, bool last, int&, int&,
                                    bool&) {
        EXPECT_EQ(sender, viewer.get());
        EXPECT_FALSE(band->Visible());
        EXPECT_EQ(band->DefFontName, "Arial");
        asked.emplace_back(page, last);
        band->LoadFromString("<p><b>HEADER " + std::to_string(page) + "</b></p>", "");
    };
    viewer->Print(1, 9999);
    const int pages = static_cast<int>(printer.Device.Pages.size());
    ASSERT_GE(pages, 2);
    ASSERT_EQ(static_cast<int>(asked.size()), pages);
    // The first call is for page 1 and is not the last one. The final call is for the last page
    // and is marked last.
    EXPECT_EQ(asked.front(), std::make_pair(1, false));
    EXPECT_EQ(asked.back(), std::make_pair(pages, true));
    // The page margins are worked out again from the device values, to find the band above the top
    // margin where the header should print.
    const TPageGeometry g = ComputePageGeometry(printer.Device.Values, {}, 96, 1.0).value();
    for (const TPage& page : printer.Device.Pages) {
        auto runs = page.InkRuns(0, g.MarginTop - 1, 0, page.Width);
        ASSERT_FALSE(runs.empty()) << "the header's ink";
        // The last ink in the margin band must end in the band's lower half. With a top margin of
        // 100 rows, that means below row 50.
        EXPECT_GT(runs.back().second, g.MarginTop / 2) << "the header sits on the page rectangle";
    }
}

TEST_F(ViewerPrintTest, PicturesAndBackgroundsOfTheViewer) {
    viewer->SetColor(0x00C0FF);
    owned_ptr<TBitmap> bitmap(viewer->MakeBitmap(0, 400, 400, 100));
    ASSERT_TRUE(bitmap);
    // Pixel (399, 99) is the far corner of the area asked for. It must show the viewer's colour,
    // with the top byte masked off.
    EXPECT_EQ(bitmap->Canvas()->Pixels(399, 99) & 0xFFFFFF, 0x00C0FFu);
    owned_ptr<TMetafile> metafile(viewer->MakeMetaFile(0, 400, 400, 100));
    ASSERT_TRUE(metafile);
    // The oversized request must throw. The owned_ptr would free a bitmap if one were wrongly
    // returned.
    EXPECT_THROW(owned_ptr<TBitmap>(viewer->MakeBitmap(0, 400, 400, 4001)), EExcessiveSizeError);

    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(50, 50);
    // Only the rectangle given to the call is filled: (15, 15) lies inside it and (5, 5) lies
    // outside.
    viewer->DoBackground2(target.Canvas(), 10, 10, 20, 20, 0x0000FF);
    EXPECT_EQ(target.Canvas()->Pixels(15, 15) & 0xFFFFFF, 0x0000FFu);
    EXPECT_NE(target.Canvas()->Pixels(5, 5) & 0xFFFFFF, 0x0000FFu);
    // This overload paints with the viewer's own colour and covers the earlier unfilled point at
    // (5, 5).
    viewer->DoBackground1(target.Canvas(), 0, 50, 50, 300);
    EXPECT_EQ(target.Canvas()->Pixels(5, 5) & 0xFFFFFF, 0x00C0FFu);

    // A header or footer band is hidden and takes the viewer's default background and font size.
    owned_ptr<TPageViewer> band(viewer->CreateHeaderFooter());
    EXPECT_FALSE(band->Visible());
    EXPECT_EQ(band->DefBackground(), viewer->DefBackground());
    EXPECT_EQ(band->DefFontSize(), viewer->DefFontSize());
}

// A missing picture is printed as its frame with its caption inside, right of
// the icon and below the frame's top edge.
TEST_F(ViewerPrintTest, AMissingPicturePrintsItsCaptionInsideItsFrame) {
    viewer->LoadFromString("<img src=missing.png width=96 height=48 alt=Router>", "");
    viewer->Print(1, 1);
    ASSERT_EQ(printer.Device.Pages.size(), 1u);
    const TPage& page = printer.Device.Pages[0];
    const auto ink = page.InkRuns(0, page.Height, 0, page.Width);
    ASSERT_FALSE(ink.empty());
    // The topmost inked row and the first inked column on that row give the frame's top-left
    // corner.
    const int top = ink[0].first;
    int left = 0;
    while (left < page.Width && !page.Ink(left, top)) ++left;
    // The caption is looked for in rows 6 to 46 and columns 26 to 90 from that corner: inside the
    // 96 by 48 frame, below its top edge and right of the icon. Its ink must span at least 5 rows.
    const auto caption = page.InkRuns(top + 6, top + 46, left + 26, left + 90);
    ASSERT_FALSE(caption.empty()) << "no caption inside the frame at (" << left << "," << top << ")";
    EXPECT_GE(caption[0].second - caption[0].first, 5);
}

// A job prints in black and white by default: a radio button is outlined in
// black, as the greys of its sunken look would be lost on a one-colour
// printer. Only the job's copy of the page is told that it prints.
TEST_F(ViewerPrintTest, ARadioButtonPrintsInBlackAndWhite) {
    viewer->LoadFromString("<input type=radio name=r>", "");
    viewer->Print(1, 1);
    ASSERT_EQ(printer.Device.Pages.size(), 1u);
    const TPage& page = printer.Device.Pages[0];
    int black = 0, grey = 0;
    for (int y = 0; y < page.Height; ++y)
        for (int x = 0; x < page.Width; ++x) {
            const uint32_t p = page.Pixel(x, y);
            black += p == 0;
            // Any pixel that is neither pure black nor pure white counts as grey, and there must
            // be none.
            grey += p != 0 && p != 0xFFFFFF;
        }
    EXPECT_GT(black, 20);
    EXPECT_EQ(grey, 0);
}

// A page asked for while a job prints (the main window's poll, a link, the
// host's page event) would free the controls and panels the job still draws:
// it waits for the job, every page prints as without it, and the one asked
// for last shows after.
TEST_F(ViewerPrintTest, APageLoadedDuringTheJobShowsAfterItAndThePrintIsWhole) {
    // The file case reads next.htm, so it is written into a temporary working directory.
    testing_support::TempWorkDir dir;
    testing_support::WriteFileBytes("next.htm", "<title>From file</title><p>next");
    TStringBitmapList cache;
    viewer->SetOnPanelCreate(SizePanel);
    viewer->SetOnPanelPrint(PrintPanel);
    const std::string form = FormPage();
    viewer->LoadFromString(form, "");
    // An undisturbed print of the form page gives the pages every disturbed run must match.
    viewer->Print(1, 9999);
    const std::vector<TPage> expected = printer.Device.Pages;
    ASSERT_GE(expected.size(), 3u);

    // Each case gives the load run during the job and the title expected once the job ends. The
    // cache case loads nothing of its own, so the page loaded at page 1 stays last and its title
    // shows.
    const struct {
        const char* name;
        std::function<void()> load;
        const wchar_t* title;
    } cases[] = {
        // The main window's poll: the stream is gone when the call returns.
        {"stream", [&] {
             const std::string page = "<title>Chosen</title><p>chosen";
             // The stream lives only inside this lambda, so the viewer cannot read it after the
             // call returns.
             TReadOnlyMemoryStream stream(page.data(), static_cast<int64_t>(page.size()));
             viewer->LoadFromStream(&stream, "");
         }, L"Chosen"},
        {"file", [&] { viewer->LoadFromFile("next.htm"); }, L"From file"},
        {"clear", [&] { viewer->Clear(); }, L""},
        // A host handing the viewer a cache of its own: the job draws
        // pictures of the viewer's.
        {"cache", [&] { viewer->SetStringBitmapList(&cache); }, L"First"},
    };
    for (const auto& c : cases) {
        // The handler is cleared before the form is reloaded, so the reload cannot set off the
        // loads below.
        viewer->OnPageEvent = nullptr;
        viewer->LoadFromString(form, "");
        printer.Device.Pages.clear();
        viewer->OnPageEvent = [&](TObject*, int page, bool&) {
            // Page 1 asks for one page and page 2 for another, so the one asked for last must be
            // the one shown after the job.
            if (page == 1) viewer->LoadFromString("<title>First</title><p>first", "");
            if (page == 2) c.load();
        };
        viewer->Print(1, 9999);
        const auto& pages = printer.Device.Pages;
        ASSERT_EQ(pages.size(), expected.size()) << c.name;
        // Every page must match the undisturbed print, even though loads were asked for partway
        // through the job.
        for (size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(pages[i].Equals(expected[i])) << c.name << " page " << i;
        EXPECT_EQ(viewer->Title(), c.title) << c.name;
        // Once the later page shows, none of the form page's controls may remain.
        EXPECT_TRUE(viewer->Document()->AllFormControls.empty()) << c.name;
    }
    // The host's cache is set only after the job, so the job drew with the viewer's own pictures.
    EXPECT_EQ(viewer->Document()->CachedImages, &cache);
    // The viewer is freed here, before the local cache it now points to goes out of scope.
    viewer.reset();
}

// The frame-set viewer leaves the set whose page a job prints (cleared,
// another set loaded, a link of the printed page to the whole window): the
// set goes after the job, every page prints as without it, and the new set
// shows.
TEST_F(ViewerPrintTest, AFrameSetLeftDuringTheJobGoesAfterItAndThePrintIsWhole) {
    testing_support::TempWorkDir dir;
    // The printed page carries a link to other.htm that targets the whole window.
    testing_support::WriteFileBytes("printed.htm", FormPage() + "<p><a href=\"other.htm\" target=\"_top\">away</a>");
    testing_support::WriteFileBytes("other.htm", "<frameset cols=\"*,*\"><frame src=\"b.htm\"><frame src=\"b.htm\">"
                                                 "</frameset>");
    testing_support::WriteFileBytes("b.htm", "<p>b");
    owned_ptr<TFrameViewer> fv(new TFrameViewer(nullptr));
    fv->SetParent(form.get());
    fv->SetBounds(0, 0, 600, 400);
    fv->SetDefFontName("Arial");
    fv->SetOnPanelCreate(SizePanel);
    fv->SetOnPanelPrint(PrintPanel);
    // The frame viewer's window is created before loading, so frames are set up on the load.
    fv->HandleNeeded();
    fv->LoadFromFile("printed.htm");
    fv->Print(1, 9999);
    const std::vector<TPage> expected = printer.Device.Pages;
    ASSERT_GE(expected.size(), 3u);

    const struct {
        const char* name;
        std::function<void(TPageViewer* printed)> leave;
        const char* shown;
    } cases[] = {
        {"clear", [&](TPageViewer*) { fv->Clear(); }, ""},
        {"another set", [&](TPageViewer*) { fv->LoadFromFile("other.htm"); }, "other.htm"},
        {"link to the whole window", [&](TPageViewer* printed) {
             // A link click is imitated on the printed frame: the hover URL with a whole-window
             // target, then the link action.
             printed->SetHoverURL("other.htm", "_top");
             printed->UrlAction();
         }, "other.htm"},
    };
    for (const auto& c : cases) {
        fv->LoadFromFile("printed.htm");
        // Pending messages are handled so the frame set is laid out and its active viewer can be
        // found.
        Application->ProcessMessages();
        TPageViewer* printed = fv->GetActiveViewer();
        ASSERT_NE(printed, nullptr) << c.name;
        printer.Device.Pages.clear();
        // The handler is attached to the frame's own viewer, so the set is left from inside its
        // print job.
        printed->OnPageEvent = [&](TObject*, int page, bool&) {
            if (page == 2) c.leave(printed);
        };
        fv->Print(1, 9999);
        const auto& pages = printer.Device.Pages;
        ASSERT_EQ(pages.size(), expected.size()) << c.name;
        for (size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(pages[i].Equals(expected[i])) << c.name << " page " << i;
        // Messages are handled again so the change held back by the job now takes effect.
        Application->ProcessMessages();
        EXPECT_EQ(ExtractFileName(fv->GetCurrentFile()), c.shown) << c.name;
        // Only one frame set may remain live, so the set left during the job was freed after it.
        EXPECT_EQ(fv->LiveFrameSetCount(), 1) << c.name;
    }
}

}  // namespace
