/*
 * Prints, previews, counts the pages of, or renders to a metafile or bitmap a section list, with
 * at most one such job at a time. Each entry point copies the document, lays the copy out with a
 * text measurer scaled like the target's mapping, and walks pages. For each page it sets the
 * copy's Y offset, draws the background, content, white strips and header/footer bands, and moves
 * on to the page end the draw reported. A global flag and document pointer mark the running job,
 * and actions queued through AfterPrintJob run when that job's scope ends. The TPageViewer members
 * turn viewer properties into TPrintSettings and HTML band sources, and use the after-job queue to
 * defer loads into a document that is being printed.
 */
#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

#include "framework/application.h"
#include "framework/bitmap.h"
#include "framework/canvas.h"
#include "framework/cp1251.h"
#include "framework/forms.h"
#include "framework/graphics.h"
#include "framework/metafile.h"
#include "framework/printers.h"
#include "framework/win.h"
#include "html/font_obj.h"
#include "html/image_cache.h"
#include "html/section_list.h"
#include "html/text_measure.h"
#include "html/text_measure_gdi.h"
#include "viewer/document_printing.h"
#include "viewer/metafile_printer.h"
#include "viewer/page_viewer.h"
#include "viewer/vw_printer.h"

namespace {

// Message of the EExcessiveSizeError that PictureWanted throws when a requested picture is taller
// than kMaxPictureHeight.
const char kExcessiveHeight[] = "Vertical Height exceeds 4000";
constexpr int kMaxPictureHeight = 4000;
// Width and available height for the layout of HTML bands and pictures.
constexpr int kBandLayoutHeight = 300;
// Passed to Draw by DrawPicture in the slot where the page loops pass the page width.
constexpr int kPictureClipWidth = 6000;

// ---- one job at a time

bool gJobRunning = false;
// The document whose copy the running job draws: the copy shares its form
// controls and panels.
const TSectionList* gJobDocument = nullptr;

// Actions queued by AfterPrintJob while a job runs. It is a function-local static, so the list is
// constructed on first use.
std::vector<std::function<void()>>& PendingAfterJob() {
    static std::vector<std::function<void()>> actions;
    return actions;
}

// Marks a job as running for its lifetime, so Print, preview, count and picture calls made during
// it return early. On destruction it clears the marks first and only then runs what was queued.
class TJobScope {
public:
    explicit TJobScope(const TSectionList& document) {
        gJobRunning = true;
        gJobDocument = &document;
    }
    ~TJobScope() {
        gJobRunning = false;
        gJobDocument = nullptr;
        // The queue is taken whole into a local list, and the flags are already cleared. An action
        // that calls AfterPrintJob therefore runs its new action at once instead of growing the
        // list being iterated.
        std::vector<std::function<void()>> actions;
        actions.swap(PendingAfterJob());
        // An action that throws is dropped, so the remaining actions still run and the destructor
        // never throws.
        for (auto& action : actions) try {
                action();
            } catch (...) {
            }
    }
    TJobScope(const TJobScope&) = delete;
    TJobScope& operator=(const TJobScope&) = delete;
};

// ---- device values and mapping

TPrintDeviceValues ReadDeviceValues(HDC dc) {
    // Resolution, printable area, and physical paper size and offset of the printer DC, all read
    // through the printer device's Caps.
    TPrinterDevice& device = PrinterDevice();
    TPrintDeviceValues v;
    v.PixelsPerInchX = device.Caps(dc, LOGPIXELSX);
    v.PixelsPerInchY = device.Caps(dc, LOGPIXELSY);
    v.PageWidth = device.Caps(dc, HORZRES);
    v.PageHeight = device.Caps(dc, VERTRES);
    v.PhysicalWidth = device.Caps(dc, PHYSICALWIDTH);
    v.PhysicalHeight = device.Caps(dc, PHYSICALHEIGHT);
    v.PhysicalOffsetX = device.Caps(dc, PHYSICALOFFSETX);
    v.PhysicalOffsetY = device.Caps(dc, PHYSICALOFFSETY);
    return v;
}

// When ComputePageGeometry gives no geometry for these device values, margins, screen resolution
// and scale, the case is raised as EPrinter(SInvalidPrinter), so callers never continue with a
// missing geometry.
TPageGeometry GeometryOrRefuse(const TPrintDeviceValues& values, const TPrintSettings& settings) {
    std::optional<TPageGeometry> g =
        ComputePageGeometry(values, settings.Margins, ScreenPixelsPerInch(), settings.Scale);
    if (!g) throw EPrinter(SInvalidPrinter);
    return *g;
}

// One logical unit is one screen pixel at print scale 1.
void SetPageMapping(HDC dc, const TPageGeometry& g, const TPrintDeviceValues& v) {
    // LogicalPerInch window units map to one device inch. For example, with LogicalPerInch 96 on a
    // 600 dpi device, 96 logical units cover 600 device pixels, so one unit is 6.25 pixels.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, g.LogicalPerInch, g.LogicalPerInch, nullptr);
    SetViewportExtEx(dc, v.PixelsPerInchX, v.PixelsPerInchY, nullptr);
}

// Text is measured in the very mapping it is drawn in, so lines laid out for
// paper end where the paper's glyphs end.
std::unique_ptr<TTableMeasurer> MakePageMeasurer(HDC dc, const TPageGeometry& g, const TPrintDeviceValues& v) {
    // The glyph source gets the same logical-to-device ratio that SetPageMapping puts on the DC.
    auto source = std::make_unique<TGdiGlyphSource>(dc);
    source->SetLogicalScale(g.LogicalPerInch, v.PixelsPerInchX, v.PixelsPerInchY);
    return std::make_unique<TTableMeasurer>(std::move(source));
}

// A viewer counts its pages again at every change of its page setup: a
// count or preview for the same printer and scale as the last one measures
// with the fonts and advance tables that one made, which cost a short
// article more than its whole layout.
TTableMeasurer& RecordingMeasurer(HDC printer, const TPageGeometry& g, const TPrintDeviceValues& v) {
    // Key of the cached measurer: the printer DC, the selected printer index, the logical scale
    // and both device resolutions.
    struct TCached {
        HDC DC = nullptr;
        int PrinterIndex = -1, LogicalPerInch = 0, PerInchX = 0, PerInchY = 0;
        std::unique_ptr<TTableMeasurer> Measurer;
    };
    // Kept to the end of the process: its fonts outlive every job.
    static TCached* const cached = new TCached;
    // A new measurer is built when there is none yet or when any key field differs; otherwise the
    // previous one is handed back unchanged.
    const int index = Printer()->PrinterIndex();
    if (!cached->Measurer || cached->DC != printer || cached->PrinterIndex != index ||
        cached->LogicalPerInch != g.LogicalPerInch || cached->PerInchX != v.PixelsPerInchX ||
        cached->PerInchY != v.PixelsPerInchY) {
        std::unique_ptr<TTableMeasurer> measurer = MakePageMeasurer(printer, g, v);
        *cached = {printer, index, g.LogicalPerInch, v.PixelsPerInchX, v.PixelsPerInchY, std::move(measurer)};
    }
    // The reference stays valid until a call with a different key replaces the measurer.
    // RecordPages holds it only within one job, and no second job can start meanwhile.
    return *cached->Measurer;
}

// Registers a measurer for a canvas for the scope's lifetime and registers nullptr at scope end.
// The measurer must outlive this object.
class TMeasurerFor {
public:
    TMeasurerFor(TCanvas* canvas, TTextMeasurer* measurer) : FCanvas(canvas) {
        RegisterCanvasMeasurer(canvas, measurer);
    }
    ~TMeasurerFor() { RegisterCanvasMeasurer(FCanvas, nullptr); }
    TMeasurerFor(const TMeasurerFor&) = delete;
    TMeasurerFor& operator=(const TMeasurerFor&) = delete;

private:
    TCanvas* FCanvas;
};

// Owns one rectangular GDI region and deletes it on destruction. The rectangle is in the device
// units that SelectClipRgn uses.
class TRegion {
public:
    TRegion(int left, int top, int right, int bottom) : FRegion(CreateRectRgn(left, top, right, bottom)) {}
    ~TRegion() {
        if (FRegion) DeleteObject(FRegion);
    }
    TRegion(const TRegion&) = delete;
    TRegion& operator=(const TRegion&) = delete;
    HRGN get() const { return FRegion; }

private:
    HRGN FRegion;
};

// Lets the application handle queued messages between pages. Without an Application object it does
// nothing.
void ProcessPendingMessages() {
    if (Application) Application->ProcessMessages();
}

// The copy a job lays out and draws: it never tells the source's viewer
// about its own background.
owned_ptr<TSectionList> PrintCopy(const TSectionList& source) {
    // The copy starts scrolled to the top, marked as printing, on white. The page loops set the Y
    // offset again for every page, and DrawPicture puts the source's background colour back.
    auto copy = owned_ptr<TSectionList>(new TSectionList(source));
    copy->BackgroundChangeHandler = nullptr;
    copy->SetYOffset(0);
    copy->Printing = true;
    copy->Background = clWhite;
    return copy;
}

// Returns the document height from DoLogic; the scroll width and position count it also fills are
// discarded. Device colours are read only when there is a canvas, text prints black and output is
// not suppressed.
int LayOut(TSectionList& doc, TCanvas* canvas, int width, int height, int enclosing) {
    // Every page of a job is drawn on this device or a recording of it; only
    // text drawn black needs its colours.
    if (canvas && doc.PrintTextBlack && !doc.SuppressOutput)
        doc.PrintDeviceColors = GetDeviceCaps(canvas->Handle(), NUMCOLORS);
    int scrollWidth = 0, positions = 0;
    return doc.DoLogic(canvas, 0, width, height, enclosing, scrollWidth, positions);
}

// ---- backgrounds

constexpr int kMaxTilesPerAxis = 32;

// `picture` repeated columns x rows times in one bitmap of its kind.
TBitmap* TiledCopy(TBitmap* picture, int columns, int rows) {
    // A monochrome picture stays monochrome and any other is copied as 24-bit. For example, a 10x8
    // picture with 3 columns and 2 rows gives a 30x16 bitmap filled by 6 blits. The caller owns
    // the result.
    owned_ptr<TBitmap> copy(new TBitmap);
    if (picture->Monochrome())
        copy->SetMonochrome(true);
    else
        copy->SetPixelFormat(pf24bit);
    const int w = picture->Width(), h = picture->Height();
    copy->SetSize(w * columns, h * rows);
    // A size the bitmap could not take gives nullptr, and the partly made copy is freed by
    // owned_ptr.
    if (copy->Width() != w * columns || copy->Height() != h * rows) return nullptr;
    HDC target = copy->Canvas()->Handle(), source = picture->Canvas()->Handle();
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            BitBlt(target, column * w, row * h, w, h, source, 0, 0, SRCCOPY);
    return copy.release();
}

// Tiles the picture over `clip` (canvas coordinates); the area the picture's
// position refers to starts at areaLeft/areaTop on the canvas.
void DrawBackground(TCanvas* canvas, const TDocumentBackground& background, const TRect& clip, int areaLeft,
                    int areaTop, int areaWidth, int areaHeight, int yOffset, bool printerSafe) {
    // The clip is always filled with the background colour first, so the colour alone remains
    // whenever the picture is missing, empty or cannot be prepared.
    HDC dc = canvas->Handle();
    canvas->Brush()->SetColor(background.Color);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(clip);
    TBitmap* picture = background.Picture;
    if (!picture || picture->Empty() || picture->Width() <= 0 || picture->Height() <= 0) return;
    const PositionEntry& px = background.Placement[0];
    const PositionEntry& py = background.Placement[1];
    const bool fixed = px.Attached || py.Attached;
    // A picture attached on either axis stays put while the document scrolls, so the scroll offset
    // is ignored for it.
    const int offset = fixed ? 0 : yOffset;

    // A picture one pixel thin is stretched first, so tiling it stays cheap.
    owned_ptr<TBitmap> enlargedPicture, enlargedMask;
    TBitmap* mask = background.Mask;
    // Only along an axis that repeats: a single pixel placed once stays one.
    const int wideW = px.Tiles ? clip.Right - clip.Left : 1, wideH = py.Tiles ? clip.Bottom - clip.Top : 1;
    if ((picture->Width() == 1 && wideW > 1) || (picture->Height() == 1 && wideH > 1)) {
        enlargedPicture.reset(EnlargeBitmap(picture, wideW, wideH));
        if (mask) enlargedMask.reset(EnlargeBitmap(mask, wideW, wideH));
        // If enlarging fails, nothing is tiled and only the colour fill stays.
        if (!enlargedPicture) return;
        picture = enlargedPicture.get();
        if (mask) mask = enlargedMask.get();
    }
    int pw = picture->Width(), ph = picture->Height();
    // The clip edges are passed relative to the area's origin, and the vertical run also gets the
    // scroll offset. Start is added back to areaLeft or areaTop when drawing.
    TTileRun across = TileAxis(px, pw, areaWidth, 0, clip.Left - areaLeft, clip.Right - areaLeft);
    TTileRun down = TileAxis(py, ph, areaHeight, offset, clip.Top - areaTop, clip.Bottom - areaTop);
    if (across.Count <= 0 || down.Count <= 0) return;

    // A small picture over a large page: tiles of several copies at once, so
    // the number of drawing calls stays bounded.
    owned_ptr<TBitmap> groupedPicture, groupedMask;
    // For example, 100 tiles across gives groupX = (100+31)/32 = 4. The grouped picture is 4
    // copies wide, and the count becomes (100+3)/4 = 25, so each axis has at most 32 draws.
    const int groupX = across.Count > kMaxTilesPerAxis ? (across.Count + kMaxTilesPerAxis - 1) / kMaxTilesPerAxis : 1;
    const int groupY = down.Count > kMaxTilesPerAxis ? (down.Count + kMaxTilesPerAxis - 1) / kMaxTilesPerAxis : 1;
    if (groupX > 1 || groupY > 1) {
        groupedPicture.reset(TiledCopy(picture, groupX, groupY));
        if (mask) groupedMask.reset(TiledCopy(mask, groupX, groupY));
        // Grouping is used only if the picture, and its mask when there is one, were both copied.
        // Otherwise the original picture is tiled with the original counts.
        if (groupedPicture && (!mask || groupedMask)) {
            picture = groupedPicture.get();
            if (mask) mask = groupedMask.get();
            across.Count = (across.Count + groupX - 1) / groupX;
            down.Count = (down.Count + groupY - 1) / groupY;
            pw *= groupX;
            ph *= groupY;
        }
    }

    // The clip intersection is undone by RestoreDC, so the caller's clip is the same after the
    // call.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, clip.Left, clip.Top, clip.Right, clip.Bottom);
    for (int row = 0; row < down.Count; ++row) {
        const int y = areaTop + down.Start + row * ph;
        for (int column = 0; column < across.Count; ++column) {
            const int x = areaLeft + across.Start + column * pw;
            // printerSafe, which DoBackground2 passes, draws through the PrintBitmap routines.
            // DoBackground1 passes false and blits straight from the picture's canvas.
            if (printerSafe) {
                if (mask)
                    PrintTransparentBitmap3(canvas, x, y, pw, ph, picture, mask, 0, ph);
                else
                    PrintBitmap(canvas, x, y, pw, ph, picture->Handle());
            } else if (mask) {
                TransparentStretchBlt(dc, x, y, pw, ph, picture->Canvas()->Handle(), 0, 0, pw, ph,
                                      mask->Canvas()->Handle(), 0, 0);
            } else {
                BitBlt(dc, x, y, pw, ph, picture->Canvas()->Handle(), 0, 0, SRCCOPY);
            }
        }
    }
    RestoreDC(dc, saved);
}

// ---- pages

struct TPageState {
    // State of one page loop shared by its helpers. Page counts from 1, and DocHeight is the
    // laid-out height. Stop can be set by the page, header and footer handlers, by the HTML band
    // sources, and by the loop itself once past the document's end.
    const TPrintSettings& Settings;
    TSectionList& Copy;
    TPageGeometry Geometry;
    TPrintDeviceValues Values;
    int DocHeight = 0;
    int Page = 0;
    bool Stop = false;
};

// The canvas's font, pen and brush, and the text alignment, put back after
// the page's bands.
class TCanvasState {
public:
    // Copies of the font, pen and brush are taken at construction, so the restores put back the
    // state from right after the page's content was drawn.
    explicit TCanvasState(TCanvas* canvas) : FCanvas(canvas) {
        FFont.Assign(canvas->Font());
        FPen.Assign(canvas->Pen());
        FBrush.Assign(canvas->Brush());
    }
    // Used before the bands: WhiteOutsideContent leaves a white pen, while the brush and font wait
    // for RestoreAll.
    void RestorePen() { FCanvas->SetPen(&FPen); }
    void RestoreAll() {
        FCanvas->SetFont(&FFont);
        FCanvas->SetPen(&FPen);
        FCanvas->SetBrush(&FBrush);
    }

private:
    TCanvas* FCanvas;
    TFont FFont;
    TPen FPen;
    TBrush FBrush;
};

// One HTML header or footer band of the page; whatever fails inside stays
// inside.
void DrawHTMLBand(TPageState& s, TCanvas* canvas, const TBandSource& source, bool header, int pageEnd) {
    // The band source may move left and right and set Stop. lastPage is true once the page end
    // passes the document height.
    if (!source) return;
    try {
        const TPageGeometry& g = s.Geometry;
        int left = g.Left, right = g.Left + g.Width;
        const bool lastPage = pageEnd > s.DocHeight;
        TBandDocument band = source(s.Page, lastPage, left, right, s.Stop);
        if (!band.Document || right <= left) return;
        // The band document is copied, so its layout and Y offset changes leave the band viewer's
        // own document untouched.
        TSectionList copy(*band.Document);
        copy.BackgroundChangeHandler = nullptr;
        copy.Printing = true;
        // The band is laid out at the band width with kBandLayoutHeight as the available height;
        // height is its laid-out height.
        const int height = LayOut(copy, canvas, right - left, kBandLayoutHeight, 0);
        HDC dc = canvas->Handle();
        int visible;
        // The header occupies the top margin. With a band height of 80 and g.Top of 50, the Y
        // offset is 30, so the band's last 50 units fill the margin down to the page rectangle.
        if (header) {
            SetWindowOrgEx(dc, 0, 0, nullptr);
            visible = g.Top;
            copy.SetYOffset(height - g.Top);
        } else {
            // For the footer, logical 0 moves to the bottom of the page rectangle. With FullHeight
            // 1100, Top 50 and Height 1000 there are 50 units left, and a 30-unit band is drawn
            // whole.
            SetWindowOrgEx(dc, 0, -(g.Top + g.Height), nullptr);
            visible = std::min(g.FullHeight - g.Top - g.Height, height);
            copy.SetYOffset(0);
        }
        if (visible <= 0) return;
        DoBackground2(canvas, band.Background, left, 0, right - left, visible, copy.ScrollY,
                      band.Background.Color);
        copy.Draw(canvas, TRect{left, 0, right, visible}, right - left, left, 0, left, 0);
    } catch (...) {
    }
}

// The header handler draws with logical 0 at the top of the paper and gets the top margin height.
// The footer handler draws with logical 0 at the page rectangle's bottom and gets the height left
// below it. Both may set Stop.
void DrawCanvasBands(TPageState& s, TCanvas* canvas) {
    const TPageGeometry& g = s.Geometry;
    HDC dc = canvas->Handle();
    if (s.Settings.OnPrintHeader) {
        SetWindowOrgEx(dc, 0, 0, nullptr);
        s.Settings.OnPrintHeader(s.Settings.Sender, canvas, s.Page, g.FullWidth, g.Top, s.Stop);
    }
    if (s.Settings.OnPrintFooter) {
        SetWindowOrgEx(dc, 0, -(g.Top + g.Height), nullptr);
        s.Settings.OnPrintFooter(s.Settings.Sender, canvas, s.Page, g.FullWidth, g.FullHeight - g.Top - g.Height,
                                 s.Stop);
    }
}

// The white strips above the page rectangle and below its last whole line,
// where a row or picture cut by the page end would otherwise show.
void WhiteOutsideContent(TCanvas* canvas, const TPageGeometry& g, int pageEnd, int y) {
    canvas->Brush()->SetColor(clWhite);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Pen()->SetColor(clWhite);
    canvas->Pen()->SetStyle(psSolid);
    // The strip above the page rectangle is whitened across the rectangle's width plus one unit.
    canvas->FillRect(TRect{g.Left, 0, g.Left + g.Width + 1, g.Top - 1});
    // For example, with y 0, g.Top 50 and pageEnd 980, below is 1032, so 1032 to 1050 turns white.
    // When pageEnd - y + 2 reaches g.Height, there is no strip.
    const int below = pageEnd - y + g.Top + 2;
    if (below < g.Top + g.Height) canvas->FillRect(TRect{g.Left, below, g.Left + g.Width + 1, g.Top + g.Height});
}

// The background again under the strip below the last whole line.
void BackgroundBelowContent(TPageState& s, TCanvas* canvas, int pageEnd, int y) {
    const TPageGeometry& g = s.Geometry;
    // Runs only when backgrounds are printed and the page ended short of a full page height.
    if (!s.Settings.PrintBackground || pageEnd >= y + g.Height) return;
    HDC dc = canvas->Handle();
    // The strip's top goes from logical to device units with the ratio SetPageMapping uses,
    // because the clip region is in device units. For example, 1032 at 96 logical and 600 device
    // per inch gives 6450.
    const int top = MulDivRound(pageEnd - y + g.Top + 2, s.Values.PixelsPerInchY, g.LogicalPerInch);
    TRegion below(g.MarginLeft, top, g.MarginLeft + g.PrintableWidth, g.MarginTop + g.PrintableHeight);
    SelectClipRgn(dc, below.get());
    // The background is drawn again clipped to the region under the last whole line, then the clip
    // is removed.
    DoBackground2(canvas, s.Settings.Background, g.Left, g.Top, g.Width, g.Height, y, s.Settings.Background.Color);
    SelectClipRgn(dc, nullptr);
}

// The page end a drawn page reports, moved on when it did not move: a row or
// block taller than the page is printed in slices.
int NextPageTop(const TSectionList& copy, int y, const TPageGeometry& g) {
    // For example, from y 0 with PageBottomY 980 the next top is 980. When PageBottomY has not
    // moved past y, the next top is y + g.Height, so the loop always advances.
    const int end = copy.PageBottomY;
    return end > y ? end : y + g.Height;
}

void FirePageEvent(TPageState& s) {
    // Messages are handled before the current page number is reported; the handler may set Stop.
    ProcessPendingMessages();
    if (s.Settings.OnPageEvent) s.Settings.OnPageEvent(s.Settings.Sender, s.Page, s.Stop);
}

}  // namespace

// ---------------------------------------------------------------------------

bool PrintJobRunning() { return gJobRunning; }

// True only for the very document object, compared by address, that the running job copied.
bool PrintJobHolds(const TSectionList& document) { return gJobRunning && gJobDocument == &document; }

// An empty action is ignored. Without a running job the action runs now; otherwise it waits until
// the job's TJobScope ends.
void AfterPrintJob(std::function<void()> action) {
    if (!action) return;
    if (gJobRunning)
        PendingAfterJob().push_back(std::move(action));
    else
        action();
}

// Screen-style drawing over (0, 0, width, height) with yTop as the scroll offset. A scrolling
// picture is placed against the whole document height, a fixed one against the visible height.
void DoBackground1(TCanvas* canvas, const TDocumentBackground& background, int yTop, int width, int height,
                   int docHeight) {
    if (!canvas) return;
    const bool fixed = background.Placement[0].Attached || background.Placement[1].Attached;
    DrawBackground(canvas, background, TRect{0, 0, width, height}, 0, 0, width,
                   fixed ? height : docHeight, yTop, false);
}

// Printer-safe drawing into one rectangle, which is also the placement area, with the background's
// colour replaced by color.
void DoBackground2(TCanvas* canvas, const TDocumentBackground& background, int left, int top, int width,
                   int height, int yOffset, TColor color) {
    if (!canvas || width <= 0 || height <= 0) return;
    TDocumentBackground filled = background;
    filled.Color = color;
    DrawBackground(canvas, filled, TRect{left, top, left + width, top + height}, left, top, width, height, yOffset,
                   true);
}

// Returns the pages walked, counting those before fromPage. It returns 0 when a job is already
// running or the document is empty.
int PrintDocument(const TSectionList& document, const TPrintSettings& settings, int fromPage, int toPage) {
    if (gJobRunning) return 0;
    bool stop = false;
    // Page 0 is reported even for an empty document. A handler that sets stop here leaves the loop
    // with no page to run, because stop seeds s.Stop.
    if (settings.OnPageEvent) settings.OnPageEvent(settings.Sender, 0, stop);
    if (document.Count() == 0) return 0;
    TJobScope job(document);
    owned_ptr<TSectionList> copy = PrintCopy(document);

    owned_ptr<TvwPrinter> printer(new TvwPrinter);
    TvwPrinter* const ours = printer.get();
    // As used here, vwSetPrinter hands back the printer it replaces. The previous printer is kept,
    // and at every exit it is reinstalled while the job's own printer, handed back in turn, is
    // freed. ours therefore stays valid until the function returns.
    owned_ptr<TvwPrinter> previous(vwSetPrinter(printer.release()));
    struct TRestorePrinter {
        owned_ptr<TvwPrinter>& previous;
        ~TRestorePrinter() { TObject::Free(vwSetPrinter(previous.release())); }
    } restore{previous};

    TPageState s{settings, *copy, {}, {}, 0, 1, stop};
    if (!settings.Title.empty()) ours->Title = settings.Title;
    // Refused before any page reaches the spooler.
    s.Values = ReadDeviceValues(ours->GetHandle());
    s.Geometry = GeometryOrRefuse(s.Values, settings);
    const TPageGeometry& g = s.Geometry;

    bool anyPageOut = false;
    try {
        // Mapping, measurer and layout are all made on the printer canvas after BeginDoc, so the
        // layout matches the printed glyphs.
        ours->BeginDoc();
        TCanvas* canvas = ours->GetCanvas();
        HDC dc = canvas->Handle();
        SetPageMapping(dc, g, s.Values);
        std::unique_ptr<TTableMeasurer> measurer = MakePageMeasurer(dc, g, s.Values);
        TMeasurerFor measuring(canvas, measurer.get());
        s.DocHeight = LayOut(*copy, canvas, g.Width, g.Height, 0);
        int y = 0;
        // Content clip in device units, reaching one unit above and two units beyond the printable
        // area.
        TRegion content(g.MarginLeft, g.MarginTop - 1, g.MarginLeft + g.PrintableWidth + 2,
                        g.MarginTop + g.PrintableHeight + 2);
        FirePageEvent(s);
        const TRect pageRect{g.Left, g.Top, g.Left + g.Width, g.Top + g.Height};

        // Pages before fromPage are still walked, because each page's top depends on where the
        // previous page ended. The loop ends at toPage at the latest.
        while (s.Page <= toPage && !s.Stop) {
            // The document's y lands at logical g.Top of the page rectangle.
            copy->SetYOffset(y - g.Top);
            SetPageMapping(dc, g, s.Values);
            // The bands move the window origin, so it goes back to 0 before each page's content.
            SetWindowOrgEx(dc, 0, 0, nullptr);
            SelectClipRgn(dc, content.get());
            if (s.Page < fromPage) {
                // Off the paper: only the page end is wanted.
                copy->Draw(canvas, pageRect, g.Width, g.Left + 3 * g.Width, 0, g.Left + 3 * g.Width, 0);
                SelectClipRgn(dc, nullptr);
            } else {
                anyPageOut = true;
                if (settings.PrintBackground)
                    DoBackground2(canvas, settings.Background, g.Left, g.Top, g.Width, g.Height, y,
                                  settings.Background.Color);
                copy->Draw(canvas, pageRect, g.Width, g.Left, 0, g.Left, 0);
                // Read right after Draw; this is the end of the last whole line on the page.
                const int pageEnd = copy->PageBottomY;
                TCanvasState state(canvas);
                // The clip is removed so the white strips and the bands can reach into the
                // margins.
                SelectClipRgn(dc, nullptr);
                WhiteOutsideContent(canvas, g, pageEnd, y);
                BackgroundBelowContent(s, canvas, pageEnd, y);
                state.RestorePen();
                // Header and footer code draw with top-left alignment; the earlier alignment is
                // restored after them.
                const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
                DrawCanvasBands(s, canvas);
                DrawHTMLBand(s, canvas, settings.HTMLHeader, true, pageEnd);
                DrawHTMLBand(s, canvas, settings.HTMLFooter, false, pageEnd);
                SetTextAlign(dc, oldAlign);
                state.RestoreAll();
            }
            y = NextPageTop(*copy, y, g);
            FirePageEvent(s);
            // For example, with DocHeight 2500 and g.Height 1000, y goes 1000, 2000, 3000, and the
            // stop after page 3 gives three pages.
            if (s.DocHeight < y) s.Stop = true;
            // NewPage is called only between pages inside the range and never after the last one,
            // so skipped pages use no paper.
            if (!s.Stop && fromPage <= s.Page && s.Page < toPage) ours->NewPage();
            ++s.Page;
        }
    } catch (const EPrintCancelled&) {
        if (ours->Printing()) try {
                ours->Abort();
            } catch (...) {
            }
        return s.Page - 1;
    } catch (...) {
        if (ours->Printing()) try {
                if (anyPageOut)
                    ours->EndDoc();
                else
                    ours->Abort();
            } catch (...) {
            }
        throw;
    }
    // A cancellation raised while ending the document is ignored, and the count is still returned.
    try {
        if (ours->Printing()) {
            if (anyPageOut)
                ours->EndDoc();
            else
                ours->Abort();
        }
    } catch (const EPrintCancelled&) {
    }
    return s.Page - 1;
}

namespace {

// The preview's page loop, on a TMetaFilePrinter or a TPageCounter.
template <class Target>
int RecordPages(const TSectionList& document, const TPrintSettings& settings, Target& target,
                bool suppressOutput) {
    // Like PrintDocument, but the device values come from the target, and counting only happens
    // when Target is TPageCounter.
    if (gJobRunning) return 0;
    bool stop = false;
    if (settings.OnPageEvent) settings.OnPageEvent(settings.Sender, 0, stop);
    if (document.Count() == 0) return 0;
    TJobScope job(document);
    owned_ptr<TSectionList> copy = PrintCopy(document);
    copy->SuppressOutput = suppressOutput;
    copy->CountingOnly = std::is_same_v<Target, TPageCounter>;

    TPageState s{settings, *copy, {}, {}, 0, 1, stop};
    // BeginDoc comes before the target's values are read; if reading them or computing the
    // geometry fails, the target is aborted and the error rethrown.
    target.BeginDoc();
    try {
        s.Values.PixelsPerInchX = target.PixelsPerInchX();
        s.Values.PixelsPerInchY = target.PixelsPerInchY();
        s.Values.PageWidth = target.PageWidth();
        s.Values.PageHeight = target.PageHeight();
        s.Values.PhysicalWidth = target.PaperWidth();
        s.Values.PhysicalHeight = target.PaperHeight();
        s.Values.PhysicalOffsetX = target.OffsetX();
        s.Values.PhysicalOffsetY = target.OffsetY();
        s.Geometry = GeometryOrRefuse(s.Values, settings);
    } catch (...) {
        target.Abort();
        throw;
    }
    const TPageGeometry& g = s.Geometry;
    try {
        TCanvas* canvas = target.GetCanvas();
        HDC dc = canvas->Handle();
        SetPageMapping(dc, g, s.Values);
        // The measurer comes from the cache keyed on the target's printer DC, not on the recording
        // canvas.
        TTableMeasurer* const measurer = &RecordingMeasurer(target.PrinterDC(), g, s.Values);
        {
            // Registered only for the layout; each page registers it again for that page's canvas.
            TMeasurerFor measuring(canvas, measurer);
            s.DocHeight = LayOut(*copy, canvas, g.Width, g.Height, 0);
        }
        int y = 0;
        // Unlike in PrintDocument, the content clip is kept within the recorded page's size.
        TRegion content(g.MarginLeft, std::max(0, g.MarginTop - 1),
                        std::min(s.Values.PageWidth, g.MarginLeft + g.PrintableWidth + 2),
                        std::min(s.Values.PageHeight, g.MarginTop + g.PrintableHeight + 2));
        TRegion wholePage(0, 0, s.Values.PageWidth, s.Values.PageHeight);
        FirePageEvent(s);
        const TRect pageRect{g.Left, g.Top, g.Left + g.Width, g.Top + g.Height};

        while (!s.Stop) {
            // The canvas and DC are fetched again for every page.
            canvas = target.GetCanvas();
            dc = canvas->Handle();
            TMeasurerFor measuring(canvas, measurer);
            copy->SetYOffset(y - g.Top);
            SetPageMapping(dc, g, s.Values);
            SetWindowOrgEx(dc, 0, 0, nullptr);
            SelectClipRgn(dc, content.get());
            if (settings.PrintBackground)
                DoBackground2(canvas, settings.Background, g.Left, g.Top, g.Width, g.Height, y,
                              settings.Background.Color);
            copy->Draw(canvas, pageRect, g.Width, g.Left, 0, g.Left, 0);
            const int pageEnd = copy->PageBottomY;
            TCanvasState state(canvas);
            // The whole page, rather than no clip, is the clip while the strips and bands are
            // drawn.
            SelectClipRgn(dc, wholePage.get());
            WhiteOutsideContent(canvas, g, pageEnd, y);
            BackgroundBelowContent(s, canvas, pageEnd, y);
            SelectClipRgn(dc, wholePage.get());
            state.RestorePen();
            const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
            DrawCanvasBands(s, canvas);
            // HTML bands are skipped whenever output is suppressed, which includes every page
            // count.
            if (!suppressOutput) {
                DrawHTMLBand(s, canvas, settings.HTMLHeader, true, pageEnd);
                DrawHTMLBand(s, canvas, settings.HTMLFooter, false, pageEnd);
            }
            SetTextAlign(dc, oldAlign);
            state.RestoreAll();
            SelectClipRgn(dc, nullptr);

            y = NextPageTop(*copy, y, g);
            FirePageEvent(s);
            if (s.DocHeight < y) s.Stop = true;
            // A new page is started after every page except the last.
            if (!s.Stop) target.NewPage();
            ++s.Page;
        }
    } catch (...) {
        try {
            target.EndDoc();
        } catch (...) {
        }
        throw;
    }
    target.EndDoc();
    return s.Page - 1;
}

}  // namespace

int PreviewDocument(const TSectionList& document, const TPrintSettings& settings, TMetaFilePrinter& target,
                    bool suppressOutput) {
    return RecordPages(document, settings, target, suppressOutput);
}

// The result is the counter's own page number, not the value RecordPages returns.
int CountDocumentPages(const TSectionList& document, const TPrintSettings& settings) {
    TPageCounter counter;
    RecordPages(document, settings, counter, true);
    return counter.GetPageNum();
}

namespace {

// The document drawn into a picture's canvas: none when anything fails.
bool DrawPicture(const TSectionList& document, const TDocumentBackground& background, TCanvas* canvas, int yTop,
                 int formatWidth, int width, int height, int available, int enclosing) {
    try {
        owned_ptr<TSectionList> copy = PrintCopy(document);
        // PrintCopy whitened the copy, so the source's background colour is put back for pictures.
        copy->Background = document.Background;
        const int docHeight = LayOut(*copy, canvas, formatWidth, available, enclosing);
        DoBackground1(canvas, background, yTop, width, height, docHeight);
        // The Y offset is never negative, even when yTop is.
        copy->SetYOffset(std::max(0, yTop));
        copy->Draw(canvas, TRect{0, 0, width, height}, kPictureClipWidth, 0, 0, 0, 0);
        return true;
    } catch (...) {
        return false;
    }
}

bool PictureWanted(const TSectionList& document, int width, int height) {
    // No picture during a job or for an empty document. A height over kMaxPictureHeight throws,
    // and this happens before any job scope starts.
    if (gJobRunning || document.Count() == 0) return false;
    if (height > kMaxPictureHeight) throw EExcessiveSizeError(kExcessiveHeight);
    return width > 0 && height > 0;
}

}  // namespace

TMetafile* DocumentMetaFile(const TSectionList& document, const TDocumentBackground& background, int yTop,
                            int formatWidth, int width, int height) {
    if (!PictureWanted(document, width, height)) return nullptr;
    TJobScope job(document);
    auto picture = owned_ptr<TMetafile>(new TMetafile());
    try {
        picture->SetWidth(width);
        picture->SetHeight(height);
        bool drawn;
        {
            TMetafileCanvas canvas(picture.get(), nullptr);
            // Laid out with kBandLayoutHeight as the available height and no enclosing value;
            // DocumentBitmap passes these two the other way round.
            drawn = DrawPicture(document, background, &canvas, yTop, formatWidth, width, height, kBandLayoutHeight,
                                0);
        }
        if (!drawn || picture->Empty()) return nullptr;
    } catch (...) {
        return nullptr;
    }
    // The caller owns the metafile. Every failure, including an empty recording, gives nullptr.
    return picture.release();
}

TBitmap* DocumentBitmap(const TSectionList& document, const TDocumentBackground& background, int yTop,
                        int formatWidth, int width, int height) {
    if (!PictureWanted(document, width, height)) return nullptr;
    TJobScope job(document);
    auto picture = owned_ptr<TBitmap>(new TBitmap());
    try {
        picture->SetPixelFormat(pf24bit);
        picture->SetSize(width, height);
        // A bitmap that could not take the requested size gives nullptr.
        if (picture->Width() != width || picture->Height() != height) return nullptr;
        if (!DrawPicture(document, background, picture->Canvas(), yTop, formatWidth, width, height, 0,
                         kBandLayoutHeight))
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    return picture.release();
}

// ---------------------------------------------------------------------------
// The viewer's printing members.

namespace {

// What a viewer prints: its document (none when it has no sections) and the
// background its paint panel paints under it.
const TSectionList* DocumentOf(const TPageViewer& viewer) {
    const TSectionList* doc = viewer.Document();
    return doc && doc->Count() > 0 ? doc : nullptr;
}

// Without a document the colour is the viewer's DefBackground; with one, the document's colour,
// picture, mask and placement are used.
TDocumentBackground BackgroundOf(const TPageViewer& viewer) {
    TDocumentBackground background;
    background.Color = viewer.DefBackground();
    if (const TSectionList* doc = viewer.Document()) {
        background.Color = doc->Background;
        background.Picture = doc->BackdropBitmap;
        background.Mask = doc->BackdropMask;
        background.Placement = doc->BackdropPlacement;
    }
    return background;
}

// An HTML band: the handler loads the band viewer, whose document is drawn.
class TBandViewer {
public:
    // The band viewer is created on the first page that asks for it, reused for later pages, and
    // freed with this object. The returned lambda captures this, so the TBandViewer must outlive
    // every use of the source.
    TBandViewer(TPageViewer& owner, TEvent<TPageViewer*, int, bool, int&, int&, bool&> handler)
        : FOwner(owner), FHandler(std::move(handler)) {}
    TBandSource Source() {
        if (!FHandler) return {};
        return [this](int page, bool last, int& left, int& right, bool& stop) {
            if (!FViewer) FViewer.reset(FOwner.CreateHeaderFooter());
            FHandler(&FOwner, FViewer.get(), page, last, left, right, stop);
            // A band viewer left without sections gives no document, and DrawHTMLBand then draws
            // nothing.
            return TBandDocument{DocumentOf(*FViewer), BackgroundOf(*FViewer)};
        };
    }

private:
    TPageViewer& FOwner;
    TEvent<TPageViewer*, int, bool, int&, int&, bool&> FHandler;
    owned_ptr<TPageViewer> FViewer;
};

// The HTML band sources are left empty here; Print and PrintPreview fill them in.
TPrintSettings SettingsOf(TPageViewer& viewer) {
    TPrintSettings s;
    s.Margins = {viewer.PrintMarginLeft, viewer.PrintMarginRight, viewer.PrintMarginTop, viewer.PrintMarginBottom};
    s.Scale = viewer.PrintScale;
    s.PrintBackground = (viewer.htOptions() & HtOption(htPrintBackground)) != 0;
    s.Background = BackgroundOf(viewer);
    s.Title = WideToAnsi(viewer.Title());
    s.Sender = &viewer;
    // PrintedPageCount follows each reported page before the viewer's own handler hears of it.
    s.OnPageEvent = [&viewer](TObject* sender, int page, bool& stop) {
        viewer.PrintedPageCount = page;
        if (viewer.OnPageEvent) viewer.OnPageEvent(sender, page, stop);
    };
    s.OnPrintHeader = viewer.OnPrintHeader;
    s.OnPrintFooter = viewer.OnPrintFooter;
    return s;
}

}  // namespace

// Returns at once during a job. While processing, or without sections, only page 0 is reported.
// PrintedPageCount ends as PrintDocument's result.
void TPageViewer::Print(int FromPage, int ToPage) {
    if (PrintJobRunning()) return;
    PrintedPageCount = 0;
    const TSectionList* doc = Processing() ? nullptr : DocumentOf(*this);
    if (!doc) {
        bool stop = false;
        if (OnPageEvent) OnPageEvent(this, 0, stop);
        return;
    }
    TPrintSettings settings = SettingsOf(*this);
    TBandViewer header(*this, OnPrintHTMLHeader), footer(*this, OnPrintHTMLFooter);
    settings.HTMLHeader = header.Source();
    settings.HTMLFooter = footer.Source();
    PrintedPageCount = PrintDocument(*doc, settings, FromPage, ToPage);
}

// Returns 0 without a target, during a job, while processing or without sections.
int TPageViewer::PrintPreview(TMetaFilePrinter* MFPrinter, bool SuppressOutput) {
    if (!MFPrinter || PrintJobRunning()) return 0;
    PrintedPageCount = 0;
    const TSectionList* doc = Processing() ? nullptr : DocumentOf(*this);
    if (!doc) return 0;
    TPrintSettings settings = SettingsOf(*this);
    TBandViewer header(*this, OnPrintHTMLHeader), footer(*this, OnPrintHTMLFooter);
    settings.HTMLHeader = header.Source();
    settings.HTMLFooter = footer.Source();
    PrintedPageCount = PreviewDocument(*doc, settings, *MFPrinter, SuppressOutput);
    return PrintedPageCount;
}

int TPageViewer::NumPrinterPages() {
    if (PrintJobRunning()) return 0;
    // Counting is not printing: the page handler hears nothing of it.
    struct TPutBack {
        TEvent<int, bool&>& slot;
        TEvent<int, bool&> saved;
        ~TPutBack() { slot = std::move(saved); }
    } putBack{OnPageEvent, std::move(OnPageEvent)};
    OnPageEvent = nullptr;
    PrintedPageCount = 0;
    const TSectionList* doc = Processing() ? nullptr : DocumentOf(*this);
    if (!doc) return 0;
    // Output is suppressed, so the HTML bands are never asked for.
    const int pages = CountDocumentPages(*doc, SettingsOf(*this));
    PrintedPageCount = pages;
    return pages;
}

bool TPageViewer::DeferWhilePrinted(std::function<void()> load) {
    // False when this viewer's document is not the one the running job copied. True means the
    // caller should not load now.
    if (!FDocument || !PrintJobHolds(*FDocument)) return false;
    // Only the latest load is kept; an earlier deferred load is replaced.
    if (load) FDeferredLoad = std::move(load);
    // At most one after-job action is queued per job, however often loads are deferred.
    if (!FAfterJobQueued) {
        FAfterJobQueued = true;
        AfterPrintJob([this, alive = FLife.Alive] {
            // alive is captured by value, so after the job the action can find that this viewer
            // has gone and then touch nothing.
            if (!*alive) return;
            FAfterJobQueued = false;
            std::function<void()> latest = std::move(FDeferredLoad);
            FDeferredLoad = nullptr;
            // A deferred bitmap list is applied before the deferred load runs.
            if (FCacheDeferred) {
                FCacheDeferred = false;
                SetStringBitmapList(FDeferredCache);
            }
            if (latest) latest();
        });
    }
    return true;
}

// nullptr while processing or without sections. The caller owns the result.
TMetafile* TPageViewer::MakeMetaFile(int YTop, int FormatWidth, int Width, int Height) {
    const TSectionList* doc = Processing() ? nullptr : DocumentOf(*this);
    if (!doc) return nullptr;
    return DocumentMetaFile(*doc, BackgroundOf(*this), YTop, FormatWidth, Width, Height);
}

// nullptr while processing or without sections. The caller owns the result.
TBitmap* TPageViewer::MakeBitmap(int YTop, int FormatWidth, int Width, int Height) {
    const TSectionList* doc = Processing() ? nullptr : DocumentOf(*this);
    if (!doc) return nullptr;
    return DocumentBitmap(*doc, BackgroundOf(*this), YTop, FormatWidth, Width, Height);
}

TPageViewer* TPageViewer::CreateHeaderFooter() {
    // Hidden, parented like this viewer, with its default background, fonts and charset, and no
    // vertical margin. The caller owns it.
    auto* viewer = new TPageViewer(nullptr);
    viewer->SetVisible(false);
    viewer->SetParent(Parent());
    viewer->SetColor(DefBackground());
    viewer->DefFontName = DefFontName;
    viewer->SetFontSize(DefFontSize());
    viewer->DefFontColor = DefFontColor;
    viewer->CharSet = CharSet;
    viewer->MarginHeight = 0;
    return viewer;
}

void TPageViewer::DoBackground1(TCanvas* ACanvas, int YTop, int Width, int Height, int DocHeight) {
    ::DoBackground1(ACanvas, BackgroundOf(*this), YTop, Width, Height, DocHeight);
}

// Draws this viewer's background with no scroll offset.
void TPageViewer::DoBackground2(TCanvas* ACanvas, int ALeft, int ATop, int Width, int Height, TColor AColor) {
    ::DoBackground2(ACanvas, BackgroundOf(*this), ALeft, ATop, Width, Height, 0, AColor);
}
