/*
 * Gives document sections their default behaviour and keeps the inline elements of a section's
 * text. A plain section has a fixed height: layout places it at Y and reports that height, and
 * every query on it (hits, cursor, search, positions) answers nothing. The inline list records
 * elements by source position as they open and close; Update turns pending records into document
 * positions through the owner in one batch, sorts them by start and builds a running maximum of
 * their ends. BordersForLine then finds the elements that overlap one line with two binary
 * searches and lists their borders for it.
 */
#include "html/section_base.h"

#include <algorithm>

#include "html/indent_manager.h"

TSectionBase::TSectionBase(TSectionDocument* document) : OwnerDocument(document) {}

TSectionBase::TSectionBase(TSectionDocument* document, const TSectionBase& source)
    : OwnerDocument(document), FullHeight(source.FullHeight), ZIndex(source.ZIndex), PlacedY(0) {}

int TSectionBase::GetYPosition() { return PlacedY; }

TSectionBase* TSectionBase::CreateClone(TSectionDocument* document) const { return new TSectionBase(document, *this); }

void TSectionBase::CopyToClipboard() {}

// The layout of a section of fixed height.
int TSectionBase::DrawLogic(TCanvas*, int, int Y, int, int, int, int, int, IndentManager* IndentRef, int& MaxWidth,
                            int& PosCounter) {
    // The counter is not advanced: this section takes no document positions.
    FirstDocPos = PosCounter;
    PaintHeight = FullHeight;
    MaxWidth = IndentRef ? IndentRef->CellWidth : 0;
    PlacedY = Y;
    PaintTop = Y;
    InnerTop = Y;
    // Saturated: with Y at MaxLayoutY - 10 and a height of 100 the bottom is MaxLayoutY.
    InnerBottom = SaturateY(int64_t{Y} + FullHeight);
    PaintBottom = SaturateY(int64_t{Y} + PaintHeight);
    return FullHeight;
}

int TSectionBase::Draw1(TCanvas*, const TRect&, IndentManager*, int, int, int) {
    // The bottom of the section, measured from where layout placed it.
    return SaturateY(int64_t{InnerTop} + FullHeight);
}

// The queries find nothing here: zero, false, or -1 for no position.
guResultType TSectionBase::GetURL(TCanvas*, int, int, TUrlTarget*&, TImageFormControlObj*&, std::string&) { return 0; }
bool TSectionBase::PtInObject(int, int, TObject*&, int&, int&) { return false; }
int TSectionBase::FindCursor(TCanvas*, int, int, int&, int&, int&, bool&) { return -1; }
int TSectionBase::FindString(int, const std::wstring&, bool) { return -1; }
int TSectionBase::FindStringR(int, const std::wstring&, bool) { return -1; }
int TSectionBase::FindSourcePos(int) { return -1; }
int TSectionBase::FindDocPos(int, bool) { return -1; }
void TSectionBase::AddDocPosSections(std::vector<TDocPosSection>&) {}
bool TSectionBase::CursorToXY(TCanvas*, int, int&, int&) { return false; }
bool TSectionBase::GetChAtPos(int, wchar_t&, TObject*&) { return false; }

void TSectionBase::MinMaxWidth(TCanvas*, int& Min, int& Max) {
    Min = 0;
    Max = 0;
}

void TSectionBase::AddSectionsToList() {
    // Without an owner document the section is in no position list.
    if (OwnerDocument) OwnerDocument->AddSectionToPositionList(this);
}

// ---- inline elements

void TInlineList::Clear() {
    TFreeList::Clear();
    NeedsUpdate = true;
    // Nothing is mapped any more, so the next Update maps from the first record.
    FMapped = 0;
    FMaxEnd.clear();
}

TInlineList::TInlineList(TSectionDocument* owner, TInlineList& source) : Owner(owner) {
    // The source is brought up to date first, so every copy already holds document positions and
    // needs no mapping.
    if (source.NeedsUpdate) source.Update();
    NeedsUpdate = false;
    FMapped = source.FMapped;
    FMaxEnd = source.FMaxEnd;
    for (int i = 0; i < source.Count(); ++i) {
        const InlineRec* from = source.Rec(i);
        auto* r = new InlineRec;
        r->StartPos = from->StartPos;
        r->EndPos = from->EndPos;
        r->ID = from->ID;
        r->Placeholders = from->Placeholders;
        r->BoxValues = from->BoxValues;
        Add(r);
    }
}

void TInlineList::StartElement(int sourcePos, int id, const TMarginArray& boxValues, int placeholders) {
    auto* r = new InlineRec;
    r->StartPos = sourcePos;
    r->ID = id;
    r->Placeholders = placeholders;
    r->BoxValues = boxValues;
    Add(r);
    NeedsUpdate = true;
}

void TInlineList::EndElement(int sourcePos, int id) {
    for (int i = Count() - 1; i >= 0; --i)
        if (Rec(i)->ID == id) {
            // A record with placeholders ends at its start plus their count, set in Update, so its
            // end tag changes nothing; the search runs from the last record, so the latest with
            // that id is the one closed.
            if (Rec(i)->Placeholders > 0) return;
            // A record already turned into document positions takes its end
            // the same way, so no position is ever converted twice.
            Rec(i)->EndPos = i < FMapped && Owner ? Owner->FindDocPos(sourcePos, false) : sourcePos;
            NeedsUpdate = true;
            return;
        }
}

void TInlineList::Update() {
    NeedsUpdate = false;
    const int n = Count();
    if (Owner && FMapped < n) {
        // All at once: the document maps many positions for little more than one.
        std::vector<int> positions;
        positions.reserve(2 * static_cast<size_t>(n - FMapped));
        // An unclosed record or one with placeholders sends only its start; the read-back below
        // tests the same, so each position returns to its own field.
        auto hasEnd = [](const InlineRec* r) { return r->Placeholders == 0 && r->EndPos != NoPosition; };
        for (int i = FMapped; i < n; ++i) {
            positions.push_back(Rec(i)->StartPos);
            if (hasEnd(Rec(i))) positions.push_back(Rec(i)->EndPos);
        }
        Owner->FindDocPositions(positions);
        auto next = positions.begin();
        for (int i = FMapped; i < n; ++i) {
            InlineRec* r = Rec(i);
            r->StartPos = *next++;
            if (hasEnd(r)) r->EndPos = *next++;
        }
    }
    for (int i = FMapped; i < n; ++i) {
        InlineRec* r = Rec(i);
        // With a start of 10 and 3 placeholders the end is 13; a start and end both 7 become 6 and
        // 7.
        if (r->Placeholders > 0)
            r->EndPos = r->StartPos + r->Placeholders;
        else if (r->StartPos == r->EndPos)
            --r->StartPos;  // an element that covers no position still gets one
    }
    FMapped = n;
    auto byStart = [](const InlineRec* a, const InlineRec* b) { return a->StartPos < b->StartPos; };
    bool sorted = true;
    // Already in order, the list is left as it stands.
    for (int i = 1; i < n && sorted; ++i) sorted = !byStart(Rec(i), Rec(i - 1));
    if (!sorted) {
        std::vector<InlineRec*> records(static_cast<size_t>(n));
        // Taken out from the last index down, each record lands at its own index in the vector.
        for (int i = n - 1; i >= 0; --i) records[static_cast<size_t>(i)] = static_cast<InlineRec*>(Extract(i));
        // Stable: an element keeps its place before the ones nested in it.
        std::stable_sort(records.begin(), records.end(), byStart);
        for (InlineRec* r : records) Add(r);
    }
    // Each entry is the largest end among the records up to it, so the table never falls and can
    // be searched: ends 5, 3, 9 give 5, 5, 9.
    FMaxEnd.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        FMaxEnd[static_cast<size_t>(i)] = i > 0 ? std::max(FMaxEnd[static_cast<size_t>(i - 1)], Rec(i)->EndPos)
                                                : Rec(i)->EndPos;
    }
}

int TInlineList::FirstPosOf(int index) {
    if (NeedsUpdate) Update();
    return index >= 0 && index < Count() ? Rec(index)->StartPos : NoPosition;
}

int TInlineList::EndPosOf(int index) {
    if (NeedsUpdate) Update();
    return index >= 0 && index < Count() ? Rec(index)->EndPos : NoPosition;
}

bool TInlineList::BordersForLine(int sectionFirstDocPos, int lineStart, int lineCount, TFreeList*& borders) {
    if (NeedsUpdate) Update();
    // The line covers document positions from lineFirst up to lineEnd, summed in 64 bits.
    const int64_t lineFirst = int64_t{sectionFirstDocPos} + lineStart;
    const int64_t lineEnd = lineFirst + lineCount;
    // Records from `lo` on can end past the line's start; records before `hi`
    // start before its end.
    auto first = FMaxEnd.begin();
    // The first record whose running end passes the line's start; all before it end at or before
    // it. With 5, 5, 9 and a line start of 5 this is record 2.
    const int lo = static_cast<int>(
        std::upper_bound(first, FMaxEnd.end(), lineFirst, [](int64_t v, int maxEnd) { return v < maxEnd; }) - first);
    // The first record that starts at or after the line's end, found by start, which Update
    // sorted.
    int a = 0, b = Count();
    while (a < b) {
        const int mid = a + (b - a) / 2;
        if (Rec(mid)->StartPos < lineEnd)
            a = mid + 1;
        else
            b = mid;
    }
    const int hi = a;
    bool any = false;
    for (int i = lo; i < hi; ++i) {
        const InlineRec* r = Rec(i);
        const int64_t elemStart = r->StartPos, elemEnd = r->EndPos;
        // A record between the two can still miss the line: the running end may come from an
        // earlier record.
        if (!(lineFirst < elemEnd && elemStart < lineEnd)) continue;
        // The list is made on the first overlap, so a line with none leaves it null.
        if (!borders) borders = new TFreeList;
        auto* b = new BorderRec;
        b->BoxValues = r->BoxValues;
        b->OpenAtStart = elemStart < lineFirst;
        // Positions here are the section's own: a section starting at 100 with a line at 10 of
        // length 20 and an element from 105 to 120 gives a border from 5, open at its end,
        // reaching 20.
        b->BorderFirstPos = b->OpenAtStart ? lineStart : static_cast<int>(elemStart - sectionFirstDocPos);
        b->OpenAtEnd = lineEnd < elemEnd;
        b->BorderEndPos = b->OpenAtEnd ? lineStart + lineCount : static_cast<int>(elemEnd - sectionFirstDocPos);
        borders->Add(b);
        any = true;
    }
    return any;
}
