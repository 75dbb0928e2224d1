/*
 * Turns the text of CSS property values into pixels, points and enum values, and implements
 * TProperties, a property set whose values live in ref-counted slots that are shared with copies
 * and copied only on write. Combine runs the cascade: onto the set's present values it merges the
 * TStyleList entries keyed by the element's tag, class, id and pseudo-class, then descendant rules
 * matched against the open sets on the global PropStack, then inline properties, and last it
 * resolves a relative font size. For links, CalcLinkFontInfo briefly pushes scratch sets on
 * PropStack to build four state fonts. GetResolvedFont and the margin getters cache their results
 * until the next write.
 */
#include "html/style_props.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "framework/sysutils.h"
#include "html/colors.h"
#include "html/html_numbers.h"
#include "html/style_list.h"

using enum PropIndices;

// The position of each word is its PropIndices value, because FindPropIndex returns the loop index
// cast to the enum. The order here must therefore follow the enum's.
const char* const PropWords[PropCount] = {
    "font-family", "font-size", "font-style", "font-weight", "text-align", "text-decoration",
    "letter-spacing", "border-style", "color", "background-color", "border-color", "margin-top",
    "margin-right", "margin-bottom", "margin-left", "padding-top", "padding-right", "padding-bottom",
    "padding-left", "border-top-width", "border-right-width", "border-bottom-width", "border-left-width",
    "border-top-color", "border-right-color", "border-bottom-color", "border-left-color", "border-top-style",
    "border-right-style", "border-bottom-style", "border-left-style", "width", "height", "top", "left",
    "visibility", "line-height", "background-image", "background-position", "background-repeat",
    "background-attachment", "vertical-align", "position", "z-index", "list-style-type", "list-style-image",
    "float", "clear", "text-indent", "page-break-before", "page-break-after", "page-break-inside",
    "text-transform", "font-variant", "display",
};

// The default point size. Initialize overwrites it, and the font-size keywords and unreadable
// sizes are derived from it.
double DefPointSize = 12;
// The sets of the open elements, bottom first. Descendant matching walks it downward, and
// CalcLinkFontInfo briefly pushes scratch sets on it.
TPropStack PropStack;

namespace {

// The slots from margin-top through left in PropWords order: margins, paddings, border widths,
// colours and styles, then width, height, top and left. They start as NotSetValue, Inherit resets
// them to it, and Merge skips that value in them.
constexpr int FirstMarginSlot = Idx(MarginTop);
constexpr int LastMarginSlot = Idx(LeftPos);
// Charset values passed to and read back from the font services. DefaultCharset has its own branch
// in AssignCharSet.
constexpr uint8_t DefaultCharset = 1;
constexpr uint8_t SymbolCharset = 2;

// Each TProperties takes the next number when it is constructed.
int NextSerialNo = 0;

bool InMarginSlots(int i) { return i >= FirstMarginSlot && i <= LastMarginSlot; }

constexpr std::string_view kBorderStyleWords[] = {"none",  "solid",  "inset",  "outset", "groove",
                                                  "ridge", "dashed", "dotted", "double"};

// A word's position in kBorderStyleWords is its BorderStyleType; any other text gives bssNone.
BorderStyleType BorderStyleOf(const TPropValue& v) {
    const std::string_view s = PropString(v);
    for (int i = 0; i < 9; ++i)
        if (s == kBorderStyleWords[i]) return static_cast<BorderStyleType>(i);
    return bssNone;
}

// "bold" and "bolder" match through the substring. Otherwise a number of 600 or more counts, so
// "700" is bold and "500" is not.
bool IsBold(std::string_view weight) {
    if (weight.find("bold") != std::string_view::npos) return true;
    double n;
    return TextToNumber(Trim(weight), n) && n >= 600;
}

// Keeps a size within MinFontPoints and MaxFontPoints, so 0 or a negative size becomes
// MinFontPoints.
double ClampPoints(double points) {
    if (!(points >= MinFontPoints)) return MinFontPoints;  // NaN included
    return points > MaxFontPoints ? MaxFontPoints : points;
}

// Blanks as Trim takes them: every control character and the space.
std::string_view TrimmedView(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// The leading number of a length and the unit after it; false when the text
// does not start with a number. An 'e' is never read as an exponent.
bool SplitLength(std::string_view text, double& n, std::string& unit) {
    // Examples: " 1.5EM" gives 1.5 and "em"; "-.5 px" gives -0.5 and "px"; "1e3" gives 1 and "e3",
    // a unit the callers do not know. "." and "em" have no digits and fail.
    const std::string_view s = TrimmedView(text);
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0 || !TextToNumber(s.substr(0, i), n)) return false;
    unit.assign(TrimmedView(s.substr(i)));
    // Only ASCII capitals are lowered, so units compare exactly with the lower-case words the
    // callers test.
    for (char& c : unit)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return true;
}

// Pixels per inch of the active font services, or 96 when they report none.
int PPI() {
    const int ppi = FontServices().PixelsPerInch();
    return ppi > 0 ? ppi : 96;
}

// An int is widened; any other kind of value, such as text, gives the fallback.
double PropNumber(const TPropValue& v, double fallback) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<int>(&v)) return *i;
    return fallback;
}

// Only an int counts; a double gives the fallback rather than being truncated.
int PropInt(const TPropValue& v, int fallback) {
    if (auto i = std::get_if<int>(&v)) return *i;
    return fallback;
}

// One level of a selector key: "tag.class#id:pseudo", any part absent.
struct SelectorLevel {
    std::string Tag, Class, ID, Pseudo;
};

// Each '.', '#' or ':' switches the part that later characters go to. A ':' met while already in
// the pseudo part is kept as text, so "::link" gives pseudo ":link". "P.Note#Top:HOVER" gives tag
// p, class note, id top and pseudo hover, because every part is lower-cased at the end.
SelectorLevel ParseLevel(std::string_view s) {
    SelectorLevel level;
    std::string* part = &level.Tag;
    for (char c : s) {
        if (c == '.') part = &level.Class;
        else if (c == '#') part = &level.ID;
        else if (c == ':' && part != &level.Pseudo) part = &level.Pseudo;
        else *part += c;
    }
    level.Tag = LowerCase(level.Tag);
    level.Class = LowerCase(level.Class);
    level.ID = LowerCase(level.ID);
    level.Pseudo = LowerCase(level.Pseudo);
    return level;
}

// At most ten levels; the sequence digits in front of the second are dropped.
std::vector<SelectorLevel> ParseKeyLevels(std::string_view key) {
    // Levels are split on blanks. For "p 11pre" the words are "p" and "11pre", and the second
    // becomes "pre". Words beyond the tenth are ignored.
    std::vector<SelectorLevel> levels;
    size_t i = 0;
    while (i < key.size() && levels.size() < 10) {
        while (i < key.size() && key[i] == ' ') ++i;
        if (i >= key.size()) break;
        size_t start = i;
        while (i < key.size() && key[i] != ' ') ++i;
        std::string_view word = key.substr(start, i - start);
        if (levels.size() == 1)
            while (!word.empty() && word[0] >= '0' && word[0] <= '9') word.remove_prefix(1);
        levels.push_back(ParseLevel(word));
    }
    return levels;
}

// A selector part left empty matches any value. The element's value is lowered on each call; the
// selector's part was already lowered by ParseLevel.
bool PartMatches(const std::string& part, const std::string& value) { return part.empty() || part == LowerCase(value); }

bool LevelMatches(const SelectorLevel& level, const std::string& tag, const std::string& cls, const std::string& id,
                  const std::string& pseudo) {
    return PartMatches(level.Tag, tag) && PartMatches(level.Class, cls) && PartMatches(level.ID, id) &&
           PartMatches(level.Pseudo, pseudo);
}

// CompareText runs on the leading slice only, so "PRE x" starts with "pre". A prefix longer than
// `s` never matches.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && CompareText(s.substr(0, prefix.size()), prefix) == 0;
}

struct CharsetCodePage {
    uint8_t Charset;
    int CodePage;
};
// AssignCharSet sets FontCodePage from the entry whose charset the font services reported. A
// charset absent from this table leaves the code page as it was.
const CharsetCodePage kCharsetCodePages[] = {
    {0, 1252}, {1, 0}, {2, 0}, {77, 2}, {128, 932}, {129, 949}, {130, 1361}, {134, 936}, {136, 950},
    {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251},
    {222, 874}, {238, 1250}, {255, 1},
};

// Stands in for the platform natively: every face is there and a font's
// metrics follow from its height.
class TFixedFontServices final : public TFontServices {
public:
    // Reports a fixed 96 pixels per inch, and every requested face as installed under its own
    // name.
    int PixelsPerInch() const override { return 96; }
    std::string InstalledFace(const std::string& name) const override { return name; }
    TFontMetricsInfo Metrics(const std::string&, int height, unsigned, uint8_t charset) const override {
        // A negative height is the character height. For -12, h is 12, InternalLeading 2, Height
        // 14 and Descent 2, so GetResolvedFont's EmPixels comes back as 12. A positive 12 gives no
        // leading and Height 12. DefaultCharset is reported as 0, and any other charset as itself.
        TFontMetricsInfo m;
        const int h = height < 0 ? -height : height;
        m.InternalLeading = height < 0 ? h / 5 : 0;
        m.Height = height < 0 ? h + m.InternalLeading : h;
        m.Descent = m.Height / 5;
        m.MaxCharWidth = h;
        m.Charset = charset == DefaultCharset ? 0 : charset;
        return m;
    }
};

// Not owned: SetFontServices stores the caller's pointer, and null selects the platform's
// services.
const TFontServices* gFontServices = nullptr;

}  // namespace

#ifdef _WIN32
const TFontServices& GdiFontServices();
#endif

// An installed override wins. Otherwise GDI is used on Windows, and elsewhere the fixed services,
// a function-local static made on first use.
const TFontServices& FontServices() {
    if (gFontServices) return *gFontServices;
#ifdef _WIN32
    return GdiFontServices();
#else
    static const TFixedFontServices fixed;
    return fixed;
#endif
}

void SetFontServices(const TFontServices* services) { gFontServices = services; }

// The text lives in a heap block that starts with one reference.
TPropText::TPropText(std::string text) : FRep(new TRep{1, std::move(text)}) {}

TPropText::~TPropText() {
    // FRep can be null. The owner whose decrement takes the count from 1 to 0 deletes the block,
    // and acq_rel ordering makes the other owners' earlier uses happen before that delete.
    if (FRep && FRep->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete FRep;
}

// One static empty string, returned by reference and living until exit.
const std::string& TPropText::Empty() {
    static const std::string empty;
    return empty;
}

// A linear search with exact, case-sensitive matching, so "Color" is not found. An unknown name
// leaves `index` untouched and returns false.
bool FindPropIndex(std::string_view name, PropIndices& index) {
    for (int i = 0; i < PropCount; ++i)
        if (name == PropWords[i]) {
            index = static_cast<PropIndices>(i);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------
// Conversions

int LengthConv(std::string_view text, bool relative, int base, int emSize, int exSize, int defaultValue) {
    // A whole number of pixels ("4px"), what style sheets mostly give, is read
    // in place.
    if (text.size() >= 3 && text.size() <= 9 && text.ends_with("px")) {
        // A whole number of pixels is read here without SplitLength. For "12px", `i` stops at 2,
        // which equals the size minus 2, giving 12. "1.5px" stops at '.', so it falls through to
        // the general path. The limit of nine characters leaves at most seven digits, so `whole`
        // cannot overflow an int, and the minimum of three needs at least one digit.
        int whole = 0;
        size_t i = 0;
        for (; i + 2 < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) whole = whole * 10 + (text[i] - '0');
        if (i + 2 == text.size()) return RoundToInt(whole, MaxPixelLength);
    }
    double n;
    std::string unit;
    // Text that does not start with a number gives defaultValue.
    if (!SplitLength(text, n, unit)) return defaultValue;
    const double ppi = PPI();
    double px;
    // Compared as views: the lengths first, and no call to measure the words.
    const std::string_view u = unit;
    // At 96 ppi: "1in" gives 96, "2.54cm" 96, "12pt" 16 and "1pc" 16. "2em" with emSize 16 gives
    // 32, and "50%" of base 300 gives 150. A bare number is n times base when `relative` is set (a
    // multiple) and n pixels otherwise. An unknown unit gives defaultValue.
    if (u == "in") px = n * ppi;
    else if (u == "cm") px = n * ppi / 2.54;
    else if (u == "mm") px = n * ppi / 25.4;
    else if (u == "pt") px = n * ppi / 72;
    else if (u == "px") px = n;
    else if (u == "pc") px = n * ppi / 6;
    else if (u == "em") px = n * emSize;
    else if (u == "ex") px = n * exSize;
    else if (u == "%") px = n * base / 100;
    else if (u.empty()) px = relative ? n * base : n;
    else return defaultValue;
    return RoundToInt(px, MaxPixelLength);
}

double FontSizeConv(std::string_view text, double parentSize) {
    // The text is lower-cased and trimmed, so keywords match in any case.
    const std::string s = LowerCase(Trim(text));
    const double def = DefPointSize;
    struct Keyword {
        std::string_view Word;
        double Size;
    };
    // "smaller" and "larger" scale the parent by 0.75 and 1.25. The absolute keywords derive from
    // DefPointSize: at 12, "small" is 12, "medium" 14.4 and "xx-large" 36.
    const Keyword keywords[] = {
        {"smaller", parentSize * 0.75}, {"larger", parentSize * 1.25}, {"xx-small", def / 1.5},
        {"x-small", def / 1.2},         {"small", def},                {"medium", def * 1.2},
        {"large", def * 1.5},           {"x-large", def * 2},          {"xx-large", def * 3},
    };
    for (const Keyword& k : keywords)
        if (s == k.Word) return ClampPoints(k.Size);
    double n;
    std::string unit;
    // Text without a leading number, such as an unknown keyword, gives the default size.
    if (!SplitLength(s, n, unit)) return ClampPoints(def);
    const double ppi = PPI();
    double pt;
    const std::string_view u = unit;
    // Results are in points. "16px" at 96 ppi gives 12, "2em" with parent 10 gives 20, "2ex" with
    // parent 10 gives 10, and "150%" of 10 gives 15. A bare number is read as pixels, and an
    // unknown unit gives the default. Every result is clamped.
    if (u == "in") pt = n * 72;
    else if (u == "cm") pt = n * 72 / 2.54;
    else if (u == "mm") pt = n * 72 / 25.4;
    else if (u == "pt") pt = n;
    else if (u == "px") pt = n * 72 / ppi;
    else if (u == "pc") pt = n * 12;
    else if (u == "em") pt = parentSize * n;
    else if (u == "ex") pt = parentSize * n / 2;
    else if (u == "%") pt = parentSize * n / 100;
    else if (u.empty()) pt = n * 72 / ppi;
    else pt = def;
    return ClampPoints(pt);
}

// Case-insensitive. "center" and "absmiddle" mean middle, and any other word gives ANone.
AlignmentType AlignmentFromString(std::string_view text) {
    const std::string s = LowerCase(text);
    if (s == "top") return ATop;
    if (s == "middle" || s == "absmiddle" || s == "center") return AMiddle;
    if (s == "left") return ALeft;
    if (s == "right") return ARight;
    if (s == "bottom") return ABottom;
    if (s == "baseline") return ABaseline;
    if (s == "justify") return AJustify;
    return ANone;
}

// Only text holds a URL; anything else gives an empty string.
std::string ReadURL(const TPropValue& value) {
    if (!IsString(value)) return {};
    return ReadURL(std::string_view(PropString(value)));
}

// Walks a comma-separated family list and returns the first face the font services report as
// installed, or an empty string when none is. Generic families are first replaced by fixed faces
// ("serif" becomes Times New Roman), then one quote is taken off each end. For "'Foo', serif" it
// tries Foo, then Times New Roman.
std::string ReadFontName(std::string_view families) {
    size_t i = 0;
    // After the last item, `i` becomes the size plus one, which ends the loop. Empty items, such
    // as the one after a trailing comma, are skipped below.
    while (i <= families.size()) {
        size_t comma = families.find(',', i);
        if (comma == std::string_view::npos) comma = families.size();
        std::string name = Trim(families.substr(i, comma - i));
        i = comma + 1;
        const std::string lower = LowerCase(name);
        if (lower == "serif") name = "Times New Roman";
        else if (lower == "monospace") name = "Courier New";
        else if (lower == "sans-serif") name = "Arial";
        else if (lower == "cursive") name = "Lucida Handwriting";
        if (!name.empty() && (name.back() == '"' || name.back() == '\'')) name.pop_back();
        if (!name.empty() && (name.front() == '"' || name.front() == '\'')) name.erase(0, 1);
        if (name.empty()) continue;
        std::string face = FontServices().InstalledFace(name);
        if (!face.empty()) return face;
    }
    return {};
}

// ---------------------------------------------------------------------------
// Margins

template <class Slots>
void ConvVertMargins(const Slots& v, int width, int emSize, int exSize, TMarginArray& m, bool& topAuto,
                     bool& bottomAuto) {
    // For top and then bottom: text is a length in which a percentage is of `width`. AutoParaValue
    // becomes 14 pixels and raises that side's auto flag. NotSetValue, and any value that is
    // neither an int nor text, gives 0. Any other int is taken as pixels.
    topAuto = bottomAuto = false;
    for (PropIndices side : {MarginTop, MarginBottom}) {
        const TPropValue& value = v[side];
        int result = 0;
        if (IsString(value)) {
            result = LengthConv(PropString(value), false, width, emSize, exSize, 0);
        } else if (IsInt(value)) {
            const int n = std::get<int>(value);
            if (n == AutoParaValue) {
                result = 14;
                (side == MarginTop ? topAuto : bottomAuto) = true;
            } else if (n != NotSetValue) {
                result = n;
            }
        }
        m[side] = result;
    }
}

// Fills `m` from `v` for a block box, with vertical margins from ConvVertMargins. autoCount ends
// as the number of auto values among the left margin, right margin and width, from 0 to 3.
// Percentages are of `width`, except height's, which are of `height`.
template <class Slots>
void ConvMargArray(const Slots& v, int width, int height, int emSize, int exSize, BorderStyleType,
                   int& autoCount, TMarginArray& m) {
    autoCount = 0;
    auto length = [&](const TPropValue& value, int base, int def) {
        return LengthConv(PropString(value), false, base, emSize, exSize, def);
    };
    // A slot's integer, with NotSetValue replaced.
    auto integer = [](const TPropValue& value, int notSet) {
        const int n = std::get<int>(value);
        return n == NotSetValue ? notSet : n;
    };
    // A colour slot that holds no int gets 0x1FFFFFFF, the value GetBackgroundColor gives when
    // none is set.
    for (PropIndices p : {BackgroundColor, BorderColor}) m[p] = IsInt(v[p]) ? std::get<int>(v[p]) : 0x1FFFFFFF;
    bool topAuto, bottomAuto;
    ConvVertMargins(v, width, emSize, exSize, m, topAuto, bottomAuto);
    for (PropIndices p : {MarginLeft, MarginRight}) {
        if (IsString(v[p])) {
            // Only the word "auto", in any case and trimmed, counts as auto. Other text is a
            // length, which gives 0 when it does not convert.
            if (LowerCase(Trim(PropString(v[p]))) == "auto") {
                m[p] = AutoValue;
                ++autoCount;
            } else {
                m[p] = length(v[p], width, 0);
            }
        } else {
            m[p] = IsInt(v[p]) ? integer(v[p], 0) : 0;
        }
    }
    for (PropIndices p : {PaddingTop, PaddingRight, PaddingBottom, PaddingLeft})
        m[p] = IsString(v[p]) ? length(v[p], width, 0) : IsInt(v[p]) ? integer(v[p], 0) : 0;
    const PropIndices widths[4] = {BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth};
    const PropIndices styles[4] = {BorderTopStyle, BorderRightStyle, BorderBottomStyle, BorderLeftStyle};
    for (int side = 0; side < 4; ++side) {
        const TPropValue& value = v[widths[side]];
        const TPropValue& style = v[styles[side]];
        // The side's style may already be a BorderStyleType int, as VMarginArray stores it, or
        // still a word. With style none the width is 0, whatever the width slot says.
        const bool none = IsInt(style) ? std::get<int>(style) == bssNone : BorderStyleOf(style) == bssNone;
        int& out = m[widths[side]];
        if (IsString(value)) {
            const std::string s = LowerCase(Trim(PropString(value)));
            // "thin", "medium" and "thick" give 2, 4 and 6 pixels. Other text that fails to
            // convert gives 4, as does an int left at NotSetValue.
            out = none ? 0 : s == "thin" ? 2 : s == "medium" ? 4 : s == "thick" ? 6 : length(value, width, 4);
        } else if (IsInt(value)) {
            out = none ? 0 : integer(value, 4);
        }
    }
    for (PropIndices p : {BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor, BorderTopStyle,
                          BorderRightStyle, BorderBottomStyle, BorderLeftStyle})
        m[p] = IsString(v[p]) ? length(v[p], width, 0) : IsInt(v[p]) ? integer(v[p], 0) : 0;
    // A percentage height is taken of `height` and then turned into a content height. "50%" of
    // 400, with 2-pixel top and bottom borders and 5-pixel top and bottom paddings, gives 200 - 14
    // = 186.
    if (IsString(v[Height])) {
        m[Height] = length(v[Height], height, 0);
        if (PropString(v[Height]).find('%') != std::string::npos)
            m[Height] -= m[BorderTopWidth] + m[BorderBottomWidth] + m[PaddingTop] + m[PaddingBottom];
    } else {
        m[Height] = IsInt(v[Height]) ? integer(v[Height], 0) : 0;
    }
    // An unset or unconvertible width is AutoValue and counts as auto. Top and left likewise
    // default to AutoValue.
    m[Width] = IsString(v[Width]) ? length(v[Width], width, AutoValue)
               : IsInt(v[Width])  ? integer(v[Width], AutoValue)
                                  : AutoValue;
    if (m[Width] == AutoValue) ++autoCount;
    for (PropIndices p : {TopPos, LeftPos})
        m[p] = IsString(v[p]) ? length(v[p], width, AutoValue) : IsInt(v[p]) ? integer(v[p], AutoValue) : AutoValue;
}

// The TVMarginArray forms are instantiated here, so code outside this file can call them.
template void ConvVertMargins(const TVMarginArray&, int, int, int, TMarginArray&, bool&, bool&);
template void ConvMargArray(const TVMarginArray&, int, int, int, int, BorderStyleType, int&, TMarginArray&);

namespace {

// A box's slots as read at every layout: where its margins are is found
// once, not at each slot read.
struct TBoxSlotsView {
    // Whether the box has its own top and bottom margins is settled once. An own value is kept in
    // OwnTop or OwnBottom so that operator[] can return a reference to it.
    explicit TBoxSlotsView(const TBoxSlots& v) : Slots(&v.Shared()) {
        int own;
        Top = v.OwnMargin(MarginTop, own) ? &(OwnTop = own) : &(*Slots)[MarginTop];
        Bottom = v.OwnMargin(MarginBottom, own) ? &(OwnBottom = own) : &(*Slots)[MarginBottom];
    }
    // A copy would keep Top and Bottom pointing into the original's members.
    TBoxSlotsView(const TBoxSlotsView&) = delete;
    const TPropValue& operator[](PropIndices p) const {
        return p == MarginTop ? *Top : p == MarginBottom ? *Bottom : (*Slots)[p];
    }
    const TVMarginArray* Slots;
    TPropValue OwnTop, OwnBottom;
    const TPropValue* Top;
    const TPropValue* Bottom;
};

}  // namespace

void ConvVertMargins(const TBoxSlots& v, int width, int emSize, int exSize, TMarginArray& m, bool& topAuto,
                     bool& bottomAuto) {
    ConvVertMargins(TBoxSlotsView(v), width, emSize, exSize, m, topAuto, bottomAuto);
}

void ConvMargArray(const TBoxSlots& v, int width, int height, int emSize, int exSize, BorderStyleType border,
                   int& autoCount, TMarginArray& m) {
    // The vertical margins are the only values the box's own slots change.
    ConvMargArray(v.Shared(), width, height, emSize, exSize, border, autoCount, m);
    // The auto flags from this second pass are not needed here.
    if (v.OwnsMargins()) {
        bool topAuto, bottomAuto;
        ConvVertMargins(v, width, emSize, exSize, m, topAuto, bottomAuto);
    }
}

TBoxSlots::TBoxSlots() {
    // Every default-made box shares one static array. The static's own reference keeps the count
    // above one, so the first Set copies the array and the shared one is never written.
    static const auto unassigned = TLocalShared<TVMarginArray>::Make();
    FSlots = unassigned;
}

TBoxSlots::TBoxSlots(TLocalShared<TVMarginArray> slots) : FSlots(std::move(slots)) {}

void TBoxSlots::Set(PropIndices p, TPropValue value) {
    const bool margin = p == MarginTop || p == MarginBottom;
    int& own = p == MarginTop ? FTop : FBottom;
    // An int for the top or bottom margin, other than kShared, is kept in the box's own field and
    // leaves the shared array untouched. Boxes sharing slots can therefore differ in these two
    // margins without a copy.
    if (margin && IsInt(value) && std::get<int>(value) != kShared) {
        own = std::get<int>(value);
        return;
    }
    // Any other value for a margin returns that side to the shared slot. Slots used by other boxes
    // are copied before the write.
    if (margin) own = kShared;
    if (FSlots.use_count() > 1) FSlots = TLocalShared<TVMarginArray>::Make(*FSlots);
    (*FSlots)[p] = std::move(value);
}

// A percentage uses base -100, so it comes out negative: "10%" gives -10, while "4px" gives 4.
// Ints are kept; NotSetValue and any other value give -1.
void ConvMargArrayForCellPadding(const TVMarginArray& v, int emSize, int exSize, TMarginArray& m) {
    for (PropIndices p : {PaddingTop, PaddingRight, PaddingBottom, PaddingLeft}) {
        const TPropValue& value = v[p];
        if (IsString(value)) {
            m[p] = LengthConv(PropString(value), false, -100, emSize, exSize, 0);
        } else if (IsInt(value)) {
            const int n = std::get<int>(value);
            m[p] = n == NotSetValue ? -1 : n;
        } else {
            m[p] = -1;
        }
    }
}

// Unlike ConvMargArray, a slot without a usable value is left at NotSetValue rather than 0 or a
// default, so unset stays distinguishable from zero. Width and height text that fails to convert
// becomes AutoValue.
void ConvInlineMargArray(const TVMarginArray& v, int width, int height, int emSize, int exSize, TMarginArray& m) {
    auto convert = [&](PropIndices p, int base, int def) {
        const TPropValue& value = v[p];
        if (IsString(value)) m[p] = LengthConv(PropString(value), false, base, emSize, exSize, def);
        else if (IsInt(value) && std::get<int>(value) != NotSetValue) m[p] = std::get<int>(value);
        else m[p] = NotSetValue;
    };
    for (PropIndices p : {MarginTop, MarginRight, MarginBottom, MarginLeft}) convert(p, width, 0);
    convert(Width, width, AutoValue);
    convert(Height, height, AutoValue);
}

// ---------------------------------------------------------------------------
// Fonts and the stack

void ThtFontInfo::Assign(const ThtFontInfo& other) {
    FaceName = other.FaceName;
    PointSize = other.PointSize;
    Style = other.Style;
    TextColor = other.TextColor;
    BackColor = other.BackColor;
    Charset = other.Charset;
    ExtraSpace = other.ExtraSpace;
}

void TFontInfoArray::Assign(const TFontInfoArray& other) {
    for (size_t i = 0; i < Fonts.size(); ++i) Fonts[i].Assign(other.Fonts[i]);
}

int TPropStack::IndexOf(const TProperties* props) const {
    // Searched from the top, so the highest index holding the set is returned, or -1 when it is
    // not on the stack.
    for (int i = Count() - 1; i >= 0; --i)
        if (GetProp(i) == props) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// TProperties

const TLocalShared<TProperties::TSlots>& TProperties::DefaultSlots() {
    // Built once and shared by every new TProperties until its first write. The margin slots hold
    // NotSetValue, ZIndex holds 0, and all other slots keep their default value.
    static const TLocalShared<TSlots> slots = [] {
        auto made = TLocalShared<TSlots>::Make();
        for (int i = FirstMarginSlot; i <= LastMarginSlot; ++i) made->Values[static_cast<size_t>(i)] = NotSetValue;
        made->Values[Idx(ZIndex)] = 0;
        return made;
    }();
    return slots;
}

TProperties::TSlots& TProperties::Own() {
    // Slots shared with another set are copied before writing. A sole owner writes in place, so
    // the derived caches (Margins, BoxMargins and the VertAlign code) are dropped first, since the
    // write that follows can change them.
    if (FSlots.use_count() != 1) {
        FSlots = TLocalShared<TSlots>::Make(*FSlots);
    } else {
        FSlots->Margins.reset();
        FSlots->BoxMargins.reset();
        FSlots->VertAlign = -1;
    }
    return *FSlots;
}

void TProperties::SetValue(PropIndices index, TPropValue value) {
    Own().Values[static_cast<size_t>(Idx(index))] = std::move(value);
}

void TProperties::SetSetHere(PropIndices index, bool here) { Own().SetHere[static_cast<size_t>(Idx(index))] = here; }

const TLocalShared<TProperties::TSelectors>& TProperties::NoSelectors() {
    static const TLocalShared<TSelectors> none = TLocalShared<TSelectors>::Make();
    return none;
}

TProperties::TSelectors& TProperties::EditSel() {
    // Selectors shared with another set are copied first, so a tag set through here never shows in
    // the others.
    if (FSel.use_count() != 1) FSel = TLocalShared<TSelectors>::Make(*FSel);
    return *FSel;
}

// Each set starts out sharing the default slots and the empty selectors, with FontBackground at
// the no-colour value and the next serial number.
TProperties::TProperties()
    : FontBackground(0x1FFFFFFF), SerialNo(NextSerialNo++), FSlots(DefaultSlots()), FSel(NoSelectors()) {}

TProperties::~TProperties() { TObject::Free(CachedFont); }

TFontInfoArray& TProperties::EditLinkFonts() {
    // Link fonts are made on first edit. When other sets share them, they are copied font by font
    // first, so the edit stays with this set.
    if (!FLinkFonts) FLinkFonts = TLinkFonts::Make();
    else if (FLinkFonts.use_count() != 1) {
        auto own = TLinkFonts::Make();
        own->Assign(*FLinkFonts);
        FLinkFonts = std::move(own);
    }
    return *FLinkFonts;
}

void TProperties::DropCachedFont() {
    // Everything derived from the font is discarded, so the next GetResolvedFont computes it
    // again. A zero FStateKey keeps a hint from being taken.
    TObject::Free(CachedFont);
    CachedFont = nullptr;
    FResolvedFont = nullptr;
    FStateKey = 0;
    FResolvedHint.reset();
}

void AssignResolvedFont(TResolvedFont& to, const TResolvedFont& from) {
    to.Info.Assign(from.Info);
    to.Height = from.Height;
    to.Charset = from.Charset;
    to.Metrics = from.Metrics;
    to.ExtraSpace = from.ExtraSpace;
    to.RunDesc = from.RunDesc;
    to.HaveRunDesc = from.HaveRunDesc;
    to.RunFontSerial = from.RunFontSerial;
    to.RunFontId = from.RunFontId;
}

void TProperties::CopyState(const TProperties& source) {
    // Slots, selectors and link fonts are shared, not copied; a later write to either set copies
    // them first.
    DropCachedFont();
    FSlots = source.FSlots;
    HasLinkFonts = source.HasLinkFonts;
    FSel = source.FSel;
    InlineProps = source.InlineProps;
    FontBackground = source.FontBackground;
    FontCharset = source.FontCharset;
    FontCodePage = source.FontCodePage;
    EmPixels = source.EmPixels;
    ExPixels = source.ExPixels;
    FLinkFonts = source.FLinkFonts;
    // A font the source resolved itself lives in the source's FResolved, so it is copied into this
    // set's own. Pointing at the source's copy would tie this set to the source's lifetime and
    // later changes.
    if (source.FResolvedFont == &source.FResolved) {
        AssignResolvedFont(FResolved, source.FResolved);
        FResolvedFont = &FResolved;
    } else if (source.FResolvedFont) {
        // Taken from a hint: this set shares the hint and its font.
        FResolvedHint = source.FResolvedHint;
        FResolvedFont = source.FResolvedFont;
    }
}

void TProperties::SetResolvedHint(std::shared_ptr<const TResolvedState> hint) {
    // A set already resolved has no use for a hint, and may be reading the
    // font of the one it has.
    if (!FResolvedFont) FResolvedHint = std::move(hint);
}

void TProperties::Copy(const TProperties& source) {
    // Only the values move. SetHere flags, selectors, charset and link fonts stay this set's own.
    Own().Values = source.Values();
    DropCachedFont();
}

void TProperties::CopyDefault(const TProperties& source) {
    // The charset goes through AssignCharSet, so it can differ from the source's when the font
    // services report another. The tag becomes "default".
    Copy(source);
    AssignCharSet(source.FontCharset);
    EditSel().Tag = "default";
}

void TProperties::Inherit(const TProperties& parent) {
    // The slots are made afresh, each written once: a copy of the present
    // ones would mostly be overwritten.
    auto made = TLocalShared<TSlots>::Make();
    made->SetHere = FSlots->SetHere;
    auto& values = made->Values;
    const auto& own = FSlots->Values;
    const auto& from = parent.Values();
    // Under a span, every value is the parent's except BorderStyle, which stays this set's own.
    if (std::string_view(parent.Sel().Tag) == "span") {  // a view compares in place
        for (int i = 0; i < PropCount; ++i) {
            const auto at = static_cast<size_t>(i);
            values[at] = i != Idx(BorderStyle) ? from[at] : own[at];
        }
    } else {
        enum class TFrom : uint8_t { Parent, Own, NotSet };
        // Built once: margin slots become NotSetValue, the listed box and background properties
        // stay this set's own, and every other property, such as color or font-size, is taken from
        // the parent.
        static const auto kFrom = [] {
            std::array<TFrom, PropCount> from{};
            for (int i = FirstMarginSlot; i <= LastMarginSlot; ++i) from[static_cast<size_t>(i)] = TFrom::NotSet;
            for (PropIndices p : {BorderStyle, BackgroundColor, BorderColor, BackgroundImage, BackgroundPosition,
                                  BackgroundRepeat, BackgroundAttachment, Position, Float, Clear, PageBreakBefore,
                                  PageBreakAfter, PageBreakInside, Display})
                from[static_cast<size_t>(Idx(p))] = TFrom::Own;
            return from;
        }();
        for (size_t at = 0; at < PropCount; ++at) {
            switch (kFrom[at]) {
            case TFrom::Parent: values[at] = from[at]; break;
            case TFrom::Own: values[at] = own[at]; break;
            case TFrom::NotSet: values[at] = NotSetValue; break;
            }
        }
    }
    FSlots = std::move(made);
    FontBackground = parent.FontBackground;
    FontCharset = parent.FontCharset;
    FontCodePage = parent.FontCodePage;
    // Selectors are edited, and so copied, only when the title differs.
    if (FSel->Title != parent.Sel().Title) EditSel().Title = parent.Sel().Title;
    HasLinkFonts = parent.HasLinkFonts;
    // A parent without link fonts leaves this set's own in place.
    if (parent.FLinkFonts) FLinkFonts = parent.FLinkFonts;
    EmPixels = parent.EmPixels;
    // ExPixels is always half of the inherited EmPixels here, whatever the parent's ExPixels was.
    ExPixels = EmPixels / 2;
    DropCachedFont();
}

void TProperties::Update(const TProperties& source, TStyleList* styles, int stackIndex) {
    TSlots& own = Own();
    // Only slots not set on this element take the source's value, so a value set here keeps
    // priority.
    for (size_t i = 0; i < own.Values.size(); ++i)
        if (!own.SetHere[i]) own.Values[i] = source.Values()[i];
    DropCachedFont();
    // If this set has no link fonts there is nothing to redo. When the source has link fonts they
    // are shared. A set that is neither a "link" element nor of the link pseudo-class loses its
    // link fonts; otherwise they are recomputed at `stackIndex`.
    if (!FLinkFonts) return;
    if (source.FLinkFonts) {
        FLinkFonts = source.FLinkFonts;
    } else if (Sel().Tag != "link" && Sel().Pseudo != "link") {  // an element's "link" is its pseudo-class
        FLinkFonts.reset();
        HasLinkFonts = false;
    } else {
        CalcLinkFontInfo(styles, stackIndex);
    }
}

void TProperties::Assign(const TPropValue& value, PropIndices index) {
    const size_t i = static_cast<size_t>(Idx(index));
    // The first Assign of a slot wins: once SetHere is true, later calls for that slot do nothing.
    if (FSlots->SetHere[i]) return;
    TSlots& own = Own();
    own.Values[i] = value;
    own.SetHere[i] = true;
    DropCachedFont();
    if (!HasLinkFonts || !FLinkFonts) return;
    // Link fonts follow only family, size and colour here, and take a size only when it is already
    // a number.
    for (ThtFontInfo& font : EditLinkFonts().Fonts) {
        if (index == FontFamily && IsString(value)) font.FaceName = ReadFontName(PropString(value));
        else if (index == FontSize) font.PointSize = PropNumber(value, font.PointSize);
        else if (index == Color && IsInt(value)) font.TextColor = std::get<int>(value);
    }
}

void TProperties::AddPropertyByName(const std::string& property, const std::string& value) {
    PropIndices index;
    // Unknown property names are ignored.
    if (FindPropIndex(property, index)) AddPropertyByIndex(index, value);
}

void StoreProperty(PropIndices index, const std::string& value,
                   const std::function<void(PropIndices, TPropValue)>& set) {
    int32_t color;
    // Shared by TProperties and TStyleList through `set`, which decides where each value goes.
    // Shorthands fan out: border-style goes to all four sides, and a parsed border-color to all
    // four side colours. Color is skipped here; AddPropertyByIndex and TStyleList::AddModifyProp
    // convert it before calling. A background colour that does not parse stores the no-colour
    // value 0x1FFFFFFF, while a side colour that does not parse stores nothing.
    switch (index) {
    case BorderStyle:
        for (PropIndices p : {BorderStyle, BorderTopStyle, BorderRightStyle, BorderBottomStyle, BorderLeftStyle})
            set(p, value);
        break;
    case Color:
        break;
    case BackgroundColor:
        set(BackgroundColor, ColorFromString(value, false, color) ? color : 0x1FFFFFFF);
        break;
    case BorderColor:
        if (ColorFromString(value, false, color))
            for (PropIndices p : {BorderColor, BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor})
                set(p, color);
        break;
    case BorderTopColor:
    case BorderRightColor:
    case BorderBottomColor:
    case BorderLeftColor:
        if (ColorFromString(value, false, color)) set(index, color);
        break;
    case BorderTopStyle:
    case BorderRightStyle:
    case BorderBottomStyle:
    case BorderLeftStyle:
        // A side style other than "none" also sets the shorthand BorderStyle, so GetBorderStyle
        // and BorderStyleNotBlank see it.
        if (value != "none") set(BorderStyle, value);
        set(index, value);
        break;
    // "visible" stores 2, "hidden" stores 1, and any other word stores nothing; GetVisibility
    // treats only 1 as hidden.
    case Visibility:
        if (value == "visible") set(Visibility, 2);
        else if (value == "hidden") set(Visibility, 1);
        break;
    // "uppercase" stores 1, "lowercase" 2, and any other word 0.
    case TextTransform:
        set(TextTransform, value == "uppercase" ? 1 : value == "lowercase" ? 2 : 0);
        break;
    case FontVariant:
        // Font variants other than these two words are dropped.
        if (value == "small-caps" || value == "normal") set(FontVariant, value);
        break;
    default:
        set(index, value);
    }
}

void TProperties::AddPropertyByIndex(PropIndices index, const std::string& value) {
    auto set = [this](PropIndices p, TPropValue v) { SetValue(p, std::move(v)); };
    // A colour that does not parse is stored as 0 here, whereas TStyleList stores nothing.
    if (index == Color) {
        int32_t color;
        set(Color, ColorFromString(value, false, color) ? color : 0);
    } else {
        StoreProperty(index, value, set);
    }
    DropCachedFont();
}

void TProperties::SetLinkFontsCharset(uint8_t charset) {
    // Nothing happens without link fonts; shared ones are copied before their charsets change.
    if (FLinkFonts)
        for (ThtFontInfo& font : EditLinkFonts().Fonts) font.Charset = charset;
}

void TProperties::AssignCharSet(uint8_t charset) {
    DropCachedFont();
    // Charset 31 is mapped here without asking the font services.
    if (charset == 31) {
        FontCharset = 238;
        FontCodePage = 28592;
        SetLinkFontsCharset(238);
        return;
    }
    if (charset == DefaultCharset) {
        // The default charset stands for the system's, which would make the
        // text's code page depend on the machine: 8-bit text is code page 1251.
        FontCharset = DefaultCharset;
        FontCodePage = 1251;
        SetLinkFontsCharset(FontCharset);
        return;
    }
    // The font services are asked which charset a 12-pixel Arial actually gets for the request,
    // and that charset is stored. With the fixed services it is the request itself.
    const uint8_t reported = FontServices().Metrics("Arial", -12, 0, charset).Charset;
    FontCharset = reported;
    SetLinkFontsCharset(FontCharset);
    // The code page comes from the table entry for the reported charset; with no entry it stays as
    // it was.
    for (const CharsetCodePage& entry : kCharsetCodePages)
        if (entry.Charset == reported) FontCodePage = entry.CodePage;
}

void TProperties::AssignUTF8() {
    // 65001 is the Windows code page number for UTF-8.
    FontCodePage = 65001;
    FontCharset = 0;
    DropCachedFont();
}

// ---------------------------------------------------------------------------
// The cascade

void TProperties::Merge(const TProperties& rule) {
    // Only slots the rule assigns are taken, and a margin slot holding NotSetValue counts as
    // unassigned, so a rule's untouched box slots never undo an earlier rule's. Each slot taken is
    // marked SetHere.
    for (size_t i = 0; i < rule.Values().size(); ++i) {
        const TPropValue& value = rule.Values()[i];
        if (!IsAssigned(value)) continue;
        if (InMarginSlots(static_cast<int>(i)) && IsInt(value) && std::get<int>(value) == NotSetValue) continue;
        TSlots& own = Own();
        own.Values[i] = value;
        own.SetHere[i] = true;
        // When this set carries link fonts, every merged value is applied to each of them at once,
        // so the link fonts see each rule in turn.
        if (!HasLinkFonts || !FLinkFonts) continue;
        const std::string_view s = PropString(value);
        for (ThtFontInfo& font : EditLinkFonts().Fonts) {
            switch (static_cast<PropIndices>(i)) {
            case FontFamily:
                if (IsString(value)) font.FaceName = ReadFontName(s);
                break;
            case FontSize:
                // A text size is relative to the link font's present size, so "1.25em" merged
                // twice turns 12 points into 15 and then 18.75. A link font without a size uses
                // DefPointSize.
                font.PointSize = IsString(value) ? FontSizeConv(s, font.PointSize > 0 ? font.PointSize : DefPointSize)
                                                 : PropNumber(value, font.PointSize);
                break;
            case FontStyle:
                if (s == "italic" || s == "oblique") font.Style |= htItalic;
                else if (s == "normal") font.Style &= ~htItalic;
                break;
            case FontWeight:
                if (IsBold(s)) font.Style |= htBold;
                else if (s == "normal") font.Style &= ~htBold;
                break;
            case TextDecoration:
                // Underline and line-through replace each other, and "none" clears both.
                if (s == "underline") font.Style = (font.Style & ~htStrikeOut) | htUnderline;
                else if (s == "line-through") font.Style = (font.Style & ~htUnderline) | htStrikeOut;
                else if (s == "none") font.Style &= ~(htUnderline | htStrikeOut);
                break;
            case LetterSpacing: font.ExtraSpace = value; break;
            case Color: font.TextColor = PropInt(value, font.TextColor); break;
            case BackgroundColor: font.BackColor = PropInt(value, font.BackColor); break;
            default: break;
            }
        }
    }
    DropCachedFont();
}

void TProperties::MergeKey(TStyleList* styles, const std::string& key) {
    // Visits entries from the first one at or after the key, newest of the key first, and stops at
    // the first entry whose key differs when case is ignored. Each entry of the key is merged in
    // turn, and later merges overwrite earlier ones.
    styles->VisitFrom(key, [&](const std::string& entryKey, TProperties* rule) {
        if (CompareText(entryKey, key) != 0) return false;
        Merge(*rule);
        return true;
    });
}

// A rule of more than one level; its key is kept parsed only while the rule
// is live (below): a sheet of many rules would hold each parsed.
struct TDescendantRule {
    // Points at the key held in the list's entry, which stays valid while the list keeps that
    // generation. Levels is filled only for live rules.
    const std::string* Key;
    TProperties* Rule;
    std::vector<SelectorLevel> Levels;
};

// The rules of more than one level that the visit from one start meets, in
// the order they merge.
struct TDescendantRun {
    // Every rule met, in merge order.
    std::vector<TDescendantRule> All;
    // Of All, those whose declarations no later rule of the same selector
    // sets again in whole: that one applies whenever this one does and
    // overwrites it, so a sheet that repeats a rule tries it once.
    std::vector<size_t> Live;
};

struct TDescendantIndex {
    // The list generation the index was built for; MergeDescendants replaces the index when the
    // list's generation differs.
    uint64_t Generation = 0;
    // By lower-cased start and the element's part that the first level names.
    std::map<std::string, TDescendantRun> ByStart;
};

namespace {

// The slots a merge of the rule writes.
std::vector<bool> SlotsSet(const TProperties& rule) {
    // Mirrors the test in Merge, so `set` holds exactly the slots a merge writes.
    std::vector<bool> set(PropCount);
    for (size_t i = 0; i < set.size(); ++i) {
        const TPropValue& value = rule.Value(static_cast<PropIndices>(i));
        set[i] = IsAssigned(value) &&
                 !(InMarginSlots(static_cast<int>(i)) && IsInt(value) && std::get<int>(value) == NotSetValue);
    }
    return set;
}

std::string SelectorText(const std::vector<SelectorLevel>& levels) {
    std::string text;
    // Parts and levels are kept apart by '\1' and '\2'. Keys that differ only in case or in
    // sequence digits, such as "p 11pre" and "P 12pre", give the same text.
    for (const SelectorLevel& l : levels) text += l.Tag + '\1' + l.Class + '\1' + l.ID + '\1' + l.Pseudo + '\2';
    return text;
}

// Walks the rules from the last merged to the first, keeping for each selector text the slots that
// later rules set. A rule is live when it sets at least one slot that none of those later rules
// sets. With R1 {color} before R2 {color, font-size} of one selector, R2 is live and R1 is not,
// since R2 always overwrites R1's color. Live indices come out last first and are reversed into
// merge order.
void FindLive(TDescendantRun& run) {
    std::map<std::string, std::vector<bool>> setLater;
    for (size_t r = run.All.size(); r-- > 0;) {
        const std::vector<bool> set = SlotsSet(*run.All[r].Rule);
        std::vector<SelectorLevel> levels = ParseKeyLevels(*run.All[r].Key);
        std::vector<bool>& later = setLater[SelectorText(levels)];
        later.resize(set.size());
        bool covered = true;
        for (size_t i = 0; i < set.size(); ++i)
            if (set[i] && !later[i]) {
                covered = false;
                later[i] = true;
            }
        if (!covered) {
            // Only live rules keep their parsed levels.
            run.All[r].Levels = std::move(levels);
            run.Live.push_back(r);
        }
    }
    std::reverse(run.Live.begin(), run.Live.end());
}

}  // namespace

// Rules whose keys start with `start` and have more than one level: the first
// level must match this element, the others open elements below it.
void TProperties::MergeDescendants(TStyleList* styles, const std::string& start, int selfIndex) {
    // The start's first character tells which part of this element the first level names: '.' its
    // class, ':' its pseudo-class, and anything else its tag.
    const char kind = start[0] == '.' ? '.' : start[0] == ':' ? ':' : 't';
    const TSelectors& self = Sel();
    const std::string selfFirst = LowerCase(kind == '.' ? self.Class : kind == ':' ? self.Pseudo : self.Tag);
    // An index built for another generation may refer to entries that are gone, so it is replaced,
    // not updated.
    if (!styles->Descendants || styles->Descendants->Generation != styles->Generation()) {
        styles->Descendants = std::make_shared<TDescendantIndex>();
        styles->Descendants->Generation = styles->Generation();
    }
    // Keyed by the lowered start and this element's own first part, joined by '\0'. A run is built
    // only the first time its key is met.
    auto [at, isNew] = styles->Descendants->ByStart.try_emplace(LowerCase(start) + '\0' + selfFirst);
    TDescendantRun& run = at->second;
    if (isNew) {
        size_t walked = 0;
        styles->VisitFrom(start, [&](const std::string& key, TProperties* rule) {
            ++walked;
            // Entries are in key order, so the walk ends at the first entry that does not start
            // with `start`, or whose first level names another value (such as "pre x" when the
            // start is "p"). Keys with only one level are passed over.
            if (!StartsWithNoCase(key, start)) return false;
            const std::string_view text = key;
            const size_t from = text.find_first_not_of(' ');
            if (from == std::string_view::npos) return false;
            const size_t end = std::min(text.find(' ', from), text.size());
            const SelectorLevel first = ParseLevel(text.substr(from, end - from));
            if ((kind == '.' ? first.Class : kind == ':' ? first.Pseudo : first.Tag) != selfFirst) return false;
            if (text.find_first_not_of(' ', end) != std::string_view::npos)
                run.All.push_back({&key, rule, {}});
            return true;
        });
        FindLive(run);
        // A start that meets no such rule soon, such as each of thousands of
        // class names, is not worth its room: the next visit is as quick.
        if (run.All.empty() && walked < 16) {
            styles->Descendants->ByStart.erase(at);
            return;
        }
    }
    // A rule that is not live is parsed again on each try. Its first level must match this
    // element. The other levels are then looked for on the open sets from just below this one down
    // to index 1, each match moving on to the next level, so the levels need not be on adjacent
    // elements. "b p div" merges into a b that has an open p somewhere below it and an open div
    // below that.
    auto tryRule = [&](const TDescendantRule& r) {
        ++styles->DescendantVisits;
        std::vector<SelectorLevel> parsed;
        if (r.Levels.empty()) parsed = ParseKeyLevels(*r.Key);
        const std::vector<SelectorLevel>& levels = r.Levels.empty() ? parsed : r.Levels;
        if (!LevelMatches(levels[0], self.Tag, self.Class, self.ID, self.Pseudo)) return;
        size_t level = 1;
        for (int s = selfIndex - 1; s >= 1 && level < levels.size(); --s) {
            const TProperties* open = PropStack.GetProp(s);
            const TSelectors& sel = open->Sel();
            if (LevelMatches(levels[level], sel.Tag, sel.Class, sel.ID, sel.Pseudo)) ++level;
        }
        if (level == levels.size()) Merge(*r.Rule);
    };
    // Link fonts take each merge in turn (a relative size grows with each),
    // so every rule is tried for them, those no longer live parsed anew.
    if (HasLinkFonts && FLinkFonts)
        for (const TDescendantRule& r : run.All) tryRule(r);
    else
        for (size_t r : run.Live) tryRule(run.All[r]);
}

void TProperties::Combine(TStyleList* styles, const std::string& tag, const std::string& cls, const std::string& id,
                          const std::string& pseudo, const std::string& title, TProperties* inlineProps) {
    // The parent's size is read before anything merges, from the inherited FontSize. A value of 0,
    // or one that is not a number, gives DefPointSize.
    double parentSize = PropNumber(Value(FontSize), 0);
    if (parentSize == 0) parentSize = DefPointSize;
    // Descendant matching reads the selectors of this element too. Made
    // before the present ones go: the texts may be theirs.
    FSel = TLocalShared<TSelectors>::Make(TSelectors{tag, cls, id, pseudo, title.empty() ? FSel->Title : title});
    if (styles) {
        const std::string_view pseudoWord = pseudo;
        const bool hoverOrVisited = pseudoWord == "hover" || pseudoWord == "visited";
        const bool p = !pseudo.empty(), c = !cls.empty();
        // Keys are merged in the order below, and a later merge overwrites an earlier one for the
        // slots both set: tag, pseudo-class and class keys first, then their combinations, then id
        // keys. For "hover" or "visited" the plain tag and class keys are left out. An a with a
        // pseudo-class first takes the "::" entry that Initialize made, such as "::link".
        auto merge = [&](const std::string& key) { MergeKey(styles, key); };
        if (std::string_view(tag) == "a" && p) merge("::" + pseudo);
        if (!hoverOrVisited) merge(tag);
        if (p) merge(":" + pseudo);
        if (c && !hoverOrVisited) {
            merge("." + cls);
            merge(tag + "." + cls);
        }
        if (p) {
            merge(tag + ":" + pseudo);
            if (c) {
                merge("." + cls + ":" + pseudo);
                merge(tag + "." + cls + ":" + pseudo);
            }
        }
        if (!id.empty()) {
            merge("#" + id);
            merge(tag + "#" + id);
            if (c) merge("." + cls + "#" + id);
            if (p) {
                merge("#" + id + ":" + pseudo);
                merge(tag + "#" + id + ":" + pseudo);
            }
            if (c) {
                merge(tag + "." + cls + "#" + id);
                if (p) {
                    merge("." + cls + "#" + id + ":" + pseudo);
                    merge(tag + "." + cls + "#" + id + ":" + pseudo);
                }
            }
        }
        // A set not on the stack is matched as if it stood on top of it.
        int self = PropStack.IndexOf(this);
        if (self < 0) self = PropStack.Count();
        // Descendant rules come after every single-level key, and inline properties after those.
        if (!tag.empty()) MergeDescendants(styles, tag, self);
        if (c) MergeDescendants(styles, "." + cls, self);
        if (p) MergeDescendants(styles, ":" + pseudo, self);
    }
    if (inlineProps) Merge(*inlineProps);
    // A size still held as text is converted now, relative to the parent's size: "1.5em" with a
    // 12-point parent becomes 18. A number is clamped.
    TPropValue& size = Own().Values[Idx(FontSize)];
    if (IsString(size)) size = FontSizeConv(PropString(size), parentSize);
    else if (auto d = std::get_if<double>(&size)) *d = ClampPoints(*d);
    InlineProps = inlineProps;
    // Only a link computes its link fonts, creating them when they are missing.
    if (std::string_view(pseudo) == "link") {
        if (!FLinkFonts) FLinkFonts = TLinkFonts::Make();
        HasLinkFonts = true;
        CalcLinkFontInfo(styles, PropStack.IndexOf(this));
    }
    DropCachedFont();
}

void TProperties::CalcLinkFontInfo(TStyleList* styles, int stackIndex) {
    // A set that is not on the stack (a style-sheet entry, a test) stands for
    // itself, with the scratch sets going on top of the stack.
    const bool onStack = stackIndex >= 0 && stackIndex < PropStack.Count();
    // The fonts come from the set at stackIndex, which need not be this one, while the
    // pseudo-class rules are looked up with this set's selectors.
    TProperties* base = onStack ? PropStack.GetProp(stackIndex) : this;
    FStateKey = 0;
    base->SetFontBG();
    // Written through EditLinkFonts each time: the scratch sets below share
    // these fonts while they last.
    base->GetSingleFontInfo(EditLinkFonts().Fonts[LFont]);
    // The scratch sets go just above the base: the visited set, then hover on top of visited, then
    // hover alone.
    const int above = onStack ? stackIndex + 1 : PropStack.Count();
    auto scratch = [&](int at, const TProperties& parent, const char* pseudo) {
        auto* props = new TProperties;
        PropStack.Insert(at, props);
        props->Inherit(parent);
        // Cleared so that merges into the scratch set do not write into the link fonts it may
        // share through Inherit.
        props->HasLinkFonts = false;
        props->Combine(styles, Sel().Tag, Sel().Class, Sel().ID, pseudo, "", nullptr);
        return props;
    };
    // Visited on the base gives VFont, and hover on that gives HVFont. Both are taken off the
    // stack, top first, before the hover-only set is built, so that set sees the base directly
    // below it.
    TProperties* visited = scratch(above, *base, "visited");
    visited->GetSingleFontInfo(EditLinkFonts().Fonts[VFont]);
    TProperties* hoverVisited = scratch(above + 1, *visited, "hover");
    hoverVisited->GetSingleFontInfo(EditLinkFonts().Fonts[HVFont]);
    PropStack.Delete(above + 1);
    PropStack.Delete(above);
    TProperties* hover = scratch(above, *base, "hover");
    hover->GetSingleFontInfo(EditLinkFonts().Fonts[HLFont]);
    PropStack.Delete(above);
}

// ---------------------------------------------------------------------------
// Getters

TColor TProperties::GetBackgroundColor() const {
    // Only a colour set on this element counts; an inherited one gives the no-colour value
    // 0x1FFFFFFF.
    const TPropValue& v = Value(BackgroundColor);
    return IsInt(v) && IsSetHere(BackgroundColor) ? std::get<int>(v) : 0x1FFFFFFF;
}

TColor TProperties::GetOriginalForegroundColor() const {
    const TPropValue& v = Value(Color);
    return IsInt(v) && IsSetHere(Color) ? std::get<int>(v) : 0x1FFFFFFF;
}

void TProperties::SetFontBG() {
    const TPropValue& v = Value(BackgroundColor);
    // Only a background set here replaces FontBackground, and the state key is reset because the
    // font's state has changed.
    if (IsInt(v) && IsSetHere(BackgroundColor)) {
        FontBackground = std::get<int>(v);
        FStateKey = 0;
    }
}

BorderStyleType TProperties::GetBorderStyle() const { return BorderStyleOf(Value(BorderStyle)); }

// Any text counts as not blank, "none" included.
bool TProperties::BorderStyleNotBlank() const { return IsString(Value(BorderStyle)); }

bool TProperties::GetBackgroundImage(std::string& name) const {
    const TPropValue& v = Value(BackgroundImage);
    if (!IsString(v)) return false;
    // "none" succeeds with an empty name, and an unreadable URL fails.
    if (PropString(v) == "none") {
        name.clear();
        return true;
    }
    name = ReadURL(v);
    return !name.empty();
}

std::string TProperties::GetListStyleImage() const { return ReadURL(Value(ListStyleImage)); }

ListBulletType TProperties::GetListStyleType() const {
    // A word's position is its ListBulletType; any other value gives lbBlank.
    static const char* const kWords[] = {"blank", "circle", "decimal", "disc", "lower-alpha",
                                         "lower-roman", "none", "square", "upper-alpha", "upper-roman"};
    const std::string_view s = PropString(Value(ListStyleType));
    for (int i = 0; i < 10; ++i)
        if (s == kWords[i]) return static_cast<ListBulletType>(i);
    return lbBlank;
}

bool TProperties::GetVertAlign(AlignmentType& align) const {
    // The result is cached in the shared slots: -1 means not yet read, 0 means no alignment, and
    // any other value is the alignment plus one. Own resets it to -1 before any write.
    if (FSlots->VertAlign < 0) {
        const std::string_view s = PropString(Value(VerticalAlign));
        AlignmentType read = ANone;
        if (s == "top" || s == "text-top") read = ATop;
        else if (s == "middle") read = AMiddle;
        else if (s == "baseline") read = ABaseline;
        else if (s == "bottom") read = ABottom;
        else if (s == "sub") read = ASub;
        else if (s == "super") read = ASuper;
        FSlots->VertAlign = static_cast<int8_t>(read == ANone ? 0 : read + 1);
    }
    if (FSlots->VertAlign == 0) return false;
    align = static_cast<AlignmentType>(FSlots->VertAlign - 1);
    return true;
}

// An unknown word returns false and leaves `align` as it was.
bool TProperties::GetFloat(AlignmentType& align) const {
    const std::string_view s = PropString(Value(Float));
    if (s == "left") align = ALeft;
    else if (s == "right") align = ARight;
    else if (s == "none") align = ANone;
    else return false;
    return true;
}

// "both" clears both sides. An unknown word returns false and leaves `clear` unchanged.
bool TProperties::GetClear(ClearAttrType& clear) const {
    const std::string_view s = PropString(Value(Clear));
    if (s == "left") clear = clLeft;
    else if (s == "right") clear = clRight;
    else if (s == "both") clear = clAll;
    else if (s == "none") clear = clrNone;
    else return false;
    return true;
}

PositionType TProperties::GetPosition() const {
    const std::string_view s = PropString(Value(Position));
    return s == "absolute" ? posAbsolute : s == "relative" ? posRelative : posStatic;
}

// Only 1 ("hidden") hides; an unset value or 2 is visible.
VisibilityType TProperties::GetVisibility() const { return PropInt(Value(Visibility), 0) == 1 ? viHidden : viVisible; }

int TProperties::GetZIndex() const {
    const TPropValue& v = Value(ZIndex);
    // Text is read as an integer, giving 0 when it is not one.
    if (IsString(v)) return StrToIntDef(PropString(v), 0);
    return PropInt(v, 0);
}

bool TProperties::DisplayNone() const { return PropString(Value(Display)) == "none"; }

TextTransformType TProperties::GetTextTransform() const {
    const int n = PropInt(Value(TextTransform), 0);
    // A stored number outside the TextTransformType range is treated as none.
    return n >= txNone && n <= txCaps ? static_cast<TextTransformType>(n) : txNone;
}

std::string_view TProperties::GetFontVariant() const {
    const TPropValue& v = Value(FontVariant);
    return IsString(v) ? std::string_view(PropString(v)) : std::string_view("normal");
}

void TProperties::GetPageBreaks(bool& before, bool& after, bool& keepTogether) const {
    before = PropString(Value(PageBreakBefore)) == "always";
    after = PropString(Value(PageBreakAfter)) == "always";
    keepTogether = PropString(Value(PageBreakInside)) == "avoid";
}

int TProperties::GetLineHeight(int normalHeight) const {
    const TPropValue& v = Value(LineHeight);
    // Returns -1 when no line height is set. A plain number multiplies normalHeight: "1.5" with 20
    // gives 30. Otherwise the text is a length relative to EmPixels: "150%" with 16 gives 24, and
    // "2em" gives 32.
    if (!IsString(v)) return -1;
    double n;
    if (TextToNumber(Trim(PropString(v)), n)) return RoundToInt(normalHeight * n, MaxPixelLength);
    return LengthConv(PropString(v), true, EmPixels, EmPixels, ExPixels, 0);
}

int TProperties::GetTextIndent(bool& percent) const {
    const TPropValue& v = Value(TextIndent);
    percent = false;
    if (!IsString(v)) return 0;
    const std::string_view s = PropString(v);
    // A percentage returns its number, not pixels: "10%" gives 10 and sets `percent`. In other
    // lengths, ex units use EmPixels as their size.
    if (s.find('%') != std::string::npos) {
        percent = true;
        double n;
        std::string unit;
        return SplitLength(s, n, unit) ? RoundToInt(n, MaxPixelLength) : 0;
    }
    return LengthConv(s, false, 0, EmPixels, EmPixels, 0);
}

void TProperties::GetBackgroundPos(int emPixels, int exPixels, PositionRec& pos) const {
    pos = PositionRec{};
    const TPropValue& v = Value(BackgroundPosition);
    // Takes one or two words; the first is horizontal unless it is top or bottom. Percentages keep
    // their number through base 100, so "30%" gives Amount 30 as PPercent.
    if (IsString(v)) {
        const std::string s = Trim(PropString(v));
        const size_t blank = s.find(' ');
        std::string words[2] = {s.substr(0, blank), blank == std::string::npos ? "" : Trim(s.substr(blank + 1))};
        const int count = words[1].empty() ? 1 : 2;
        auto dim = [&](PositionEntry& e, const std::string& w) {
            e.Kind = w.find('%') != std::string::npos ? PPercent : pDim;
            e.Amount = LengthConv(w, false, 100, emPixels, exPixels, 0);
        };
        bool horizontalSet = false, verticalSet = false;
        for (int k = 0; k < count; ++k) {
            const std::string& w = words[k];
            PositionEntry& target = k == 0 ? pos[0] : pos[1];
            if (w == "center") {
                target.Kind = pCenter;
                (k == 0 ? horizontalSet : verticalSet) = true;
            } else if (w == "left" || w == "right") {
                // A side keyword in second place, as in "center left", moves the first word's
                // value into the vertical slot: horizontal left, vertical centre.
                if (k == 1) pos[1] = pos[0];
                pos[0].Kind = w == "left" ? pLeft : pRight;
                horizontalSet = true;
            } else if (w == "top" || w == "bottom") {
                pos[1].Kind = w == "top" ? pTop : pBottom;
                verticalSet = true;
                // With top or bottom first, the second word is horizontal: "top right" gives
                // vertical top and horizontal right.
                if (k == 0 && count == 2) {
                    dim(pos[0], words[1]);
                    const std::string& next = words[1];
                    if (next == "left") pos[0].Kind = pLeft;
                    else if (next == "right") pos[0].Kind = pRight;
                    else if (next == "center") pos[0].Kind = pCenter;
                    horizontalSet = true;
                    break;
                }
            } else {
                dim(target, w);
                (k == 0 ? horizontalSet : verticalSet) = true;
            }
        }
        // A single keyword centres the other axis: "left" gives horizontal left and vertical
        // centre.
        if (count == 1) {
            if (horizontalSet && !verticalSet) pos[1].Kind = pCenter;
            if (verticalSet && !horizontalSet) pos[0].Kind = pCenter;
        }
    }
    const std::string_view repeat = PropString(Value(BackgroundRepeat));
    // Tiles both ways unless repeat says otherwise, and "fixed" attachment marks both axes.
    pos[0].Tiles = pos[1].Tiles = true;
    if (repeat == "no-repeat") pos[0].Tiles = pos[1].Tiles = false;
    else if (repeat == "repeat-x") pos[1].Tiles = false;
    else if (repeat == "repeat-y") pos[0].Tiles = false;
    pos[0].Attached = pos[1].Attached = PropString(Value(BackgroundAttachment)) == "fixed";
}

void TProperties::GetSingleFontInfo(ThtFontInfo& info) const {
    info.Style = 0;
    // The background comes from FontBackground, as SetFontBG leaves it, not from the
    // BackgroundColor slot.
    info.BackColor = FontBackground;
    info.TextColor = PropInt(Value(Color), 0);
    if (IsBold(PropString(Value(FontWeight)))) info.Style |= htBold;
    const std::string_view style = PropString(Value(FontStyle));
    if (style == "italic" || style == "oblique") info.Style |= htItalic;
    const std::string_view decoration = PropString(Value(TextDecoration));
    if (decoration == "underline") info.Style |= htUnderline;
    else if (decoration == "line-through") info.Style |= htStrikeOut;
    const TPropValue& size = Value(FontSize);
    // A size still held as text is converted against DefPointSize.
    info.PointSize = IsString(size) ? FontSizeConv(PropString(size), DefPointSize) : ClampPoints(PropNumber(size, DefPointSize));
    info.Charset = FontCharset;
    info.ExtraSpace = Value(LetterSpacing);
    info.FaceName = ReadFontName(PropString(Value(FontFamily)));
}

const TResolvedFont& TProperties::GetResolvedFont() {
    // A resolved font is reused until DropCachedFont. A hint is taken only when its key equals
    // this set's non-zero state key, and then its font and em sizes are used as they are.
    // Otherwise the font is computed into FResolved.
    if (FResolvedFont) return *FResolvedFont;
    if (FResolvedHint && FStateKey != 0 && FResolvedHint->Key == FStateKey) {
        EmPixels = FResolvedHint->EmPixels;
        ExPixels = FResolvedHint->ExPixels;
        FResolvedFont = &FResolvedHint->Font;
        FStateKey |= ResolvedStateBit;
        return *FResolvedFont;
    }
    TResolvedFont& r = FResolved;
    r.HaveRunDesc = false;
    r.RunFontSerial = 0;
    GetSingleFontInfo(r.Info);
    const TFontServices& fonts = FontServices();
    // The negative height asks for a character height: 12 points at 96 ppi gives -16, and with the
    // fixed services EmPixels comes back as 16 and ExPixels as 8.
    r.Height = -RoundToInt(PPI() * r.Info.PointSize / 72, MaxPixelLength);
    r.Metrics = fonts.Metrics(r.Info.FaceName, r.Height, r.Info.Style, DefaultCharset);
    // Metrics are first taken with the default charset. A face reported as symbol keeps that
    // charset; otherwise the set's own charset is used, and the metrics are requested again when
    // it is not the default.
    r.Charset = r.Metrics.Charset == SymbolCharset ? SymbolCharset : r.Info.Charset;
    if (r.Charset != DefaultCharset) r.Metrics = fonts.Metrics(r.Info.FaceName, r.Height, r.Info.Style, r.Charset);
    EmPixels = r.Metrics.Height - r.Metrics.InternalLeading;
    ExPixels = EmPixels / 2;
    const TPropValue& spacing = r.Info.ExtraSpace;
    // Letter spacing: an int is pixels, an unset value or "normal" gives 0, and other text is a
    // length relative to the new EmPixels, so "0.125em" with 16 gives 2.
    if (IsInt(spacing)) r.ExtraSpace = std::get<int>(spacing);
    else if (!IsString(spacing) || PropString(spacing) == "normal") r.ExtraSpace = 0;
    else r.ExtraSpace = LengthConv(PropString(spacing), false, EmPixels, EmPixels, ExPixels, 0);
    FResolvedFont = &r;
    // Resolving is a function of the state, so the resolved state has a name too.
    if (FStateKey != 0) FStateKey |= ResolvedStateBit;
    return r;
}

TBoxSlots TProperties::BoxSlots() const {
    // A cached BoxMargins is reused. Otherwise the colour slots are completed: the background is
    // the colour set on this element, and each unset side colour takes the common border colour,
    // or 0 when that is unset too.
    if (FSlots->BoxMargins) return TBoxSlots(FSlots->BoxMargins);
    auto box = TLocalShared<TVMarginArray>::Make(VMarginArray());
    TVMarginArray& v = *box;
    v[BackgroundColor] = static_cast<int>(GetBackgroundColor());
    const TPropValue& common = v[BorderColor];
    const int commonColor = IsInt(common) && std::get<int>(common) != NotSetValue ? std::get<int>(common) : 0;
    for (PropIndices p : {BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor}) {
        const TPropValue& side = v[p];
        if (!IsInt(side) || std::get<int>(side) == NotSetValue) v[p] = commonColor;
    }
    // Kept, as the margin slots are, only for slots other sets share.
    if (FSlots.use_count() > 1) FSlots->BoxMargins = box;
    return TBoxSlots(std::move(box));
}

TVMarginArray TProperties::VMarginArray() const {
    // Cached margins are returned when present. Each border side style is stored as its
    // BorderStyleType number, which ConvMargArray reads back as an int.
    if (FSlots->Margins) return *FSlots->Margins;
    TVMarginArray margins;
    for (int i = TVMarginArray::First; i <= TVMarginArray::Last; ++i) {
        const PropIndices p = static_cast<PropIndices>(i);
        if (p == BorderTopStyle || p == BorderRightStyle || p == BorderBottomStyle || p == BorderLeftStyle)
            margins[p] = static_cast<int>(BorderStyleOf(Value(p)));
        else
            margins[p] = Value(p);
    }
    // Kept only for slots other sets share: those of an element met once
    // are read once.
    if (FSlots.use_count() > 1) FSlots->Margins = std::make_shared<const TVMarginArray>(margins);
    return margins;
}
