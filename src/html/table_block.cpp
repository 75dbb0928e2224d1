/*
 * Builds and sizes the box around an HTML table, and the box that joins a table with its caption.
 * The table block's constructor reads the table's attributes into its own fields and raw box
 * values, and turns the table's border width into outset borders when no style draws one. Width is
 * found in two steps. MinMaxWidth gives the table its fixed pixel width and reports bounds.
 * FindWidth then settles margins, asks FindWidth1 for the content width and hands it to the table
 * in WidthAttrPixels. The caption block calls FindWidth1 itself and leaves the result in
 * WidthFromCaption, which the table block's FindWidth then uses unchanged.
 */
#include "html/table_block.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "html/box_background.h"
#include "html/colors.h"
#include "html/indent_manager.h"
#include "html/section_list.h"
#include "html/table.h"
#include "html/text_section.h"

namespace {

using enum PropIndices;

// Only ASCII capitals are lowered and other bytes pass through, so keyword comparisons such as
// "left" or "center" ignore ASCII case only.
std::string LowerText(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

// Empty when there is no attribute list or no ALIGN, and the callers' comparisons then match
// nothing.
std::string AlignOf(const TAttributeList* attributes) {
    TAttribute* a;
    return attributes && attributes->Find(AlignSy, a) ? LowerText(a->Text) : std::string();
}

// ALIGN=LEFT or RIGHT floats the table's box, unless the style placed it;
// set before the block is made, so the block joins its margins as a float.
TProperties& WithTableFloat(TProperties& prop, const TAttributeList* attributes) {
    const std::string align = AlignOf(attributes);
    AlignmentType given;
    // GetFloat succeeding means the style already set a float, and the attribute then leaves it
    // alone.
    if ((align == "left" || align == "right") && !prop.GetFloat(given)) prop.Assign(align, PropIndices::Float);
    return prop;
}

// Skips leading spaces and reads digits up to the first other character: "  50%" gives 50, while
// "abc" and "-5" give 0.
int LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (v < INT32_MAX) v = v * 10 + (text[i] - '0');
    return static_cast<int>(std::min<int64_t>(v, INT32_MAX));
}

// A side whose style draws a border.
bool SideStyled(const TPropValue& v) {
    // An int style counts unless it is unset or none; a string counts unless it is empty or "none"
    // in any ASCII case.
    if (IsInt(v)) return std::get<int>(v) != NotSetValue && std::get<int>(v) != bssNone;
    return IsString(v) && !PropString(v).empty() && LowerText(std::string(PropString(v))) != "none";
}

// Unassigned, unset-int and empty-string values all count as absent, so the HEIGHT attribute fills
// in only where the style gave no height.
bool NoValue(const TPropValue& v) {
    return !IsAssigned(v) || (IsInt(v) && std::get<int>(v) == NotSetValue) || (IsString(v) && PropString(v).empty());
}

}  // namespace

// ---- the table's block

TTableBlock::TTableBlock(TSectionList* OwnerDocument, TProperties& Prop, TCellBasic* EnclosingCell,
                         ThtmlTable* ATable, TAttributeList* Attributes)
    : TBlock(OwnerDocument, WithTableFloat(Prop, Attributes), EnclosingCell, Attributes), Table(ATable) {
    // The table becomes a section of the block's cell; the copy constructor finds it again by
    // scanning that cell.
    TableJustify = NoJustify;
    if (Table) ChildCell->Add(Table);
    if (Attributes)
        for (int i = 0; i < Attributes->Count(); ++i) {
            const TAttribute* a = Attributes->Attribute(i);
            switch (a->Sym) {
                case WidthSy: {
                    const int v = LeadingNumber(a->Text);
                    // Percentages are kept in tenths, so "50%" stores 500. A percentage outside
                    // 1..100 is ignored and leaves the earlier width. Pixel widths are clamped to
                    // 0..MaxTableAttrPixels.
                    if (a->Text.find('%') != std::string::npos) {
                        if (v >= 1 && v <= 100) {
                            GivenTableWidth = v * 10;
                            WidthIsPercent = true;
                        }
                    } else {
                        GivenTableWidth = std::clamp(v, 0, MaxTableAttrPixels);
                        WidthIsPercent = false;
                    }
                    break;
                }
                case HeightSy:
                    // A percentage above 100 is stored as "100%": "150%" becomes "100%".
                    if (NoValue(RawBoxValues[Height])) {
                        const int v = std::clamp(LeadingNumber(a->Text), 0, MaxTableAttrPixels);
                        if (a->Text.find('%') != std::string::npos)
                            RawBoxValues.Set(Height, std::to_string(std::min(v, 100)) + "%");
                        else
                            RawBoxValues.Set(Height, v);
                    }
                    break;
                // Taking the max with -1000 before abs keeps abs away from INT_MIN, and a negative
                // space counts as positive: -30 gives 30 and 500 gives 40.
                case HSpaceSy: AttrHSpace = std::min(std::abs(std::max(a->Number, -1000)), 40); break;
                case VSpaceSy: AttrVSpace = std::min(std::abs(std::max(a->Number, -1000)), 200); break;
                case AlignSy:
                    // Only center is a justification here; left and right were already turned into
                    // a float by WithTableFloat.
                    if (LowerText(a->Text) == "center") TableJustify = Centered;
                    break;
                case BGColorSy: {
                    int32_t c;
                    // The colour is used in FindWidth only when the style's background stays
                    // transparent.
                    if (ColorFromString(a->Text, false, c)) {
                        AttrBgColor = c | PalRelative;
                        AttrBgColorSet = true;
                    }
                    break;
                }
                case BackgroundSy:
                    // An image the style already gave wins; the attribute's picture tiles from the
                    // top-left corner.
                    if (!BackgroundImage() && !a->Text.empty()) {
                        PositionRec topLeftRepeated{};
                        topLeftRepeated[0] = PositionEntry{pLeft, 0, true, false};
                        topLeftRepeated[1] = PositionEntry{pTop, 0, true, false};
                        SetBackgroundImage(std::make_unique<TBoxBackground>(OwnerDocument, a->Text, topLeftRepeated));
                    }
                    break;
                default: break;
            }
        }
    const PropIndices styles[4] = {BorderTopStyle, BorderRightStyle, BorderBottomStyle, BorderLeftStyle};
    const PropIndices widths[4] = {BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth};
    // When no side has a drawing style and the table has a border of at least one pixel, each side
    // gets that width as an outset border. TableBorder makes DrawBlockBorder paint a raised frame
    // in the table's colours; a border of 2 gives 2px on all four sides.
    bool styled = BorderStyle != bssNone;
    for (PropIndices p : styles) styled = styled || SideStyled(RawBoxValues[p]);
    if (Table && Table->BorderWidth >= 1 && !styled) {
        for (int side = 0; side < 4; ++side) {
            RawBoxValues.Set(widths[side], Table->BorderWidth);
            RawBoxValues.Set(styles[side], static_cast<int>(bssOutset));
        }
        TableBorder = true;
    }
    TMarginArray m{};
    int autoCount = 0;
    // Converted against a base of 100 only to learn whether a style width resolved to at least one
    // pixel.
    ConvMargArray(RawBoxValues, 100, 0, EmBase, ExBase, BorderStyle, autoCount, m);
    if (m[Width] >= 1) {
        // A style width overrides the attribute. A percentage is converted against 1000 into
        // tenths, so "75%" gives 750.
        const std::string_view text = PropString(RawBoxValues.Shared()[Width]);
        if (text.find('%') != std::string::npos) {
            GivenTableWidth = std::min(LengthConv(text, false, 1000, EmBase, ExBase, 0), 1000);
            WidthIsPercent = GivenTableWidth > 0;
        } else {
            GivenTableWidth = std::min(m[Width], MaxTableAttrPixels);
            WidthIsPercent = false;
            // The style width is treated as the outer width, so borders and paddings are taken off
            // for the base block. This runs after the border step, since HorizontalExtra reads the
            // border widths set there: 300 with 2px borders and no padding leaves 296.
            RawBoxValues.Set(Width, std::max(0, GivenTableWidth - HorizontalExtra(0)));
        }
    }
    // A floated table with no z-index is given 1.
    if (Table) Table->Floating = FloatSide != ANone;
    if (FloatSide != ANone && ZIndex == 0) ZIndex = 1;
}

TTableBlock::TTableBlock(TSectionList* OwnerDocument, const TTableBlock& source)
    : TBlock(OwnerDocument, source),
      GivenTableWidth(source.GivenTableWidth),
      WidthIsPercent(source.WidthIsPercent),
      AttrBgColor(source.AttrBgColor),
      AttrBgColorSet(source.AttrBgColorSet),
      AttrHSpace(source.AttrHSpace),
      AttrVSpace(source.AttrVSpace),
      HasCaption(source.HasCaption),
      TableBorder(source.TableBorder),
      TableJustify(source.TableJustify),
      TableIndent(source.TableIndent) {
    // The table pointer is not copied but found as the first ThtmlTable in the cloned cell, so it
    // points into this copy. WidthFromCaption is not copied and stays -1.
    for (int i = 0; i < ChildCell->Count() && !Table; ++i) Table = dynamic_cast<ThtmlTable*>(ChildCell->Section(i));
}

TSectionBase* TTableBlock::CreateClone(TSectionDocument* document) const {
    return new TTableBlock(SectionListOf(document), *this);
}

// Percentage paddings resolve against WidthArg; SaturateY on the 64-bit sum keeps four large sides
// from overflowing int.
int TTableBlock::HorizontalExtra(int WidthArg) const {
    TMarginArray m{};
    int autoCount = 0;
    ConvMargArray(RawBoxValues, WidthArg, 0, EmBase, ExBase, BorderStyle, autoCount, m);
    return SaturateY(int64_t{m[BorderLeftWidth]} + m[BorderRightWidth] + m[PaddingLeft] + m[PaddingRight]);
}

void TTableBlock::MinMaxWidth(TCanvas* Canvas, int& Min, int& Max) {
    // With a pixel width, the table is told its content width before the base measures, and both
    // bounds are then raised to the given width: WIDTH=400 never reports below 400 unless the
    // block is not displayed.
    const bool fixed = !WidthIsPercent && GivenTableWidth > 0;
    if (Table) Table->WidthAttrPixels = fixed ? std::max(0, GivenTableWidth - HorizontalExtra(0)) : 0;
    TBlock::MinMaxWidth(Canvas, Min, Max);
    if (fixed && !NotDisplayed) {
        Min = std::max(Min, GivenTableWidth);
        Max = std::max(Max, GivenTableWidth);
    }
}

// There are three cases. A percentage takes WidthArg times the tenths over 1000, capped by
// WidthArg minus sides, minus bp: 800 at 500 tenths with sides 20 and bp 4 gives min(400,780)-4 =
// 396. A pixel width is the given width minus bp. With no width the maximum is used if it fits,
// else the larger of the minimum and room: room 500, min 300, max 700 gives 500. The result is
// never below the table's minimum.
int TTableBlock::FindWidth1(TCanvas* Canvas, int WidthArg, int sides) {
    const int bp = HorizontalExtra(WidthArg);
    const bool fixed = !WidthIsPercent && GivenTableWidth > 0;
    int mn = 0, mx = 0;
    if (Table) {
        Table->WidthAttrPixels = fixed ? std::max(0, GivenTableWidth - bp) : 0;
        Table->MinMaxWidth(Canvas, mn, mx);
    }
    const int64_t room = int64_t{WidthArg} - bp;
    int64_t w;
    if (WidthIsPercent)
        w = std::min<int64_t>(MulDivY(WidthArg, GivenTableWidth, 1000), int64_t{WidthArg} - sides) - bp;
    else if (fixed)
        w = int64_t{GivenTableWidth} - bp;
    else
        w = mx <= room ? mx : std::max<int64_t>(mn, room);
    return SaturateY(std::max<int64_t>(w, mn));
}

int TTableBlock::FindWidth(TCanvas* Canvas, int WidthArg, int, int, TMarginArray& m) {
    int& ml = m[MarginLeft];
    int& mr = m[MarginRight];
    int& mt = m[MarginTop];
    int& mb = m[MarginBottom];
    // With a caption, the caption block carries the margins (it copies top and bottom from this
    // block), so this block's are zero. A float swaps zero margins for HSPACE and VSPACE.
    if (HasCaption) {
        ml = mr = mt = mb = 0;
    } else {
        if (ml == AutoValue) ml = 0;
        if (mr == AutoValue) mr = 0;
        if (FloatSide != ANone) {
            if (ml == 0) ml = AttrHSpace;
            if (mr == 0) mr = AttrHSpace;
            if (mt == 0) mt = AttrVSpace;
            if (mb == 0) mb = AttrVSpace;
        }
    }
    // The table learns whether the block paints a background, after the BGCOLOR fallback is
    // applied.
    if (AttrBgColorSet && m[BackgroundColor] == clTransparentColor) m[BackgroundColor] = AttrBgColor;
    if (Table) Table->BlockHasBackground = m[BackgroundColor] != clTransparentColor;
    const int bp = SaturateY(int64_t{m[BorderLeftWidth]} + m[BorderRightWidth] +
                             m[PaddingLeft] + m[PaddingRight]);
    // A width the caption block already found is used as it stands.
    const int w = HasCaption && WidthFromCaption >= 0 ? WidthFromCaption
                                                       : FindWidth1(Canvas, WidthArg, SaturateY(int64_t{ml} + mr));
    const int64_t free = int64_t{WidthArg} - w - bp;
    // Only applies when both margins are zero. With 800, w 396 and bp 4, free is 400, and
    // centering puts 200 on the left.
    if (ml == 0 && mr == 0 && free > 0) {
        if (TableJustify == Centered)
            ml = SaturateY(free / 2);
        else if (TableJustify == Right)
            ml = SaturateY(free);
    }
    // The width found here is the one the table fills.
    if (Table) Table->WidthAttrPixels = GivenTableWidth > 0 ? w : 0;
    return w;
}

int TTableBlock::DrawLogic(TCanvas* Canvas, int X, int Y, int OriginX, int OriginY, int WidthArg, int HeightArg,
                           int EnclosingHeight, IndentManager* IndentRef, int& MaxWidth, int& PosCounter) {
    // An in-flow table is narrowed to the space between floats at its top. TableIndent keeps the
    // shift for Draw1: X 10, left indent 110, right side 500 and WidthArg 600 give x 110,
    // TableIndent 100 and WidthArg 390.
    TableIndent = 0;
    if (FloatSide == ANone && IndentRef && !NotDisplayed) {
        // Between the floats at its top.
        const int x = std::max(X, IndentRef->LeftIndent(Y));
        const int64_t right = std::min<int64_t>(int64_t{X} + WidthArg, IndentRef->RightSide(Y));
        TableIndent = x - X;
        // Overlapping floats leave a negative span, which is clamped to 0.
        WidthArg = SaturateY(std::max<int64_t>(0, right - x));
        X = x;
    }
    return TBlock::DrawLogic(Canvas, X, Y, OriginX, OriginY, WidthArg, HeightArg, EnclosingHeight, IndentRef,
                             MaxWidth, PosCounter);
}

int TTableBlock::Draw1(TCanvas* Canvas, const TRect& ARect, IndentManager* IndentRef, int X, int OriginX,
                       int OriginY) {
    // Take ARect.Top and ScrollY as 0 and a 900px page. A table at InnerTop 700 (past 600), 400
    // high and crossing PageBottomY 1000 lowers PageBottomY to 700. It draws nothing here and
    // returns its bottom.
    TSectionList* doc = Document();
    if (doc && doc->Printing && Positioning != posAbsolute && !NotDisplayed) {
        // A table that fits on a page but starts in its lower third goes to
        // the next page whole, unless a page-break rule of the block decides.
        const int64_t pageTop = int64_t{ARect.Top} + doc->ScrollY;
        const int pageHeight = ARect.Bottom - ARect.Top;
        const int64_t marginTop = int64_t{InnerTop} + BoxValues[MarginTop];
        const int64_t result = int64_t{InnerTop} + FullHeight;
        const bool ruled = (PageBreakAbove && !doc->PageStillEmpty && pageTop < marginTop) ||
                           (AvoidBreakInside && InnerTop > pageTop && doc->PageBottomY < int64_t{InnerTop} + PaintHeight &&
                            int64_t{PaintHeight} - BoxValues[MarginTop] < pageHeight) ||
                           (PageBreakBelow && pageTop < result);
        if (!ruled && int64_t{ARect.Top} + int64_t{pageHeight} * 2 / 3 < int64_t{InnerTop} - doc->ScrollY &&
            doc->PageBottomY < int64_t{InnerTop} + PaintHeight && PaintHeight < pageHeight) {
            if (InnerTop < doc->PageBottomY) {
                doc->PageBottomY = InnerTop;
                doc->PageBottomLowered = true;
            }
            return SaturateY(result);
        }
    }
    // The same indent DrawLogic applied to the layout is added to the drawing X.
    return TBlock::Draw1(Canvas, ARect, IndentRef, SaturateY(int64_t{X} + TableIndent), OriginX, OriginY);
}

void TTableBlock::AddSectionsToList() {
    // Only the table itself enters the position list, and only when the block answers for
    // positions.
    if (Answers() && Table && OwnerDocument) OwnerDocument->AddSectionToPositionList(Table);
}

// ---- a table with its caption

TTableAndCaptionBlock::TTableAndCaptionBlock(TSectionList* OwnerDocument, TProperties& Prop,
                                             TCellBasic* EnclosingCell, TAttributeList* Attributes,
                                             TTableBlock* ATableBlock)
    : TBlock(OwnerDocument, WithTableFloat(Prop, Attributes), EnclosingCell, Attributes), TablePart(ATableBlock) {
    // The caption starts from the table's justification, and ALIGN=center overrides it. The
    // table's top and bottom margins move to this block, because the table block zeroes its own
    // once HasCaption is set.
    if (TablePart) CaptionJustify = TablePart->TableJustify;
    const std::string align = AlignOf(Attributes);
    if (align == "center") CaptionJustify = Centered;
    if (Attributes) TableIDName = Attributes->GetID();
    if (TablePart) {
        RawBoxValues.Set(MarginTop, TablePart->RawBoxValues[MarginTop]);
        RawBoxValues.Set(MarginBottom, TablePart->RawBoxValues[MarginBottom]);
    }
    SetTagAndClass("TableAndCaption.");
    // The table's own block paints the picture.
    SetBackgroundImage(nullptr);
}

TTableAndCaptionBlock::TTableAndCaptionBlock(TSectionList* OwnerDocument, const TTableAndCaptionBlock& source)
    : TBlock(OwnerDocument, source),
      CaptionFirst(source.CaptionFirst),
      CaptionReadFirst(source.CaptionReadFirst),
      CaptionSourceStart(source.CaptionSourceStart),
      CaptionSourceEnd(source.CaptionSourceEnd),
      TableSourceEnd(source.TableSourceEnd),
      CaptionJustify(source.CaptionJustify),
      TableIDName(source.TableIDName) {
    SetTagAndClass("TableAndCaption.");
    for (int i = 0; i < ChildCell->Count(); ++i) {
        TSectionBase* s = ChildCell->Section(i);
        // The table block is tested first because it is itself a TBlock; the first other block
        // becomes the caption.
        if (auto* table = dynamic_cast<TTableBlock*>(s); table && !TablePart)
            TablePart = table;
        else if (auto* caption = dynamic_cast<TBlock*>(s); caption && !CaptionPart)
            CaptionPart = caption;
    }
}

TSectionBase* TTableAndCaptionBlock::CreateClone(TSectionDocument* document) const {
    return new TTableAndCaptionBlock(SectionListOf(document), *this);
}

// HasCaption makes the table block's FindWidth zero its margins and take WidthFromCaption.
void TTableAndCaptionBlock::SetCaptionBlock(TBlock* Block) {
    CaptionPart = Block;
    if (TablePart) TablePart->HasCaption = true;
}

// The ID is registered against the table block when a table part exists and the document has an ID
// list.
void TTableAndCaptionBlock::CancelUsage() {
    TSectionList* doc = Document();
    if (!TableIDName.empty() && doc && doc->IDObjects && TablePart) doc->IDObjects->AddObject(TableIDName, TablePart);
}

// A block that is not displayed reports 0 for both bounds; Min is the larger of the two parts'
// minimums.
void TTableAndCaptionBlock::MinMaxWidth(TCanvas* Canvas, int& Min, int& Max) {
    Min = Max = 0;
    if (NotDisplayed) return;
    int tableMin = 0, tableMax = 0, captionMin = 0, captionMax = 0;
    if (TablePart) TablePart->MinMaxWidth(Canvas, tableMin, tableMax);
    if (CaptionPart) CaptionPart->MinMaxWidth(Canvas, captionMin, captionMax);
    Min = std::max(tableMin, captionMin);
    Max = std::max(tableMax, captionMin);
}

int TTableAndCaptionBlock::FindWidth(TCanvas* Canvas, int WidthArg, int, int, TMarginArray& m) {
    // This block has no border, padding or background of its own. The table part is set not to
    // float, since this block carries the float, and is centered inside a caption that may be
    // wider.
    BorderStyle = bssNone;
    for (PropIndices p : {BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth, PaddingTop,
                          PaddingRight, PaddingBottom, PaddingLeft})
        m[p] = 0;
    m[BackgroundColor] = clTransparentColor;
    int& ml = m[MarginLeft];
    int& mr = m[MarginRight];
    if (ml == AutoValue) ml = 0;
    if (mr == AutoValue) mr = 0;
    int w = 0;
    if (TablePart) {
        TablePart->FloatSide = ANone;
        const int inner = TablePart->FindWidth1(Canvas, WidthArg, SaturateY(int64_t{ml} + mr));
        TablePart->WidthFromCaption = inner;
        w = SaturateY(int64_t{inner} + TablePart->HorizontalExtra(WidthArg));
        TablePart->TableJustify = Centered;
    }
    if (CaptionPart) {
        int captionMin = 0, captionMax = 0;
        CaptionPart->MinMaxWidth(Canvas, captionMin, captionMax);
        w = std::max(w, captionMin);
    }
    // This block is then placed by the caption's justification, under the same zero-margin
    // condition as the table block.
    const int64_t free = int64_t{WidthArg} - w;
    if (ml == 0 && mr == 0 && free > 0) {
        if (CaptionJustify == Centered)
            ml = SaturateY(free / 2);
        else if (CaptionJustify == Right)
            ml = SaturateY(free);
    }
    return w;
}

// Going back, the table is searched and then the caption. Going forward, the parts are searched in
// reading order, and the caption is skipped before CaptionAnswersFrom. A position inside a part's
// gap with nothing after it maps to the part's last position plus one.
int TTableAndCaptionBlock::FindDocPos(int SourcePos, bool Prev) {
    if (!Answers()) return -1;
    if (Prev) {
        for (TSectionBase* s : {static_cast<TSectionBase*>(TablePart), static_cast<TSectionBase*>(CaptionPart)})
            if (s)
                if (const int r = s->FindDocPos(SourcePos, true); r >= 0) return r;
        return -1;
    }
    TSectionBase* parts[2] = {CaptionPart, TablePart};
    if (!CaptionReadFirst) std::swap(parts[0], parts[1]);
    for (TSectionBase* s : parts) {
        if (!s) continue;
        if (s == CaptionPart && SourcePos < CaptionAnswersFrom()) continue;
        if (const int r = s->FindDocPos(SourcePos, false); r >= 0) return r;
        if (SourcePos <= GapEndOf(s))
            if (const int r = s->FindDocPos(SourcePos, true); r >= 0) return r + 1;
    }
    return -1;
}

int TTableAndCaptionBlock::CaptionAnswersFrom() const {
    // INT_MIN (the caption answers for anything) when the caption comes at the same end in reading
    // and layout order; otherwise only from its own start.
    return CaptionReadFirst == CaptionFirst ? INT_MIN : CaptionSourceStart;
}

int TTableAndCaptionBlock::GapEndOf(const TSectionBase* part) const {
    if (part == CaptionPart) return CaptionSourceEnd;
    // The table's gap runs to its end tag when the caption was read first or has no known start;
    // otherwise it stops just before the caption: a caption starting at 500 ends the gap at 499.
    return CaptionReadFirst || CaptionSourceStart == INT_MIN ? TableSourceEnd : CaptionSourceStart - 1;
}

void TTableAndCaptionBlock::AddDocPosSections(std::vector<TDocPosSection>& out) {
    if (!Answers()) return;
    TSectionBase* parts[2] = {CaptionPart, TablePart};
    if (!CaptionReadFirst) std::swap(parts[0], parts[1]);
    for (TSectionBase* s : parts) {
        if (!s) continue;
        // Follows the same reading order as FindDocPos. The caption's sections start no earlier
        // than CaptionAnswersFrom, and the last non-empty section of each part takes the part's
        // gap.
        const size_t first = out.size();
        s->AddDocPosSections(out);
        if (s == CaptionPart)
            for (size_t i = first; i < out.size(); ++i) out[i].From = std::max(out[i].From, CaptionAnswersFrom());
        // The gap is the last section's of the part that takes positions.
        for (size_t i = out.size(); i-- > first;)
            if (out[i].Section->Len > 0) {
                out[i].GapTo = std::max(out[i].GapTo, GapEndOf(s));
                break;
            }
    }
}
