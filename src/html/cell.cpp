/*
 * Cells hold sections as one vertical column and pass every layout, painting, hit-test, search and
 * position query on to them in order. Layout (DoLogic) stacks the sections from a top Y and hands
 * out document positions through a shared counter. It records StartY, FirstDocPos and Len, which
 * GetChAtPos and the other queries rely on later. A section whose layout throws EProcessError is
 * dropped, and its positions are reused. Hit tests use each section's PaintTop and PaintBottom
 * from layout, so they give sensible answers only after it; TCell owns an indent manager it resets
 * per layout and per paint, TBlockCell lays out against IndentRef, and TDrawList queues pictures
 * to paint after everything else.
 */
#include "html/cell.h"

#include <algorithm>
#include <cstdint>

#include "html/block.h"
#include "html/image_obj.h"
#include "html/indent_manager.h"
#include "html/process_error.h"
#include "html/section_list.h"
#include "html/sel_text.h"
#include "html/text_section.h"

TCellBasic::TCellBasic(TSectionList* document) : Document(document) {}

// The owner tag goes through SetOwnerTag, so it is looked up again in the new document rather than
// pointing into the source's; each clone passes through Add, which may release an empty text
// section.
TCellBasic::TCellBasic(TSectionList* document, const TCellBasic& source) : Document(document) {
    SetOwnerTag(source.OwnerTag());
    for (int i = 0; i < source.Count(); ++i) Add(source.Section(i)->CreateClone(document));
}

// SharedName yields a string the document keeps, so the stored pointer is valid for as long as the
// document holds that name.
void TCellBasic::SetOwnerTag(std::string_view tag) { ShareOwnerTag(*SharedName(Document, tag)); }

void TCellBasic::ShareOwnerTag(std::string_view tag) {
    // Tag names are short; a view past 4 GB would be cut, not wrapped.
    FOwnerTag = tag.data();
    FOwnerTagSize = static_cast<uint32_t>(std::min<size_t>(tag.size(), UINT32_MAX));
}

void TCellBasic::Add(TSectionBase* section) {
    // A null section is ignored.
    if (!section) return;
    if (auto* text = section->AsText()) {
        if (text->HasUnfinishedText()) text->ProcessText();  // collected, not yet finished
        // A text section left with no characters, not preformatted and clearing nothing, is
        // released here and never joins the list; an empty preformatted section, or one with a
        // clear, is kept.
        if (!text->Preformatted() && text->Len == 0 && text->ClearSide == clrNone) {
            text->CheckFree();
            TObject::Free(text);
            return;
        }
    }
    TFreeList::Add(section);
    // Every kept section is reparented to the cell's document.
    section->SetParent(Document);
}

bool TCellBasic::CheckLastBottomMargin() {
    // A list item's own cell decides for it; the loop stands in for the
    // recursion so a deep chain of items costs no stack.
    TCellBasic* cell = this;
    // Each pass looks at one cell: it finds the last block that is not absolutely positioned and
    // descends into it when it is a list item. Otherwise it zeroes that block's bottom margin, but
    // only when the margin is auto.
    while (cell) {
        TBlock* last = nullptr;
        for (int i = cell->Count() - 1; i >= 0 && !last; --i)
            if (auto* b = cell->Section(i)->AsBlock(); b && b->Positioning != posAbsolute) last = b;
        // A cell with no such block (or a list item whose child cell is empty) reports false and
        // changes nothing.
        if (!last) return false;
        if (auto* item = last->AsListItem()) {
            cell = item->ChildCell.get();
            continue;
        }
        // A margin that was set explicitly is left alone and reports false.
        if (!last->BottomIsAuto) return false;
        // BottomIsAuto is cleared as well, so a second call finds nothing to change and returns
        // false.
        last->RawBoxValues.Set(PropIndices::MarginBottom, 0);
        last->BottomIsAuto = false;
        return true;
    }
    return false;
}

int TCellBasic::DoLogic(TCanvas* Canvas, int Y, int Width, int HeightArg, int EnclosingHeight, int& ScrollWidth,
                        int& PosCounter) {
    // StartY, FirstDocPos and Len record where this layout put the cell; GetChAtPos and
    // TCell::DoLogic read them later.
    StartY = Y;
    FirstDocPos = PosCounter;
    // Heights add up in 64 bits and are saturated only where they become a Y, so a very tall
    // column cannot wrap. Example: sections of heights 20 and 30 at Y = 100 are placed at 100 and
    // 120, and the cell returns 50.
    int64_t h = 0;
    ScrollWidth = 0;
    // i advances only after a section lays out; when one is dropped the next section moves into
    // slot i and is laid out at the same Y.
    for (int i = 0; i < Count();) {
        int w = 0;
        const int startPos = PosCounter;
        try {
            // Absolutely positioned blocks are placed from the cell's left
            // (the X it is laid out or painted at) and the page's top.
            h += Section(i)->DrawLogic(Canvas, 0, SaturateY(Y + h), 0, 0, Width, HeightArg, EnclosingHeight,
                                       IndentRef, w, PosCounter);
        } catch (const EProcessError& e) {
            DropFailedSection(i, e.Message, PosCounter, startPos);
            continue;
        }
        // ScrollWidth ends as the widest section's width, 0 for an empty cell.
        ScrollWidth = std::max(ScrollWidth, w);
        ++i;
    }
    // Len counts the positions the kept sections took, since a dropped section's positions were
    // handed back.
    Len = PosCounter - FirstDocPos;
    return SaturateY(h);
}

void TCellBasic::DropFailedSection(int index, const std::string& message, int& PosCounter, int startPos) {
    // Rewinding the counter lets the sections after the dropped one take the positions it had
    // used.
    PosCounter = startPos;
    if (Document && Document->Host) Document->Host->ShowProcessError(message);
    // The document's lists forget the section before it goes.
    if (Document) {
        // SectionsByPosition is emptied as a whole rather than searched for this one section.
        Document->SectionsByPosition.clear();
        Document->ForgetObject(Section(index));
    }
    Delete(index);
}

// Sections are stacked, so Min and Max are each the largest over the sections. Example: (40, 200)
// and (60, 120) give Min 60 and Max 200; an empty cell gives 0 and 0.
void TCellBasic::MinMaxWidth(TCanvas* Canvas, int& Min, int& Max) {
    Min = 0;
    Max = 0;
    for (int i = 0; i < Count(); ++i) {
        int mn = 0, mx = 0;
        Section(i)->MinMaxWidth(Canvas, mn, mx);
        Min = std::max(Min, mn);
        Max = std::max(Max, mx);
    }
}

// X and Y are not passed on: each section paints from the places and IndentRef set during layout.
// The result is the last section's Draw1 value, or Y for an empty cell.
int TCellBasic::Draw(TCanvas* Canvas, const TRect& ARect, int, int X, int Y, int OriginX, int OriginY) {
    int result = Y;
    for (int i = 0; i < Count(); ++i) result = Section(i)->Draw1(Canvas, ARect, IndentRef, X, OriginX, OriginY);
    return result;
}

guResultType TCellBasic::GetURL(TCanvas* Canvas, int X, int Y, TUrlTarget*& TargetOut,
                                TImageFormControlObj*& ControlOut, std::string& TitleOut) {
    TargetOut = nullptr;
    ControlOut = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* s = Section(i);
        // Only a section whose painted span, from PaintTop up to but not including PaintBottom,
        // holds Y is asked; the first nonzero answer wins and 0 means no hit.
        if (s->PaintTop <= Y && Y < s->PaintBottom) {
            const guResultType r = s->GetURL(Canvas, X, Y, TargetOut, ControlOut, TitleOut);
            if (r != 0) return r;
        }
    }
    return 0;
}

bool TCellBasic::PtInObject(int X, int Y, TObject*& Obj, int& HitX, int& HitY) {
    // Obj is reset so a miss leaves it null; the first section in span that reports a hit ends the
    // search.
    Obj = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* s = Section(i);
        if (s->PaintTop <= Y && Y < s->PaintBottom && s->PtInObject(X, Y, Obj, HitX, HitY)) return true;
    }
    return false;
}

int TCellBasic::FindCursor(TCanvas* Canvas, int X, int Y, int& CaretX, int& CaretY, int& CaretHeight,
                           bool& InsideText) {
    // The first section in span that gives a non-negative position supplies the caret; -1 means
    // none did.
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* s = Section(i);
        if (s->PaintTop <= Y && Y < s->PaintBottom) {
            const int r = s->FindCursor(Canvas, X, Y, CaretX, CaretY, CaretHeight, InsideText);
            if (r >= 0) return r;
        }
    }
    return -1;
}

int TCellBasic::FindString(int from, const std::wstring& SearchText, bool CaseSensitive) {
    // Sections are searched in order from `from`, and the first match's position is returned, or
    // -1.
    for (int i = 0; i < Count(); ++i)
        if (const int r = Section(i)->FindString(from, SearchText, CaseSensitive); r >= 0) return r;
    return -1;
}

int TCellBasic::FindStringR(int from, const std::wstring& SearchText, bool CaseSensitive) {
    // The backward search asks the sections from the last one up, so the match nearest the end is
    // found first.
    for (int i = Count() - 1; i >= 0; --i)
        if (const int r = Section(i)->FindStringR(from, SearchText, CaseSensitive); r >= 0) return r;
    return -1;
}

// The first section that can map the document position answers; -1 when none can.
int TCellBasic::FindSourcePos(int DocPos) {
    for (int i = 0; i < Count(); ++i)
        if (const int r = Section(i)->FindSourcePos(DocPos); r >= 0) return r;
    return -1;
}

int TCellBasic::FindDocPos(int SourcePos, bool Prev) {
    // With Prev the sections are asked from the last one back; either way DocPosSectionsVisited
    // counts every section asked.
    if (Prev) {
        for (int i = Count() - 1; i >= 0; --i) {
            if (Document) ++Document->DocPosSectionsVisited;
            if (const int r = Section(i)->FindDocPos(SourcePos, true); r >= 0) return r;
        }
    } else {
        for (int i = 0; i < Count(); ++i) {
            if (Document) ++Document->DocPosSectionsVisited;
            if (const int r = Section(i)->FindDocPos(SourcePos, false); r >= 0) return r;
        }
    }
    return -1;
}

void TCellBasic::AddDocPosSections(std::vector<TDocPosSection>& out) {
    for (int i = 0; i < Count(); ++i) {
        // Every section is visited and counted, each adding its own entries to `out`.
        if (Document) ++Document->DocPosSectionsVisited;
        Section(i)->AddDocPosSections(out);
    }
}

bool TCellBasic::CursorToXY(TCanvas* Canvas, int Cursor, int& X, int& Y) {
    for (int i = 0; i < Count(); ++i)
        if (Section(i)->CursorToXY(Canvas, Cursor, X, Y)) return true;
    return false;
}

bool TCellBasic::GetChAtPos(int Pos, wchar_t& Ch, TObject*& Obj) {
    // A position outside FirstDocPos to FirstDocPos + Len, both ends included, is rejected without
    // asking any section; the range is the one the last DoLogic recorded.
    if (Pos < FirstDocPos || Pos > FirstDocPos + Len) return false;
    for (int i = 0; i < Count(); ++i)
        if (Section(i)->GetChAtPos(Pos, Ch, Obj)) return true;
    return false;
}

void TCellBasic::CopyToClipboard() {
    // Nothing is copied without a document or when the selection is empty.
    if (!Document || Document->SelFirstPos >= Document->SelEndPos) return;
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* s = Section(i);
        // Sections are in document order, so the first one starting at or after the selection's
        // end stops the walk. Example: for a selection from 10 to 20, a section at 0 of length 5
        // is skipped, one at 5 of length 8 is copied, and one at 20 ends the loop.
        if (s->FirstDocPos >= Document->SelEndPos) break;
        if (Document->SelFirstPos < s->FirstDocPos + s->Len) s->CopyToClipboard();
    }
}

void TCellBasic::AddSectionsToList() {
    for (int i = 0; i < Count(); ++i) Section(i)->AddSectionsToList();
}

// Builds a text outline: a block writes its own subtree, and any other section adds one line of
// `indent` plus either its first ten characters, with codes of 128 and up shown as '?', or four
// dashes.
void TCellBasic::FormTree(const std::string& indent, std::string& tree) {
    for (int i = 0; i < Count(); ++i) {
        if (auto* block = Section(i)->AsBlock()) {
            block->FormTree(indent, tree);
            continue;
        }
        tree += indent;
        if (auto* text = Section(i)->AsText()) {
            for (wchar_t c : text->SectionText.substr(0, 10)) tree += c < 128 ? static_cast<char>(c) : '?';
        } else {
            tree += "----";
        }
        tree += "\r\n";
    }
}

// ---- a cell with its own indents

TCell::TCell(TSectionList* document) : TCellBasic(document), FIndents(std::make_unique<IndentManager>()) {
    // TCellBasic passes IndentRef to every section, so pointing it at the owned manager makes this
    // cell's sections lay out and paint against it.
    IndentRef = FIndents.get();
}

TCell::TCell(TSectionList* document, const TCell& source)
    : TCellBasic(document, source), FIndents(std::make_unique<IndentManager>()) {
    // The copy gets a fresh manager of its own; no indents are carried over from `source`.
    IndentRef = FIndents.get();
}

TCell::~TCell() {
    // The sections go before the indent manager they were laid out with.
    Clear();
}

int TCell::DoLogic(TCanvas* Canvas, int Y, int Width, int HeightArg, int EnclosingHeight, int& ScrollWidth,
                   int& PosCounter) {
    // The manager is emptied and reset to the full width before each layout, so indents from an
    // earlier layout do not carry over.
    IndentManager& m = *FIndents;
    m.Clear();
    m.Reset(0, Width);
    m.CellWidth = Width;
    int h;
    {
        // Left and right edges start at 0 and Width from the cell's top Y for the sections laid
        // out inside the scope.
        TIndentScope scope(m, this);
        scope.SetLeft(0, Y);
        scope.SetRight(Width, Y);
        h = TCellBasic::DoLogic(Canvas, Y, Width, HeightArg, EnclosingHeight, ScrollWidth, PosCounter);
    }
    // A float may reach below the last section, so the height is the larger of the flow height and
    // the manager's image bottom less StartY. Example: flow 50, StartY 100 and ImageBottom 180
    // give 80.
    return std::max(h, SaturateY(int64_t{m.ImageBottom()} - StartY));
}

int TCell::Draw(TCanvas* Canvas, const TRect& ARect, int ClipWidth, int X, int Y, int OriginX, int OriginY) {
    // Layout used edges 0 and CellWidth; painting moves them to X and X + CellWidth, with
    // CellWidth saved before Reset and written back after it.
    const int cellWidth = FIndents->CellWidth;
    FIndents->Reset(X, X + cellWidth);
    FIndents->CellWidth = cellWidth;
    FIndents->DrawClipWidth = ClipWidth;
    // DrawY keeps the Y this paint started at.
    DrawY = Y;
    return TCellBasic::Draw(Canvas, ARect, ClipWidth, X, Y, OriginX, OriginY);
}

// ---- a block's content

int TBlockCell::DoLogicX(TCanvas* Canvas, int X, int Y, int OriginX, int OriginY, int Width, int HeightArg,
                         int EnclosingHeight, int& ScrollWidth, int& PosCounter) {
    StartY = Y;
    FirstDocPos = PosCounter;
    ScrollWidth = 0;
    InnerBottom = 0;
    // PaintTop starts high and PaintBottom at 0 so the min and max below take the sections' span;
    // a cell with no sections keeps 990000 and 0.
    PaintTop = 990000;
    PaintBottom = 0;
    int64_t h = 0;
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* s = Section(i);
        int w = 0;
        const int startPos = PosCounter;
        try {
            // Unlike TCellBasic::DoLogic, sections get the real X and origin, and lay out against
            // IndentRef, the manager it was given.
            h += s->DrawLogic(Canvas, X, SaturateY(Y + h), OriginX, OriginY, Width, HeightArg, EnclosingHeight,
                              IndentRef, w, PosCounter);
        } catch (const EProcessError& e) {
            // i-- together with the loop's ++i retries the same slot, which now holds the next
            // section.
            DropFailedSection(i--, e.Message, PosCounter, startPos);
            continue;
        }
        ScrollWidth = std::max(ScrollWidth, w);
        // An absolutely positioned block is out of the flow: it paints where
        // it is put but makes its cell no taller.
        const TBlock* block = s->AsBlock();
        if (!block || block->Positioning != posAbsolute) InnerBottom = std::max(InnerBottom, s->InnerBottom);
        // Paint extents take in every section, absolutely positioned ones too.
        PaintTop = std::min(PaintTop, s->PaintTop);
        PaintBottom = std::max(PaintBottom, s->PaintBottom);
    }
    Len = PosCounter - FirstDocPos;
    // CellHeight keeps the saturated flow height, which is also returned.
    CellHeight = SaturateY(h);
    return CellHeight;
}

// ---- pictures painted last

void TDrawList::AddImage(TImageObj* Obj, TCanvas* Canvas, int X, int TopY, int BaselineY, TFontObj* FO) {
    // Only the arguments are kept; the picture is painted when DrawImages runs.
    FRecords.push_back(TImageRec{Obj, Canvas, X, TopY, BaselineY, FO});
}

void TDrawList::DrawImages() {
    for (const TImageRec& r : FRecords) {
        try {
            r.Image->Draw(r.Canvas, r.X, r.TopY, r.BaselineY, r.FontRun);
        } catch (...) {
        }
    }
}
