// Advances from GDI.
#ifdef _WIN32

#include "html/text_measure_gdi.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "framework/sysutils.h"
#include "framework/win.h"

TGdiGlyphSource::TGdiGlyphSource(HDC referenceDC) : FDC(CreateCompatibleDC(referenceDC)) {
    if (!FDC) throw EOutOfResources("TGdiGlyphSource: no device context");
}

TGdiGlyphSource::~TGdiGlyphSource() { CloseFonts(); }

void TGdiGlyphSource::CloseFonts() {
    // A font still selected into the context cannot be deleted.
    SelectObject(FDC.get(), GetStockObject(SYSTEM_FONT));
    FSelected = -1;
    // A handle still lent out closes with its last lease.
    FFonts.clear();
    FNewest = FOldest = -1;
    FOpenHandles = 0;
}

void TGdiGlyphSource::SetLogicalScale(int logicalPerInch, int devicePerInchX, int devicePerInchY) {
    if (logicalPerInch <= 0 || devicePerInchX <= 0 || devicePerInchY <= 0) return;
    SetMapMode(FDC.get(), MM_ANISOTROPIC);
    SetWindowExtEx(FDC.get(), logicalPerInch, logicalPerInch, nullptr);
    SetViewportExtEx(FDC.get(), devicePerInchX, devicePerInchY, nullptr);
}

TGdiGlyphSource::TFont& TGdiGlyphSource::Slot(TFontId font) {
    if (font < 0 || font >= static_cast<TFontId>(FFonts.size())) throw std::out_of_range("TGdiGlyphSource: unknown font id");
    return FFonts[static_cast<size_t>(font)];
}

void TGdiGlyphSource::Unlink(TFontId font) {
    TFont& f = FFonts[static_cast<size_t>(font)];
    (f.Newer >= 0 ? FFonts[static_cast<size_t>(f.Newer)].Older : FNewest) = f.Older;
    (f.Older >= 0 ? FFonts[static_cast<size_t>(f.Older)].Newer : FOldest) = f.Newer;
    f.Newer = f.Older = -1;
}

// The handle of the font, opened if it is closed, and now the most recently used.
const std::shared_ptr<TFontHandle>& TGdiGlyphSource::Open(TFontId font) {
    TFont& f = Slot(font);
    if (f.Handle) {
        if (FNewest == font) return f.Handle;
        Unlink(font);
    } else {
        LOGFONTW lf{};
        lf.lfHeight = f.Desc.Height;
        lf.lfWeight = f.Desc.Weight;
        lf.lfItalic = f.Desc.Italic;
        lf.lfUnderline = f.Desc.Underline;
        lf.lfStrikeOut = f.Desc.StrikeOut;
        lf.lfCharSet = f.Desc.Charset;
        lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
        lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        lf.lfQuality = DEFAULT_QUALITY;
        lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
        const size_t n = std::min(f.Desc.Face.size(), size_t{LF_FACESIZE - 1});
        std::copy_n(f.Desc.Face.data(), n, lf.lfFaceName);
        TFontHandle handle(CreateFontIndirectW(&lf));
        if (!handle) throw EOutOfResources("TGdiGlyphSource: the font cannot be made");
        f.Handle = std::make_shared<TFontHandle>(std::move(handle));
        ++FOpenHandles;
        ++FHandlesMade;
        if (FOpenHandles > HandleLimit) CloseOldest(font);
    }
    f.Newer = -1;
    f.Older = FNewest;
    (FNewest >= 0 ? FFonts[static_cast<size_t>(FNewest)].Newer : FOldest) = font;
    FNewest = font;
    return f.Handle;
}

// Closes the least recently used handles down to the limit, but for `keep`,
// the one selected into the context and those lent out.
void TGdiGlyphSource::CloseOldest(TFontId keep) {
    for (TFontId id = FOldest; id >= 0 && FOpenHandles > HandleLimit;) {
        TFont& f = FFonts[static_cast<size_t>(id)];
        const TFontId newer = f.Newer;
        if (id != keep && id != FSelected && f.Handle.use_count() == 1) {
            Unlink(id);
            f.Handle.reset();
            --FOpenHandles;
        }
        id = newer;
    }
}

TPlatformFont TGdiGlyphSource::Lend(TFontId font) { return TPlatformFont(Open(font), FSelf); }

// A handle comes back: those over the limit that were out close now, rather
// than at the next font opened, which a page already measured may never ask for.
void TPlatformFont::Return() noexcept {
    if (!FHandle) return;
    FHandle.reset();
    if (auto lender = FLender.lock(); lender && (*lender)->FOpenHandles > TGdiGlyphSource::HandleLimit)
        (*lender)->CloseOldest(-1);
    FLender.reset();
}

void TGdiGlyphSource::Select(TFontId font) {
    if (font == FSelected) {
        if (FNewest != font) Open(font);
        return;
    }
    SelectObject(FDC.get(), Open(font)->get());
    FSelected = font;
    ++FSelectCalls;
}

TFontMetrics TGdiGlyphSource::OpenFont(TFontId font, const TFontDesc& desc) {
    if (font != static_cast<TFontId>(FFonts.size())) throw std::logic_error("TGdiGlyphSource: fonts out of order");
    FFonts.push_back(TFont{desc, nullptr});
    try {
        Select(font);
    } catch (...) {
        FFonts.pop_back();
        throw;
    }
    TEXTMETRICW tm{};
    GetTextMetricsW(FDC.get(), &tm);
    TFontMetrics m;
    m.Height = tm.tmHeight;
    m.Ascent = tm.tmAscent;
    m.Descent = tm.tmDescent;
    m.InternalLeading = tm.tmInternalLeading;
    m.ExternalLeading = tm.tmExternalLeading;
    m.AveCharWidth = tm.tmAveCharWidth;
    m.MaxCharWidth = tm.tmMaxCharWidth;
    m.Overhang = tm.tmOverhang;
    return m;
}

int TGdiGlyphSource::MeasureAlone(char32_t cp) {
    wchar_t units[2];
    int n = 1;
    if (cp >= 0x10000) {
        units[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        n = 2;
    } else {
        units[0] = static_cast<wchar_t>(cp);
    }
    SIZE size{};
    ++FMeasureCalls;
    GetTextExtentPoint32W(FDC.get(), units, n, &size);
    return size.cx;
}

void TGdiGlyphSource::MeasureAdvances(TFontId font, std::span<const char32_t> codePoints, std::span<int> advances) {
    Select(font);
    const size_t count = codePoints.size();
    if (count == 1) {
        advances[0] = MeasureAlone(codePoints[0]);
        return;
    }
    // The code points the font has are measured together, as one string, and
    // read back from the partial extents. A string of surrogates would pair
    // them up, and a missing glyph is whatever the platform substitutes: those
    // are left to be measured alone, if they are ever used.
    std::wstring text;
    std::vector<size_t> where;
    text.reserve(count);
    where.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const char32_t cp = codePoints[i];
        if (cp < 0xD800 || (cp > 0xDFFF && cp < 0x10000)) {
            text.push_back(static_cast<wchar_t>(cp));
            where.push_back(i);
        } else {
            advances[i] = DeferredAdvance;
        }
    }
    if (text.empty()) return;
    std::vector<WORD> glyphs(text.size());
    ++FMeasureCalls;
    const bool haveGlyphs = GetGlyphIndicesW(FDC.get(), text.data(), static_cast<int>(text.size()), glyphs.data(),
                                             GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR;
    std::vector<int> partial(text.size());
    SIZE size{};
    ++FMeasureCalls;
    GetTextExtentExPointW(FDC.get(), text.data(), static_cast<int>(text.size()), 0, nullptr, partial.data(), &size);
    for (size_t k = 0; k < text.size(); ++k) {
        if (haveGlyphs && glyphs[k] == 0xFFFF)
            advances[where[k]] = DeferredAdvance;
        else
            advances[where[k]] = partial[k] - (k ? partial[k - 1] : 0);
    }
}

TPlatformFont PlatformFont(TTableMeasurer& measurer, TFontId font) {
    auto* gdi = dynamic_cast<TGdiGlyphSource*>(&measurer.Source());
    return gdi ? gdi->Lend(font) : TPlatformFont();
}

std::unique_ptr<TGlyphSource> MakeScreenGlyphSource() { return std::make_unique<TGdiGlyphSource>(); }

#else

#include "html/text_measure_gdi.h"

// Off the platform nothing lends a handle, but the readers built natively
// still hold leases in their types.
void TPlatformFont::Return() noexcept {}

#endif
