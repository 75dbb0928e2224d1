/*
 * Holds one parsed HTML document, lays it out to the control's width and shows it through a paint
 * panel with a vertical and a horizontal scroll bar, loading from files, strings, string lists,
 * buffers and streams. A load sets processing, clears the document in InitLoad, parses the source
 * in ParseSource, then SetupAndLogic takes the reader's results and runs DoLogic, whose layout
 * passes feed DoScrollBars to size the panel and both bars. The panel paints into a back bitmap:
 * DoBackground fills and tiles the backdrop, HTMLPaint draws the document, and one copy puts the
 * result on screen. FInLogic stops painting while positions are being computed, FProcessing turns
 * away nested loads and layouts, and TInvalidateOnce gathers a load's repaint requests into one.
 * Scrolling goes through VerticalScrollTo and ScrollTo, which keep the bar and the document's Y
 * offset in step.
 */
#include "viewer/page_viewer.h"

#include <algorithm>
#include <climits>

#include "framework/application.h"
#include "framework/bitmap.h"
#include "framework/canvas.h"
#include "framework/cp1251.h"
#include "framework/dialogs.h"
#include "framework/forms.h"
#include "framework/gdi_handles.h"
#include "framework/streams.h"
#include "framework/strings.h"
#include "framework/sysutils.h"
#include "framework/timer.h"
#include "framework/win.h"
#include "html/box_background.h"
#include "html/font_obj.h"
#include "html/html_startup.h"
#include "html/image_cache.h"
#include "html/parser_entry.h"
#include "html/sel_text.h"
#include "html/urls.h"
#include "images/engine_palette.h"

namespace {

// DoScrollBars caps the measured page width at this, and HTMLPaint passes it to Draw as the
// drawing width.
constexpr int kMaxScrollWidth = 6000;
// Also subtracted from the panel height for a page step, so one line of the old view stays on
// screen; LargeChange uses it the same way.
constexpr int kSmallChangeV = 16;
constexpr int kSmallChangeH = 15;
// Sources longer than this always get the vertical bar: the layout pass
// without it would nearly always be wasted.
constexpr size_t kLongSource = 9999;

// Sets a flag for the life of the object, cleared on every path out.
class TFlagScope {
public:
    // The destructor sets the flag to false, not to the value it had before the scope.
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

// The engine's palette selected and realised in a context for the life of
// the object, on displays that have a palette; the context's own comes back.
class TEnginePaletteScope {
public:
    // With no context, more than 8 colour bits or no engine palette, FOld stays null and the
    // destructor does nothing; background TRUE selects it as a background palette.
    TEnginePaletteScope(HDC dc, bool background) : FDC(dc) {
        if (!dc || ColorBits > 8 || !ThePalette) return;
        FOld = SelectPalette(dc, ThePalette, background ? TRUE : FALSE);
        RealizePalette(dc);
    }
    ~TEnginePaletteScope() {
        if (FOld) SelectPalette(FDC, FOld, TRUE);
    }
    TEnginePaletteScope(const TEnginePaletteScope&) = delete;
    TEnginePaletteScope& operator=(const TEnginePaletteScope&) = delete;

private:
    HDC FDC;
    HPALETTE FOld = nullptr;
};

// The screen cursor as the hourglass while a file loads.
class THourglass {
public:
    // Without a Screen object neither constructor nor destructor touches the cursor.
    THourglass() {
        if (Screen) {
            FOld = Screen->Cursor();
            Screen->SetCursor(crHourGlass);
        }
    }
    ~THourglass() {
        if (Screen) Screen->SetCursor(FOld);
    }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;

private:
    TCursor FOld = crDefault;
};

// Splits at the first '#': "page.htm#top" gives "page.htm" and "top"; "page.htm" gives the whole
// text and an empty anchor; "#x" gives an empty name and "x".
void SplitAnchor(const std::string& reference, std::string& name, std::string& anchor) {
    const size_t hash = reference.find('#');
    name = reference.substr(0, hash);
    anchor = hash == std::string::npos ? std::string() : reference.substr(hash + 1);
}

// The whole stream from its start, wherever it stands.
std::string ReadWholeStream(TStream* stream) {
    // ReadBuffer takes a 32-bit count, so a larger stream yields only its first INT32_MAX bytes; a
    // negative size gives an empty string.
    const int64_t size = std::clamp<int64_t>(stream->Size(), 0, INT32_MAX);
    std::string source(static_cast<size_t>(size), '\0');
    stream->SetPosition(0);
    if (!source.empty()) stream->ReadBuffer(source.data(), static_cast<int32_t>(source.size()));
    return source;
}

}  // namespace

// ---- the paint panel

TPaintPanel::TPaintPanel(TComponent* AOwner, TPageViewer* viewer) : TCustomControl(AOwner), FViewer(viewer) {
    SetParentFont(false);
}

TPaintPanel::~TPaintPanel() = default;

// After the erase case, the viewer's PanelMouseMessage sees every message first; when it returns
// true the panel's default handling is skipped.
void TPaintPanel::WndProc(TMessage& message) {
    switch (message.Msg) {
        case WM_ERASEBKGND:
            // The paint covers every pixel; erasing first would only flicker.
            message.Result = 1;
            return;
        default:
            break;
    }
    if (FViewer->PanelMouseMessage(message)) return;
    TCustomControl::WndProc(message);
}

void TPaintPanel::Paint() {
    // FInLogic means a layout is running and positions are not settled; a live FOffscreen means a
    // paint of this panel is already under way.
    if (FViewer->FInLogic || FOffscreen) return;
    Canvas()->Brush()->SetColor(Color());
    const TRect r = Canvas()->ClipRect();
    const int width = r.Width(), height = r.Height();
    if (width <= 0 || height <= 0) return;
    HDC panelDC = Canvas()->Handle();
    // The back bitmap only ever grows, each side to the larger of old and new: a 800x600 bitmap
    // asked for 1000x300 becomes 1000x600.
    if (width > FBackWidth || height > FBackHeight) {
        FBackBuffer.reset();
        const int w = std::max(width, FBackWidth), h = std::max(height, FBackHeight);
        FBackBuffer = std::make_unique<TBitmapDC>(panelDC, CreateCompatibleBitmap(panelDC, w, h));
        // On failure the size is zeroed so the next paint tries to make a bitmap again rather than
        // using a missing one.
        if (!*FBackBuffer) {
            FBackBuffer.reset();
            FBackWidth = FBackHeight = 0;
            throw EOutOfResources("Out of Resources");
        }
        FBackWidth = w;
        FBackHeight = h;
    }
    HDC memoryDC = FBackBuffer->get();
    // Every paint starts from the state of a new context, and drawing in the
    // bitmap uses the panel's coordinates, clipped to the part being painted
    // however large the bitmap is.
    const int fresh = SaveDC(memoryDC);
    SetWindowOrgEx(memoryDC, r.Left, r.Top, nullptr);
    IntersectClipRect(memoryDC, r.Left, r.Top, r.Right, r.Bottom);
    FOffscreen = std::make_unique<TCanvas>();
    FOffscreen->SetHandle(memoryDC);
    // Runs on every way out, including a throw from DoBackground or HTMLPaint: the canvas lets go
    // of the context before it is destroyed, FOffscreen is null again so later paints are not
    // refused, and the context returns to its saved state.
    struct Cleanup {
        TPaintPanel* Panel;
        HDC DC;
        int Fresh;
        ~Cleanup() {
            Panel->FOffscreen->SetHandle(nullptr);
            Panel->FOffscreen.reset();
            RestoreDC(DC, Fresh);
        }
    } cleanup{this, memoryDC, fresh};
    DoBackground(FOffscreen.get());
    FViewer->HTMLPaint(this);
    // On a display with a palette the copy maps the page's colours through
    // the engine's palette, not the system's twenty.
    TEnginePaletteScope palette(panelDC, false);
    // The window origin was moved to the clip's corner, so the same coordinates address the same
    // pixels in both contexts.
    BitBlt(panelDC, r.Left, r.Top, width, height, memoryDC, r.Left, r.Top, SRCCOPY);
}

// While the document is printing nothing is drawn here. FFixedBackground, set below, tells
// VerticalScrollTo whether the panel can be moved by copying pixels or must be painted whole.
void TPaintPanel::DoBackground(TCanvas* canvas) {
    TSectionList* doc = FViewer->Document();
    if (!doc || doc->Printing) return;
    const TRect clip = canvas->ClipRect();
    TBitmap* picture = doc->DisplayImages ? doc->GetBackgroundBitmap() : nullptr;
    TEnginePaletteScope palette(canvas->Handle(), true);
    // The fill comes first so the panel colour shows where there is no picture, between placed
    // tiles and through a mask.
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(clip);
    if (!picture || picture->Width() <= 0 || picture->Height() <= 0) {
        FViewer->FFixedBackground = false;
        return;
    }
    const PositionRec& placement = doc->BackdropPlacement;
    // "Attached" on either axis: background-attachment fixed.
    const bool fixed = placement[0].Attached || placement[1].Attached;
    FViewer->FFixedBackground = fixed;
    // A fixed picture is placed in the panel, a scrolling one in the page.
    const int offsetX = fixed ? 0 : FViewer->GetHScrollPos();
    const int offsetY = fixed ? 0 : doc->ScrollY;
    // The area a scrolling picture repeats over is the whole page: the horizontal bar's range
    // across, and the page height but never less than the panel down.
    const int areaW = fixed ? Width() : FViewer->FHScrollBar->Max();
    const int areaH = fixed ? Height() : std::max(FViewer->FMaxVertical, Height());
    // A line of one pixel is stretched first: tiling it would take a copy
    // per pixel.
    std::unique_ptr<TBitmap> wide, wideMask;
    TBitmap* mask = doc->BackdropMask;
    // Only along an axis that repeats: a single pixel placed once stays one.
    const int wideW = placement[0].Tiles ? clip.Width() : 1, wideH = placement[1].Tiles ? clip.Height() : 1;
    // A 1-pixel strip tiled across a clip 500 wide is replaced by EnlargeBitmap's 500-wide result,
    // so the loop below steps by the new width and makes about one copy per row instead of 500.
    if ((picture->Width() == 1 && wideW > 1) || (picture->Height() == 1 && wideH > 1)) {
        wide.reset(EnlargeBitmap(picture, wideW, wideH));
        if (mask) wideMask.reset(EnlargeBitmap(mask, wideW, wideH));
        picture = wide.get();
        mask = wideMask ? wideMask.get() : nullptr;
    }
    const int pw = picture->Width(), ph = picture->Height();
    // BackgroundTiles returns the first tile's position and how many tiles of this size reach from
    // the clip's start to its end along one axis.
    const TTileSpan across = BackgroundTiles(placement[0], -offsetX, areaW, pw, pw, clip.Left, clip.Right);
    const TTileSpan down = BackgroundTiles(placement[1], -offsetY, areaH, ph, ph, clip.Top, clip.Bottom);
    HDC target = canvas->Handle();
    HDC source = picture->Canvas()->Handle();
    HDC maskDC = mask ? mask->Canvas()->Handle() : nullptr;
    for (int row = 0; row < down.Count; ++row) {
        const int y = down.Start + row * ph;
        for (int column = 0; column < across.Count; ++column) {
            const int x = across.Start + column * pw;
            // The three operations leave the page's pixel where the mask is white and the picture
            // black, and the picture's pixel where the mask is black; the picture must be black in
            // its transparent parts for this to hold.
            if (maskDC) {
                BitBlt(target, x, y, pw, ph, source, 0, 0, SRCINVERT);
                BitBlt(target, x, y, pw, ph, maskDC, 0, 0, SRCAND);
                BitBlt(target, x, y, pw, ph, source, 0, 0, SRCPAINT);
            } else {
                BitBlt(target, x, y, pw, ph, source, 0, 0, SRCCOPY);
            }
        }
    }
}

// ---- the vertical bar

T32ScrollBar::T32ScrollBar(TComponent* AOwner, TPageViewer* viewer) : TScrollBar(AOwner), FViewer(viewer) {
    SetKind(sbVertical);
}

// The range is first raised to at least the minimum. When the page size changes, the range is
// widened to the larger of the new and current maximum before the page is set, so the new page
// fits the range it is checked against: range 0..100 with a new page of 300 and max 500 becomes
// 0..500 first.
void T32ScrollBar::SetParams(int position, int page, int max, int min) {
    max = std::max(max, min);
    if (page != PageSize()) {
        // The page is checked against the range the bar has now.
        TScrollBar::SetParams(Position(), min, std::max(max, Max()));
        SetPageSize(page);
    }
    // Position and range are only set again when one of them differs, avoiding a needless update
    // of the bar.
    if (position != Position() || max != Max() || min != Min()) TScrollBar::SetParams(position, min, max);
}

// The base handler runs first; page steps and the jump to the bottom are then recomputed from the
// panel height. With a panel of 400, FMaxVertical 2000 and position 100, page down gives 100 + 384
// = 484, bottom gives 1600, and every result is clamped to 0..1600.
void T32ScrollBar::Scroll(TScrollCode code, int& position) {
    TScrollBar::Scroll(code, position);
    const int panelHeight = FViewer->FPaintPanel->Height();
    switch (code) {
        case scPageUp: position = Position() - (panelHeight - kSmallChangeV); break;
        case scPageDown: position = Position() + (panelHeight - kSmallChangeV); break;
        case scBottom: position = FViewer->FMaxVertical - panelHeight; break;
        default: break;
    }
    position = std::clamp(position, 0, std::max(0, FViewer->FMaxVertical - panelHeight));
    FViewer->VerticalScrollTo(position);
}

// ---- the viewer

TPageViewer::TPageViewer(TComponent* AOwner) : TCustomControl(AOwner) {
    // The panel sits 1 pixel in from each edge for the border; FConstructing stays true until the
    // end so a WM_SIZE during construction skips the layout step.
    SetBounds(0, 0, 150, 150);
    FPaintPanel = new TPaintPanel(this, this);
    FPaintPanel->SetParent(this);
    FPaintPanel->SetBounds(1, 1, 148, 148);
    FVScrollBar = new T32ScrollBar(this, this);
    FVScrollBar->SmallChange = kSmallChangeV;
    FVScrollBar->TabStop = false;
    FVScrollBar->SetVisible(false);
    FVScrollBar->SetParent(this);
    FScrollBarWidth = GetSystemMetrics(SM_CXVSCROLL);
    FHScrollBar = new TScrollBar(this);
    FHScrollBar->SmallChange = kSmallChangeH;
    FHScrollBar->TabStop = false;
    FHScrollBar->SetVisible(false);
    FHScrollBar->SetParent(this);
    // Only the horizontal bar reports through an event; the vertical bar acts on its own through
    // T32ScrollBar::Scroll.
    FHScrollBar->OnScroll = Bind(this, &TPageViewer::HorizontalScroll);
    FDocument = std::make_unique<TSectionList>(this);
    FDocument->BackgroundChangeHandler = Bind(this, &TPageViewer::BackgroundChange);
    FDocument->DisplayImages = true;
    SetColor(clBtnFace);
    SetHotSpotColor(0xFF0000);
    SetActiveColor(0xFF0000);
    SetVisitedColor(0x800080);
    SetPreFontName("Courier New");
    SetOptions(HtOption(htPrintTableBackground) | HtOption(htPrintMonochromeBlack));
    FConstructing = false;
}

// When the cache comes from elsewhere (CachedImages set by the host) it is left untouched; only
// the viewer's own cache is unhooked and freed, after the document.
TPageViewer::~TPageViewer() {
    // The document lets go of its pictures before the cache that holds them.
    if (FDocument) FDocument->Clear();
    if (FOwnCache && FDocument) FDocument->CachedImages = nullptr;
    FDocument.reset();
    FOwnCache.reset();
}

void TPageViewer::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.WinClassName = L"TPageViewer";
    // With WS_CLIPCHILDREN the border fill in Paint does not paint over the panel and the bars.
    params.Style |= WS_CLIPCHILDREN;
}

void TPageViewer::Paint() {
    // The panel and the bars cover the rest; this is the border and the
    // corner between the bars.
    Canvas()->Brush()->SetColor(FDefBackground);
    Canvas()->FillRect(ClientRect());
    // htFocused draws the dark frame only while the viewer has the focus; otherwise the frame is
    // drawn in the background colour, wiping one drawn earlier.
    const bool single = FBorderStyle == htSingle || (FBorderStyle == htFocused && Focused());
    if (FBorderStyle != htNone) {
        Canvas()->Brush()->SetColor(single ? clWindowFrame : FDefBackground);
        Canvas()->FrameRect(ClientRect());
    }
}

void TPageViewer::WndProc(TMessage& message) {
    // Message WM_USER + 100 goes to WMFormSubmit and nowhere else.
    if (message.Msg == WM_USER + 100) return WMFormSubmit(message);
    if (ViewerMouseMessage(message)) return;
    // Hidden, the viewer paints nothing; its next paint starts the pictures again.
    if (message.Msg == CM_SHOWINGCHANGED && !Showing() && FAnimationTimer) FAnimationTimer->SetEnabled(false);
    TCustomControl::WndProc(message);
    // WM_PAINT with a context in WParam is a paint into a caller's context; the children are drawn
    // into it after the viewer's own frame.
    if (message.Msg == WM_PAINT && message.WParam) PaintChildrenInto(reinterpret_cast<HDC>(message.WParam));
    if (message.Msg == WM_SIZE && !FConstructing) {
        // The size is sent before the position change that records it comes
        // back: without this the layout would take the old width.
        UpdateBounds();
        // During a load only the bars and panel bounds are redone; the load's own layout comes
        // later. Either way the vertical position is then clamped, back to the top when the page
        // is now shorter than the panel.
        if (FProcessing) {
            DoScrollBars();
        } else {
            Layout();
        }
        if (FMaxVertical < FPaintPanel->Height())
            VerticalScrollTo(0);
        else
            ScrollTo(FVScrollBar->Position());
        SetHScrollPos(std::min(GetHScrollPos(), GetHScrollBarRange()));
    }
}

// Each visible child is drawn with the origin moved to its place and clipping to its size, then
// the context is restored for the next child: the panel through its own WM_PAINT handling, the
// bars through WM_PRINT with client and non-client parts.
void TPageViewer::PaintChildrenInto(HDC dc) {
    // A paint into a given context (a capture of the whole control) has the
    // document and the bars too, not only the frame around them.
    for (TWinControl* child : {static_cast<TWinControl*>(FPaintPanel), static_cast<TWinControl*>(FVScrollBar),
                               static_cast<TWinControl*>(FHScrollBar)}) {
        if (!child->Visible() || !child->HandleAllocated()) continue;
        const int saved = SaveDC(dc);
        OffsetViewportOrgEx(dc, child->Left(), child->Top(), nullptr);
        IntersectClipRect(dc, 0, 0, child->Width(), child->Height());
        if (child == FPaintPanel)
            FPaintPanel->Perform(WM_PAINT, reinterpret_cast<uintptr_t>(dc));
        else
            SendMessageW(child->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_NONCLIENT);
        RestoreDC(dc, saved);
    }
}

void TPageViewer::DoEnter() {
    TCustomControl::DoEnter();
    DrawBorder();
}

void TPageViewer::DoExit() {
    TCustomControl::DoExit();
    DrawBorder();
}

void TPageViewer::DrawBorder() {
    // Only the one-pixel frame changes; the panel inside keeps its pixels.
    if (FBorderStyle == htNone || !HandleAllocated()) return;
    // The erase flag is FALSE, and WS_CLIPCHILDREN keeps the children out of the repaint, so only
    // the viewer's own frame strip is painted again.
    RECT r{0, 0, Width(), Height()};
    InvalidateRect(Handle(), &r, FALSE);
}

void TPageViewer::SetBorderStyle(THTMLBorderStyle style) {
    if (style == FBorderStyle) return;
    FBorderStyle = style;
    // The border width decides the panel's inset, so the panel and bars are placed again.
    DoScrollBars();
    TCustomControl::Invalidate();
}

void TPageViewer::SetProcessing(bool value) {
    if (FProcessing == value) return;
    FProcessing = value;
    if (OnProcessing) OnProcessing(this, value);
}

void TPageViewer::SetColor(TColor color) {
    // While a load runs the new colour is dropped, not kept for later.
    if (FProcessing) return;
    FDefBackground = color;
    FDocument->SetBackground(color);
    FPaintPanel->SetColor(color);
    TControl::SetColor(color);
    InvalidatePanel();
}

// The value is stored in every case, but the layout only runs with a window and outside a load;
// the Off guard turns processing off on every way out of DoLogic.
void TPageViewer::SetScrollBars(TScrollStyle value) {
    if (value == FScrollBars) return;
    FScrollBars = value;
    if (!HandleAllocated() || FProcessing) return;
    SetProcessing(true);
    struct Off {
        TPageViewer* V;
        ~Off() { V->SetProcessing(false); }
    } off{this};
    DoLogic();
    InvalidatePanel();
}

void TPageViewer::SetOptions(TPageViewerOptions options) {
    if (options == FOptions) return;
    FOptions = options;
    FDocument->LinkHoverEnabled = (options & HtOption(htOverLinksActive)) != 0;
    // Either the table-background or the whole-background print option turns on the printing of
    // table backgrounds.
    FDocument->TableBackgroundsPrinted =
        (options & (HtOption(htPrintTableBackground) | HtOption(htPrintBackground))) != 0;
    FDocument->PrintTextBlack = (options & HtOption(htPrintMonochromeBlack)) != 0;
    FDocument->DummyCaretWanted = (options & HtOption(htShowDummyCaret)) != 0;
}

void TPageViewer::SetImageCacheCount(int count) {
    // Kept within 0..20: a request for 50 stores 20. It reaches the cache in use, whether the
    // viewer's own or the host's.
    count = std::clamp(count, 0, 20);
    if (count == FImageCacheCount) return;
    FImageCacheCount = count;
    if (FDocument->CachedImages) FDocument->CachedImages->SetCacheCount(count);
}

// ---- loading

void TPageViewer::SetFontsFromSettings() {
    // Link underlining is on unless htNoLinkUnderline is set; hover colours are used only with
    // htOverLinksActive.
    FDocument->SetFonts(DefFontName, DefPreFontName, FDefFontSize, DefFontColor, DefHotSpotColor, DefVisitedLinkColor,
                        DefOverLinkColor, FDefBackground, (FOptions & HtOption(htOverLinksActive)) != 0,
                        (FOptions & HtOption(htNoLinkUnderline)) == 0, CharSet, MarginHeight, MarginWidth);
}

void TPageViewer::InitLoad() {
    // The viewer makes its own image cache only when the host gave none; a host's cache is kept as
    // it is.
    if (!FDocument->CachedImages) {
        FOwnCache = std::make_unique<TStringBitmapList>();
        FOwnCache->SetCacheCount(FImageCacheCount);
        FDocument->CachedImages = FOwnCache.get();
    }
    ClearDocument();
    FDocument->CachedImages->BumpAndCheck();
    SetFontsFromSettings();
}

void TPageViewer::ClearDocument() {
    // The page's windows (its links' tab stops, its form controls) go with
    // it, and the window system hands the focus one of them had to their
    // parent, the paint panel, which takes no keys: the viewer takes it, so
    // that what is typed next still reaches its key handlers.
    HWND panel = FPaintPanel->HandleAllocated() ? FPaintPanel->Handle() : nullptr;
    HWND focus = GetFocus();
    const bool focusInPage = panel && focus && (focus == panel || IsChild(panel, focus));
    FDocument->Clear();
    if (!focusInPage || !CanFocus()) return;
    if (TCustomForm* form = GetParentForm())
        form->SetActiveControl(this);
    else
        SetFocus();
}

void TPageViewer::Clear() {
    // Ignored during a load; DeferWhilePrinted returns true when it has put this call off until a
    // print job ends.
    if (FProcessing || DeferWhilePrinted([this] { Clear(); })) return;
    // A tick after this would report leaving a link of a page that is gone.
    if (FHoverTimer) FHoverTimer->SetEnabled(false);
    ClearDocument();
    if (FOwnCache) FOwnCache->Clear();
    SetFontsFromSettings();
    FBase.clear();
    FBase2.clear();
    FBaseTarget.clear();
    FTitle.clear();
    FCaretPos = 0;
    FSelAnchor = -1;
    StopSound();
    FMaxVertical = 0;
    FScrollWidth = 0;
    // The bar is reset to position 0, page 1, range 0..0, matching the empty document.
    FVScrollBar->SetParams(0, 1, 0, 0);
    FVScrollBar->SetVisible(false);
    FHScrollBar->SetVisible(false);
    FDocument->SetYOffset(0);
    InvalidatePanel();
}

TReaderCallbacks TPageViewer::ReaderCallbacks() {
    TReaderCallbacks callbacks;
    callbacks.OnInclude = OnInclude;
    callbacks.OnSoundRequest = OnSoundRequest;
    callbacks.OnMeta = Bind(this, &TPageViewer::HandleMeta);
    callbacks.OnLink = OnLink;
    callbacks.OnScript = OnScript;
    // The style-sheet callback exists only while a stream request handler is assigned; without one
    // the reader gets none. It captures this, so the callbacks must not be used after the viewer
    // is gone.
    if (OnhtStreamRequest)
        callbacks.OnStyleSheetRequest = [this](const std::string& href, std::string& text, std::string& base) {
            // The name as the host's own expander makes it full; the sheet's
            // relative URLs then go by that name.
            std::string name = href;
            if (FOnExpandName) {
                FOnExpandName(this, href, name);
                base = GetBase(name);
            }
            TStream* stream = nullptr;
            OnhtStreamRequest(this, name, stream);
            // No stream, or one past INT32_MAX bytes, means no sheet; a stream with a negative
            // size gives an empty sheet that still counts as supplied.
            if (!stream || stream->Size() > INT32_MAX) return false;
            text.assign(static_cast<size_t>(std::max<int64_t>(0, stream->Size())), '\0');
            stream->SetPosition(0);
            if (!text.empty()) stream->ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
            return true;
        };
    return callbacks;
}

void TPageViewer::StopSound() {
    if (OnSoundRequest) OnSoundRequest(this, std::string(), 0, true);
}

void TPageViewer::ParseSource(ThtmlFileType type) {
    if (OnParseBegin) OnParseBegin(this, FSource);
    // A picture type with an empty FCurrentFile falls through to the HTML parse of FSource. The
    // picture's tag is parsed with empty callbacks, so it has no includes, metas, links or
    // scripts.
    if (type == TextType) {
        ParseTextString(FSource, FDocument.get());
    } else if (type >= ImgType && !FCurrentFile.empty()) {
        // The full name: a relative one would be taken from the picture's
        // own folder a second time.
        ParseHTMLString("<img src=\"" + FCurrentFile + "\">", FDocument.get(), TReaderCallbacks(), this);
    } else {
        ParseHTMLString(FSource, FDocument.get(), ReaderCallbacks(), this);
    }
}

void TPageViewer::SetupAndLogic() {
    const TReaderResults& results = ReaderResults();
    FTitle = results.Title;
    // A BASE tag in the page wins; without one FBase2 is used.
    FBase = results.Base.empty() ? FBase2 : results.Base;
    FBaseTarget = results.BaseTarget;
    if (OnParseEnd) OnParseEnd(this);
    TFlagScope inLogic(FInLogic);
    // The background picture is fetched before the layout runs, inside the FInLogic scope, so no
    // paint happens meanwhile.
    FDocument->GetBackgroundBitmap();
    DoLogic();
}

void TPageViewer::FireMetaRefresh() {
    // FRefreshDelay is reset to 0 at the start of each load, so only a delay set during the latest
    // load fires, and only when positive.
    if (FRefreshDelay > 0 && OnMetaRefresh) OnMetaRefresh(this, FRefreshDelay, FRefreshURL);
}

// The panel invalidated once for the whole of a load, when it ends: each
// step of a load asks for it, and every request is a call into the window
// system, which on some systems costs more than laying out a short article.
class TPageViewer::TInvalidateOnce {
public:
    // Scopes nest through the counter: only the outermost one's end invalidates, once, and only if
    // a request came in meanwhile; a load whose ScrollTo and SetHScrollPos each ask ends with one
    // invalidation.
    explicit TInvalidateOnce(TPageViewer* viewer) : FViewer(viewer) { ++FViewer->FInvalidateHold; }
    ~TInvalidateOnce() {
        if (--FViewer->FInvalidateHold == 0 && FViewer->FInvalidatePending) {
            FViewer->FInvalidatePending = false;
            FViewer->InvalidatePanel();
        }
    }
    TInvalidateOnce(const TInvalidateOnce&) = delete;
    TInvalidateOnce& operator=(const TInvalidateOnce&) = delete;

private:
    TPageViewer* FViewer;
};

void TPageViewer::LoadString(std::string source, const std::string& reference, ThtmlFileType type) {
    // A load during another load is dropped, not queued. LoadString fires no META refresh itself;
    // LoadFromString does so after it, LoadTextFromString does not.
    if (FProcessing) return;
    TInvalidateOnce invalidateOnce(this);
    SetProcessing(true);
    bool started = false;
    struct Off {
        TPageViewer* V;
        // Started stays false until progress is initialised, so htProgressEnd only runs for a
        // progress that began.
        const bool& Started;
        ~Off() {
            if (Started) V->htProgressEnd();
            V->FInLogic = false;
            V->SetProcessing(false);
        }
    } off{this, started};
    FRefreshDelay = 0;
    std::string name, anchor;
    SplitAnchor(reference, name, anchor);
    FInLogic = true;
    const std::string oldFile = FCurrentFile;
    // An empty reference leaves no current file, so such a load always starts at the top unless
    // its anchor is found.
    FCurrentFile = name.empty() ? std::string() : ::ExpandFileName(name);
    FFileType = type;
    FDocument->ProgressBase = 75;
    started = true;
    htProgressInit();
    InitLoad();
    FCaretPos = 0;
    FSelAnchor = -1;
    StopSound();
    FSource = std::move(source);
    // Only a file load makes a lone picture.
    ParseSource(type == TextType ? TextType : HTMLType);
    SetupAndLogic();
    CheckVisitedLinks();
    // The view returns to the top when there is no anchor or it is not found, and the file is
    // unnamed or differs from the one before; reloading "a.htm" without an anchor keeps its place,
    // clamped to the new length.
    if ((anchor.empty() || !PositionTo(anchor)) && (FCurrentFile.empty() || FCurrentFile != oldFile)) {
        ScrollTo(0);
        SetHScrollPos(0);
    } else {
        KeepPositionInRange();
    }
    FInLogic = false;
    InvalidatePanel();
}

std::string MissingFileMessage(const std::string& name) {
    static const std::string kNameTooLong = Utf8ToAnsi("Слишком длинное имя файла: ");
    // The first text is used when FileNameTooLong(name) holds, "Can't locate file: " otherwise;
    // NameForMessageBox gives the name that follows.
    return (FileNameTooLong(name) ? kNameTooLong : std::string("Can't locate file: ")) + NameForMessageBox(name);
}

void TPageViewer::LoadFile(const std::string& fileName, ThtmlFileType type) {
    THourglass hourglass;
    TInvalidateOnce invalidateOnce(this);
    std::string name, anchor;
    SplitAnchor(fileName, name, anchor);
    FRefreshDelay = 0;
    SetProcessing(true);
    {
        struct Off {
            TPageViewer* V;
            ~Off() {
                V->htProgressEnd();
                V->FInLogic = false;
                V->SetProcessing(false);
            }
        } off{this};
        // A missing file throws before the document is cleared, so the old page stays.
        if (!FileExists(name)) throw EInOutError(MissingFileMessage(name));
        FDocument->ProgressBase = 75;
        htProgressInit();
        FInLogic = true;
        InitLoad();
        FCaretPos = 0;
        FSelAnchor = -1;
        const std::string oldFile = FCurrentFile;
        FCurrentFile = ::ExpandFileName(name);
        FFileType = type;
        // What was built is laid out and shown even when reading fails midway.
        struct Finish {
            TPageViewer* V;
            const std::string& Anchor;
            const std::string& OldFile;
            ~Finish() {
                try {
                    V->SetupAndLogic();
                    V->CheckVisitedLinks();
                    if ((Anchor.empty() || !V->PositionTo(Anchor)) && V->FCurrentFile != OldFile) {
                        V->ScrollTo(0);
                        V->SetHScrollPos(0);
                    } else {
                        V->KeepPositionInRange();
                    }
                } catch (...) {
                }
                V->FInLogic = false;
                V->InvalidatePanel();
            }
        } finish{this, anchor, oldFile};
        // For a picture no file is read; ParseSource builds its tag from FCurrentFile.
        if (type >= ImgType) {
            FSource.clear();
        } else {
            TFileStream stream(name, fmOpenRead | fmShareDenyWrite);
            std::string source(static_cast<size_t>(std::max<int64_t>(0, stream.Size())), '\0');
            if (!source.empty()) stream.ReadBuffer(source.data(), static_cast<int32_t>(source.size()));
            FSource = std::move(source);
        }
        // Text and picture loads leave a playing sound alone.
        if (type == HTMLType) StopSound();
        ParseSource(type);
    }
    // Only reached when the load did not throw.
    FireMetaRefresh();
}

void TPageViewer::LoadFromString(const std::string& source, const std::string& reference) {
    // The copy is what lets the moving overload below be used for const input.
    LoadFromString(std::string(source), reference);
}

void TPageViewer::LoadFromString(std::string&& source, const std::string& reference) {
    // A load put off by a print job keeps the source; one done now moves it on.
    auto held = std::make_shared<std::string>(std::move(source));
    if (DeferWhilePrinted([this, held, reference] { LoadFromString(std::move(*held), reference); })) return;
    LoadString(std::move(*held), reference, HTMLType);
    FireMetaRefresh();
}

void TPageViewer::LoadTextFromString(const std::string& source) {
    if (DeferWhilePrinted([this, source] { LoadTextFromString(source); })) return;
    LoadString(source, "", TextType);
}

// The loads below read what they are given at once: a load put off by a
// print job keeps its own copy.
void TPageViewer::LoadStrings(const TStrings* strings, const std::string& reference) {
    if (strings) LoadFromString(strings->Text(), reference);
}

void TPageViewer::LoadTextStrings(const TStrings* strings) {
    if (strings) LoadTextFromString(strings->Text());
}

void TPageViewer::LoadFromBuffer(const char* buffer, int size, const std::string& reference) {
    // A null buffer or a size of 0 or less loads an empty page.
    LoadFromString(buffer && size > 0 ? std::string(buffer, static_cast<size_t>(size)) : std::string(), reference);
}

void TPageViewer::LoadFromStream(TStream* stream, const std::string& reference) {
    if (FProcessing || !stream) return;
    // A string stream gives up its data through TakeDataString without a copy; any other stream is
    // read from its start, wherever its position stood.
    if (auto* strings = dynamic_cast<TStringStream*>(stream)) LoadFromString(strings->TakeDataString(), reference);
    else LoadFromString(ReadWholeStream(stream), reference);
}

// ---- layout

int TPageViewer::LayoutPass(int width) {
    // FScrollWidth is zeroed so it ends up holding the widest line of this pass only; the return
    // is the page height at `width`, with the height being the control's less both borders.
    FScrollWidth = 0;
    int positions = 0;
    return FDocument->DoLogic(nullptr, 0, width, Height() - 2 * BorderOffset(), 0, FScrollWidth, positions);
}

void TPageViewer::DoLogic() {
    const bool wasInLogic = FInLogic;
    FInLogic = true;
    // The old FInLogic value comes back afterwards, so a DoLogic inside a load leaves the flag set
    // for the rest of that load.
    struct Restore {
        bool& Flag;
        bool Was;
        ~Restore() { Flag = Was; }
    } restore{FInLogic, wasInLogic};
    const int b = 2 * BorderOffset();
    const int w = Width() - b;
    const int h = Height() - b;
    const int s = FScrollBarWidth;
    if (FScrollBars == ssNone || FScrollBars == ssHorizontal) {
        FMaxVertical = LayoutPass(w);
    } else if ((FOptions & HtOption(htShowVScroll)) || FSource.size() > kLongSource) {
        FMaxVertical = LayoutPass(w - s);
    } else {
        FMaxVertical = LayoutPass(w);
        const bool withBars = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
        // With w 500, h 300 and s 17, a page 320 tall at full width needs the bar, so it is laid
        // out again at 483; if that pass no longer needs it, a third pass restores full width.
        const bool needed = FMaxVertical >= h || (withBars && FMaxVertical >= h - s && w - s < FScrollWidth);
        if (needed) {
            FMaxVertical = LayoutPass(w - s);
            const bool stillNeeded = FMaxVertical >= h || (withBars && FMaxVertical >= h - s && w < FScrollWidth);
            if (!stillNeeded) FMaxVertical = LayoutPass(w);
        }
    }
    DoScrollBars();
    // The system's I-beam gives way to the engine's own text cursor.
    if (Cursor() == crIBeam) SetCursor(ThickIBeamCursor);
}

void TPageViewer::DoScrollBars() {
    // Pages wider than kMaxScrollWidth scroll only that far.
    FScrollWidth = std::min(FScrollWidth, kMaxScrollWidth);
    const int offset = BorderOffset();
    const int b = 2 * offset;
    const int H = Height(), Wd = Width(), S = FScrollBarWidth;
    const bool showV = (FOptions & HtOption(htShowVScroll)) != 0;
    bool V = false, E = false, Hz = false;
    // No bars at all when the page fits both ways and no vertical bar is forced, or when scroll
    // bars are off. E means the height needs the vertical bar, V that it is shown, Hz that the
    // horizontal one is.
    if ((!showV && FMaxVertical < H - b && Wd - b >= FScrollWidth) || FScrollBars == ssNone) {
    } else if (FScrollBars == ssHorizontal) {
        Hz = Wd - b < FScrollWidth;
    } else {
        E = FMaxVertical >= H - b || (FScrollBars == ssBoth && FMaxVertical >= H - b - S && Wd - S - b < FScrollWidth);
        Hz = FScrollBars == ssBoth && (Wd - b < FScrollWidth || ((E || showV) && Wd - S - b < FScrollWidth));
        V = E || showV;
    }
    // EW is the width left of the vertical bar, also reserved when the bar is forced and the style
    // allows it.
    const int EW = V || (showV && (FScrollBars == ssVertical || FScrollBars == ssBoth)) ? Wd - S : Wd;
    const int panelWidth = std::max(0, EW - b);
    const int panelHeight = std::max(0, Hz ? H - b - S : H - b);
    FPaintPanel->SetBounds(offset, offset, panelWidth, panelHeight);

    FHScrollBar->SetVisible(Hz);
    FHScrollBar->LargeChange = std::max(1, EW - 20);
    FHScrollBar->SetBounds(offset, H - S - offset, std::max(0, EW - offset), S);
    // The range is at least the visible width less the borders, and the position is pulled into
    // it.
    const int hMax = std::max(0, std::max(FScrollWidth, EW - b));
    FHScrollBar->SetParams(std::min(FHScrollBar->Position(), hMax), 0, hMax);
    FHScrollBar->SetPageSize(EW);

    FVScrollBar->SetBounds(Wd - S - offset, offset, S, panelHeight);
    FVScrollBar->LargeChange = std::max(1, panelHeight - kSmallChangeV);
    if (showV) {
        // A forced bar stays visible but is disabled when the page fits.
        FVScrollBar->SetVisible(FScrollBars == ssVertical || FScrollBars == ssBoth);
        FVScrollBar->SetEnabled(E);
    } else {
        FVScrollBar->SetVisible(V);
    }
    // The page is the panel height plus one against a range up to FMaxVertical.
    FVScrollBar->SetParams(FVScrollBar->Position(), panelHeight + 1, FMaxVertical, 0);
}

void TPageViewer::Layout() {
    // Ignored during a load; the reading position is taken before the layout and put back after
    // it.
    if (FProcessing) return;
    SetProcessing(true);
    struct Off {
        TPageViewer* V;
        ~Off() {
            V->htProgressEnd();
            V->SetProcessing(false);
        }
    } off{this};
    const int position = GetPosition();
    FDocument->ProgressBase = 0;
    htProgressInit();
    DoLogic();
    SetPosition(position);
}

bool TPageViewer::VScrollBarVisible() const { return FVScrollBar->Visible(); }
bool TPageViewer::VScrollBarEnabled() const { return FVScrollBar->Enabled(); }
bool TPageViewer::HScrollBarVisible() const { return FHScrollBar->Visible(); }

// ---- scrolling

void TPageViewer::VerticalScrollTo(int position) {
    const int old = FDocument->ScrollY;
    // The bar and the document's offset are set even when the position is unchanged; only the
    // repaint is skipped then.
    FVScrollBar->SetParams(position, FVScrollBar->PageSize(), FVScrollBar->Max(), FVScrollBar->Min());
    FDocument->SetYOffset(position);
    if (old == position) return;
    // A fixed backdrop must stay put while the text moves, so copying pixels would be wrong and
    // the whole panel is painted.
    if (FFixedBackground || !FPaintPanel->HandleAllocated()) {
        InvalidatePanel();
    } else {
        // Only the strip the scroll uncovers is painted again.
        ScrollWindowEx(FPaintPanel->Handle(), 0, old - position, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
        FPaintPanel->Update();
    }
}

void TPageViewer::ScrollTo(int y) {
    // With FMaxVertical 2000 and a panel of 400, 1800 becomes 1600; a page shorter than the panel
    // always gives 0.
    y = std::max(0, std::min(y, FMaxVertical - FPaintPanel->Height()));
    FVScrollBar->SetParams(y, FVScrollBar->PageSize(), FVScrollBar->Max(), FVScrollBar->Min());
    FDocument->SetYOffset(y);
    InvalidatePanel();
}

int TPageViewer::GetScrollPos() const { return FDocument->ScrollY; }

void TPageViewer::KeepPositionInRange() {
    // The same page reloaded keeps its place, but a shorter one must not
    // leave the pane past its end.
    if (GetScrollPos() > std::max(0, GetScrollBarRange())) ScrollTo(GetScrollPos());
}

void TPageViewer::SetScrollPos(int y) {
    // When the page is shorter than the panel the range is negative, so y can come out negative;
    // ScrollTo then clamps it to 0.
    y = std::min(std::max(0, y), GetScrollBarRange());
    if (y != GetScrollPos()) ScrollTo(y);
}

int TPageViewer::GetScrollBarRange() const { return FMaxVertical - FPaintPanel->Height(); }

int TPageViewer::GetHScrollPos() const { return FHScrollBar->Position(); }

void TPageViewer::SetHScrollPos(int x) {
    x = std::max(0, std::min(x, GetHScrollBarRange()));
    FHScrollBar->SetPosition(x);
    InvalidatePanel();
}

int TPageViewer::GetHScrollBarRange() const { return FHScrollBar->Max() - FPaintPanel->Width(); }

void TPageViewer::HorizontalScroll(TObject*, TScrollCode, int& position) {
    // The position arrives by reference, so the clamped value is what the bar takes.
    position = std::max(0, std::min(position, GetHScrollBarRange()));
    InvalidatePanel();
}

// ---- painting

void TPageViewer::HTMLPaint(TObject*) {
    if (FInLogic) return;
    // The canvas exists only while the panel's Paint runs, so a call at any other time draws
    // nothing.
    TCanvas* canvas = FPaintPanel->OffscreenCanvas();
    if (!canvas) return;
    const TRect rect{0, 1, FPaintPanel->Width(), FPaintPanel->Height()};
    // Absolutely positioned boxes are placed from the page's left edge, which
    // the horizontal scroll moves as it moves the rest.
    const int x = -GetHScrollPos();
    FDocument->Draw(canvas, rect, kMaxScrollWidth, x, 0, x, 0);
}

void TPageViewer::BackgroundChange(TObject*) {
    FPaintPanel->SetColor(FDocument->Background);
    InvalidatePanel();
}

void TPageViewer::InvalidatePanel() {
    // While a TInvalidateOnce scope is open the request is only noted; its end does the single
    // invalidation.
    if (FInvalidateHold > 0)
        FInvalidatePending = true;
    else if (FPaintPanel)
        FPaintPanel->Invalidate();
}

TWinControl* TPageViewer::PaintPanel() { return FPaintPanel; }


