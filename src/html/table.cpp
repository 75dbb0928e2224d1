/*
 * Lays out and paints an HTML table. Each cell object reads its attributes and style properties
 * into given sizes, insets and borders, and each row gathers its cells and passes row-wide
 * settings on to them. The table first rebuilds its grid once in AddDummyCells so that every row
 * holds one place per column, with null places under spans. It then works out per-column minimum,
 * maximum and percentage widths, chooses the final column widths, finds row heights, and runs each
 * row's second pass to place cell content. Painting, hit testing, searching and cursor queries
 * walk the rows using the Widths and FRowTops that the last DrawLogic left.
 */
#include "html/table.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>

#include "html/box_background.h"
#include "html/colors.h"
#include "html/indent_manager.h"
#include "html/section_list.h"

namespace {

using enum PropIndices;

// Sums the entries from first for count entries, stopping at the vector's end; the default count
// means "to the end". The 64-bit total keeps sums of many ints from overflowing. For example,
// Sum({3,4,5}, 1, 5) stops at index 3 and gives 4+5 = 9.
int64_t Sum(const std::vector<int>& v, size_t first = 0, size_t count = SIZE_MAX) {
    int64_t s = 0;
    const size_t end = count == SIZE_MAX ? v.size() : std::min(v.size(), first + count);
    for (size_t i = first; i < end; ++i) s += v[i];
    return s;
}

// 64-bit intermediates are narrowed back to int through this helper, which forwards to SaturateY.
int Sat(int64_t v) { return SaturateY(v); }

// The leading digits of an attribute's text (the scanner's number ignores a
// trailing "%" in some spellings, so the text is read here).
int LeadingNumber(const std::string& text) {
    // Leading spaces are skipped, then an optional sign, then digits. Any other character ends the
    // number, so "abc" gives 0 and " -12%" gives -12.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // A '+' is consumed but leaves the value positive.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (v < INT_MAX) v = v * 10 + (text[i] - '0');
    // Clamping to INT_MAX lets both v and -v fit in an int.
    v = std::min<int64_t>(v, INT_MAX);
    return static_cast<int>(negative ? -v : v);
}

// A '%' anywhere in the text counts, so "50%" and "5%0" both read as percentages.
bool IsPercentText(std::string_view text) { return text.find('%') != std::string_view::npos; }

// A HEIGHT attribute of a cell or row: a percentage of 0..100 or clamped pixels.
void ReadGivenHeight(const std::string& text, int& pixels, int& percent) {
    // Only one of the two outputs is written; the other keeps its earlier value. For example,
    // "40%" sets percent to 40, and "-5" sets pixels to 0.
    const int v = LeadingNumber(text);
    if (IsPercentText(text))
        percent = std::clamp(v, 0, 100);
    else
        pixels = std::clamp(v, 0, MaxTableAttrPixels);
}

// On a parse failure, color is left as it was and false is returned. Callers combine the result
// with "|| flag" so that a later bad attribute never clears an earlier good one.
bool AttrColor(const TAttribute* a, TColor& color) {
    int32_t c;
    if (!ColorFromString(a->Text, false, c)) return false;
    color = c | PalRelative;
    return true;
}

// Places `count` from `first` of `into` grow by `excess` in proportion to
// `weights`; equal shares when the weights are all 0. What rounding leaves
// goes to the first place.
void Spread(std::vector<int>& into, size_t first, size_t count, int64_t excess, const std::vector<int64_t>& weights) {
    // Spread only ever grows places. A zero count or a non-positive excess changes nothing.
    if (count == 0 || excess <= 0) return;
    // The total is taken over the whole weights vector; the callers here build it with exactly
    // count entries.
    const int64_t total = std::accumulate(weights.begin(), weights.end(), int64_t{0});
    int64_t given = 0;
    for (size_t k = 0; k < count; ++k) {
        // Shares are truncated. With excess 10 and weights {1,2}, the shares are 3 and 6, and the
        // 1 left over goes to the first place, giving +4 and +6. With all-zero weights and count
        // 3, each place gets 3 and the first gets 1 more.
        const int64_t share = total > 0 ? weights[k] * excess / total : excess / static_cast<int64_t>(count);
        into[first + k] = Sat(into[first + k] + share);
        given += share;
    }
    into[first] = Sat(into[first] + (excess - given));
}

// Computes a*b/c rounded to the nearest value, with halves going away from zero when c is
// positive. For example, (7,1,2) gives 4 and (-7,1,2) gives -4. A zero divisor gives 0 instead of
// dividing.
int64_t RoundedMulDiv(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return 0;
    const int64_t p = a * b;
    return p >= 0 ? (p + c / 2) / c : (p - c / 2) / c;
}

// The document's table depth for one table layout, however it ends.
class TTableDepth {
public:
    explicit TTableDepth(TSectionList* doc) : FDoc(doc) {
        if (FDoc) ++FDoc->TableDepth;
    }
    ~TTableDepth() {
        if (FDoc) --FDoc->TableDepth;
    }
    TTableDepth(const TTableDepth&) = delete;
    TTableDepth& operator=(const TTableDepth&) = delete;
    // Without a document, the table is reported as outermost.
    int Depth() const { return FDoc ? FDoc->TableDepth : 1; }

private:
    TSectionList* FDoc;
};

// The outermost table's final pass over one row.
class TSecondPass {
public:
    TSecondPass(TSectionList* doc, bool outermost) : FDoc(outermost ? doc : nullptr) {
        if (FDoc) FDoc->InSecondPass = true;
    }
    ~TSecondPass() {
        if (FDoc) FDoc->InSecondPass = false;
    }
    TSecondPass(const TSecondPass&) = delete;
    TSecondPass& operator=(const TSecondPass&) = delete;

private:
    TSectionList* FDoc;
};

// The bottom of a table goes to a list item's bullet, not the first line of
// some cell: the document's baseline request is held back meanwhile.
class THeldBaseline {
public:
    // Takes the pending target out of the document, so nothing laid out inside the table can write
    // a baseline through it until the destructor puts it back.
    explicit THeldBaseline(TSectionList* doc) : FDoc(doc) {
        if (FDoc && FDoc->FirstBaselineTarget) {
            FSaved = FDoc->FirstBaselineTarget;
            FDoc->FirstBaselineTarget = nullptr;
        }
    }
    ~THeldBaseline() {
        if (FDoc && FSaved) FDoc->FirstBaselineTarget = FSaved;
    }
    THeldBaseline(const THeldBaseline&) = delete;
    THeldBaseline& operator=(const THeldBaseline&) = delete;
    // Gives the held target only if it still holds 0, that is, if no value had been written to it
    // before the table took it over. DrawLogic writes the table's bottom through it.
    int* Target() const { return FSaved && *FSaved == 0 ? FSaved : nullptr; }

private:
    TSectionList* FDoc;
    int* FSaved = nullptr;
};

}  // namespace

// ---- cells

TCellObj::TCellObj(TSectionList* Document, AlignmentType VAlign, TAttributeList* L, TProperties* Prop)
    : VAlign(VAlign), Cell(std::make_unique<TCell>(Document)) {
    // Without properties, the owner tag falls back to "td".
    Cell->SetOwnerTag(Prop ? std::string_view(Prop->Sel().Tag) : std::string_view("td"));
    // Attributes are read first, and the style properties below override them wherever both give a
    // value.
    if (L)
        for (int i = 0; i < L->Count(); ++i) {
            const TAttribute* a = L->Attribute(i);
            switch (a->Sym) {
                case BGColorSy: {
                    TColor c;
                    if (AttrColor(a, c)) {
                        Cell->BackgroundColor = c;
                        Cell->HasBackground = true;
                    }
                    break;
                }
                case BackgroundSy: BackImageName = a->Text; break;
                // COLSPAN and ROWSPAN are clamped to at least 1 and to their table-wide maximums.
                case ColSpanSy: ColSpan = std::clamp(a->Number, 1, MaxColSpan); break;
                case RowSpanSy: RowSpan = std::clamp(a->Number, 1, MaxRowSpan); break;
                // Percentages are kept in tenths of a percent, so "50%" stores 500. Percentages
                // outside 1..100 and pixel widths of 0 or less are ignored, leaving any earlier
                // value. Pixel widths are capped at MaxTableAttrPixels.
                case WidthSy: {
                    const int v = LeadingNumber(a->Text);
                    if (IsPercentText(a->Text)) {
                        if (v >= 1 && v <= 100) {
                            CellGivenWidth = v * 10;
                            WidthIsPercent = true;
                        }
                    } else if (v > 0) {
                        CellGivenWidth = std::min(v, MaxTableAttrPixels);
                        WidthIsPercent = false;
                    }
                    break;
                }
                // Pixel and percentage heights go to separate fields; both can end up set if
                // attributes and style differ.
                case HeightSy: ReadGivenHeight(a->Text, CellGivenHeight, CellGivenHeightPct); break;
                default: break;
            }
        }
    // With no properties, the cell keeps only what its attributes gave.
    if (!Prop) return;
    AlignmentType align;
    // Only top, middle and bottom from the style replace the alignment passed in; any other value
    // keeps the constructor's argument.
    if (Prop->GetVertAlign(align) && (align == ATop || align == AMiddle || align == ABottom)) this->VAlign = align;
    // The font is resolved before EmPixels and ExPixels are read.
    Prop->GetResolvedFont();
    // Falls back to 16 pixels per em and half an em per ex when the properties give none; for
    // example, em 16 gives ex 8.
    EmBase = Prop->EmPixels > 0 ? Prop->EmPixels : 16;
    ExBase = Prop->ExPixels > 0 ? Prop->ExPixels : EmBase / 2;
    TVMarginArray raw = Prop->VMarginArray();
    // A style width overrides the WIDTH attribute. A percentage is converted against a base of
    // 1000, matching the tenths stored for the attribute, and only results strictly between 0 and
    // 1000 are kept.
    if (const std::string_view w = PropString(raw[Width]); !w.empty()) {
        if (IsPercentText(w)) {
            const int tenths = LengthConv(w, false, 1000, EmBase, ExBase, 0);
            if (tenths > 0 && tenths < 1000) {
                CellGivenWidth = tenths;
                WidthIsPercent = true;
            }
        } else if (const int px = LengthConv(w, false, 100, EmBase, ExBase, 0); px > 0) {
            CellGivenWidth = std::min(px, MaxTableAttrPixels);
            WidthIsPercent = false;
        }
    }
    // A style percentage height is clamped to 0..100, and a pixel height to 0..MaxTableAttrPixels.
    if (const std::string_view h = PropString(raw[Height]); !h.empty()) {
        if (IsPercentText(h))
            CellGivenHeightPct = std::clamp(LengthConv(h, false, 100, EmBase, ExBase, 0), 0, 100);
        else
            CellGivenHeight = std::clamp(LengthConv(h, false, 100, EmBase, ExBase, 0), 0, MaxTableAttrPixels);
    }
    // A style background color replaces BGCOLOR; transparent leaves the attribute's color in
    // place.
    if (const TColor c = Prop->GetBackgroundColor(); c != clTransparentColor) {
        Cell->BackgroundColor = c;
        Cell->HasBackground = true;
    }
    std::string image;
    if (Prop->GetBackgroundImage(image)) BackImageName = image;
    // The background position is read even when no image is named, so a row's or table's image
    // placement is not used for this cell.
    Prop->GetBackgroundPos(EmBase, ExBase, BackImagePos);
    Prop->GetPageBreaks(PageBreakAbove, PageBreakBelow, KeepOnOnePage);

    TMarginArray padding{};
    ConvMargArrayForCellPadding(raw, EmBase, ExBase, padding);
    // A negative padding means "not set" and is stored as -1, so that InitializeCell can replace
    // it with the table's CELLPADDING. Other values are capped at 1,000,000.
    auto inset = [](int v) { return v < 0 ? -1 : std::min(v, 1'000'000); };
    InsetTop = inset(padding[PaddingTop]);
    InsetRight = inset(padding[PaddingRight]);
    InsetBottom = inset(padding[PaddingBottom]);
    InsetLeft = inset(padding[PaddingLeft]);

    // A style border style other than none means the style's border widths are used.
    // InitializeCell then does not impose the table's one-pixel border.
    BorderStyle = Prop->GetBorderStyle() != bssNone;
    if (BorderStyle) {
        // The conversion below sees the cell's resolved background, or transparent when the cell
        // has none.
        raw[BackgroundColor] = static_cast<int>(Cell->HasBackground ? Cell->BackgroundColor : clTransparentColor);
        const TPropValue& common = raw[BorderColor];
        // The shared border color, or 0 when it is unset, fills every side whose own color is
        // unset or not an integer.
        const int commonColor = IsInt(common) && std::get<int>(common) != NotSetValue ? std::get<int>(common) : 0;
        for (PropIndices p : {BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor}) {
            const TPropValue& v = raw[p];
            if (!IsInt(v) || std::get<int>(v) == NotSetValue) raw[p] = commonColor;
        }
        int autoCount = 0;
        ConvMargArray(raw, 100, 0, EmBase, ExBase, Prop->GetBorderStyle(), autoCount, BoxValues);
        // Border widths are clamped to 0..1,000,000 before they enter HorzExtra and VertExtra.
        auto px = [](int v) { return std::clamp(v, 0, 1'000'000); };
        BorderTopPx = px(BoxValues[BorderTopWidth]);
        BorderRightPx = px(BoxValues[BorderRightWidth]);
        BorderBottomPx = px(BoxValues[BorderBottomWidth]);
        BorderLeftPx = px(BoxValues[BorderLeftWidth]);
    }
}

TCellObj::TCellObj(TSectionList* Document, const TCellObj& source)
    : ColSpan(source.ColSpan),
      RowSpan(source.RowSpan),
      SpanWidth(source.SpanWidth),
      SpanHeight(source.SpanHeight),
      FirstPassHeight(source.FirstPassHeight),
      CellGivenHeight(source.CellGivenHeight),
      CellGivenHeightPct(source.CellGivenHeightPct),
      AlignOffsetY(source.AlignOffsetY),
      VAlign(source.VAlign),
      CellGivenWidth(source.CellGivenWidth),
      WidthIsPercent(source.WidthIsPercent),
      EmBase(source.EmBase),
      ExBase(source.ExBase),
      BackImagePos(source.BackImagePos),
      InsetTop(source.InsetTop),
      InsetRight(source.InsetRight),
      InsetBottom(source.InsetBottom),
      InsetLeft(source.InsetLeft),
      BorderTopPx(source.BorderTopPx),
      BorderRightPx(source.BorderRightPx),
      BorderBottomPx(source.BorderBottomPx),
      BorderLeftPx(source.BorderLeftPx),
      HorzExtra(source.HorzExtra),
      VertExtra(source.VertExtra),
      BorderStyle(source.BorderStyle),
      Cell(std::make_unique<TCell>(Document, *source.Cell)),
      BoxValues(source.BoxValues),
      PageBreakAbove(source.PageBreakAbove),
      PageBreakBelow(source.PageBreakBelow),
      KeepOnOnePage(source.KeepOnOnePage) {
    // Background color, image name and prepared image are carried into the copy only when the
    // target document prints table backgrounds. The image is rebuilt for the new document rather
    // than shared.
    const bool backgrounds = Document && Document->TableBackgroundsPrinted;
    if (backgrounds) {
        Cell->HasBackground = source.Cell->HasBackground;
        Cell->BackgroundColor = source.Cell->BackgroundColor;
        BackImageName = source.BackImageName;
        if (source.BackImage) BackImage = std::make_unique<TBoxBackground>(Document, *source.BackImage);
    }
}

TCellObj::~TCellObj() = default;

void TCellObj::InitializeCell(int Padding, const std::string& BkImageName, const PositionRec& BkImagePlacement,
                              bool Border) {
    // Insets left unset by the style (-1) take the table's CELLPADDING.
    for (int* inset : {&InsetTop, &InsetRight, &InsetBottom, &InsetLeft})
        if (*inset < 0) *inset = Padding;
    // When the table has a border and the cell has no style border, each side is at least one
    // pixel.
    if (Border && !BorderStyle)
        for (int* side : {&BorderTopPx, &BorderRightPx, &BorderBottomPx, &BorderLeftPx}) *side = std::max(*side, 1);
    // HorzExtra is the horizontal space a cell spends outside its content. For example, padding 2
    // and borders of 1 give 2+1+1+2 = 6. Width measurement and layout subtract or add these
    // values, so this must run before either.
    HorzExtra = InsetLeft + BorderLeftPx + BorderRightPx + InsetRight;
    VertExtra = InsetTop + BorderTopPx + BorderBottomPx + InsetBottom;
    // A row's background image applies only to cells that name none of their own.
    if (BackImageName.empty() && !BkImageName.empty()) {
        BackImageName = BkImageName;
        BackImagePos = BkImagePlacement;
    }
}

// The final pass over one cell. It needs FirstPassHeight from DrawLogic1 and the SpanWidth and
// SpanHeight set by the table's DrawLogic.
void TCellObj::DrawLogic2(TCanvas* Canvas, int Y, int CellSpacing, int& PosCounter) {
    AlignOffsetY = 0;
    if (HasContent()) {
        // Room is the span height left after content, spacing and extras. For example, SpanHeight
        // 100, content 40, spacing 2 and extras 8 give room 50. Middle then offsets by 25, and
        // bottom or baseline offsets by 50. A cell without content gets no offset.
        const int64_t room = int64_t{SpanHeight} - FirstPassHeight - CellSpacing - VertExtra;
        switch (VAlign) {
            case AMiddle: AlignOffsetY = Sat(std::max<int64_t>(0, room / 2)); break;
            case ABottom:
            case ABaseline: AlignOffsetY = Sat(std::max<int64_t>(0, room)); break;
            default: break;
        }
    }
    int scrollWidth = 0;
    // Width and height fall to 0 rather than going negative when the extras exceed the span.
    const int width = Sat(std::max<int64_t>(0, int64_t{SpanWidth} - HorzExtra - CellSpacing));
    const int height = Sat(std::max<int64_t>(0, int64_t{SpanHeight} - VertExtra - CellSpacing));
    // Content starts below the cell spacing, the top inset, the top border and the alignment
    // offset.
    Cell->DoLogic(Canvas, Sat(int64_t{Y} + CellSpacing + InsetTop + BorderTopPx + AlignOffsetY), width, height,
                  height, scrollWidth, PosCounter);
    TSectionList* doc = Cell->Document;
    // The background image object is created lazily, only when a name is set and the document
    // displays images.
    if (!BackImageName.empty() && !BackImage && doc && doc->DisplayImages)
        BackImage = std::make_unique<TBoxBackground>(doc, BackImageName, BackImagePos);
    if (BackImage && !BackImage->Prepare(Canvas)) {
        // The error picture is never tiled; the name goes too, so the next
        // layout does not look it up again.
        BackImage.reset();
        BackImageName.clear();
    }
}

// ---- rows

TCellList::TCellList(TAttributeList* L, TProperties* Prop) {
    // Row attributes cover BGCOLOR, BACKGROUND and HEIGHT; a failed BGCOLOR never clears an
    // earlier success.
    if (L)
        for (int i = 0; i < L->Count(); ++i) {
            const TAttribute* a = L->Attribute(i);
            switch (a->Sym) {
                case BGColorSy: HasBackColor = AttrColor(a, FillColor) || HasBackColor; break;
                case BackgroundSy: BackImageName = a->Text; break;
                case HeightSy: ReadGivenHeight(a->Text, RowGivenHeight, RowGivenHeightPct); break;
                default: break;
            }
        }
    // Style background color and image override the row's attributes.
    if (!Prop) return;
    if (const TColor c = Prop->GetBackgroundColor(); c != clTransparentColor) {
        FillColor = c;
        HasBackColor = true;
    }
    std::string image;
    if (Prop->GetBackgroundImage(image)) BackImageName = image;
    Prop->GetResolvedFont();
    // Uses the same em and ex fallbacks as the cells: 16, and half the em.
    const int em = Prop->EmPixels > 0 ? Prop->EmPixels : 16;
    Prop->GetBackgroundPos(em, Prop->ExPixels > 0 ? Prop->ExPixels : em / 2, BackImagePlacement);
    Prop->GetPageBreaks(PageBreakAbove, PageBreakBelow, KeepOnOnePage);
}

TCellList::TCellList(TSectionList* Document, const TCellList& source)
    : RowHeight(source.RowHeight),
      RowGivenHeight(source.RowGivenHeight),
      RowGivenHeightPct(source.RowGivenHeightPct),
      RowSpanHeight(source.RowSpanHeight),
      HasBackColor(source.HasBackColor),
      FillColor(source.FillColor),
      BackImageName(source.BackImageName),
      BackImagePlacement(source.BackImagePlacement),
      PageBreakAbove(source.PageBreakAbove),
      PageBreakBelow(source.PageBreakBelow),
      KeepOnOnePage(source.KeepOnOnePage) {
    // Cells are copied deeply for the new document. Null places, which stand for positions covered
    // by spans, stay null, so the copy keeps the same grid.
    Cells.reserve(source.Cells.size());
    for (const auto& c : source.Cells)
        Cells.push_back(c ? std::make_unique<TCellObj>(Document, *c) : nullptr);
}

void TCellList::Add(TCellObj* cell) {
    // A row breaks or keeps together if any of its cells asks for it.
    if (cell) {
        PageBreakAbove = PageBreakAbove || cell->PageBreakAbove;
        PageBreakBelow = PageBreakBelow || cell->PageBreakBelow;
        KeepOnOnePage = KeepOnOnePage || cell->KeepOnOnePage;
        // A pixel row HEIGHT raises each cell's pixel height to at least that value. A percentage
        // row height is applied only when no pixel one is set, and a cell keeps its own larger
        // value either way.
        if (RowGivenHeight > 0)
            cell->CellGivenHeight = std::max(RowGivenHeight, cell->CellGivenHeight);
        else if (RowGivenHeightPct > 0)
            cell->CellGivenHeightPct = std::max(RowGivenHeightPct, cell->CellGivenHeightPct);
    }
    // The row takes ownership; a null cell still takes a place.
    Cells.emplace_back(cell);
}

void TCellList::InitializeRow() {
    // The row color fills only cells without their own background. Because this runs before the
    // table's fill in AddDummyCells, a row color takes precedence over the table's.
    if (!HasBackColor) return;
    for (auto& c : Cells)
        if (c && !c->Cell->HasBackground) {
            c->Cell->BackgroundColor = FillColor;
            c->Cell->HasBackground = true;
        }
}

// Measuring pass over the listed places only; each index must name a non-null cell. Returns the
// tallest cell's height including its extras, and never less than a cell's given pixel height.
// Desired also covers the percentage targets, and AnyGiven reports whether any listed cell has a
// given height.
int TCellList::DrawLogic1(TCanvas* Canvas, const std::vector<int>& Widths, std::span<const int> Columns,
                          int CellSpacing, int HeightArg, int& Desired, bool& AnyGiven) {
    Desired = 0;
    AnyGiven = false;
    int result = 0;
    for (const int i : Columns) {
        TCellObj* c = Cells[static_cast<size_t>(i)].get();
        // The span width sums the column widths over the cell's COLSPAN; Sum stops at the last
        // column.
        c->SpanWidth = Sat(Sum(Widths, static_cast<size_t>(i), static_cast<size_t>(std::max(c->ColSpan, 1))));
        // A percentage height is taken of HeightArg. For example, 25% of 400 gives a target of
        // 100.
        int target = 0;
        if (c->CellGivenHeight > 0)
            target = c->CellGivenHeight;
        else if (c->CellGivenHeightPct > 0)
            target = MulDivY(HeightArg, c->CellGivenHeightPct, 100);
        // The first pass measures only: positions are given in the final one.
        int scratchPos = 0, scrollWidth = 0;
        const int width = Sat(std::max<int64_t>(0, int64_t{c->SpanWidth} - c->HorzExtra - CellSpacing));
        const int height = Sat(std::max<int64_t>(0, int64_t{target} - c->VertExtra));
        // FirstPassHeight is kept for DrawLogic2's vertical alignment.
        c->FirstPassHeight = c->Cell->DoLogic(Canvas, 0, width, height, height, scrollWidth, scratchPos);
        int h = Sat(int64_t{c->FirstPassHeight} + c->VertExtra);
        if (c->CellGivenHeight > 0) h = std::max(h, c->CellGivenHeight);
        result = std::max(result, h);
        if (c->CellGivenHeightPct > 0) Desired = std::max(Desired, target);
        if (c->CellGivenHeight > 0 || c->CellGivenHeightPct > 0) AnyGiven = true;
    }
    Desired = std::max(Desired, result);
    return result;
}

void TCellList::DrawLogic2(TCanvas* Canvas, int Y, int CellSpacing, int& PosCounter) {
    // Null places have nothing to lay out; their space belongs to a spanning cell above or to the
    // left.
    for (auto& c : Cells)
        if (c) c->DrawLogic2(Canvas, Y, CellSpacing, PosCounter);
}

int TCellList::Draw(TCanvas* Canvas, TSectionList* Document, const TRect& ARect, const std::vector<int>& Widths,
                    int X, int Y, int YOffset, int CellSpacing, bool Border, TColor Light, TColor Dark,
                    int ThisRow) {
    // The next row's top is returned whether or not the row is drawn, so DrawTable can chain the
    // rows.
    const int result = Sat(int64_t{Y} + RowHeight);
    // Page cuts are placed half-way into the spacing above or below the row.
    const int half = CellSpacing / 2;
    const bool printing = Document && Document->Printing;
    if (printing) {
        TSectionList& doc = *Document;
        const int pageHeight = ARect.Bottom - ARect.Top;
        const int64_t pageTop = int64_t{ARect.Top} + YOffset;
        // A row that already starts at the top of the page is not moved, since breaking before it
        // would not help.
        const bool atPageTop = Y <= pageTop;
        // The row's extent includes the rows that its spanning cells cover.
        const int64_t spanEnd = int64_t{Y} + std::max(RowSpanHeight, RowHeight);
        // Only ever moves the page bottom up; a later, lower request is ignored.
        auto lowerTo = [&](int64_t bottom) {
            if (bottom < doc.PageBottomY) {
                doc.PageBottomY = Sat(bottom);
                doc.PageBottomLowered = true;
            }
        };
        const bool crosses = spanEnd > doc.PageBottomY;
        // A row at least as tall as a page is not moved, since it could not fit on the next page
        // either.
        const bool fits = std::max(RowSpanHeight, RowHeight) < pageHeight;
        if (PageBreakAbove && !atPageTop) {
            lowerTo(int64_t{Y} + half);
            return result;
        }
        if (KeepOnOnePage && !atPageTop && crosses && fits) {
            lowerTo(int64_t{Y} + half);
            return result;
        }
        // A break below lowers the page bottom to just under the row but still lets the row be
        // drawn.
        if (PageBreakBelow && result <= doc.PageBottomY) lowerTo(int64_t{result} + half);
        // A row that starts in the lowest third of the page, crosses the bottom and fits on a page
        // is moved to the next page. For example, with a page height of 900 the threshold is 600
        // below the top. For the first row, the cut falls exactly at its top.
        if (int64_t{Y} - YOffset > ARect.Top + int64_t{pageHeight} * 2 / 3 && crosses && fits) {
            lowerTo(ThisRow == 0 ? int64_t{Y} : int64_t{Y} + half);
            return result;
        }
    }
    const int64_t top = int64_t{Y} - YOffset;
    const int64_t bottom = top + std::max(RowSpanHeight, RowHeight);
    // Rows entirely outside the drawing rectangle are skipped.
    if (bottom < ARect.Top || top >= ARect.Bottom) return result;
    if (printing && Y >= Document->PageBottomY) return result;
    int64_t x = X;
    // x advances by one column width per place, null places included, so each cell starts at its
    // own column's left edge.
    for (size_t i = 0; i < Cells.size(); ++i) {
        if (TCellObj* c = Cells[i].get())
            c->Draw(Canvas, ARect, Sat(x), Sat(top), CellSpacing, Border, Light, Dark);
        if (i < Widths.size()) x += Widths[i];
    }
    return result;
}

// ---- the table

ThtmlTable::ThtmlTable(TSectionList* Document, TAttributeList* L, TProperties* Prop) : TSectionBase(Document) {
    // Without border color attributes, the edges use the button highlight and shadow colors.
    TColor light = clBtnHighlight, dark = clBtnShadow, both = 0;
    bool haveLight = false, haveDark = false, haveBoth = false;
    if (L)
        for (int i = 0; i < L->Count(); ++i) {
            const TAttribute* a = L->Attribute(i);
            switch (a->Sym) {
                case BorderSy: BorderWidth = std::clamp(a->Number, 0, MaxTableBorder); break;
                case CellPaddingSy: CellPadding = std::clamp(a->Number, 0, MaxTableCellPadding); break;
                case CellSpacingSy: CellSpacing = std::clamp(a->Number, 0, MaxTableCellSpacing); break;
                // BORDERCOLOR serves as the fallback for both edges; BORDERCOLORLIGHT and
                // BORDERCOLORDARK take precedence for their own edge.
                case BorderColorSy: haveBoth = AttrColor(a, both) || haveBoth; break;
                case BorderColorLightSy: haveLight = AttrColor(a, light) || haveLight; break;
                case BorderColorDarkSy: haveDark = AttrColor(a, dark) || haveDark; break;
                case BGColorSy: HasBackColor = AttrColor(a, FillColor) || HasBackColor; break;
                default: break;
            }
        }
    BorderColorLight = haveLight ? light : haveBoth ? both : clBtnHighlight;
    BorderColorDark = haveDark ? dark : haveBoth ? both : clBtnShadow;
    // A style background color overrides the BGCOLOR attribute.
    if (Prop)
        if (const TColor c = Prop->GetBackgroundColor(); c != clTransparentColor) {
            FillColor = c;
            HasBackColor = true;
        }
}

ThtmlTable::ThtmlTable(TSectionList* Document, const ThtmlTable& source)
    : TSectionBase(Document, source),
      Initialized(source.Initialized),
      Indent(source.Indent),
      BorderWidth(source.BorderWidth),
      ColumnCount(source.ColumnCount),
      GivenTableWidth(source.GivenTableWidth),
      WidthAttrPixels(source.WidthAttrPixels),
      AbsoluteWidthsOnly(source.AbsoluteWidthsOnly),
      CellPadding(source.CellPadding),
      CellSpacing(source.CellSpacing),
      BorderColorLight(source.BorderColorLight),
      BorderColorDark(source.BorderColorDark),
      Floating(source.Floating),
      BlockHasBackground(source.BlockHasBackground) {
    const bool backgrounds = Document && Document->TableBackgroundsPrinted;
    // The table's fill carries over only when the target document prints table backgrounds.
    HasBackColor = backgrounds && source.HasBackColor;
    FillColor = source.FillColor;
    if (source.ColumnSpecs) ColumnSpecs = std::make_unique<std::vector<TColObj>>(*source.ColumnSpecs);
    Rows.reserve(source.Rows.size());
    // Rows are copied deeply for the new document.
    for (const auto& r : source.Rows) Rows.push_back(std::make_unique<TCellList>(Document, *r));
    const size_t n = static_cast<size_t>(ColumnCount);
    // The column width vectors are reset to zeros of ColumnCount entries rather than copied.
    Widths.assign(n, 0);
    MaxWidths.assign(n, 0);
    MinWidths.assign(n, 0);
    Percents.assign(n, 0);
}

ThtmlTable::~ThtmlTable() = default;

TSectionList* ThtmlTable::Document() const { return SectionListOf(OwnerDocument); }

TSectionBase* ThtmlTable::CreateClone(TSectionDocument* document) const {
    // Returns a new table owned by the caller.
    return new ThtmlTable(SectionListOf(document), *this);
}

void ThtmlTable::AddRow(TCellList* row) {
    // A null row is ignored; the table takes ownership of any other.
    if (row) Rows.emplace_back(row);
}

void ThtmlTable::DoColumns(int Width, bool InPercent, AlignmentType VAlign, const std::string& Align) {
    // Column specs are collected in order. AddDummyCells applies them to the cells by position and
    // then discards them.
    if (!ColumnSpecs) ColumnSpecs = std::make_unique<std::vector<TColObj>>();
    ColumnSpecs->push_back(TColObj{Width, InPercent, VAlign, Align});
}

void ThtmlTable::AddDummyCells() {
    // Runs once per table; a copy of an initialized table inherits the flag.
    if (Initialized) return;
    const int rows = RowCount();
    // A single budget of extra places is shared by every cell's COLSPAN and ROWSPAN across the
    // whole table.
    int64_t budget = MaxDummyCells;
    // Each row's places as its own cells ask: a cell and the places of its
    // COLSPAN, which cover the same rows, with their row span; 0 for places
    // the reader left.
    std::vector<std::vector<int>> spans(static_cast<size_t>(rows));
    std::vector<std::vector<std::unique_ptr<TCellObj>>> own(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        TCellList& row = *Row(r);
        row.InitializeRow();
        size_t places = row.Cells.size();
        for (int i = row.Count() - 1; i >= 0; --i) {
            TCellObj* c = row.Cell(i);
            if (!c) continue;
            c->InitializeCell(CellPadding, row.BackImageName, row.BackImagePlacement, BorderWidth > 0);
            if (c->CellGivenWidth > 0 && !c->WidthIsPercent) AbsoluteWidthsOnly = true;
            if (HasBackColor && !c->Cell->HasBackground) {
                c->Cell->BackgroundColor = FillColor;
                c->Cell->HasBackground = true;
            }
            // A ROWSPAN is cut to end at the last row; in row r of 5, it is at most 5-r.
            c->RowSpan = std::clamp(c->RowSpan, 1, rows - r);
            c->ColSpan = std::max(c->ColSpan, 1);
            // Spans that would pass the table's budget of places are cut.
            const int64_t extra = std::min<int64_t>(c->ColSpan - 1, budget);
            c->ColSpan = static_cast<int>(extra) + 1;
            budget -= extra;
            const int64_t below = int64_t{c->ColSpan} * (c->RowSpan - 1);
            if (below > budget) c->RowSpan = 1 + static_cast<int>(budget / c->ColSpan);
            budget -= int64_t{c->ColSpan} * (c->RowSpan - 1);
            // The extra places are counted so that the vectors below are reserved once.
            places += static_cast<size_t>(extra);
        }
        std::vector<std::unique_ptr<TCellObj>>& cells = own[static_cast<size_t>(r)];
        std::vector<int>& s = spans[static_cast<size_t>(r)];
        cells.reserve(places);
        s.reserve(places);
        // Each cell moves into the row's own list, followed by COLSPAN-1 null places. Each of
        // those places records the cell's ROWSPAN; a null cell records 0 and so covers nothing.
        for (auto& c : row.Cells) {
            const int colSpan = c ? c->ColSpan : 1, rowSpan = c ? c->RowSpan : 0;
            cells.push_back(std::move(c));
            cells.resize(cells.size() + static_cast<size_t>(colSpan - 1));
            s.resize(s.size() + static_cast<size_t>(colSpan), rowSpan);
        }
        // The row is emptied and rebuilt column by column below.
        row.Cells.clear();
    }

    // Column by column, top to bottom: a place whose cell spans more rows
    // covers the same column of the rows below, and their own places move
    // right past it; a row below too short to reach the column is first
    // padded at its end, within a budget of places. Only the rows that still
    // have places of their own and the rows a span covers are visited, so
    // the cost is that of the places made.
    int64_t padding = MaxDummyCells;
    std::vector<size_t> next(static_cast<size_t>(rows), 0);  // each row's first own place not yet placed
    std::vector<int> open;  // the rows with own places left, top to bottom
    for (int r = 0; r < rows; ++r)
        if (!own[static_cast<size_t>(r)].empty()) open.push_back(r);
    // Each pass fills column i and appends exactly one place to each row it visits. Rows with own
    // places left are visited at every column, so their length stays equal to i before the append.
    // For example, with rows [A(rowspan 2), B], [C] and [D], column 0 gives A, null, D, and column
    // 1 gives B, C. The result is [A,B], [null,C], [D].
    for (size_t i = 0; !open.empty(); ++i) {
        int coveredTo = 0;  // a span above covers this column down to here
        size_t k = 0;
        for (int r = 0;;) {
            while (k < open.size() && open[k] < r) ++k;
            // Outside any span, the walk jumps straight to the next open row, and the column is
            // finished when none is left.
            if (r >= coveredTo) {
                if (k == open.size()) break;
                r = open[k];
            }
            const size_t at = static_cast<size_t>(r);
            std::vector<std::unique_ptr<TCellObj>>& cells = Row(r)->Cells;
            if (r < coveredTo) {
                // A covered row that has run out of its own places may be shorter than i. It is
                // padded with null places first. If the padding budget cannot pay for that, the
                // row gets no place in this column.
                if (next[at] >= own[at].size() && cells.size() < i) {
                    const int64_t add = static_cast<int64_t>(i - cells.size());
                    if (add > padding) {
                        ++r;
                        continue;
                    }
                    padding -= add;
                    cells.resize(i);
                }
                cells.push_back(nullptr);
            } else {
                const int span = std::min(spans[at][next[at]], rows - r);
                cells.push_back(std::move(own[at][next[at]++]));
                // A cover starts only at a row outside the previous cover, so replacing coveredTo
                // never shortens a cover still in force.
                if (span > 1) coveredTo = r + span;
            }
            ++r;
        }
        // Rows whose own places are all placed leave the walk, and their scratch vectors are
        // freed.
        std::erase_if(open, [&](int r) {
            const size_t at = static_cast<size_t>(r);
            if (next[at] < own[at].size()) return false;
            std::vector<std::unique_ptr<TCellObj>>().swap(own[at]);
            std::vector<int>().swap(spans[at]);
            return true;
        });
    }

    // The column count is the length of the longest rebuilt row.
    ColumnCount = 0;
    for (const auto& row : Rows) ColumnCount = std::max(ColumnCount, row->Count());

    // A spec with a width greater than 0 overrides the width of each cell in its column.
    // AbsoluteWidthsOnly is then worked out again from the widths the cells end up with.
    if (ColumnSpecs) {
        AbsoluteWidthsOnly = false;
        for (const auto& row : Rows) {
            const int n = std::min({row->Count(), ColumnCount, static_cast<int>(ColumnSpecs->size())});
            for (int i = 0; i < n; ++i) {
                TCellObj* c = row->Cell(i);
                if (!c) continue;
                const TColObj& col = (*ColumnSpecs)[static_cast<size_t>(i)];
                if (col.ColWidth > 0) {
                    c->CellGivenWidth = col.ColWidth;
                    c->WidthIsPercent = col.AsPercent;
                }
            }
            for (int i = 0; i < row->Count(); ++i)
                if (TCellObj* c = row->Cell(i); c && c->CellGivenWidth > 0 && !c->WidthIsPercent)
                    AbsoluteWidthsOnly = true;
        }
        ColumnSpecs.reset();
    }

    // The width vectors are sized to the final column count; the layout code indexes them by
    // column.
    const size_t n = static_cast<size_t>(ColumnCount);
    Widths.assign(n, 0);
    MaxWidths.assign(n, 0);
    MinWidths.assign(n, 0);
    Percents.assign(n, 0);
    Initialized = true;
}

namespace {

// A cell's place in the table, and its COLSPAN or ROWSPAN.
struct TSpanPlace {
    int Span;
    int Row;
    int Column;
};

// The table's cells ordered by their spans, smallest first, and within one
// span in reading order: the order in which columns and rows take their
// sizes from them.
template <class F>
std::vector<TSpanPlace> CellsBySpan(const std::vector<std::unique_ptr<TCellList>>& rows, F&& spanOf) {
    std::vector<TSpanPlace> places;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t i = 0; i < rows[r]->Cells.size(); ++i)
            if (const TCellObj* c = rows[r]->Cells[i].get())
                places.push_back({std::max(1, spanOf(*c)), static_cast<int>(r), static_cast<int>(i)});
    // The sort is stable, so, for example, spans r0c0:2, r0c1:1, r1c0:1 come out as r0c1, r1c0,
    // r0c0.
    std::stable_sort(places.begin(), places.end(),
                     [](const TSpanPlace& a, const TSpanPlace& b) { return a.Span < b.Span; });
    return places;
}

}  // namespace

// The row heights are found anew once per layout cycle. Widths asked for
// another width within a cycle (the block measures the table before it gives
// it its width) are worked out again, but keep the heights: otherwise nested
// tables would find their heights again at every level.
void ThtmlTable::NewWidthsCycle(int cycle) {
    // Without a document, the cycle is INT_MIN, so cached heights are always dropped.
    if (cycle != WidthsLayoutCycle || cycle == INT_MIN) Heights.clear();
    WidthsLayoutCycle = cycle;
}

void ThtmlTable::GetWidths(TCanvas* Canvas, int& Min, int SpecifiedTableWidth, int& Max) {
    TSectionList* doc = Document();
    const int cycle = doc ? doc->LayoutCycle : INT_MIN;
    // Cached widths are reused only within the same layout cycle, when the last computation was
    // this one rather than GetMinMaxAbs, and when the specified width is the same.
    if (!(doc && cycle == WidthsLayoutCycle && !FWidthsAbs && FWidthsSpecified == SpecifiedTableWidth)) {
        NewWidthsCycle(cycle);
        FWidthsAbs = false;
        FWidthsSpecified = SpecifiedTableWidth;
        const size_t n = static_cast<size_t>(ColumnCount);
        MinWidths.assign(n, 0);
        MaxWidths.assign(n, 0);
        Percents.assign(n, 0);
        for (const TSpanPlace& place : CellsBySpan(Rows, [](const TCellObj& c) { return c.ColSpan; }))
            if (const size_t i = static_cast<size_t>(place.Column); i < n) {
                const int j = place.Span;
                TCellObj* c = Rows[static_cast<size_t>(place.Row)]->Cells[i].get();
                int p = 0;
                // Percentages are in tenths. A pixel width is turned into tenths of the specified
                // table width, capped at 1000; for example, 200 px of an 800 px table gives 250.
                if (c->WidthIsPercent)
                    p = c->CellGivenWidth;
                else if (c->CellGivenWidth > 0 && SpecifiedTableWidth > 0)
                    p = static_cast<int>(
                        std::min<int64_t>(1000, int64_t{c->CellGivenWidth} * 1000 / SpecifiedTableWidth));
                int mn = 0, mx = 0;
                c->Cell->MinMaxWidth(Canvas, mn, mx);
                // Column widths include each cell's HorzExtra and one CellSpacing.
                const int64_t extra = int64_t{c->HorzExtra} + CellSpacing;
                const int cellMin = Sat(mn + extra);
                const int cellMax = std::max(cellMin, Sat(mx + extra));
                // Single-column cells simply raise their column's minimum, maximum and percentage.
                if (j == 1) {
                    MinWidths[i] = std::max(MinWidths[i], cellMin);
                    MaxWidths[i] = std::max(MaxWidths[i], cellMax);
                    Percents[i] = std::max(Percents[i], p);
                    continue;
                }
                const size_t count = std::min(static_cast<size_t>(j), n - i);
                const int64_t minSum = Sum(MinWidths, i, count), maxSum = Sum(MaxWidths, i, count);
                int64_t pctSum = Sum(Percents, i, count);
                size_t without = 0;
                for (size_t k = 0; k < count; ++k) without += Percents[i + k] == 0;
                std::vector<int64_t> weights(count);
                if (p > 0 || pctSum > 0) {
                    // When every covered column already has a percentage and together they ask for
                    // less than the cell, they are rescaled to the cell's value. For example,
                    // {100,100} with p 500 becomes {250,250}.
                    if (without == 0 && pctSum < p) {
                        for (size_t k = 0; k < count; ++k) weights[k] = Percents[i + k];
                        for (size_t k = 0; k < count; ++k) Percents[i + k] = 0;
                        Spread(Percents, i, count, p, weights);
                    } else if (without > 0 && (p - pctSum) / static_cast<int64_t>(without) > 0) {
                        const int share = static_cast<int>((p - pctSum) / static_cast<int64_t>(without));
                        for (size_t k = 0; k < count; ++k)
                            if (Percents[i + k] == 0) Percents[i + k] = share;
                    }
                    bool all = true;
                    for (size_t k = 0; k < count; ++k) all = all && Percents[i + k] > 0;
                    // The missing minimum is spread by percentage when every covered column has
                    // one (or when the maximums sum to 0), and otherwise by the columns' maximum
                    // widths. The missing maximum is always spread by percentage.
                    for (size_t k = 0; k < count; ++k)
                        weights[k] = all || maxSum <= 0 ? Percents[i + k] : MaxWidths[i + k];
                    Spread(MinWidths, i, count, cellMin - minSum, weights);
                    for (size_t k = 0; k < count; ++k) weights[k] = Percents[i + k];
                    Spread(MaxWidths, i, count, cellMax - maxSum, weights);
                } else {
                    // Without percentages, the covered columns are rescaled in proportion to what
                    // they already hold, or in equal shares when they hold nothing. For example,
                    // minimums {10,30} with a cell minimum of 80 become {20,60}.
                    for (size_t k = 0; k < count; ++k) weights[k] = MinWidths[i + k];
                    if (cellMin > minSum) {
                        for (size_t k = 0; k < count; ++k) MinWidths[i + k] = 0;
                        Spread(MinWidths, i, count, cellMin, weights);
                    }
                    for (size_t k = 0; k < count; ++k) weights[k] = MaxWidths[i + k];
                    if (cellMax > maxSum) {
                        for (size_t k = 0; k < count; ++k) MaxWidths[i + k] = 0;
                        Spread(MaxWidths, i, count, cellMax, weights);
                    }
                }
            }
        // Spreading can push a minimum above its maximum, so maximums are raised to match.
        for (size_t k = 0; k < n; ++k) MaxWidths[k] = std::max(MaxWidths[k], MinWidths[k]);
    }
    // Min and Max are summed from the column vectors, whether cached or just computed.
    Min = Sat(Sum(MinWidths));
    Max = Sat(Sum(MaxWidths));
}

void ThtmlTable::GetMinMaxAbs(TCanvas* Canvas, int& Min, int& Max) {
    TSectionList* doc = Document();
    const int cycle = doc ? doc->LayoutCycle : INT_MIN;
    if (!(doc && cycle == WidthsLayoutCycle && FWidthsAbs)) {
        NewWidthsCycle(cycle);
        FWidthsAbs = true;
        // An impossible specified width keeps a later GetWidths call from matching this cached
        // state.
        FWidthsSpecified = -1;
        const size_t n = static_cast<size_t>(ColumnCount);
        MinWidths.assign(n, 0);
        MaxWidths.assign(n, 0);
        Percents.assign(n, 0);
        for (const TSpanPlace& place : CellsBySpan(Rows, [](const TCellObj& c) { return c.ColSpan; }))
            if (const size_t i = static_cast<size_t>(place.Column); i < n) {
                const int j = place.Span;
                TCellObj* c = Rows[static_cast<size_t>(place.Row)]->Cells[i].get();
                int mn = 0, mx = 0;
                c->Cell->MinMaxWidth(Canvas, mn, mx);
                const int64_t extra = int64_t{c->HorzExtra} + CellSpacing;
                int cellMin = Sat(mn + extra);
                int cellMax = std::max(cellMin, Sat(mx + extra));
                const bool absolute = c->CellGivenWidth > 0 && !c->WidthIsPercent;
                if (j == 1) {
                    // A single-column cell with a pixel width asks for that width plus its extras
                    // as its maximum, but never less than its content minimum.
                    if (absolute) cellMax = std::max(cellMin, Sat(c->CellGivenWidth + extra));
                    MinWidths[i] = std::max(MinWidths[i], cellMin);
                    MaxWidths[i] = std::max(MaxWidths[i], cellMax);
                    continue;
                }
                // For a spanning cell, the given width raises both the minimum and the maximum
                // that it spreads over its columns.
                if (absolute) {
                    cellMin = std::max(cellMin, c->CellGivenWidth);
                    cellMax = std::max(cellMax, c->CellGivenWidth);
                }
                const size_t count = std::min(static_cast<size_t>(j), n - i);
                std::vector<int64_t> weights(count);
                // In proportion to what the columns have; all to the
                // first when they have nothing.
                auto grow = [&](std::vector<int>& into, int wanted) {
                    const int64_t have = Sum(into, i, count);
                    if (wanted <= have) return;
                    if (have <= 0) {
                        into[i] = Sat(into[i] + (wanted - have));
                        return;
                    }
                    for (size_t k = 0; k < count; ++k) weights[k] = into[i + k];
                    for (size_t k = 0; k < count; ++k) into[i + k] = 0;
                    Spread(into, i, count, wanted, weights);
                };
                grow(MinWidths, cellMin);
                grow(MaxWidths, cellMax);
            }
        for (size_t k = 0; k < n; ++k) MaxWidths[k] = std::max(MaxWidths[k], MinWidths[k]);
    }
    Min = Sat(Sum(MinWidths));
    Max = Sat(Sum(MaxWidths));
}

// Fits the columns of a table whose cells give only pixel widths into Width. Below the minimums'
// sum, the minimums are used and the table overflows. At or above the maximums' sum, the maximums
// are used and the table stays narrower.
void ThtmlTable::GetWidthsAbs(TCanvas*, int Width, bool) {
    const size_t n = static_cast<size_t>(ColumnCount);
    const int64_t mn = Sum(MinWidths), mx = Sum(MaxWidths);
    if (Width < mn) {
        Widths = MinWidths;
        return;
    }
    if (Width >= mx) {
        Widths = MaxWidths;
        return;
    }
    const int64_t range = mx - mn;  // > 0 here
    Widths.assign(n, 0);
    // Each column moves between its minimum and maximum by the same fraction. For example,
    // minimums {50,50}, maximums {100,200} and Width 200 give {75,125}.
    for (size_t k = 0; k < n; ++k)
        Widths[k] = Sat(MinWidths[k] + int64_t{MaxWidths[k] - MinWidths[k]} * (Width - mn) / range);
    // Truncation can leave a few pixels unassigned; they are added or taken one column at a time.
    int64_t diff = Width - Sum(Widths);
    // A pixel at a time from the first column; taken only where there is room
    // above the minimum.
    for (size_t pass = 0; diff != 0 && pass < 2 * n + 2; ++pass)
        for (size_t k = 0; k < n && diff != 0; ++k) {
            if (diff > 0) {
                ++Widths[k];
                --diff;
            } else if (MinWidths[k] < MaxWidths[k] && Widths[k] > MinWidths[k]) {
                --Widths[k];
                ++diff;
            }
        }
}

// Chooses column widths when the table has no WIDTH attribute and its minimums fit in Width.
// Percentages are in tenths.
void ThtmlTable::TableNotSpecifiedAndWillFit(int Min, int Max, int Width) {
    const size_t n = static_cast<size_t>(ColumnCount);
    if (n == 0) return;
    std::vector<int> mins = MinWidths, maxs = MaxWidths, pcts = Percents;
    const int64_t pctSum = Sum(pcts);
    const int64_t W = Width;
    Widths.assign(n, 0);
    // Percentages summing to at most 100% first try a natural width. Here a is the width at which
    // every percentage column gets its maximum, and b is the width at which the other columns get
    // theirs from what the percentages leave. When the percentages take 100%, b is the fixed value
    // 30000 if any other column has content.
    if (pctSum > 0 && pctSum <= 1000) {
        int64_t nonPctMax = 0, a = 0;
        for (size_t k = 0; k < n; ++k)
            if (pcts[k] == 0)
                nonPctMax += maxs[k];
            else
                a = std::max(a, int64_t{maxs[k]} * 1000 / pcts[k]);
        const int64_t b = pctSum < 1000 ? nonPctMax * 1000 / (1000 - pctSum) : nonPctMax > 0 ? 30000 : 0;
        const int64_t wanted = std::max(a, b);
        // When Width allows it, the table takes that natural width rather than all of Width. For
        // example, percentages {500,0} and maximums {100,150} give a 200, b 300 and widths
        // {150,150}.
        if (W >= wanted) {
            const int64_t rest = wanted * (1000 - pctSum) / 1000;
            int64_t given = 0;
            size_t firstFree = n;
            for (size_t k = 0; k < n; ++k) {
                if (pcts[k] > 0) {
                    Widths[k] = Sat(wanted * pcts[k] / 1000);
                } else {
                    if (firstFree == n) firstFree = k;
                    Widths[k] = nonPctMax > 0 ? Sat(rest * maxs[k] / nonPctMax) : 0;
                    given += Widths[k];
                }
            }
            // The other columns' rounding remainder goes to the first of them.
            if (firstFree < n && nonPctMax > 0) Widths[firstFree] = Sat(Widths[firstFree] + rest - given);
            return;
        }
    }
    int64_t mn = Min, mx = Max;
    if (pctSum > 0) {
        // Bounded: every pass either ends the loop or lowers the sum of the
        // percentages, and there are at most ColumnCount + 2 passes.
        for (size_t pass = 0; pass < n + 2; ++pass) {
            bool any = false;
            for (size_t k = 0; k < n; ++k)
                if (pcts[k] > 0) {
                    // A percentage column whose share of Width is below its minimum loses its
                    // percentage and keeps its minimum.
                    if (W * pcts[k] / 1000 < mins[k])
                        pcts[k] = 0;
                    else
                        any = true;
                }
            if (!any) break;
            int64_t fixedMin = 0, shares = 0, current = 0;
            for (size_t k = 0; k < n; ++k) {
                if (pcts[k] == 0)
                    fixedMin += mins[k];
                else
                    shares += W * pcts[k] / 1000;
                current += pcts[k];
            }
            if (fixedMin + shares > W) {
                // When the shares do not fit, the percentages are scaled down, and always by at
                // least one tenth per pass. For example, W 1000, fixed 400 and percentages summing
                // to 800 scale by 600/800.
                const int64_t target = W > 0 ? std::min(current - 1, (W - fixedMin) * 1000 / W) : 0;
                if (target <= 0) {
                    std::fill(pcts.begin(), pcts.end(), 0);
                    break;
                }
                for (int& p : pcts) p = static_cast<int>(int64_t{p} * target / current);
                continue;
            }
            // Once the shares fit, each percentage column is pinned to its share as both minimum
            // and maximum.
            for (size_t k = 0; k < n; ++k)
                if (pcts[k] > 0) mins[k] = maxs[k] = Sat(W * pcts[k] / 1000);
            mn = Sum(mins);
            mx = Sum(maxs);
            break;
        }
    }
    if (mx <= mn) {
        // With no range between minimum and maximum, the extra width is shared equally, and the
        // remainder goes to column 0. For example, W 100 over minimums {20,30,20} gives each 10
        // more, and column 0 gets 0 more.
        const int64_t each = (W - mn) / static_cast<int64_t>(n);
        for (size_t k = 0; k < n; ++k) Widths[k] = Sat(mins[k] + each);
        Widths[0] = Sat(Widths[0] + (W - mn) - each * static_cast<int64_t>(n));
        return;
    }
    size_t widest = 0;
    for (size_t k = 0; k < n; ++k) {
        // Otherwise, each column grows by the same fraction of its range.
        Widths[k] = Sat(mins[k] + int64_t{maxs[k] - mins[k]} * (W - mn) / (mx - mn));
        if (maxs[k] - mins[k] > maxs[widest] - mins[widest]) widest = k;
    }
    // The rounding remainder goes to the column with the widest range.
    Widths[widest] = Sat(Widths[widest] + W - Sum(Widths));
}

// Chooses column widths for a table with a WIDTH attribute whose minimums fit in Width. Columns
// without a percentage start at their minimum. Percentage columns start at their share of Width,
// but never below their minimum; such columns are marked fixed.
void ThtmlTable::TableSpecifiedAndWillFit(int Width) {
    const size_t n = static_cast<size_t>(ColumnCount);
    if (n == 0) return;
    const int64_t W = Width;
    std::vector<int64_t> w(n);
    std::vector<bool> fixed(n, false);
    size_t freeCount = 0;
    for (size_t k = 0; k < n; ++k) {
        if (Percents[k] == 0) {
            w[k] = MinWidths[k];
            ++freeCount;
        } else {
            w[k] = W * Percents[k] / 1000;
            if (MinWidths[k] > w[k]) {
                w[k] = MinWidths[k];
                fixed[k] = true;
            }
        }
    }
    int64_t excess = std::accumulate(w.begin(), w.end(), int64_t{0}) - W;
    auto share = [&](const std::vector<int64_t>& weights, int64_t amount, int sign) {
        const int64_t total = std::accumulate(weights.begin(), weights.end(), int64_t{0});
        if (total <= 0) return;
        for (size_t k = 0; k < n; ++k) w[k] += sign * (amount * weights[k] / total);
    };
    std::vector<int64_t> weights(n, 0);
    // When space is left over and every column has a percentage, the unfixed ones grow by
    // percentage, or all columns grow equally if no weight remains.
    if (excess < 0) {
        const int64_t room = -excess;
        if (freeCount == 0) {
            for (size_t k = 0; k < n; ++k) weights[k] = fixed[k] ? 0 : Percents[k];
            if (std::accumulate(weights.begin(), weights.end(), int64_t{0}) <= 0)
                std::fill(weights.begin(), weights.end(), 1);
        } else {
            int64_t usable = 0;
            for (size_t k = 0; k < n; ++k)
                if (Percents[k] == 0) usable += std::max(0, MaxWidths[k] - MinWidths[k]);
            // Otherwise, the columns without a percentage take the space. They take it by their
            // max-minus-min range when those ranges add up to at least a quarter of the space, and
            // in equal shares otherwise. For example, 100 pixels of room against ranges totalling
            // 20 are shared equally.
            const bool byRange = usable > 0 && usable >= room / 4;
            for (size_t k = 0; k < n; ++k)
                weights[k] = Percents[k] != 0 ? 0 : byRange ? std::max(0, MaxWidths[k] - MinWidths[k]) : 1;
        }
        share(weights, room, 1);
    } else if (excess > 0) {
        // When the columns are too wide, up to four passes pin at their minimum any percentage
        // column that its proportional cut would push below it. The cut that remains is then taken
        // from the unpinned percentage columns by percentage.
        for (int pass = 0; pass < 4; ++pass) {
            int64_t pctSum = 0;
            for (size_t k = 0; k < n; ++k)
                if (Percents[k] > 0 && !fixed[k]) pctSum += Percents[k];
            if (pctSum <= 0) break;
            bool changed = false;
            for (size_t k = 0; k < n; ++k)
                if (Percents[k] > 0 && !fixed[k] && w[k] - excess * Percents[k] / pctSum < MinWidths[k]) {
                    excess -= w[k] - MinWidths[k];
                    w[k] = MinWidths[k];
                    fixed[k] = true;
                    changed = true;
                }
            if (!changed) break;
        }
        for (size_t k = 0; k < n; ++k) weights[k] = Percents[k] > 0 && !fixed[k] ? Percents[k] : 0;
        if (excess > 0) share(weights, excess, -1);
    }
    // Truncated shares leave a small difference. Any surplus comes off the first unfixed column
    // that can lose it and stay at or above its minimum, or else off the first unfixed column. Any
    // shortfall goes to column 0.
    int64_t diff = std::accumulate(w.begin(), w.end(), int64_t{0}) - W;
    if (diff > 0) {
        size_t from = n;
        for (size_t k = 0; k < n && from == n; ++k)
            if (!fixed[k] && w[k] - diff >= MinWidths[k]) from = k;
        for (size_t k = 0; k < n && from == n; ++k)
            if (!fixed[k]) from = k;
        if (from < n) w[from] = std::max<int64_t>(0, w[from] - diff);
    } else if (diff < 0) {
        w[0] -= diff;
    }
    Widths.assign(n, 0);
    for (size_t k = 0; k < n; ++k) Widths[k] = Sat(std::max<int64_t>(0, w[k]));
}

void ThtmlTable::FindRowHeights(TCanvas* Canvas, int HeightArg) {
    const size_t rows = Rows.size();
    Heights.assign(rows, 0);
    if (rows == 0) return;
    // One CellSpacing of HeightArg is kept for the table's last spacing; the rows share the rest.
    const int64_t avail = int64_t{HeightArg} - CellSpacing;
    // Percentage heights of cells are taken of the height left after one CellSpacing per row.
    const int cellHeightArg = Sat(std::max<int64_t>(0, avail - static_cast<int64_t>(rows) * CellSpacing));
    std::vector<int64_t> mins(rows, 0), desired(rows, 0);
    std::vector<bool> heightGiven(rows, false);
    // Every row takes the cells that span it alone, even none; then the
    // rows that a cell spans with others share what it needs beyond them,
    // the smaller spans first.
    const std::vector<TSpanPlace> cells = CellsBySpan(Rows, [](const TCellObj& c) { return c.RowSpan; });
    std::vector<int> columns;
    size_t next = 0;
    size_t single = 0;  // the next row to take its own height
    // Every row is taken once first with its own single-row cells, in order. Then each group of
    // spanning cells that share a span and a starting row is taken together.
    while (next < cells.size() || single < rows) {
        const int s = single < rows ? 1 : cells[next].Span;
        const size_t i = single < rows ? single++ : static_cast<size_t>(cells[next].Row);
        columns.clear();
        for (; next < cells.size() && cells[next].Span == s && static_cast<size_t>(cells[next].Row) == i; ++next)
            columns.push_back(cells[next].Column);
        const size_t span = static_cast<size_t>(s);
        // Spans that would run past the last row are skipped.
        if (i + span > rows) continue;
        int want = 0;
        bool given = false;
        const int64_t h =
            int64_t{Rows[i]->DrawLogic1(Canvas, Widths, columns, CellSpacing, cellHeightArg, want, given)} +
            CellSpacing;
        const int64_t d = int64_t{want} + CellSpacing;
        // A row with no single-row cells still measures as one CellSpacing.
        if (span == 1) {
            mins[i] = h;
            desired[i] = d;
            heightGiven[i] = given;
            continue;
        }
        // A spanning group that measures no more than its spacing asks nothing of its rows.
        if (h <= CellSpacing) continue;
        // What a span needs beyond its rows' sum is shared equally, and the remainder goes to the
        // last row. For example, rows of {20,20,20} and a need of 91 become {30,30,31}.
        auto spread = [&](std::vector<int64_t>& into, int64_t needed) {
            int64_t have = 0;
            for (size_t k = i; k < i + span; ++k) have += into[k];
            if (needed <= have) return;
            const int64_t each = (needed - have) / static_cast<int64_t>(span);
            for (size_t k = i; k < i + span; ++k) into[k] += each;
            into[i + span - 1] += (needed - have) - each * static_cast<int64_t>(span);
        };
        spread(mins, h);
        spread(desired, std::max(d, h));
        if (given)
            for (size_t k = i; k < i + span; ++k) heightGiven[k] = true;
    }
    for (size_t k = 0; k < rows; ++k) desired[k] = std::max(desired[k], mins[k]);
    const int64_t minSum = std::accumulate(mins.begin(), mins.end(), int64_t{0});
    const int64_t desiredSum = std::accumulate(desired.begin(), desired.end(), int64_t{0});
    auto finish = [&](const std::vector<int64_t>& h) {
        for (size_t k = 0; k < rows; ++k) Heights[k] = Sat(h[k]);
    };
    std::vector<int64_t> h(rows, 0);
    // When the minimums do not fit, they are used and the table grows past HeightArg.
    if (minSum >= avail) {
        finish(mins);
    } else if (desiredSum >= avail) {
        // When the minimums fit but the desired heights do not, each row moves from its minimum
        // toward its desired height by the same fraction. For example, minimums {20,20}, desired
        // {60,100} and 100 available give {40,60}.
        int64_t used = 0;
        for (size_t k = 0; k + 1 < rows; ++k) {
            h[k] = mins[k] + RoundedMulDiv(desired[k] - mins[k], avail - minSum, desiredSum - minSum);
            used += h[k];
        }
        h[rows - 1] = std::max(mins[rows - 1], avail - used);
        finish(h);
    } else if (std::all_of(heightGiven.begin(), heightGiven.end(), [](bool b) { return b; })) {
        // When every row has a given height, the desired heights are scaled to fill the available
        // height, each row kept at or above its minimum. The last row takes what is left.
        int64_t used = 0;
        for (size_t k = 0; k + 1 < rows; ++k) {
            h[k] = desiredSum > 0 ? RoundedMulDiv(desired[k], avail, desiredSum) : avail / static_cast<int64_t>(rows);
            h[k] = std::max(h[k], mins[k]);
            used += h[k];
        }
        h[rows - 1] = std::max(mins[rows - 1], avail - used);
        finish(h);
    } else {
        // Otherwise, rows with given heights keep their desired height, and the extra is shared by
        // the other rows, at least one of which exists here. The remainder goes to the last of
        // them.
        h = desired;
        const int64_t free = std::count(heightGiven.begin(), heightGiven.end(), false);
        const int64_t extra = avail - desiredSum;
        const int64_t each = extra / free;
        size_t last = rows;
        for (size_t k = 0; k < rows; ++k)
            if (!heightGiven[k]) {
                h[k] += each;
                last = k;
            }
        h[last] += extra - each * free;
        finish(h);
    }
}

// ---- layout

int ThtmlTable::DrawLogic(TCanvas* Canvas, int X, int Y, int, int, int WidthArg, int HeightArg, int,
                          IndentManager* IndentRef, int& MaxWidth, int& PosCounter) {
    // The depth and baseline guards last for the whole layout and are undone however it ends.
    TSectionList* doc = Document();
    TTableDepth depth(doc);
    THeldBaseline baseline(doc);
    InnerTop = PlacedY = PaintTop = Y;
    FirstDocPos = PosCounter;

    // The grid must be rebuilt before any width or height work.
    AddDummyCells();
    int left = X, right = SaturateY(int64_t{X} + WidthArg);
    // An indent manager narrows the space to the indents at Y.
    if (IndentRef) {
        left = std::max(X, IndentRef->LeftIndent(Y));
        right = IndentRef->RightSide(Y);
    }
    Indent = left - X;
    LayoutLeft = left;
    // A WIDTH attribute in pixels replaces the available space.
    const int available = WidthAttrPixels > 0 ? WidthAttrPixels : Sat(std::max<int64_t>(0, int64_t{right} - left));
    // One CellSpacing is left out for the table's far edge; each column already includes its own
    // spacing.
    const int W = Sat(int64_t{available} - CellSpacing);

    int mn = 0, mx = 0;
    // Tables whose cells give only pixel widths, and which have no WIDTH attribute, use the
    // absolute width path. The others choose between minimum widths, natural fitting and
    // WIDTH-based fitting.
    if (AbsoluteWidthsOnly && WidthAttrPixels == 0) {
        GetMinMaxAbs(Canvas, mn, mx);
        GetWidthsAbs(Canvas, W, false);
    } else {
        GetWidths(Canvas, mn, WidthAttrPixels, mx);
        if (mn >= W)
            Widths = MinWidths;
        else if (WidthAttrPixels == 0)
            TableNotSpecifiedAndWillFit(mn, mx, W);
        else
            TableSpecifiedAndWillFit(W);
    }
    GivenTableWidth = Sat(CellSpacing + Sum(Widths));

    // Heights kept from earlier in the layout cycle are reused. They are found again when the row
    // count differs, or during the outermost table's second pass for tables no deeper than
    // MaxRefinedTableDepth.
    if (Heights.size() != Rows.size() || (doc && doc->InSecondPass && depth.Depth() <= MaxRefinedTableDepth))
        FindRowHeights(Canvas, HeightArg);

    int64_t y = Y;
    int64_t full = 0;
    FRowTops.assign(Rows.size(), 0);
    for (size_t r = 0; r < Rows.size(); ++r) {
        TCellList& row = *Rows[r];
        row.RowHeight = Heights[r];
        row.RowSpanHeight = 0;
        for (size_t i = 0; i < row.Cells.size(); ++i)
            if (TCellObj* c = row.Cells[i].get()) {
                // Span sizes sum the column widths and row heights that each cell covers; Sum
                // stops at the table's edge.
                c->SpanWidth = Sat(Sum(Widths, i, static_cast<size_t>(c->ColSpan)));
                c->SpanHeight = Sat(Sum(Heights, r, static_cast<size_t>(c->RowSpan)));
                row.RowSpanHeight = std::max(row.RowSpanHeight, c->SpanHeight);
            }
        FRowTops[r] = Sat(y);
        // The outermost table raises InSecondPass for each row, so its rows always take the final
        // pass. A nested table laid out while the flag is set places its rows too; laid out while
        // measuring, it only measures.
        TSecondPass pass(doc, depth.Depth() == 1);
        if (!doc || doc->InSecondPass) row.DrawLogic2(Canvas, Sat(y), CellSpacing, PosCounter);
        full += row.RowHeight;
        y += row.RowHeight;
    }
    // The height is the sum of the row heights plus one trailing CellSpacing.
    full += CellSpacing;
    FullHeight = Sat(full);
    Len = PosCounter - FirstDocPos;
    MaxWidth = GivenTableWidth;
    PaintHeight = FullHeight;
    InnerBottom = PaintBottom = Sat(int64_t{InnerTop} + FullHeight);
    // A held list-item baseline is set to the table's bottom.
    if (int* target = baseline.Target()) *target = InnerBottom;
    return FullHeight;
}

void ThtmlTable::MinMaxWidth(TCanvas* Canvas, int& Min, int& Max) {
    AddDummyCells();
    if (AbsoluteWidthsOnly && WidthAttrPixels == 0)
        GetMinMaxAbs(Canvas, Min, Max);
    else
        GetWidths(Canvas, Min, WidthAttrPixels, Max);
    // CellSpacing is added back for the far edge, and a pixel WIDTH serves as a floor for both
    // results. Max is never below Min.
    Min = std::max(Sat(int64_t{Min} + CellSpacing), WidthAttrPixels);
    Max = std::max({Sat(int64_t{Max} + CellSpacing), WidthAttrPixels, Min});
}

// ---- painting

int ThtmlTable::Draw1(TCanvas* Canvas, const TRect& ARect, IndentManager* IndentRef, int X, int, int) {
    // The table's bottom is returned whether or not anything is drawn.
    const int result = Sat(int64_t{InnerTop} + FullHeight);
    TSectionList* doc = Document();
    const int scrollY = doc ? doc->ScrollY : 0;
    const int64_t top = int64_t{InnerTop} - scrollY, bottom = int64_t{result} - scrollY;
    // Drawing is skipped when the table is scrolled out of the rectangle, or, when printing, when
    // it starts at or below the page bottom.
    if (bottom >= ARect.Top && top < ARect.Bottom && !(doc && doc->Printing && InnerTop >= doc->PageBottomY))
        DrawTable(Canvas, ARect, IndentRef, X, InnerTop);
    return result;
}

void ThtmlTable::DrawTable(TCanvas* Canvas, const TRect& ARect, IndentManager*, int X, int Y) {
    TSectionList* doc = Document();
    // TableLeft and TableTop record where this paint put the table.
    TableLeft = Sat(int64_t{X} + Indent);
    TableTop = Y;
    const int scrollY = doc ? doc->ScrollY : 0;
    int y = Y;
    // Each row returns the next row's top, so the rows are painted in sequence from Y.
    for (size_t r = 0; r < Rows.size(); ++r)
        y = Rows[r]->Draw(Canvas, doc, ARect, Widths, TableLeft, y, scrollY, CellSpacing, BorderWidth > 0,
                          BorderColorLight, BorderColorDark, static_cast<int>(r));
}

// ---- queries

template <class F>
bool ThtmlTable::ForCellsAt(int X, int Y, F&& visit) {
    // Hit queries use the column widths and row tops left by the last DrawLogic, and fail for
    // points outside the table's laid-out box. The visitor gets the cell and its content's left
    // edge; a true result ends the search.
    if (Y < PlacedY || Y >= InnerBottom || X < LayoutLeft || int64_t{X} > int64_t{LayoutLeft} + GivenTableWidth)
        return false;
    for (size_t r = 0; r < Rows.size() && r < FRowTops.size(); ++r) {
        const int top = FRowTops[r];
        // Row tops increase down the table, so rows starting below the point end the scan.
        if (top > Y) break;
        int64_t x = LayoutLeft;
        const TCellList& row = *Rows[r];
        for (size_t i = 0; i < row.Cells.size(); ++i) {
            TCellObj* c = row.Cells[i].get();
            // A spanning cell is found in its starting row through its span height; the null
            // places below it are skipped.
            if (c && X >= x && X < x + c->SpanWidth && Y < int64_t{top} + c->SpanHeight &&
                visit(*c, Sat(x + c->ContentLeft(CellSpacing))))
                return true;
            if (i < Widths.size()) x += Widths[i];
        }
    }
    return false;
}

guResultType ThtmlTable::GetURL(TCanvas* Canvas, int X, int Y, TUrlTarget*& TargetOut,
                                TImageFormControlObj*& ControlOut, std::string& TitleOut) {
    TargetOut = nullptr;
    ControlOut = nullptr;
    guResultType result = 0;
    ForCellsAt(X, Y, [&](TCellObj& c, int left) {
        // X becomes relative to the cell's content; Y is passed unchanged. With no cell under the
        // point, the result stays 0.
        result = c.Cell->GetURL(Canvas, X - left, Y, TargetOut, ControlOut, TitleOut);
        return true;
    });
    return result;
}

bool ThtmlTable::PtInObject(int X, int Y, TObject*& Obj, int& HitX, int& HitY) {
    Obj = nullptr;
    // A cell that holds no object at the point lets the search go on to later cells.
    return ForCellsAt(X, Y, [&](TCellObj& c, int left) { return c.Cell->PtInObject(X - left, Y, Obj, HitX, HitY); });
}

int ThtmlTable::FindCursor(TCanvas* Canvas, int X, int Y, int& CaretX, int& CaretY, int& CaretHeight,
                           bool& InsideText) {
    int result = -1;
    ForCellsAt(X, Y, [&](TCellObj& c, int left) {
        // CaretX is moved back into table coordinates only when a cell finds a position; -1 means
        // none was found.
        result = c.Cell->FindCursor(Canvas, X - left, Y, CaretX, CaretY, CaretHeight, InsideText);
        if (result >= 0) CaretX = Sat(int64_t{CaretX} + left);
        return result >= 0;
    });
    return result;
}

// Searches cells in reading order and returns the first match, or -1.
int ThtmlTable::FindString(int from, const std::wstring& SearchText, bool CaseSensitive) {
    for (const auto& row : Rows)
        for (const auto& c : row->Cells)
            if (c)
                if (const int r = c->Cell->FindString(from, SearchText, CaseSensitive); r >= 0) return r;
    return -1;
}

// Searches cells from the last row and last cell backwards, for searches that run toward the
// start.
int ThtmlTable::FindStringR(int from, const std::wstring& SearchText, bool CaseSensitive) {
    for (auto row = Rows.rbegin(); row != Rows.rend(); ++row)
        for (auto c = (*row)->Cells.rbegin(); c != (*row)->Cells.rend(); ++c)
            if (*c)
                if (const int r = (*c)->Cell->FindStringR(from, SearchText, CaseSensitive); r >= 0) return r;
    return -1;
}

// The first cell that maps the position wins; -1 when none does.
int ThtmlTable::FindSourcePos(int DocPos) {
    for (const auto& row : Rows)
        for (const auto& c : row->Cells)
            if (c)
                if (const int r = c->Cell->FindSourcePos(DocPos); r >= 0) return r;
    return -1;
}

int ThtmlTable::FindDocPos(int SourcePos, bool Prev) {
    // With Prev set, cells are tried from the end of the table backwards.
    if (Prev) {
        for (auto row = Rows.rbegin(); row != Rows.rend(); ++row)
            for (auto c = (*row)->Cells.rbegin(); c != (*row)->Cells.rend(); ++c)
                if (*c)
                    if (const int r = (*c)->Cell->FindDocPos(SourcePos, true); r >= 0) return r;
        return -1;
    }
    for (const auto& row : Rows)
        for (const auto& c : row->Cells)
            if (c)
                if (const int r = c->Cell->FindDocPos(SourcePos, false); r >= 0) return r;
    return -1;
}

void ThtmlTable::AddDocPosSections(std::vector<TDocPosSection>& out) {
    // Sections are appended in reading order.
    for (const auto& row : Rows)
        for (const auto& c : row->Cells)
            if (c) c->Cell->AddDocPosSections(out);
}

bool ThtmlTable::CursorToXY(TCanvas* Canvas, int Cursor, int& X, int& Y) {
    // Only positions from FirstDocPos to FirstDocPos+Len, as counted by the last DrawLogic, can
    // lie in this table.
    if (Cursor < FirstDocPos || int64_t{Cursor} > int64_t{FirstDocPos} + Len) return false;
    for (const auto& row : Rows) {
        int64_t x = LayoutLeft;
        for (size_t i = 0; i < row->Cells.size(); ++i) {
            if (TCellObj* c = row->Cells[i].get(); c && c->Cell->CursorToXY(Canvas, Cursor, X, Y)) {
                // The cell's X is shifted by its column's left edge and its content offset.
                X = Sat(X + x + c->ContentLeft(CellSpacing));
                return true;
            }
            if (i < Widths.size()) x += Widths[i];
        }
    }
    return false;
}

bool ThtmlTable::GetChAtPos(int Pos, wchar_t& Ch, TObject*& Obj) {
    // Uses the same position range check as CursorToXY before asking the cells.
    if (Pos < FirstDocPos || int64_t{Pos} > int64_t{FirstDocPos} + Len) return false;
    for (const auto& row : Rows)
        for (const auto& c : row->Cells)
            if (c && c->Cell->GetChAtPos(Pos, Ch, Obj)) return true;
    return false;
}

void ThtmlTable::CopyToClipboard() {
    // Each cell copies its own content, in reading order.
    for (const auto& row : Rows)
        for (const auto& c : row->Cells)
            if (c) c->Cell->CopyToClipboard();
}
