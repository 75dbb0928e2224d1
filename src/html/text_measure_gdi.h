// The platform's glyph source: metrics and advances measured in a memory
// device context the way the platform measures them in a string, with a font
// handle per description opened on demand. Drawing code takes its fonts from
// here, so text is drawn with the very font it was measured in.
#pragma once

#include <memory>
#include <vector>

#include "framework/gdi_handles.h"
#include "html/text_measure.h"

class TGdiGlyphSource;

// A font handle lent by the measurer, to draw with or to give a window: it
// stays open while the lease lives, even past the measurer. Keep it until the
// context it was selected into has let it go (or the window that was given
// it is gone).
class TPlatformFont {
public:
    TPlatformFont() = default;
    TPlatformFont(std::shared_ptr<const TFontHandle> handle, std::weak_ptr<TGdiGlyphSource* const> lender)
        : FHandle(std::move(handle)), FLender(std::move(lender)) {}
    TPlatformFont(TPlatformFont&& other) noexcept = default;
    TPlatformFont& operator=(TPlatformFont&& other) noexcept {
        if (this != &other) {
            Return();
            FHandle = std::move(other.FHandle);
            FLender = std::move(other.FLender);
        }
        return *this;
    }
    ~TPlatformFont() { Return(); }

    HFONT get() const { return FHandle ? FHandle->get() : nullptr; }
    explicit operator bool() const { return FHandle != nullptr; }

private:
    void Return() noexcept;
    std::shared_ptr<const TFontHandle> FHandle;
    std::weak_ptr<TGdiGlyphSource* const> FLender;
};

class TGdiGlyphSource final : public TGlyphSource {
public:
    // Measures for `referenceDC` (a printer, say); null: the screen.
    explicit TGdiGlyphSource(HDC referenceDC = nullptr);
    ~TGdiGlyphSource() override;

    TFontMetrics OpenFont(TFontId font, const TFontDesc& desc) override;
    void MeasureAdvances(TFontId font, std::span<const char32_t> codePoints, std::span<int> advances) override;
    void CloseFonts() override;

    // Measures in the logical units of a page mapped as a printed page is:
    // `logicalPerInch` units to the inch at the device's resolution. Called
    // before any font is opened.
    void SetLogicalScale(int logicalPerInch, int devicePerInchX, int devicePerInchY);

    TPlatformFont Lend(TFontId font);
    // Platform calls made so far (font selections and measurements).
    int SelectCalls() const { return FSelectCalls; }
    int MeasureCalls() const { return FMeasureCalls; }
    // Font handles held open now, and made so far (a handle closed and made
    // again counts again).
    int OpenHandles() const { return FOpenHandles; }
    int HandlesMade() const { return FHandlesMade; }
    // A page may name thousands of fonts, and a process may hold some ten
    // thousand objects of the platform's drawing at once: past this many the
    // least recently used handles are closed (none lent out), and opened
    // again from their description when next wanted.
    static constexpr int HandleLimit = 256;

private:
    friend class TPlatformFont;
    struct TFont {
        TFontDesc Desc;
        std::shared_ptr<TFontHandle> Handle;  // null while closed
        TFontId Newer = -1, Older = -1;       // in the list of open handles
    };
    TFont& Slot(TFontId font);
    const std::shared_ptr<TFontHandle>& Open(TFontId font);
    void Unlink(TFontId font);
    void CloseOldest(TFontId keep);
    void Select(TFontId font);
    int MeasureAlone(char32_t cp);

    TMemoryDC FDC;
    std::vector<TFont> FFonts;
    TFontId FNewest = -1, FOldest = -1;
    int FOpenHandles = 0;
    int FHandlesMade = 0;
    TFontId FSelected = -1;
    // What a lease knows of its lender: gone with it.
    std::shared_ptr<TGdiGlyphSource* const> FSelf = std::make_shared<TGdiGlyphSource* const>(this);
    int FSelectCalls = 0;
    int FMeasureCalls = 0;
};

// The font handle of a font of a measurer over the platform's glyphs; none for
// any other measurer.
TPlatformFont PlatformFont(TTableMeasurer& measurer, TFontId font);
