/*
 * Checks the table measurer, which builds text widths from per-character advances that a glyph
 * source fills one block of 256 code points at a time, per font. Fonts are asked for by
 * description and come back as ids, which Extent, Fit and Advances then use until Clear. A fake
 * source with fixed widths pins down fitting, advances, font reuse and how many source calls are
 * made. On Windows the GDI source is compared with direct GDI calls on a font made outside the
 * cache, and the handle limit is tested along with handles that are lent out. Other tests cover
 * turning a style's font into a description and picking the measurer for a canvas.
 */
#include "html/text_measure.h"

#include <gtest/gtest.h>

#include <numeric>

#include "framework/cp1251.h"
#include "html/font_desc.h"
#include "html/style_props.h"

#ifdef _WIN32
#include "framework/win.h"
#include "html/text_measure_gdi.h"
#endif

namespace {

// Builds a description with only face, height, weight and italic set; every other field keeps
// TFontDesc's defaults.
TFontDesc Desc(const wchar_t* face, int height, int weight = 400, bool italic = false) {
    TFontDesc d;
    d.Face = face;
    d.Height = height;
    d.Weight = weight;
    d.Italic = italic;
    return d;
}

// Keeps a raw pointer to the fake source so tests can read its counters after the measurer takes
// it over in a unique_ptr. Member order matters: source must exist before measurer is built, and
// measurer before font.
struct FakeMeasurer {
    TFakeGlyphSource* source = new TFakeGlyphSource;
    TTableMeasurer measurer{std::unique_ptr<TGlyphSource>(source)};
    // Height -16 is the 16 px size that the fake widths above are stated for.
    TFontId font = measurer.Font(Desc(L"Fake", -16));
};

// Fake widths at 16 px: lower 8, upper 10, space 4, Cyrillic 9, other 16.
TEST(TextMeasure, FakeFitsLinesAtWidths) {
    // Two code units that the fake measures as one 16-wide character, used to check that a fit
    // never splits them.
    const std::wstring smile = Utf8ToWide("\xF0\x9F\x98\x80");  // one pair, 16 wide
    // Traces: "ab cd" is 8+8+4+8+8 = 36; at 20 the first three sum to exactly 20, at 19 only "ab"
    // = 16 fits. "AB" at 19: A is 10, and adding B gives 20 > 19. With extra 2, "ab" is
    // (8+2)+(8+2) = 20. Around the pair, at 23 only "a" fits (a plus pair is 24), at 24 both units
    // are counted (3), and b brings it to 32.
    struct Case {
        std::wstring text;
        int width;
        int extra;
        int count;
        int fitWidth;
    } cases[] = {
        {L"ab cd", 1000, 0, 5, 36},
        {L"ab cd", 20, 0, 3, 20},  // exactly at the width fits
        {L"ab cd", 19, 0, 2, 16},
        {L"ab cd", 0, 0, 0, 0},
        {L"ab cd", -5, 0, 0, 0},
        {L"", 100, 0, 0, 0},
        {L"AB", 19, 0, 1, 10},
        {L"ab", 100, 2, 2, 20},  // character spacing after each
        {Utf8ToWide("Да нет"), 22, 0, 3, 22},
        {L"a" + smile + L"b", 23, 0, 1, 8},  // never half a pair
        {L"a" + smile + L"b", 24, 0, 3, 24},
        {L"a" + smile + L"b", 32, 0, 4, 32},
    };
    FakeMeasurer m;
    for (const Case& c : cases) {
        const TFitResult r = m.measurer.Fit(m.font, c.text, c.width, c.extra);
        EXPECT_EQ(r.Count, c.count) << WideToUtf8(c.text) << " at " << c.width;
        EXPECT_EQ(r.Width, c.fitWidth) << WideToUtf8(c.text) << " at " << c.width;
        // The fitted prefix, measured alone, must equal the width Fit reported, so both read the
        // same advances.
        EXPECT_EQ(m.measurer.Extent(m.font, c.text.substr(0, static_cast<size_t>(r.Count)), c.extra), r.Width);
    }
}

TEST(TextMeasure, AdvancesSumToTheExtentAndLeaveNothingOnALowSurrogate) {
    FakeMeasurer m;
    // Includes a lone surrogate unit followed by x, and an empty text whose sum and extent are
    // both 0.
    const std::wstring texts[] = {L"Hello, world", Utf8ToWide("Привет, мир \xF0\x9F\x98\x80!"), L"\xD800x", L""};
    for (const std::wstring& text : texts) {
        // One slot per code unit, so a pair takes two slots.
        std::vector<int> adv(text.size());
        m.measurer.Advances(m.font, text, adv, 1);
        // Extent gets the same spacing of 1, so the sums only match if both apply the spacing
        // alike.
        EXPECT_EQ(std::accumulate(adv.begin(), adv.end(), 0), m.measurer.Extent(m.font, text, 1)) << WideToUtf8(text);
    }
    const std::wstring pair = Utf8ToWide("\xF0\x9F\x98\x80");
    std::vector<int> adv(2);
    m.measurer.Advances(m.font, pair, adv);
    // The whole width goes on the first unit and 0 on the second, so summing advances never counts
    // a pair twice.
    EXPECT_EQ(adv, (std::vector<int>{16, 0}));
}

TEST(TextMeasure, OneFontPerDescriptionAndOnePlatformCallPerPage) {
    FakeMeasurer m;
    const TFontId bold = m.measurer.Font(Desc(L"Fake", -16, 700));
    EXPECT_NE(bold, m.font);
    EXPECT_EQ(m.measurer.Font(Desc(L"Fake", -16)), m.font);
    EXPECT_EQ(m.measurer.Font(Desc(L"Fake", -16, 700)), bold);
    // Four Font calls but only two distinct descriptions, so the source opened two fonts and the
    // repeats came from the cache.
    EXPECT_EQ(m.source->OpenCalls, 2);
    EXPECT_EQ(m.measurer.Description(bold).Weight, 700);
    // Height -16 gives ascent plus descent of 16 in the fake metrics.
    EXPECT_EQ(m.measurer.Metrics(m.font).Ascent + m.measurer.Metrics(m.font).Descent, 16);

    std::wstring latin, cyrillic;
    // The letters a..z all lie in block 0, and the units from 0x430 to 0x44F all lie in block 4.
    for (int i = 0; i < 5000; ++i) latin += static_cast<wchar_t>('a' + i % 26);
    for (int i = 0; i < 5000; ++i) cyrillic += static_cast<wchar_t>(0x430 + i % 32);
    EXPECT_EQ(m.measurer.Extent(m.font, latin), 5000 * 8);
    // One source call covered all 5000 letters: the block was fetched once and then reused.
    EXPECT_EQ(m.source->MeasureCalls, 1);
    EXPECT_EQ(m.measurer.Extent(m.font, cyrillic), 5000 * 9);
    EXPECT_EQ(m.measurer.Extent(bold, cyrillic), 5000 * 10);
    EXPECT_EQ(m.source->MeasureCalls, 3);  // a page per font and block of 256
    // Both blocks are now cached for m.font, so the mixed text costs no call.
    m.measurer.Extent(m.font, latin + cyrillic);
    EXPECT_EQ(m.source->MeasureCalls, 3);

    m.measurer.Clear();
    EXPECT_EQ(m.measurer.FontCount(), 0);
    // Ids restart after Clear: the bold description now gets 0, which m.font held before.
    EXPECT_EQ(m.measurer.Font(Desc(L"Fake", -16, 700)), 0);
}

// Breaking a paragraph into lines by fitting from each line's start must read
// each character about once, however long the paragraph is.
TEST(TextMeasure, FittingAParagraphGrowsWithItsLength) {
    // Fits 300 px lines from each line's start until the text is used up; the words are 5 and 6
    // units long.
    auto fitAll = [](int words) {
        FakeMeasurer m;
        std::wstring text;
        for (int i = 0; i < words; ++i) text += (i % 3 ? L"word " : Utf8ToWide("слово "));
        // Reset after the font is opened and the text built, so only the fitting is counted.
        m.measurer.ResetCounters();
        size_t pos = 0;
        int lines = 0;
        while (pos < text.size()) {
            const TFitResult r = m.measurer.Fit(m.font, std::wstring_view(text).substr(pos), 300);
            // At least one unit is taken per line, so a line where nothing fits still moves on.
            pos += static_cast<size_t>(std::max(r.Count, 1));
            ++lines;
        }
        EXPECT_EQ(m.measurer.Counters().Calls, lines);
        // Latin with spaces and Cyrillic need only two block fetches, however many lines there
        // are.
        EXPECT_LE(m.source->MeasureCalls, 2);
        return m.measurer.Counters();
    };
    const TMeasureCounters one = fitAll(2000), two = fitAll(4000), four = fitAll(8000);
    // Doubling the text may at most about double the characters read, with 10% slack; rescanning
    // from the paragraph start would roughly quadruple them.
    EXPECT_LE(two.Characters, one.Characters * 21 / 10);
    EXPECT_LE(four.Characters, one.Characters * 42 / 10);
    EXPECT_LE(four.Calls, one.Calls * 42 / 10);
    // 2000 words are at most 2000 × 6 = 12000 units, so staying under 13200 means each unit is
    // read about once.
    EXPECT_LT(one.Characters, 2000 * 6 * 11 / 10);  // about once per character
}

TEST(TextMeasure, AStylesFontBecomesOneDescription) {
    TResolvedFont font;
    // The face is stored in the ANSI code page and must come back as the same wide string.
    font.Info.FaceName = Utf8ToAnsi("Шрифт");
    font.Info.Style = htBold | htUnderline;
    font.Height = -21;
    font.Charset = 204;
    const TFontDesc d = FontDescOf(font);
    EXPECT_EQ(d.Face, Utf8ToWide("Шрифт"));
    EXPECT_EQ(d.Height, -21);
    // htBold gives weight 700 and its absence gives 400; underline, italic and strike-out each map
    // to their own flag.
    EXPECT_EQ(d.Weight, 700);
    EXPECT_TRUE(d.Underline);
    EXPECT_FALSE(d.Italic);
    EXPECT_FALSE(d.StrikeOut);
    EXPECT_EQ(d.Charset, 204);
    font.Info.Style = htItalic | htStrikeOut;
    const TFontDesc e = FontDescOf(font);
    EXPECT_EQ(e.Weight, 400);
    EXPECT_TRUE(e.Italic && e.StrikeOut && !e.Underline);
    EXPECT_FALSE(d == e);
}

TEST(TextMeasure, CanvasesWithoutAMeasurerOfTheirOwnUseTheScreens) {
    FakeMeasurer m;
    auto* canvas = reinterpret_cast<TCanvas*>(&m);  // only compared, never used
    // A null canvas and a canvas that was never registered both fall back to the screen measurer.
    EXPECT_EQ(&MeasurerFor(nullptr), &ScreenMeasurer());
    EXPECT_EQ(&MeasurerFor(canvas), &ScreenMeasurer());
    RegisterCanvasMeasurer(canvas, &m.measurer);
    EXPECT_EQ(&MeasurerFor(canvas), &m.measurer);
    // Registering nullptr drops the entry, so the canvas falls back to the screen measurer again.
    RegisterCanvasMeasurer(canvas, nullptr);
    EXPECT_EQ(&MeasurerFor(canvas), &ScreenMeasurer());
    SetScreenMeasurer(&m.measurer);
    EXPECT_EQ(&MeasurerFor(nullptr), &m.measurer);
    // Clears the override before m, which it points into, goes out of scope.
    SetScreenMeasurer(nullptr);
}

#ifdef _WIN32

// The platform's own answer, with a font made here rather than by the cache.
struct GdiReference {
    // A memory DC compatible with the screen, with the font selected into it, is enough for GDI to
    // measure text.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font;
    HGDIOBJ old;
    explicit GdiReference(const TFontDesc& d) {
        LOGFONTW lf{};
        lf.lfHeight = d.Height;
        lf.lfWeight = d.Weight;
        lf.lfItalic = d.Italic;
        lf.lfCharSet = d.Charset;
        // lf is zero-filled and at most LF_FACESIZE-1 characters are copied, so the name stays
        // terminated even when it is too long.
        wcsncpy(lf.lfFaceName, d.Face.c_str(), LF_FACESIZE - 1);
        font = CreateFontIndirectW(&lf);
        old = SelectObject(dc, font);
    }
    ~GdiReference() {
        // The old object is selected back first, because a GDI font should not be deleted while it
        // is still selected into a DC.
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    int Extent(const std::wstring& s) {
        SIZE size{};
        GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &size);
        return size.cx;
    }
    int Fit(const std::wstring& s, int width) {
        int fit = 0;
        SIZE size{};
        // fit receives how many characters fit within width; per-character extents are not asked
        // for.
        GetTextExtentExPointW(dc, s.data(), static_cast<int>(s.size()), width, &fit, nullptr, &size);
        return fit;
    }
};

// Latin, Cyrillic, mixed punctuation and symbols, and runs of wide, narrow and space characters.
const std::wstring MixedTexts[] = {
    L"The quick brown fox jumps over the lazy dog.",
    Utf8ToWide("Съешь же ещё этих мягких французских булок, да выпей чаю."),
    Utf8ToWide("Term «термин» — ABC-123 (Ёё), №5; 3½ × 4 ≈ 13°C"),
    L"WWWWiiiiMMMMllll    ....",
};

TEST(TextMeasureGdi, AdvanceTableEqualsGdiExtents) {
    TTableMeasurer measurer(std::make_unique<TGdiGlyphSource>());
    // 4 faces × 4 heights × 2 weights × 2 slants give 64 fonts, and each is checked on every text.
    for (const wchar_t* face : {L"Liberation Sans", L"Liberation Serif", L"Liberation Mono", L"Arial"})
        for (int height : {-11, -13, -16, -24})
            for (int weight : {400, 700})
                for (bool italic : {false, true}) {
                    const TFontDesc d = Desc(face, height, weight, italic);
                    const TFontId font = measurer.Font(d);
                    GdiReference gdi(d);
                    for (const std::wstring& text : MixedTexts) {
                        EXPECT_EQ(measurer.Extent(font, text), gdi.Extent(text))
                            << WideToUtf8(face) << " " << height << " " << weight << " " << italic << ": "
                            << WideToUtf8(text);
                    }
                }
}

TEST(TextMeasureGdi, TheTestFacesAreInstalled) {
    // Otherwise every face above falls back to one default and proves little.
    TTableMeasurer measurer(std::make_unique<TGdiGlyphSource>());
    const TFontId mono = measurer.Font(Desc(L"Liberation Mono", -16));
    const TFontId sans = measurer.Font(Desc(L"Liberation Sans", -16));
    // A monospaced face gives i and W the same width, while a proportional one does not. If every
    // face fell back to one default, these two checks could not both pass.
    EXPECT_EQ(measurer.Extent(mono, L"iiii"), measurer.Extent(mono, L"WWWW"));
    EXPECT_LT(measurer.Extent(sans, L"iiii"), measurer.Extent(sans, L"WWWW"));
    EXPECT_EQ(measurer.Extent(mono, Utf8ToWide("Жж")), measurer.Extent(mono, L"ii"));
}

TEST(TextMeasureGdi, FitsALineWhereGdiDoes) {
    TTableMeasurer measurer(std::make_unique<TGdiGlyphSource>());
    const TFontDesc d = Desc(L"Liberation Serif", -16);
    const TFontId font = measurer.Font(d);
    GdiReference gdi(d);
    for (const std::wstring& text : MixedTexts)
        for (int width : {0, 1, 7, 50, 123, 200, 301, 1000}) {
            const TFitResult r = measurer.Fit(font, text, width);
            EXPECT_EQ(r.Count, gdi.Fit(text, width)) << WideToUtf8(text) << " at " << width;
            EXPECT_EQ(r.Width, gdi.Extent(text.substr(0, static_cast<size_t>(r.Count))));
        }
}

TEST(TextMeasureGdi, OneFontHandlePerDescriptionAndFewPlatformCalls) {
    const int before = GuiResourceCount(TGuiResource::Font);
    {
        auto* source = new TGdiGlyphSource;
        TTableMeasurer measurer{std::unique_ptr<TGlyphSource>(source)};
        const TFontId a = measurer.Font(Desc(L"Liberation Sans", -16));
        const TFontId b = measurer.Font(Desc(L"Liberation Sans", -16, 700));
        EXPECT_EQ(measurer.Font(Desc(L"Liberation Sans", -16)), a);
        // The repeated description opened no third handle.
        EXPECT_EQ(GuiResourceCount(TGuiResource::Font), before + 2);
        EXPECT_NE(PlatformFont(measurer, a).get(), PlatformFont(measurer, b).get());
        EXPECT_NE(PlatformFont(measurer, a).get(), nullptr);

        std::wstring text;
        for (int i = 0; i < 200; ++i) text += MixedTexts[i % 3];
        // Read after the text is built, so only the 20 Extent calls below are counted.
        const int selects = source->SelectCalls(), calls = source->MeasureCalls();
        for (int i = 0; i < 10; ++i) {
            measurer.Extent(a, text);
            measurer.Extent(b, text);
        }
        // Pages 0, 4 and 0x20-0x22 of the texts, per font, measured once.
        EXPECT_LE(source->MeasureCalls() - calls, 2 * 5 * 2 + 10);
        EXPECT_LE(source->SelectCalls() - selects, 2 * 5);
        measurer.Clear();
        // Clear closes both handles, bringing the count back to before.
        EXPECT_EQ(GuiResourceCount(TGuiResource::Font), before);
    }
    EXPECT_EQ(GuiResourceCount(TGuiResource::Font), before);
}

// Past the limit the least recently used handles close, but not one lent out,
// which outlives even the measurer; those out past the limit close as they
// come back; a font whose handle closed measures as before and opens again to
// be drawn with.
TEST(TextMeasureGdi, HandlesPastTheLimitCloseButThoseLentOut) {
    const int before = GuiResourceCount(TGuiResource::Font);
    TPlatformFont kept;
    HFONT keptHandle = nullptr;
    {
        auto* source = new TGdiGlyphSource;
        TTableMeasurer measurer{std::unique_ptr<TGlyphSource>(source)};
        const TFontId first = measurer.Font(Desc(L"Liberation Sans", -16));
        const TFontId lent = measurer.Font(Desc(L"Liberation Serif", -16));
        // Measured now, so its block is cached before its handle is pushed out.
        const int width = measurer.Extent(first, MixedTexts[0]);
        kept = PlatformFont(measurer, lent);
        keptHandle = kept.get();
        // HandleLimit+100 new fonts force the least recently used handles, first's among them, to
        // close.
        for (int i = 0; i < TGdiGlyphSource::HandleLimit + 100; ++i)
            measurer.Extent(measurer.Font(Desc(L"Liberation Sans", -17 - i)), MixedTexts[0]);
        EXPECT_LE(source->OpenHandles(), TGdiGlyphSource::HandleLimit);
        EXPECT_EQ(PlatformFont(measurer, lent).get(), keptHandle);
        {
            std::vector<TPlatformFont> drawing;
            for (int i = 0; i < TGdiGlyphSource::HandleLimit + 10; ++i)
                drawing.push_back(PlatformFont(measurer, measurer.Font(Desc(L"Liberation Mono", -17 - i))));
            // HandleLimit+10 lent handles plus kept: handles that are out go beyond the limit
            // rather than being closed.
            EXPECT_EQ(source->OpenHandles(), TGdiGlyphSource::HandleLimit + 11);
        }
        // Dropping the vector closes the handles past the limit as they come back, leaving exactly
        // HandleLimit open.
        EXPECT_EQ(source->OpenHandles(), TGdiGlyphSource::HandleLimit);
        const int made = source->HandlesMade();
        EXPECT_EQ(measurer.Extent(first, MixedTexts[0]), width);
        // No new handle: the advances for this text were cached before the handle closed.
        EXPECT_EQ(source->HandlesMade(), made) << "the advances are kept without the handle";
        const TPlatformFont again = PlatformFont(measurer, first);
        EXPECT_EQ(source->HandlesMade(), made + 1);
        LOGFONTW lf{};
        ASSERT_EQ(GetObjectW(again.get(), sizeof lf, &lf), static_cast<int>(sizeof lf));
        // The reopened handle carries first's height, -16, not that of a font that took its slot.
        EXPECT_EQ(lf.lfHeight, -16);
    }
    // kept still holds a live font after the measurer is gone, and it is the one handle left above
    // before.
    EXPECT_EQ(GetObjectType(keptHandle), static_cast<DWORD>(OBJ_FONT));
    EXPECT_EQ(GuiResourceCount(TGuiResource::Font), before + 1);
    kept = {};
    EXPECT_EQ(GuiResourceCount(TGuiResource::Font), before);
}

#endif

}  // namespace
