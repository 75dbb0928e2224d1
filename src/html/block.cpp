/*
 * Lays out, paints and answers queries for CSS block boxes, each of which owns a child cell
 * holding its sections. Construction resolves the box's properties and collapses its top margin
 * against the previous sibling in the enclosing cell. DrawLogic converts the raw box values to
 * pixels, picks the width through FindWidth (which rule blocks override), places floats through
 * the IndentManager, lays out the child cell and records the vertical extents; DrawSort then
 * orders sections by z-index. At paint time KnowReach builds running bottoms and tops, so
 * DrawTheList draws only sections crossing the rows. Thread-local counters cap nesting depth for
 * every walk, mark layouts under way for width caching, and turn teardown into a loop; list items
 * add bullets, and the body hands its background to the document.
 */
#include "html/block.h"

#include <algorithm>
#include <climits>

#include "html/box_background.h"
#include "html/font_desc.h"
#include "html/horz_line.h"
#include "html/image_obj.h"
#include "html/indent_manager.h"
#include "html/section_list.h"
#include "html/sel_text.h"
#include "html/symbols.h"
#include "html/table_block.h"
#include "html/text_section.h"

namespace {


using enum PropIndices;

// One walk at a time runs through a document (the user-interface thread), so
// one counter serves layout, paint, queries and copies alike.
thread_local int gNestingDepth = 0;

// Blocks whose layout is under way; content widths are remembered only then,
// as the content cannot change in the middle of a layout.
thread_local int gLayoutsRunning = 0;

// The counter is raised for this object's lifetime and lowered even when layout throws.
// MinMaxWidth caches only while it is raised. Copying is deleted so no copy can lower the counter
// twice.
class TLayoutRunning {
public:
    TLayoutRunning() { ++gLayoutsRunning; }
    ~TLayoutRunning() { --gLayoutsRunning; }
    TLayoutRunning(const TLayoutRunning&) = delete;
    TLayoutRunning& operator=(const TLayoutRunning&) = delete;
};

// Cells whose blocks are being freed: a block handed to the teardown gives
// its cell here instead of freeing it, so freeing a deep tree never recurses.
thread_local std::vector<std::unique_ptr<TBlockCell>>* gPendingCells = nullptr;

// The block's content copied, or left empty past the nesting cap.
std::unique_ptr<TBlockCell> CopyCell(TSectionList* document, const TBlockCell& source) {
    // The guard counts depth across the recursive copy through the TBlockCell constructor. Past
    // the cap the copy is an empty cell keeping only the owner tag, so a very deep tree cannot
    // overflow the stack while being copied.
    TNestingGuard guard;
    if (guard.TooDeep()) {
        auto empty = std::make_unique<TBlockCell>(document);
        empty->SetOwnerTag(source.OwnerTag());
        return empty;
    }
    return std::make_unique<TBlockCell>(document, source);
}

// The first line's baseline goes to `target` while a list item lays out; the
// document is left pointing nowhere however the layout ends.
class TBaselineTarget {
public:
    // A null document sets nothing and clears nothing; otherwise the destructor clears the target
    // on every exit path, exceptions included.
    TBaselineTarget(TSectionList* document, int* target) : FDocument(document) {
        if (FDocument) FDocument->FirstBaselineTarget = target;
    }
    ~TBaselineTarget() {
        if (FDocument) FDocument->FirstBaselineTarget = nullptr;
    }
    TBaselineTarget(const TBaselineTarget&) = delete;
    TBaselineTarget& operator=(const TBaselineTarget&) = delete;

private:
    TSectionList* FDocument;
};

}  // namespace

// The depth is incremented before the compare, so with a cap of N the Nth nested guard still
// passes and the (N+1)th is too deep. The destructor always decrements, too-deep guards included,
// which keeps the count balanced.
TNestingGuard::TNestingGuard() : FTooDeep(++gNestingDepth > MaxNestingDepth) {}
TNestingGuard::~TNestingGuard() { --gNestingDepth; }
int TNestingGuard::Depth() { return gNestingDepth; }

// ---- construction

TBlock::TBlock(TSectionList* OwnerDocument, TProperties& prop, TCellBasic* EnclosingCell,
               TAttributeList* attributes)
    : TSectionBase(OwnerDocument),
      ChildCell(std::make_unique<TBlockCell>(OwnerDocument)),
      EnclosingCell(EnclosingCell),
      RawBoxValues(prop.BoxSlots()),
      FTagAndClass(&kNoName) {
    // The cell is built in the initializer list, so its back pointer to this block can only be set
    // here.
    ChildCell->OwnerBlock = this;
    const auto& sel = prop.Sel();
    std::string name;
    // The name is "tag.class" even with an empty class: tag "p" with no class gives "p.". The
    // starts_with("ul.") and starts_with("p.") tests below depend on this. The cell's tag is a
    // view of the first sel.Tag.size() bytes, here "p".
    name.reserve(sel.Tag.size() + 1 + sel.Class.size());
    name.append(sel.Tag).append(1, '.').append(sel.Class);
    SetTagAndClass(name);
    // The cell's tag is the start of the box's name, which the document keeps.
    ChildCell->ShareOwnerTag(std::string_view(*FTagAndClass).substr(0, sel.Tag.size()));
    prop.GetResolvedFont();  // sets EmPixels and ExPixels
    // A font that gives no sizes leaves EmBase 16 and ExBase 8; a missing ex size alone becomes
    // half the em size.
    EmBase = prop.EmPixels > 0 ? prop.EmPixels : 16;
    ExBase = prop.ExPixels > 0 ? prop.ExPixels : EmBase / 2;

    ClearAttrType clear;
    if (prop.GetClear(clear)) ClearSide = clear;
    AlignmentType side;
    // Only left and right are taken, so any other float value leaves FloatSide at its default.
    if (prop.GetFloat(side) && (side == ALeft || side == ARight)) FloatSide = side;
    BorderStyle = prop.GetBorderStyle();
    NotDisplayed = prop.DisplayNone();
    // The title lives in the rare part, which is allocated only for blocks that have one.
    if (!prop.Sel().Title.empty()) Rare().Title = std::make_unique<const std::string>(prop.Sel().Title);
    // An empty image name makes no background. The position is resolved against this block's em
    // and ex sizes.
    if (std::string image; prop.GetBackgroundImage(image) && !image.empty()) {
        PositionRec position{};
        prop.GetBackgroundPos(EmBase, ExBase, position);
        SetBackgroundImage(std::make_unique<TBoxBackground>(OwnerDocument, image, position));
    }
    Positioning = prop.GetPosition();
    Visibility = prop.GetVisibility();
    bool above = false, below = false, avoidInside = false;
    prop.GetPageBreaks(above, below, avoidInside);
    PageBreakAbove = above;
    PageBreakBelow = below;
    AvoidBreakInside = avoidInside;
    if (Positioning != posStatic) {
        // The given z-index is multiplied by 10 in 64 bits and clamped to half the int range, so
        // the product cannot overflow; z-index 3 gives 30.
        ZIndex = static_cast<int>(std::clamp<int64_t>(int64_t{prop.GetZIndex()} * 10, INT_MIN / 2, INT_MAX / 2));
        // Absolute boxes and floats at z-index 0 get 1. DrawSort's stable sort then puts them
        // after every in-flow section at 0.
        if (Positioning == posAbsolute && ZIndex == 0) ZIndex = 1;
    }
    if (FloatSide != ANone && ZIndex == 0) ZIndex = 1;
    // Runs once, at construction, against whatever sections the enclosing cell holds at that
    // moment.
    CollapseMargins();
    // FHasID makes the destructor drop the entry, so IDObjects never keeps a pointer to a freed
    // block.
    if (attributes && OwnerDocument && OwnerDocument->IDObjects) {
        const std::string id = attributes->GetID();
        if (!id.empty()) {
            OwnerDocument->IDObjects->AddObject(id, this);
            FHasID = true;
        }
    }
}

// Most fields copy one to one. The child cell is copied through CopyCell, so the nesting cap
// applies to copies too.
TBlock::TBlock(TSectionList* OwnerDocument, const TBlock& source)
    : TSectionBase(OwnerDocument, source),
      EmBase(source.EmBase),
      ChildCell(CopyCell(OwnerDocument, *source.ChildCell)),
      RawBoxValues(source.RawBoxValues),
      ExBase(source.ExBase),
      BorderStyle(source.BorderStyle),
      FloatSide(source.FloatSide),
      ClearSide(source.ClearSide),
      Positioning(source.Positioning),
      Visibility(source.Visibility),
      IsListBlock(source.IsListBlock),
      BottomIsAuto(source.BottomIsAuto),
      PageBreakAbove(source.PageBreakAbove),
      PageBreakBelow(source.PageBreakBelow),
      AvoidBreakInside(source.AvoidBreakInside),
      NotDisplayed(source.NotDisplayed),
      FTopAuto(source.FTopAuto),
      FTagAndClass(&kNoName) {
    // The title is copied deeply, and the copy's rare part is allocated only when the source had a
    // title.
    if (source.FRare && source.FRare->Title) Rare().Title = std::make_unique<const std::string>(*source.FRare->Title);
    SetTagAndClass(source.TagAndClass());
    // Resolved box values are stored through the target document's pool.
    BoxValues.Set(source.BoxValues, BoxValuesPool());
    ChildCell->OwnerBlock = this;
    // A copy gets a background picture only when the target document has TableBackgroundsPrinted
    // set; otherwise it has none.
    if (source.BackgroundImage() && OwnerDocument && OwnerDocument->TableBackgroundsPrinted)
        SetBackgroundImage(std::make_unique<TBoxBackground>(OwnerDocument, *source.BackgroundImage()));
}

// Callers that only read check FRare first, as Title and PaintCount do, because any call here
// allocates the rare part.
TBlock::TRare& TBlock::Rare() const {
    if (!FRare) FRare = std::make_unique<TRare>();
    return *FRare;
}

void TBlock::SetBackgroundImage(std::unique_ptr<TBoxBackground> image) {
    // A null image on a block without a rare part allocates nothing, while a null image on one
    // with a rare part clears the stored picture.
    if (image || FRare) Rare().BackgroundImage = std::move(image);
}

void TBlock::SetPosition(int top, int left) {
    // A block at offsets 0,0 never allocates the rare part just to store zeros.
    if (top == 0 && left == 0 && !FRare) return;
    Rare().PosTop = top;
    Rare().PosLeft = left;
}

// The name is interned in the document, so FTagAndClass stays valid as long as the document lives.
void TBlock::SetTagAndClass(std::string_view name) { FTagAndClass = SharedName(Document(), name); }

int TBlock::PaintCount() const {
    // With no z-order list, sections added after the last DrawSort are not painted until the next
    // layout. For example, 10 sections counted at the sort and 12 now gives 10.
    return FRare && FRare->ZOrder ? static_cast<int>(FRare->ZOrder->size()) : std::min(FPaintCount, ChildCell->Count());
}

const std::string& TBlock::Title() const {
    // The static empty string lets callers hold the returned reference whether or not there is a
    // title.
    static const std::string none;
    return FRare && FRare->Title ? *FRare->Title : none;
}

TBlock::~TBlock() {
    if (FHasID)
        if (TSectionList* doc = Document()) doc->ForgetObject(this);
    // A block whose cell was already handed over, or was never made, has nothing more to free.
    if (!ChildCell) return;
    // Another block's teardown is already looping, so this cell joins its list instead of being
    // freed inside this destructor's stack frame.
    if (gPendingCells) {
        gPendingCells->push_back(std::move(ChildCell));
        return;
    }
    // The outermost block frees the whole tree below it, one cell at a time.
    std::vector<std::unique_ptr<TBlockCell>> pending;
    // Nested block destructors run while the cells below are being freed, and each pushes its own
    // cell onto this list. The loop therefore frees the tree one level at a time, with a fixed
    // stack depth.
    gPendingCells = &pending;
    pending.push_back(std::move(ChildCell));
    while (!pending.empty()) {
        // The cell leaves the vector before it is destroyed, because destroying it pushes more
        // cells and may reallocate the vector under a live element.
        std::unique_ptr<TBlockCell> cell = std::move(pending.back());
        pending.pop_back();
        cell.reset();
    }
    // Cleared only after the list is empty, so later, unrelated blocks free their trees
    // themselves.
    gPendingCells = nullptr;
}

TSectionBase* TBlock::CreateClone(TSectionDocument* document) const {
    return new TBlock(SectionListOf(document), *this);
}

TSectionList* TBlock::Document() const { return SectionListOf(OwnerDocument); }

// Null without a document, so BoxValues.Set then stores without a pool.
TBoxValuesPool* TBlock::BoxValuesPool() const {
    TSectionList* doc = Document();
    return doc ? &doc->BoxValuesPool : nullptr;
}

void TBlock::CollapseMargins() {
    TMarginArray vertical{};
    bool topAuto = false, bottomAuto = false;
    // Only the vertical margins are converted here.
    ConvVertMargins(RawBoxValues, 400, EmBase, ExBase, vertical, topAuto, bottomAuto);
    FTopAuto = topAuto;
    BottomIsAuto = bottomAuto;
    int top = vertical[MarginTop];
    const int givenTop = top;
    // Absolute boxes do not collapse with anything; an auto top margin simply becomes 0.
    if (Positioning == posAbsolute) {
        if (topAuto) top = 0;
    } else if (FloatSide == ANone) {
        // Floats fall through both branches and keep their own top margin. The loop looks back for
        // the last section that is not an absolutely positioned block, since those are out of the
        // flow.
        TSectionBase* previous = nullptr;
        if (EnclosingCell)
            for (int i = EnclosingCell->Count() - 1; i >= 0 && !previous; --i) {
                TSectionBase* s = EnclosingCell->Section(i);
                auto* b = s->AsBlock();
                if (!b || b->Positioning != posAbsolute) previous = s;
            }
        auto* prev = previous ? previous->AsBlock() : nullptr;
        const bool floatingTable = prev && prev->FloatSide != ANone &&
                                   (dynamic_cast<TTableBlock*>(prev) || dynamic_cast<TTableAndCaptionBlock*>(prev));
        // An auto top margin after a floated table or table-with-caption block becomes 0.
        if (floatingTable && topAuto) {
            // Beside a floated table the paragraph space goes, and the
            // table keeps its own bottom margin.
            top = 0;
        } else if (prev) {
            {
                // The margins collapse: two non-negative ones give the larger, two negative ones
                // the more negative, and mixed signs give the sum. Top 20 and bottom 10 give 20,
                // -5 and -10 give -10, and 20 and -5 give 15.
                TMarginArray theirs{};
                bool ta = false, ba = false;
                ConvVertMargins(prev->RawBoxValues, 400, prev->EmBase, prev->ExBase, theirs, ta, ba);
                const int bottom = theirs[MarginBottom];
                if (top >= 0 && bottom >= 0)
                    top = std::max(top, bottom);
                else if (top < 0 && bottom < 0)
                    top = std::min(top, bottom);
                else
                    top = top + bottom;
                // The previous block's bottom margin is zeroed so the shared space is not counted
                // twice.
                prev->RawBoxValues.Set(MarginBottom, 0);
                prev->BottomIsAuto = false;
            }
        } else if (previous) {
            // The previous section is not a block, for example text. A ul or ol list with an auto
            // top then loses its top margin unless it sits inside an li.
            if (EnclosingCell->OwnerTag() != "li" && topAuto &&
                (TagAndClass().starts_with("ul.") || TagAndClass().starts_with("ol.")))
                top = 0;
        } else if (topAuto) {
            // The first section of a cell with an auto top margin starts flush.
            top = 0;
        } else if (const std::string_view ownerTag = EnclosingCell ? EnclosingCell->OwnerTag() : std::string_view();
                   ownerTag == "default" || ownerTag == "body") {
            // The first block in a body or default cell gives up as much as the owner's own top
            // margin, floored at 0; top 16 under an owner margin of 8 gives 8.
            int outer = 0;
            if (TBlock* owner = EnclosingCell->OwnerBlock) {
                TMarginArray m{};
                bool ta = false, ba = false;
                ConvVertMargins(owner->RawBoxValues, 400, owner->EmBase, owner->ExBase, m, ta, ba);
                outer = m[MarginTop];
            }
            top = std::max(0, top - outer);
        }
    }
    // Written back only when changed or auto, so an auto slot becomes a number for later layouts.
    if (top != givenTop || topAuto) RawBoxValues.Set(MarginTop, top);
    // An auto bottom margin is replaced by its converted value.
    if (bottomAuto) RawBoxValues.Set(MarginBottom, vertical[MarginBottom]);
}

// ---- layout

int TBlock::LayOutEmpty(int Y, int& MaxWidth, int& PosCounter) {
    // An empty layout has zero height at Y, occupies no document positions and returns 0.
    InnerTop = Y;
    FirstDocPos = PosCounter;
    Len = 0;
    FullHeight = PaintHeight = 0;
    PlacedY = Y;
    PaintTop = InnerBottom = PaintBottom = ContentBottomY = Y;
    MaxWidth = 0;
    return 0;
}

int TBlock::FindWidth(TCanvas* Canvas, int WidthArg, int, int AutoCount, TMarginArray& m) {
    int mn = 0, mx = 0;
    // The content's own min and max widths bound every width chosen below.
    ChildCell->MinMaxWidth(Canvas, mn, mx);
    int& width = m[Width];
    int& ml = m[MarginLeft];
    int& mr = m[MarginRight];
    // bp is the horizontal borders and padding, summed in 64 bits so extreme values cannot
    // overflow.
    const int64_t bp = int64_t{m[BorderLeftWidth]} + m[BorderRightWidth] + m[PaddingLeft] +
                       m[PaddingRight];
    // Fills the room left after borders, padding and margins. An absolute box instead shrinks to
    // fit between its min and max widths, limited by the room less its left offset. Neither case
    // goes below the content's min width.
    auto ruleW = [&] {
        const int64_t room = int64_t{WidthArg} - bp - ml - mr;
        if (Positioning == posAbsolute)
            width = std::max<int64_t>(mn, std::min<int64_t>(mx, room - PosLeft()));
        else
            width = static_cast<int>(std::max<int64_t>(mn, room));
    };
    // The cases read AutoCount as how many of the width and the two side margins are auto.
    switch (AutoCount) {
        case 0:
            // Nothing auto: a fixed width is only raised to the content's min width.
            width = std::max(mn, width);
            break;
        case 1:
            // The width alone is auto: it takes the room.
            if (width == AutoValue) {
                ruleW();
            } else {
                width = std::max(width, mn);
                // One margin is auto and takes what the fixed width leaves. A float's auto right
                // margin becomes 0 instead, so the float stays as narrow as its box.
                if (mr != AutoValue)
                    ml = SaturateY(std::max<int64_t>(0, int64_t{WidthArg} - bp - mr - width));
                else
                    mr = FloatSide == ANone ? SaturateY(std::max<int64_t>(0, int64_t{WidthArg} - bp - ml - width)) : 0;
            }
            break;
        case 2:
            // With an auto width, whichever margin is auto becomes 0 and the width takes the room.
            if (width == AutoValue) {
                (ml == AutoValue ? ml : mr) = 0;
                ruleW();
            } else {
                width = std::max(width, mn);
                // Both margins auto centre the box: a WidthArg of 600 with a width of 400 and no
                // borders gives 100 each side.
                ml = mr = SaturateY(std::max<int64_t>(0, int64_t{WidthArg} - width - bp) / 2);
            }
            break;
        default:
            // All three auto: the margins become 0 and the width fills the room.
            ml = mr = 0;
            ruleW();
            break;
    }
    // Any margin still auto after the cases counts as 0.
    if (ml == AutoValue) ml = 0;
    if (mr == AutoValue) mr = 0;
    return width;
}

int TBlock::DrawLogic(TCanvas* Canvas, int X, int Y, int OriginX, int OriginY, int WidthArg, int HeightArg,
                      int EnclosingHeight, IndentManager* IndentRef, int& MaxWidth, int& PosCounter) {
    TNestingGuard guard;
    // Remembered so Draw1 does not paint a layout that was cut short at the nesting cap.
    FLaidOutEmpty = guard.TooDeep();
    if (NotDisplayed || FLaidOutEmpty) return LayOutEmpty(Y, MaxWidth, PosCounter);
    TLayoutRunning running;

    // A fallback spanning 0 to WidthArg when the caller gives no indents. The cell's pointer to it
    // is cleared before return, since it dies with this frame.
    IndentManager fallback;
    if (!IndentRef) {
        fallback.Reset(0, WidthArg);
        fallback.CellWidth = WidthArg;
        IndentRef = &fallback;
    }
    IndentManager& indents = *IndentRef;

    InnerTop = Y;
    ClearSpace = 0;
    if (ClearSide != clrNone) {
        int cl = 0, cr = 0;
        indents.GetClearY(cl, cr);
        const int clearY = ClearSide == clLeft ? cl : ClearSide == clRight ? cr : std::max(cl, cr);
        // Clearance is the drop from Y to one above the chosen clear line, floored at 0: a clear
        // line at 120 with Y at 100 gives 19.
        ClearSpace = SaturateY(std::max<int64_t>(0, int64_t{clearY} - Y - 1));
    }
    FirstDocPos = PosCounter;
    MaxWidth = WidthArg;

    int autoCount = 0;
    // Slots that give no value leave what the last layout found.
    TMarginArray m = BoxValues;
    ConvMargArray(RawBoxValues, WidthArg, HeightArg, EmBase, ExBase, BorderStyle, autoCount, m);
    // Auto offsets count as 0.
    const int posTop = m[TopPos] == AutoValue ? 0 : m[TopPos];
    const int posLeft = m[LeftPos] == AutoValue ? 0 : m[LeftPos];
    SetPosition(posTop, posLeft);
    if (Positioning == posAbsolute) {
        // Where painting puts it (the origin given plus the offsets).
        X = SaturateY(int64_t{OriginX} + posLeft);
        Y = SaturateY(int64_t{posTop} + OriginY);
    }

    // FindWidth may rewrite the margins and width in m, so BoxValues is stored only after it.
    ContentWidth = FindWidth(Canvas, WidthArg, HeightArg, autoCount, m);
    BoxValues.Set(m, BoxValuesPool());
    const int ml = m[MarginLeft], mr = m[MarginRight], mt = m[MarginTop];
    const int bl = m[BorderLeftWidth], br = m[BorderRightWidth];
    const int bt = m[BorderTopWidth], bb = m[BorderBottomWidth];
    const int pl = m[PaddingLeft], pr = m[PaddingRight];
    const int pt = m[PaddingTop], pb = m[PaddingBottom];
    // The horizontal sum is kept in 64 bits, as are the other edge sums below, and clamped through
    // SaturateY.
    const int64_t horizontal = int64_t{ml} + mr + bl + br + pl + pr;
    // A percentage width is capped so the whole box fits in WidthArg: 100% inside 600 with
    // 20-pixel margins each side gives 560.
    if (const TPropValue& given = RawBoxValues.Shared()[Width];
        IsString(given) && PropString(given).find('%') != std::string::npos)
        ContentWidth = SaturateY(std::min<int64_t>(ContentWidth, WidthArg - horizontal));
    ContentWidth = std::max(0, ContentWidth);

    ChildCell->IndentRef = IndentRef;
    // Absolute boxes are never treated as floats, whatever their float side.
    const bool floating = FloatSide != ANone && Positioning != posAbsolute;
    const int64_t outerWidth = horizontal + ContentWidth;
    const int64_t leftLimit = X, rightLimit = int64_t{X} + WidthArg;
    int scrollWidth = 0;
    const int cellX = X;
    int outerLeft = X;  // a floated block's left outer edge
    // Saved here and restored after the float is recorded.
    const int floatTopBefore = indents.NextFloatTop;
    {
        TIndentScope scope(indents, this);
        // Seen from here the indents hold only the floats beside this block.
        auto roomLeft = [&](int y) { return std::max<int64_t>(leftLimit, indents.LeftIndent(y)); };
        auto roomRight = [&](int y) { return int64_t{indents.RightSideWithin(y, SaturateY(rightLimit))}; };
        if (floating) {
            // Like a floated picture: down to where a float beside it ends,
            // as far as it must to fit, and never above a float before it;
            // with no such place it stands below them and overflows. The
            // drop counts as clearance, so painting follows.
            int top = std::max(SaturateY(int64_t{Y} + ClearSpace), indents.NextFloatTop);
            // Steps down to each place where the room widens until the box fits. The loop stops
            // when GetNextWiderY does not move past top, so a box wider than any room ends there
            // and overflows.
            while (roomRight(top) - roomLeft(top) < outerWidth) {
                const int wider = indents.GetNextWiderY(top);
                if (wider <= top) break;
                top = wider;
            }
            // The float's whole drop, wait for space included, becomes ClearSpace, which DrawBlock
            // adds to the border top.
            ClearSpace = SaturateY(int64_t{top} - Y);
        }
        const int clearTop = SaturateY(int64_t{Y} + ClearSpace);
        // A negative top margin raises the paint top above the clear line; a positive one does not
        // lower it.
        PaintTop = SaturateY(int64_t{clearTop} + std::min(0, mt));
        if (FloatSide == ALeft) {
            // A left float's outer edge sits at the left indent at its top; ContentIndent is taken
            // relative to the cell's X.
            outerLeft = SaturateY(roomLeft(clearTop));
            ContentIndent = SaturateY(int64_t{outerLeft} + ml + pl + bl - X);
        } else if (FloatSide == ARight) {
            // Too wide for its room it overflows to the right, where the
            // scroll bar reaches, rather than out past the left edge.
            outerLeft = SaturateY(std::max(roomLeft(clearTop), roomRight(clearTop) - outerWidth));
            ContentIndent = SaturateY(int64_t{outerLeft} + ml + pl + bl - X);
        } else {
            // In-flow blocks indent by margin, padding and border alone; the floats beside them
            // are handled through the indents.
            ContentIndent = SaturateY(int64_t{ml} + pl + bl);
        }
        X = SaturateY(int64_t{X} + ContentIndent);
        if (IsListBlock) {
            // Room for the bullets, however narrow the margins.
            const int least = SaturateY(int64_t{indents.LeftIndent(clearTop)} + 35);
            // For example, a left indent of 0 and an X of 20 give a least X of 35, so the content
            // moves 15 right and narrows by 15.
            if (X < least) {
                const int d = least - X;
                ContentIndent += d;
                ContentWidth = std::max(0, ContentWidth - d);
                X = least;
            }
        }
        // Content starts below the top margin, border and padding.
        PlacedY = SaturateY(int64_t{clearTop} + mt + bt + pt);
        scope.SetLeft(X, PlacedY);
        scope.SetRight(SaturateY(int64_t{X} + ContentWidth), PlacedY);
        ContentLeft() = X;

        const int height = m[Height];
        // The child's enclosing height is the block's own height if set, else the caller's
        // HeightArg, else EnclosingHeight.
        const int enclosing = height > 0 ? height : HeightArg > 0 ? HeightArg : EnclosingHeight;
        switch (Positioning) {
            case posStatic:
                ChildCell->DoLogicX(Canvas, X, PlacedY, OriginX, OriginY, ContentWidth, height, enclosing,
                                    scrollWidth, PosCounter);
                break;
            case posRelative: {
                // Absolutely positioned content is placed from the inner
                // border edge, where painting puts its origin too.
                const int y = SaturateY(int64_t{PlacedY} + posTop);
                // Relative content is laid out shifted down by its offset. The origin is moved up
                // by the top padding, so it sits at the inner border edge.
                ChildCell->DoLogicX(Canvas, X, y, OriginX, SaturateY(int64_t{y} - pt), ContentWidth, height, enclosing,
                                    scrollWidth, PosCounter);
                break;
            }
            case posAbsolute:
                // Absolute content gets an origin at its own inner border edge, the given origin
                // plus offsets, margin and border.
                ChildCell->DoLogicX(Canvas, X, PlacedY, SaturateY(int64_t{OriginX} + posLeft + ml + bl),
                                    SaturateY(int64_t{OriginY} + posTop + mt + bt), ContentWidth, height, enclosing,
                                    scrollWidth, PosCounter);
                break;
        }
        // Len is how many document positions the child cell consumed.
        Len = PosCounter - FirstDocPos;
        // An empty box still reaches across its own width.
        int64_t maxWidth = horizontal + std::max(scrollWidth, ContentWidth);
        // A positioned box reaches further by its left offset, less its right margin.
        if (Positioning != posStatic) maxWidth += int64_t{posLeft} - mr;
        // A float beside others reaches as far as its offset takes it.
        if (floating) maxWidth += std::max(0, outerLeft - cellX);
        MaxWidth = SaturateY(std::max<int64_t>(0, maxWidth));

        int contentBottom = ChildCell->InnerBottom;
        // A relative box's offset is taken back out, so the content bottom, and the following
        // flow, stay where unshifted content would end.
        if (Positioning == posRelative) contentBottom = SaturateY(int64_t{contentBottom} - posTop);
        ContentBottomY = std::max(PlacedY, contentBottom);
        // An explicit height longer than the content extends the box; a shorter one does not clip
        // it.
        if (height > ContentBottomY - PlacedY) ContentBottomY = SaturateY(int64_t{PlacedY} + height);
        // InnerBottom includes the bottom margin and drives the next section's Y. PaintBottom
        // stops at the border and also covers content that paints past the cell's inner bottom.
        InnerBottom = SaturateY(int64_t{ContentBottomY} + pb + bb + m[MarginBottom]);
        PaintBottom = SaturateY(int64_t{std::max(ContentBottomY, ChildCell->PaintBottom)} + pb + bb);
        FullHeight = SaturateY(int64_t{InnerBottom} - Y);
    }  // this block's indent records go, its owner comes back

    // A picture that cannot be had is given up for good.
    if (BackgroundImage() && !BackgroundImage()->Prepare(Canvas)) FRare->BackgroundImage.reset();

    int result = FullHeight;
    // Floats and absolute boxes take no vertical space in the flow: FullHeight and the returned
    // height become 0, and an absolute box also paints no height.
    if (FloatSide != ANone || Positioning == posAbsolute) {
        PaintHeight = Positioning == posAbsolute ? 0 : FullHeight;
        // Recorded from where it stands; the floats inside it are its own
        // and do not hold later floats down.
        const int top = SaturateY(int64_t{Y} + ClearSpace);
        // The float's record starts at its placed top, after its drop, and reaches its paint
        // bottom.
        const int floatHeight = SaturateY(int64_t{PaintBottom} - top);
        indents.NextFloatTop = floatTopBefore;
        // A left float records its right edge (content end plus right padding, border and margin);
        // a right float records its outer width.
        if (FloatSide == ALeft)
            indents.UpdateBlock(top, SaturateY(int64_t{X} + ContentWidth + mr + pr + br), floatHeight, ALeft);
        else if (FloatSide == ARight)
            indents.UpdateBlock(top, SaturateY(outerWidth), floatHeight, ARight);
        FullHeight = 0;
        result = 0;
    } else {
        // An in-flow block's paint height also covers images or floats from the indents that reach
        // below it.
        PaintHeight = std::max(FullHeight, SaturateY(int64_t{indents.ImageBottom()} - Y));
    }
    if (IndentRef == &fallback) ChildCell->IndentRef = nullptr;
    // Made anew each time: the reader may have added sections since, and a
    // section that failed its layout may be gone.
    DrawSort();
    return result;
}

void TBlock::DrawSort() {
    // The reach tables are now stale; the next paint rebuilds them through KnowReach.
    FReachKnown = false;
    const int n = ChildCell->Count();
    FPaintCount = n;
    // Mostly the sections' own order, which needs no list.
    bool sorted = true;
    // Checks that the z-indices never decrease. When they don't, the z-order list is dropped and
    // paint walks the cell's own order.
    for (int i = 1; i < n && sorted; ++i) sorted = ChildCell->Section(i - 1)->ZIndex <= ChildCell->Section(i)->ZIndex;
    if (sorted) {
        if (FRare) FRare->ZOrder.reset();
        return;
    }
    // The list is reused across layouts, so it is cleared and refilled.
    auto& order = Rare().ZOrder;
    if (!order) order = std::make_unique<std::vector<TSectionBase*>>();
    order->clear();
    order->reserve(static_cast<size_t>(n));
    // z-indices 0, -10, 10, 0 sort to -10, 0, 0, 10, with the two zeros kept in their document
    // order by the stable sort.
    for (int i = 0; i < n; ++i) order->push_back(ChildCell->Section(i));
    // Negative keys, then document order, then positive keys.
    std::stable_sort(order->begin(), order->end(),
                     [](const TSectionBase* a, const TSectionBase* b) { return a->ZIndex < b->ZIndex; });
}

// Found at the first paint after a layout rather than in every layout: a
// layout alone need not pay for it.
void TBlock::KnowReach() const {
    // Child blocks are resolved first, so FHoldsPositioned rises through every ancestor of any
    // positioned block.
    if (FReachKnown) return;
    FReachKnown = true;
    FHoldsPositioned = false;
    const int n = PaintCount();
    for (int i = 0; i < n; ++i)
        if (auto* b = PaintSection(i)->AsBlock()) {
            b->KnowReach();
            if (b->Positioning != posStatic || b->FHoldsPositioned) FHoldsPositioned = true;
        }
    // A short list is simply walked.
    if (n < 16) {
        // Below 16 sections the whole list is walked, and any old table is dropped.
        if (FRare) FRare->Reach.reset();
        return;
    }
    auto& reach = Rare().Reach;
    if (!reach) reach = std::make_unique<TReach>();
    std::vector<int64_t>& bottoms = reach->Bottoms;
    std::vector<int64_t>& tops = reach->Tops;
    bottoms.resize(static_cast<size_t>(n));
    tops.resize(static_cast<size_t>(n));
    // Each section's reach is found once: the tops are made least from the
    // end afterwards.
    int64_t bottom = INT64_MIN;
    // bottoms[i] is the greatest bottom among sections 0..i. A section with an unknown reach
    // counts as INT64_MAX, so it and everything after it are never skipped as lying above the
    // rows.
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        int64_t top, end;
        const bool known = PaintReach(PaintSection(static_cast<int>(i)), top, end);
        bottom = std::max(bottom, known ? end : INT64_MAX);
        bottoms[i] = bottom;
        // An unknown top counts as INT64_MIN, so after the suffix minimum below, nothing up to
        // that section is skipped as lying below the rows.
        tops[i] = known ? top : INT64_MIN;
    }
    // tops[i] becomes the least top among sections i..n-1, so both tables never decrease: tops 0,
    // 50, 30 become 0, 30, 30. n is at least 16 here, so n-1 is valid.
    for (size_t i = static_cast<size_t>(n) - 1; i-- > 0;) tops[i] = std::min(tops[i], tops[i + 1]);
}

bool TBlock::PaintReach(const TSectionBase* s, int64_t& top, int64_t& bottom) {
    if (auto* b = s->AsBlock()) {
        // Positioned blocks, floats and blocks holding positioned content paint away from their
        // flow place, so their reach counts as unknown.
        if (b->Positioning != posStatic || b->FloatSide != ANone || b->FHoldsPositioned) return false;
        // What the page-break rules of its Draw1 read, too.
        top = std::min({b->PaintTop, b->ChildCell->PaintTop, b->InnerTop,
                        SaturateY(int64_t{b->InnerTop} + std::min(0, b->BoxValues[MarginTop]))});
        // The bottom is the furthest of the block's paint bottom, its cell's paint bottom and its
        // laid-out end.
        bottom = std::max({b->PaintBottom, b->ChildCell->PaintBottom, SaturateY(int64_t{b->InnerTop} + b->FullHeight)});
        // A list item's reach widens by BulletReach around its bullet, matching the range in which
        // TBlockLI::Draw1 paints it.
        if (auto* item = b->AsListItem()) {
            // Its bullet is painted when near the rows.
            top = std::min<int64_t>(top, int64_t{item->BulletY} - BulletReach - 1);
            bottom = std::max<int64_t>(bottom, int64_t{item->BulletY} + BulletReach);
        }
        return true;
    }
    if (s->AsText()) {
        top = s->PaintTop;
        bottom = s->PaintBottom;
        return true;
    }
    // Other section kinds count as unknown and are therefore always drawn.
    return false;
}

// ---- painting

// A block in the flow paints its box and its content inside its paint
// extent, so one wholly above or below the rows being painted has nothing to
// paint there: a page of a long document then costs its own blocks, not the
// whole document. Positioned content paints away from its place in the flow,
// so a block holding any is always walked.
bool TBlock::WhollyOutside(const TRect& ARect) const {
    KnowReach();
    if (Positioning != posStatic || FloatSide != ANone || FHoldsPositioned) return false;
    const TSectionList* doc = Document();
    const int64_t scrollY = doc ? doc->ScrollY : 0;
    // Extents are in document coordinates, and subtracting the scroll puts them in the window
    // coordinates of ARect.
    const int64_t top = int64_t{std::min(PaintTop, ChildCell->PaintTop)} - scrollY;
    const int64_t bottom = int64_t{std::max(PaintBottom, ChildCell->PaintBottom)} - scrollY;
    // Outside when the bottom is above the rows' top or the top is at or below their bottom;
    // touching the top row still paints.
    return bottom < ARect.Top || top >= ARect.Bottom;
}

int TBlock::Draw1(TCanvas* Canvas, const TRect& ARect, IndentManager* IndentRef, int X, int OriginX, int OriginY) {
    TNestingGuard guard;
    // An undisplayed block returns 0, while the other early returns give its bottom so the
    // caller's flow continues.
    if (NotDisplayed) return 0;
    const int result = SaturateY(int64_t{InnerTop} + FullHeight);
    if (guard.TooDeep() || FLaidOutEmpty) return result;
    TSectionList* doc = Document();
    if (doc && doc->Printing && Positioning != posAbsolute) {
        // pageTop is the page's top in document coordinates.
        const int64_t pageTop = int64_t{ARect.Top} + doc->ScrollY;
        const int marginTop = SaturateY(int64_t{InnerTop} + BoxValues[MarginTop]);
        const int pageHeight = ARect.Bottom - ARect.Top;
        // Content painted after this block leaves the page end it set.
        auto lowerPage = [doc](int y) {
            // The page end is only ever lowered, and the flag records that it was.
            if (y < doc->PageBottomY) {
                doc->PageBottomY = y;
                doc->PageBottomLowered = true;
            }
        };
        // A break above a block that is not first on the page ends the page at its top margin and
        // paints nothing of it on this page.
        if (PageBreakAbove && !doc->PageStillEmpty && pageTop < marginTop) {
            lowerPage(marginTop);
            return result;
        }
        // Inside-break avoidance applies when the block starts below the page top, crosses the
        // page end, and would fit on one page. For example, a 300-high block on 1000-high pages
        // ends the page at its top margin.
        if (AvoidBreakInside && InnerTop > pageTop && doc->PageBottomY < int64_t{InnerTop} + PaintHeight &&
            int64_t{PaintHeight} - BoxValues[MarginTop] < pageHeight) {
            lowerPage(marginTop);
            return result;
        }
        // A break below still paints the block and ends the page at its bottom.
        if (PageBreakBelow && pageTop < result) lowerPage(result);
    }
    // A hidden block still returns its bottom, so it keeps its space in the flow.
    if (Visibility == viHidden) return result;
    if (WhollyOutside(ARect)) return result;
    int y = InnerTop;
    // A relative block paints shifted from its flow place, and an absolute one from the origin
    // plus its offsets.
    if (Positioning == posRelative) {
        y = SaturateY(int64_t{y} + PosTop());
        X = SaturateY(int64_t{X} + PosLeft());
    } else if (Positioning == posAbsolute) {
        y = SaturateY(int64_t{OriginY} + PosTop());
        X = SaturateY(int64_t{OriginX} + PosLeft());
    }
    DrawBlock(Canvas, ARect, IndentRef, X, y, OriginX, OriginY);
    return result;
}

void TBlock::DrawBlock(TCanvas* Canvas, const TRect& ARect, IndentManager* IndentRef, int X, int Y, int XRef,
                       int YRef) {
    TSectionList* doc = Document();
    const int scrollY = doc ? doc->ScrollY : 0;
    const int ml = BoxValues[MarginLeft];
    // A float is laid out away from the cell's left, so its outer edge is found from ContentIndent
    // instead of taken from X.
    const int64_t b = FloatSide == ANone ? X
                                         : int64_t{X} + ContentIndent - ml - BoxValues[PaddingLeft] -
                                               BoxValues[BorderLeftWidth];
    // Kept in document coordinates: the title hit test gets document Y.
    TRect border;
    border.Left = SaturateY(b + ml);
    border.Right = SaturateY(int64_t{border.Left} + BoxValues[BorderLeftWidth] + BoxValues[PaddingLeft] +
                             ContentWidth + BoxValues[PaddingRight] + BoxValues[BorderRightWidth]);
    border.Top = SaturateY(int64_t{Y} + ClearSpace + BoxValues[MarginTop]);
    // A float's box ends at its paint bottom, a relative box's bottom shifts by its offset, and an
    // in-flow box ends at its inner bottom less the bottom margin.
    if (FloatSide != ANone)
        border.Bottom = PaintBottom;
    else if (Positioning == posRelative)
        border.Bottom = SaturateY(int64_t{InnerBottom} + PosTop() - BoxValues[MarginBottom]);
    else
        border.Bottom = SaturateY(int64_t{InnerBottom} - BoxValues[MarginBottom]);
    BorderRect = border;
    TRect outer = border;
    // Only the painted rectangle is moved into window coordinates; BorderRect stays in document
    // coordinates.
    outer.Top = SaturateY(int64_t{outer.Top} - scrollY);
    outer.Bottom = SaturateY(int64_t{outer.Bottom} - scrollY);
    const TRect inner{outer.Left + BoxValues[BorderLeftWidth], outer.Top + BoxValues[BorderTopWidth],
                      outer.Right - BoxValues[BorderRightWidth], outer.Bottom - BoxValues[BorderBottomWidth]};
    // The box is painted only when it meets the rows being painted, and never while the document
    // is only counting.
    if (outer.Left < ARect.Right && outer.Right > ARect.Left && outer.Top < ARect.Bottom && outer.Bottom > ARect.Top &&
        !(doc && doc->CountingOnly))
        PaintBox(Canvas, ARect, outer, inner);

    // The cell's own indents win over the caller's, and the current owner is set to this block
    // while its content paints.
    IndentManager* indents = ChildCell->IndentRef ? ChildCell->IndentRef : IndentRef;
    TObject* savedOwner = indents ? indents->CurrentOwner : nullptr;
    if (indents) indents->CurrentOwner = this;
    // The owner is put back on every exit, exceptions included.
    struct TRestoreOwner {
        IndentManager* m;
        TObject* owner;
        ~TRestoreOwner() {
            if (m) m->CurrentOwner = owner;
        }
    } restore{indents, savedOwner};
    // In-flow content keeps the caller's origin, while positioned content gets an origin at this
    // block's inner border edge.
    if (Positioning == posStatic)
        DrawTheList(Canvas, ARect, indents, X, XRef, YRef);
    else
        // Absolutely positioned content is placed from the inner border
        // edge, as it was laid out.
        DrawTheList(Canvas, ARect, indents, X, SaturateY(b + ml + BoxValues[BorderLeftWidth]),
                    SaturateY(int64_t{Y} + ClearSpace + BoxValues[MarginTop] + BoxValues[BorderTopWidth]));
}

void TBlock::DrawTheList(TCanvas* Canvas, const TRect& ARect, IndentManager* IndentRef, int X, int XRef,
                         int YRef) {
    const int x = SaturateY(int64_t{X} + ContentIndent);
    // Sections wholly above or below the rows paint nothing there and change
    // nothing (see PaintReach): only those between are drawn.
    KnowReach();
    size_t first = 0, last = static_cast<size_t>(PaintCount());
    const TReach* reach = FRare ? FRare->Reach.get() : nullptr;
    // The table is used only when its size matches the current paint count, so a stale table falls
    // back to walking every section.
    if (reach && reach->Bottoms.size() == last && reach->Tops.size() == last) {
        const std::vector<int64_t>& bottoms = reach->Bottoms;
        const std::vector<int64_t>& tops = reach->Tops;
        const TSectionList* doc = Document();
        const int64_t scrollY = doc ? doc->ScrollY : 0;
        const int64_t top = int64_t{ARect.Top} + scrollY, bottom = int64_t{ARect.Bottom} + scrollY;
        // first is the first section whose running bottom reaches the rows' top, and last the
        // first whose least top is at or below their bottom. Both tables never decrease, which
        // lets partition_point search them. For example, bottoms 100, 250, 400 and tops 0, 100,
        // 260 with rows 200 to 300 give first 1 and last 3.
        first = static_cast<size_t>(std::partition_point(bottoms.begin(), bottoms.end(),
                                                         [&](int64_t b) { return b < top; }) -
                                    bottoms.begin());
        last = static_cast<size_t>(
            std::partition_point(tops.begin(), tops.end(), [&](int64_t t) { return t < bottom; }) - tops.begin());
    }
    for (size_t i = first; i < last; ++i) PaintSection(static_cast<int>(i))->Draw1(Canvas, ARect, IndentRef, x, XRef, YRef);
}

#ifndef _WIN32
// Off Windows, box and border painting do nothing, so layout and queries still build and run.
void TBlock::PaintBox(TCanvas*, const TRect&, const TRect&, const TRect&) {}
void TBlock::DrawBlockBorder(TCanvas*, const TRect&, const TRect&) {}
#endif

// ---- queries

guResultType TBlock::GetURL(TCanvas* Canvas, int X, int Y, TUrlTarget*& TargetOut,
                            TImageFormControlObj*& ControlOut, std::string& TitleOut) {
    TargetOut = nullptr;
    ControlOut = nullptr;
    TNestingGuard guard;
    // Hidden blocks, or those past the nesting cap, answer nothing, with the outputs already
    // cleared.
    if (!Answers() || guard.TooDeep()) return 0;
    guResultType result = 0;
    const std::string* title = FRare ? FRare->Title.get() : nullptr;
    // The title hit test uses BorderRect in document coordinates, as DrawBlock stored it.
    if (title && X >= BorderRect.Left && X < BorderRect.Right && Y >= BorderRect.Top &&
        Y < BorderRect.Bottom) {
        TitleOut = *title;
        result = guTitle;
    }
    // The child's result flags are OR'd in, and TitleOut is passed on to it.
    return result | ChildCell->GetURL(Canvas, X, Y, TargetOut, ControlOut, TitleOut);
}

bool TBlock::PtInObject(int X, int Y, TObject*& Obj, int& HitX, int& HitY) {
    Obj = nullptr;
    TNestingGuard guard;
    if (!Answers() || guard.TooDeep()) return false;
    // Sections are tried in reverse paint order, so the one painted on top answers first. Those
    // whose paint extent does not hold Y are skipped.
    for (int i = PaintCount() - 1; i >= 0; --i)
        if (TSectionBase* s = PaintSection(i);
            s->PaintTop <= Y && Y < s->PaintBottom && s->PtInObject(X, Y, Obj, HitX, HitY))
            return true;
    return false;
}

int TBlock::FindCursor(TCanvas* Canvas, int X, int Y, int& CaretX, int& CaretY, int& CaretHeight,
                       bool& InsideText) {
    TNestingGuard guard;
    if (!Answers() || guard.TooDeep()) return -1;
    // The first section whose extent holds Y and that returns a position of 0 or more decides.
    for (int i = PaintCount() - 1; i >= 0; --i)
        if (TSectionBase* s = PaintSection(i); s->PaintTop <= Y && Y < s->PaintBottom) {
            const int r = s->FindCursor(Canvas, X, Y, CaretX, CaretY, CaretHeight, InsideText);
            if (r >= 0) return r;
        }
    return -1;
}

int TBlock::FindString(int from, const std::wstring& SearchText, bool CaseSensitive) {
    TNestingGuard guard;
    // These delegating queries all answer -1, false or nothing past the nesting cap or when the
    // block does not answer.
    return Answers() && !guard.TooDeep() ? ChildCell->FindString(from, SearchText, CaseSensitive) : -1;
}

int TBlock::FindStringR(int from, const std::wstring& SearchText, bool CaseSensitive) {
    TNestingGuard guard;
    return Answers() && !guard.TooDeep() ? ChildCell->FindStringR(from, SearchText, CaseSensitive) : -1;
}

int TBlock::FindSourcePos(int DocPos) {
    TNestingGuard guard;
    return Answers() && !guard.TooDeep() ? ChildCell->FindSourcePos(DocPos) : -1;
}

int TBlock::FindDocPos(int SourcePos, bool Prev) {
    TNestingGuard guard;
    return Answers() && !guard.TooDeep() ? ChildCell->FindDocPos(SourcePos, Prev) : -1;
}

void TBlock::AddDocPosSections(std::vector<TDocPosSection>& out) {
    TNestingGuard guard;
    if (Answers() && !guard.TooDeep()) ChildCell->AddDocPosSections(out);
}

bool TBlock::CursorToXY(TCanvas* Canvas, int Cursor, int& X, int& Y) {
    TNestingGuard guard;
    return Answers() && !guard.TooDeep() && ChildCell->CursorToXY(Canvas, Cursor, X, Y);
}

bool TBlock::GetChAtPos(int Pos, wchar_t& Ch, TObject*& Obj) {
    TNestingGuard guard;
    return Answers() && !guard.TooDeep() && ChildCell->GetChAtPos(Pos, Ch, Obj);
}

void TBlock::AddSectionsToList() {
    TNestingGuard guard;
    if (Answers() && !guard.TooDeep()) ChildCell->AddSectionsToList();
}

void TBlock::CopyToClipboard() {
    TNestingGuard guard;
    if (!Answers() || guard.TooDeep()) return;
    ChildCell->CopyToClipboard();
    TSectionList* doc = Document();
    // A p block whose content ends before the selection's end adds an empty line to the copy,
    // separating paragraphs.
    if (doc && doc->CB && TagAndClass().starts_with("p.") &&
        int64_t{ChildCell->FirstDocPos} + ChildCell->Len < doc->SelEndPos)
        doc->CB->AddTextCR(L"", 0);
}

void TBlock::MinMaxWidth(TCanvas* Canvas, int& Min, int& Max) {
    Min = Max = 0;
    TNestingGuard guard;
    if (NotDisplayed || guard.TooDeep()) return;
    TSectionList* doc = Document();
    // Results are reused only within one layout cycle while a layout runs, since the content
    // cannot change then.
    const bool remember = gLayoutsRunning > 0 && doc;
    if (remember && FMinMaxCycle == doc->LayoutCycle) {
        Min = FMin;
        Max = FMax;
        return;
    }
    ChildCell->MinMaxWidth(Canvas, Min, Max);
    TMarginArray m{};
    int autoCount = 0;
    // Auto values count as 0.
    ConvMargArray(RawBoxValues, 0, 400, EmBase, ExBase, BorderStyle, autoCount, m);
    auto given = [&](PropIndices p) { return m[p] == AutoValue ? 0 : m[p]; };
    const int width = given(Width);
    const int64_t sides = int64_t{given(MarginLeft)} + m[PaddingLeft] + m[BorderLeftWidth] + given(MarginRight) +
                          m[PaddingRight] + m[BorderRightWidth];
    // The minimum adds the sides to the larger of the content's minimum and the given width.
    const int mn = SaturateY(sides + std::max(Min, width));
    // A fixed width makes the max equal the min: sides 20, content min 100 and width 300 give 320
    // for both. With no width and a content max of 500, the results are min 120 and max 520.
    Max = width < 1 ? SaturateY(sides + std::max(Max, width)) : mn;
    Min = mn;
    if (remember) {
        FMinMaxCycle = doc->LayoutCycle;
        FMin = Min;
        FMax = Max;
    }
}

void TBlock::FormTree(const std::string& indent, std::string& tree) {
    TNestingGuard guard;
    if (guard.TooDeep()) return;
    TMarginArray m{};
    bool ta = false, ba = false;
    ConvVertMargins(RawBoxValues, 400, EmBase, ExBase, m, ta, ba);
    // One line per block with its name and its top and bottom margins, nested three spaces per
    // level.
    tree += indent + TagAndClass() + "  " + std::to_string(m[MarginTop]) + "  " + std::to_string(m[MarginBottom]) +
            "\r\n";
    ChildCell->FormTree(indent + "   ", tree);
}

// ---- rules

THRBlock::THRBlock(TSectionList* OwnerDocument, const THRBlock& source)
    : TBlock(OwnerDocument, source), RuleJustify(source.RuleJustify) {}

TSectionBase* THRBlock::CreateClone(TSectionDocument* document) const {
    return new THRBlock(SectionListOf(document), *this);
}

// The first horizontal line among the cell's sections, or null.
THorzLine* THRBlock::HRule() const {
    for (int i = 0; i < ChildCell->Count(); ++i)
        if (auto* rule = dynamic_cast<THorzLine*>(ChildCell->Section(i))) return rule;
    return nullptr;
}

int THRBlock::FindWidth(TCanvas*, int WidthArg, int, int, TMarginArray& m) {
    // An absolute rule is always left-justified.
    if (Positioning == posAbsolute) RuleJustify = Left;
    int& ml = m[MarginLeft];
    int& mr = m[MarginRight];
    if (ml == AutoValue) ml = 0;
    if (mr == AutoValue) mr = 0;
    const int room = SaturateY(int64_t{WidthArg} - ml - mr - m[BorderLeftWidth] -
                               m[BorderRightWidth] - m[PaddingLeft] - m[PaddingRight]);
    int& width = m[Width];
    // A missing width fills the room but is never under 15, and a given width is capped at the
    // room.
    width = width < 1 ? std::max(15, room) : std::min(width, room);
    const int64_t free = std::max(0, room - width);
    // The free room moves the rule right through its left margin: 600 of room and a width of 200,
    // centred, add 200.
    if (RuleJustify == Centered)
        ml = SaturateY(ml + free / 2);
    else if (RuleJustify == Right)
        ml = SaturateY(ml + free);
    TSectionList* doc = Document();
    // A positive height becomes the rule's thickness unless the document's PrintCopyFlag is set.
    if (THorzLine* rule = HRule(); rule && !(doc && doc->PrintCopyFlag) && m[Height] > 0)
        rule->RuleThickness = m[Height];
    return width;
}

// ---- list items

std::wstring BulletText(ListBulletType kind, int itemNumber) {
    static const wchar_t* const kRoman[] = {L"i",    L"ii",   L"iii", L"iv",  L"v",    L"vi",  L"vii",
                                            L"viii", L"ix",   L"x",   L"xi",  L"xii",  L"xiii", L"xiv",
                                            L"xv",   L"xvi",  L"xvii", L"xviii", L"xix", L"xx"};
    std::wstring text;
    switch (kind) {
        case lbLowerAlpha:
        case lbUpperAlpha:
            // Letters are clamped to the alphabet's range: item 0 gives "a." and item 27 gives
            // "z.".
            text = static_cast<wchar_t>((kind == lbLowerAlpha ? L'a' : L'A') + std::clamp(itemNumber - 1, 0, 25));
            break;
        case lbLowerRoman:
        case lbUpperRoman:
            // Roman numerals are clamped to 1..20, so item 25 gives "xx.".
            text = kRoman[std::clamp(itemNumber, 1, 20) - 1];
            // Every table entry is lowercase ASCII, so shifting by 'A' - 'a' uppercases it.
            if (kind == lbUpperRoman)
                for (wchar_t& c : text) c = static_cast<wchar_t>(c - L'a' + L'A');
            break;
        case lbDecimal:
            text = std::to_wstring(itemNumber);
            break;
        default:
            // Other kinds give an empty string, without the dot.
            return {};
    }
    text += L'.';
    // The text is cut to 7 characters: item 12345678 gives "12345678.", cut to "1234567".
    if (text.size() > 7) text.resize(7);
    return text;
}

TBlockLI::TBlockLI(TSectionList* OwnerDocument, TProperties& prop, TCellBasic* EnclosingCell, Symb Sy, bool plain,
                   char indexType, int listNumber, int listLevel, TAttributeList* attributes)
    : TBlock(OwnerDocument, prop, EnclosingCell, attributes) {
    switch (Sy) {
        case OLSy:
            ListKind = Ordered;
            // OL's type letter picks the numbering, and any other letter gives decimal.
            BulletKind = indexType == 'A'   ? lbUpperAlpha
                         : indexType == 'I' ? lbUpperRoman
                         : indexType == 'a' ? lbLowerAlpha
                         : indexType == 'i' ? lbLowerRoman
                                            : lbDecimal;
            break;
        case ULSy:
        case DirSy:
        case MenuSy: {
            ListKind = Unordered;
            static const ListBulletType kByLevel[] = {lbSquare, lbDisc, lbCircle};
            // Nested unordered lists cycle through square, disc and circle; the double modulo
            // keeps negative levels in range, so level -1 gives circle.
            BulletKind = plain ? lbNone : kByLevel[((listLevel % 3) + 3) % 3];
            break;
        }
        case DLSy:
            ListKind = Definition;
            break;
        default: {
            // An item outside any list gets a disc, and a left margin of 16 when its own is 0 or
            // not set.
            ListKind = liAlone;
            BulletKind = lbDisc;
            const TPropValue& ml = RawBoxValues[MarginLeft];
            if (IsInt(ml) && (std::get<int>(ml) == 0 || std::get<int>(ml) == NotSetValue))
                RawBoxValues.Set(MarginLeft, 16);
            break;
        }
    }
    ItemNumber = listNumber;
    // "blank", the lists' default, leaves the bullet of the list's kind.
    if (const ListBulletType given = prop.GetListStyleType(); given != lbBlank) BulletKind = given;
    const TResolvedFont& font = prop.GetResolvedFont();
    BulletFont = FontDescOf(font);
    BulletColor = font.Info.TextColor;
    if (const std::string image = prop.GetListStyleImage(); !image.empty())
        BulletImage = std::make_unique<TImageObj>(OwnerDocument, image);
}

TBlockLI::TBlockLI(TSectionList* OwnerDocument, const TBlockLI& source)
    : TBlock(OwnerDocument, source),
      ListKind(source.ListKind),
      BulletKind(source.BulletKind),
      ItemNumber(source.ItemNumber),
      BulletColor(source.BulletColor),
      BulletFont(source.BulletFont) {
    if (source.BulletImage) BulletImage = std::make_unique<TImageObj>(OwnerDocument, *source.BulletImage);
}

TBlockLI::~TBlockLI() = default;

TSectionBase* TBlockLI::CreateClone(TSectionDocument* document) const {
    return new TBlockLI(SectionListOf(document), *this);
}

int TBlockLI::DrawLogic(TCanvas* Canvas, int X, int Y, int OriginX, int OriginY, int WidthArg, int HeightArg,
                        int EnclosingHeight, IndentManager* IndentRef, int& MaxWidth, int& PosCounter) {
    // The bullet picture is laid out first, and only when the document shows images.
    if (TSectionList* doc = Document(); BulletImage && doc && doc->DisplayImages) {
        BulletImage->DrawLogic(doc, Canvas, nullptr, 0, 0);
        // A picture that cannot be had leaves the list's own bullet.
        if (BulletImage->IsErrorPicture()) BulletImage.reset();
    }
    // BulletY is reset so an item whose layout finds no first baseline paints no bullet, as Draw1
    // skips values of 0 or less.
    BulletY = 0;
    TBaselineTarget target(Document(), &BulletY);
    return TBlock::DrawLogic(Canvas, X, Y, OriginX, OriginY, WidthArg, HeightArg, EnclosingHeight, IndentRef,
                             MaxWidth, PosCounter);
}

int TBlockLI::Draw1(TCanvas* Canvas, const TRect& ARect, IndentManager* IndentRef, int X, int OriginX,
                    int OriginY) {
    // The box and content paint first; the bullet follows only when it lies within BulletReach of
    // the rows.
    const int result = TBlock::Draw1(Canvas, ARect, IndentRef, X, OriginX, OriginY);
    TSectionList* doc = Document();
    if (!Answers() || BulletY <= 0 || Visibility == viHidden || (doc && doc->CountingOnly)) return result;
    const int y = SaturateY(int64_t{BulletY} - (doc ? doc->ScrollY : 0));
    if (y < ARect.Top - BulletReach || y > ARect.Bottom + BulletReach) return result;
    const bool picture = BulletImage && doc && doc->DisplayImages;
    // Definition list items get a bullet only from a picture.
    if (picture || ListKind == Ordered || ListKind == Unordered || ListKind == liAlone)
        DrawBullet(Canvas, SaturateY(int64_t{X} + ContentIndent), y);
    return result;
}

#ifndef _WIN32
void TBlockLI::DrawBullet(TCanvas*, int, int) {}
#endif

// ---- the body

TBodyBlock::TBodyBlock(TSectionList* OwnerDocument, TProperties& prop, TCellBasic* EnclosingCell,
                       TAttributeList* attributes)
    : TBlock(OwnerDocument, prop, EnclosingCell, attributes) {
    // The body's picture is the document's, painted behind everything.
    SetBackgroundImage(nullptr);
    // The body's own picture is cleared before the document's is set, so it is never painted as a
    // box background too.
    if (OwnerDocument) {
        std::string image;
        if (prop.GetBackgroundImage(image) && !image.empty()) {
            PositionRec position{};
            prop.GetBackgroundPos(EmBase, ExBase, position);
            OwnerDocument->SetBackgroundBitmap(image, position);
        }
        const TColor color = prop.GetBackgroundColor();
        if (color != 0x1FFFFFFF) OwnerDocument->SetBackground(color);
    }
}

TBodyBlock::TBodyBlock(TSectionList* OwnerDocument, const TBodyBlock& source) : TBlock(OwnerDocument, source) {}

TSectionBase* TBodyBlock::CreateClone(TSectionDocument* document) const {
    return new TBodyBlock(SectionListOf(document), *this);
}

int TBodyBlock::DrawLogic(TCanvas* Canvas, int X, int Y, int OriginX, int OriginY, int WidthArg, int HeightArg,
                          int EnclosingHeight, IndentManager* IndentRef, int& MaxWidth, int& PosCounter) {
    TNestingGuard guard;
    FLaidOutEmpty = guard.TooDeep();
    if (NotDisplayed || FLaidOutEmpty) return LayOutEmpty(Y, MaxWidth, PosCounter);
    IndentManager fallback;
    if (!IndentRef) {
        fallback.Reset(0, WidthArg);
        fallback.CellWidth = WidthArg;
        IndentRef = &fallback;
    }
    IndentManager& indents = *IndentRef;
    int autoCount = 0;
    TMarginArray m = BoxValues;
    ConvMargArray(RawBoxValues, WidthArg, HeightArg, EmBase, ExBase, BorderStyle, autoCount, m);
    // The body has no auto sizing; auto margins and an auto width count as 0.
    for (PropIndices p : {MarginLeft, MarginRight, Width})
        if (m[p] == AutoValue) m[p] = 0;
    BoxValues.Set(m, BoxValuesPool());
    const int64_t horizontal = int64_t{m[MarginLeft]} + m[MarginRight] + m[BorderLeftWidth] +
                               m[BorderRightWidth] + m[PaddingLeft] + m[PaddingRight];
    InnerTop = Y;
    ClearSpace = 0;
    FirstDocPos = PosCounter;
    // The body's width comes from the indents' cell width, not WidthArg. There is no clearance,
    // float placement or positioning.
    ContentWidth = SaturateY(std::max<int64_t>(0, indents.CellWidth - horizontal));
    PaintTop = m[MarginTop];
    ContentIndent = SaturateY(int64_t{m[MarginLeft]} + m[PaddingLeft] + m[BorderLeftWidth]);
    X = SaturateY(int64_t{X} + ContentIndent);
    PlacedY = SaturateY(int64_t{Y} + m[MarginTop] + m[BorderTopWidth] + m[PaddingTop]);
    ChildCell->IndentRef = IndentRef;
    int scrollWidth = 0;
    {
        TIndentScope scope(indents, this);
        scope.SetLeft(X, PlacedY);
        scope.SetRight(SaturateY(int64_t{X} + ContentWidth), PlacedY);
        ContentLeft() = X;
        // The child's height is the caller's height less the vertical margins.
        const int height = SaturateY(int64_t{HeightArg} - m[MarginTop] - m[MarginBottom]);
        ChildCell->DoLogicX(Canvas, X, PlacedY, OriginX, OriginY, ContentWidth, height, EnclosingHeight, scrollWidth,
                            PosCounter);
        Len = PosCounter - FirstDocPos;
        ContentBottomY = std::max(PlacedY, ChildCell->InnerBottom);
        InnerBottom = SaturateY(int64_t{ContentBottomY} + m[PaddingBottom] + m[BorderBottomWidth] +
                                m[MarginBottom]);
        PaintBottom = SaturateY(int64_t{std::max(ContentBottomY, ChildCell->PaintBottom)} +
                                m[PaddingBottom] + m[BorderBottomWidth]);
        FullHeight = SaturateY(int64_t{InnerBottom} - Y);
    }
    // The body is never culled.
    ChildCell->PaintTop = 0;
    ChildCell->InnerBottom = 999000;
    PaintTop = 0;
    PaintBottom = std::max(PaintBottom, MaxLayoutY);
    PaintHeight = std::max(FullHeight, SaturateY(int64_t{indents.ImageBottom()} - Y));
    // The body reaches at least the cell's width.
    MaxWidth = SaturateY(std::max<int64_t>(indents.CellWidth,
                                           std::max<int64_t>(scrollWidth, ContentWidth) + m[MarginLeft] +
                                               m[MarginRight]));
    // As in TBlock::DrawLogic, the cell drops its pointer to the local fallback.
    if (IndentRef == &fallback) ChildCell->IndentRef = nullptr;
    DrawSort();
    return FullHeight;
}

int TBodyBlock::Draw1(TCanvas* Canvas, const TRect& ARect, IndentManager* IndentRef, int X, int OriginX,
                      int OriginY) {
    TNestingGuard guard;
    const int result = SaturateY(int64_t{InnerTop} + FullHeight);
    if (NotDisplayed) return 0;
    if (guard.TooDeep() || FLaidOutEmpty) return result;
    IndentManager* indents = ChildCell->IndentRef ? ChildCell->IndentRef : IndentRef;
    TObject* saved = indents ? indents->CurrentOwner : nullptr;
    if (indents) indents->CurrentOwner = this;
    // Content starts at the indents' left edge when there are indents. The body paints no box and
    // takes no page-break or culling checks of its own.
    DrawTheList(Canvas, ARect, indents, indents ? indents->LeftEdge : X, OriginX, OriginY);
    if (indents) indents->CurrentOwner = saved;
    return result;
}

guResultType TBodyBlock::GetURL(TCanvas* Canvas, int X, int Y, TUrlTarget*& TargetOut,
                                TImageFormControlObj*& ControlOut, std::string& TitleOut) {
    TargetOut = nullptr;
    ControlOut = nullptr;
    if (!Answers()) return 0;
    guResultType result = 0;
    // The body's title applies wherever the point is, with no border test.
    if (FRare && FRare->Title) {
        TitleOut = *FRare->Title;
        result = guTitle;
    }
    return result | ChildCell->GetURL(Canvas, X, Y, TargetOut, ControlOut, TitleOut);
}
