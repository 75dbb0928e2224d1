// Painting of block backgrounds, borders and list bullets over GDI.
#include "html/block.h"

#ifdef _WIN32

#include <algorithm>

#include "framework/canvas.h"
#include "framework/gdi_handles.h"
#include "framework/win.h"
#include "html/box_background.h"
#include "html/colors.h"
#include "html/draw_helpers.h"
#include "html/image_obj.h"
#include "html/section_list.h"
#include "html/text_measure_gdi.h"

namespace {

using enum PropIndices;

COLORREF Rgb(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)) & 0xFFFFFF; }

}  // namespace

// Paints in a fixed order: the background colour, then the background image over it, then the
// border last, so the border is never covered. `inner` is the padding box and `outer` the border
// box.
void TBlock::PaintBox(TCanvas* Canvas, const TRect& ARect, const TRect& outer, const TRect& inner) {
    TSectionList* doc = Document();
    const TColor background = BoxValues[BackgroundColor];
    // Without a document the box counts as not printing. When printing, the colour is filled only
    // if the document's TableBackgroundsPrinted is set.
    const bool printing = doc && doc->Printing;
    if (background != clTransparentColor && (!printing || doc->TableBackgroundsPrinted)) {
        // Clipped to what is being painted (with 2 pixels above it), so a
        // block taller than the screen costs no more than the screen.
        RECT r{std::max(inner.Left, ARect.Left), std::max(inner.Top, ARect.Top - 2), std::min(inner.Right, ARect.Right),
               std::min(inner.Bottom, ARect.Bottom)};
        // The clipped rectangle is empty when the block lies wholly outside ARect, for example a
        // block ending above the painted area; nothing is filled then.
        if (r.left < r.right && r.top < r.bottom) {
            TBrushHandle brush(CreateSolidBrush(Rgb(background) | PalRelative));
            FillRect(Canvas->Handle(), &r, brush.get());
        }
    }
    if (TBoxBackground* image = BackgroundImage()) image->Paint(Canvas, inner, ARect);
    DrawBlockBorder(Canvas, outer, inner);
}

// Each side takes its own colour and style from BoxValues. The background colour is passed along
// with them.
void TBlock::DrawBlockBorder(TCanvas* Canvas, const TRect& ORect, const TRect& IRect) {
    if (BorderStyle == bssNone) return;
    auto style = [&](PropIndices p) { return static_cast<BorderStyleType>(BoxValues[p]); };
    DrawBorder(Canvas, ORect, IRect,
               htColors(BoxValues[BorderLeftColor], BoxValues[BorderTopColor], BoxValues[BorderRightColor],
                        BoxValues[BorderBottomColor]),
               htStyles(style(BorderLeftStyle), style(BorderTopStyle), style(BorderRightStyle),
                        style(BorderBottomStyle)),
               BoxValues[BackgroundColor]);
}

void TBlockLI::DrawBullet(TCanvas* Canvas, int X, int Y) {
    // The image takes the place of the drawn bullet only when the document displays images.
    // Otherwise the kinds below are drawn.
    if (TSectionList* doc = Document(); BulletImage && doc && doc->DisplayImages) {
        // Its left 16 pixels before the content and its bottom on the
        // baseline (Draw takes document coordinates).
        const int baseline = SaturateY(int64_t{Y} + doc->ScrollY);
        // Any exception from drawing the image is swallowed, so a failed bullet image ends only
        // this bullet and not the paint.
        try {
            BulletImage->Draw(Canvas, X - 16, SaturateY(int64_t{baseline} - BulletImage->BoxHeight), baseline,
                              nullptr);
        } catch (...) {
        }
        return;
    }
    HDC dc = Canvas->Handle();
    const COLORREF color = Rgb(BulletColor) | PalRelative;
    switch (BulletKind) {
        // The circle is a hollow 7×7 box, from X-16 to X-9, sitting on the baseline Y. The
        // NULL_BRUSH leaves its inside unfilled.
        case lbCircle: {
            TPenHandle pen(CreatePen(PS_SOLID, 1, color));
            HGDIOBJ oldPen = SelectObject(dc, pen.get());
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            Ellipse(dc, X - 16, Y - 7, X - 9, Y);
            // The previous pen and brush are selected back before the handles go out of scope, so
            // no GDI object is deleted while still selected in the DC.
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            return;
        }
        case lbDisc:
        // The disc and square fill a 5×5 box. For X=100 and Y=50 it spans (85,44) to (90,49), one
        // pixel above the baseline.
        case lbSquare: {
            TPenHandle pen(CreatePen(PS_SOLID, 1, color));
            TBrushHandle brush(CreateSolidBrush(color));
            HGDIOBJ oldPen = SelectObject(dc, pen.get());
            HGDIOBJ oldBrush = SelectObject(dc, brush.get());
            if (BulletKind == lbDisc)
                Ellipse(dc, X - 15, Y - 6, X - 10, Y - 1);
            else
                Rectangle(dc, X - 15, Y - 6, X - 10, Y - 1);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            return;
        }
        default:
            break;
    }
    // Any other kind is written as text. An empty result means the item shows no bullet.
    const std::wstring text = BulletText(BulletKind, ItemNumber);
    if (text.empty()) return;
    // The font comes from the shared cache the text is measured with; only a
    // canvas without one gets a font of its own for this paint.
    auto* table = dynamic_cast<TTableMeasurer*>(&MeasurerFor(Canvas));
    const TPlatformFont shared = table ? PlatformFont(*table, table->Font(BulletFont)) : TPlatformFont();
    TFontHandle own;
    if (!shared) {
        LOGFONTW lf{};
        lf.lfHeight = BulletFont.Height;
        lf.lfWeight = BulletFont.Weight;
        lf.lfItalic = BulletFont.Italic;
        lf.lfCharSet = BulletFont.Charset;
        // The face is cut to LF_FACESIZE-1 characters, so the zeroed LOGFONTW keeps its
        // terminating null.
        const size_t n = std::min(BulletFont.Face.size(), size_t{LF_FACESIZE - 1});
        std::copy_n(BulletFont.Face.data(), n, lf.lfFaceName);
        own = TFontHandle(CreateFontIndirectW(&lf));
    }
    HGDIOBJ oldFont = SelectObject(dc, shared ? shared.get() : own.get());
    // With right and baseline alignment, text such as "12." ends at X-10 on baseline Y, whatever
    // its width.
    const UINT oldAlign = SetTextAlign(dc, TA_BASELINE | TA_RIGHT);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, color);
    TextOutW(dc, X - 10, Y, text.data(), static_cast<int>(text.size()));
    // The DC's colour, mode, alignment and font are restored in reverse order of setting.
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SetTextAlign(dc, oldAlign);
    SelectObject(dc, oldFont);
}

#endif
