// Form controls inside a text section: each stands for one character (2) of
// the text, takes its size in the line and is placed (or printed) while the
// line is painted.
#include <algorithm>
#include <climits>

#include "html/form_controls.h"
#include "html/image_obj.h"
#include "html/section_list.h"
#include "html/text_section.h"

#ifdef _WIN32
#include "framework/canvas.h"
#include "framework/win.h"
#endif

namespace {

// Changes only the ASCII letters A to Z to lower case and leaves every other byte as it is, so
// "SUBMIT" becomes "submit" and non-ASCII bytes are untouched.
std::string LowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

}  // namespace

// Picks the control class from the tag and, for an input, from its type. The form takes ownership,
// and each visible control gets a window, an entry in Images and one placeholder character in the
// text. Returns null when the section has no document.
TFormControlObj* TSection::AddFormControl(Symb which, TAttributeList* L, TCellBasic* cell, int index,
                                          TProperties& prop) {
    TSectionList* doc = Document();
    if (!doc) return nullptr;
    // Taken before any placeholder is added, so the control's Pos is the index its own placeholder
    // character will have.
    const int pos = static_cast<int>(SectionText.size());
    std::string type = "text";
    TAttribute* a;
    // Only an input's type is read: the first 20 characters, lowered, so "CheckBox" matches
    // "checkbox". A type that matches nothing below becomes an edit.
    if (which == InputSy && L && L->Find(TypeSy, a)) type = LowerAscii(a->Text.substr(0, 20));
    std::unique_ptr<TFormControlObj> ctrl;
    if (which == TextAreaSy) {
        ctrl = std::make_unique<TTextAreaFormControlObj>(doc, pos, L);
    } else if (which == SelectSy) {
        // A multiple attribute or a size above 1 gives a list box; size 1 or no size gives a
        // combo.
        const bool list = L && (L->Find(MultipleSy, a) || (L->Find(SizeSy, a) && a->Number > 1));
        if (list)
            ctrl = std::make_unique<TListBoxFormControlObj>(doc, pos, L);
        else
            ctrl = std::make_unique<TComboFormControlObj>(doc, pos, L);
    } else if (type == "submit" || type == "reset" || type == "button") {
        ctrl = std::make_unique<TButtonFormControlObj>(doc, pos, L, type);
    } else if (type == "radio") {
        ctrl = std::make_unique<TRadioButtonFormControlObj>(doc, cell, pos, L);
    } else if (type == "checkbox") {
        ctrl = std::make_unique<TCheckBoxFormControlObj>(doc, pos, L);
    } else if (type == "hidden") {
        ctrl = std::make_unique<THiddenFormControlObj>(doc, pos, L);
    } else if (type == "image") {
        ctrl = std::make_unique<TImageFormControlObj>(doc, pos, L);
    } else {
        // "text", "password", "file" and anything unknown.
        ctrl = std::make_unique<TEditFormControlObj>(doc, pos, L, type);
    }
    // The raw pointer is kept before ownership moves into the form on the next lines.
    TFormControlObj* control = ctrl.get();
    ThtmlForm* form = control->OwnerForm;
    form->InsertControl(std::move(ctrl));
    const wchar_t placeholder = FormControlChar;
    // An image button goes through AddImage and returns here, skipping the Images.AddControl and
    // AddText steps below.
    if (auto* image = dynamic_cast<TImageFormControlObj*>(control)) {
        TImageObj* picture = AddImage(L, cell, index);
        picture->ProcessProperties(prop);
        picture->ImageButtonControl = control;
        image->ImageObj = picture;
        image->ProcessProperties(prop);
        image->MakeWindow();
        return control;
    }
    control->ProcessProperties(prop);
    // A hidden input gets no window and no placeholder, so it takes no room in the line.
    if (control->IsHiddenInput()) return control;
    control->MakeWindow();
    Images.AddControl(control);
    AddText(std::wstring_view(&placeholder, 1), index, NoBreak);
    // A file input becomes two controls: the edit at pos and a browse button at pos + 1. That is
    // the second placeholder appended right after the edit's.
    if (type == "file" && which == InputSy) {
        auto button = std::make_unique<TButtonFormControlObj>(doc, pos + 1, L, "file");
        TButtonFormControlObj* browse = button.get();
        form->InsertControl(std::move(button));
        browse->FileEdit = static_cast<TEditFormControlObj*>(control);
        browse->ProcessProperties(prop);
        browse->MakeWindow();
        Images.AddControl(browse);
        AddText(std::wstring_view(&placeholder, 1), index, NoBreak);
        // The edit is left empty.
        static_cast<TEditFormControlObj*>(control)->SetText({});
        // The ID names the edit, not the button made after it.
        if (!control->CtrlID.empty() && doc->IDObjects) doc->IDObjects->AddObject(LowerAscii(control->CtrlID), control);
    }
    return control;
}

// Gives 0 for an index out of range or a character that is not a control placeholder, and 0 for a
// negative width. Otherwise it gives the width plus the space on both sides, saturated.
int TSection::ControlWidth(int k) const {
    if (k < 0 || k >= Len || SectionText[static_cast<size_t>(k)] != FormControlChar) return 0;
    int left = 0, right = 0;
    const int w = SectionControls().GetWidthAt(k, left, right);
    return w < 0 ? 0 : SaturateY(int64_t{w} + left + right);
}

// Turns percent widths into pixels against the given width. With GivenWidth 50, width 400 and 5 px
// of space on each side, the share is 200 and the room is 390, so Width becomes 200. The result is
// clamped to between 10 and kMaxControlSide. Returns the widest control's width without its side
// space.
int TSection::LayoutControls(int width) {
    int widest = 0;
    // A print copy shares the controls of the page on screen and leaves their sizes alone.
    TSectionList* doc = Document();
    const bool copy = doc && doc->PrintCopyFlag;
    for (TFormControlObj* c : SectionControls().Items) {
        if (c->WidthInPercent && !copy) {
            const int64_t share = int64_t{c->GivenWidth} * std::max(width, 0) / 100;
            const int64_t room = int64_t{width} - c->SpaceLeft - c->SpaceRight;
            c->Width = static_cast<int>(std::clamp<int64_t>(std::min(share, room), 10, kMaxControlSide));
        }
        widest = std::max(widest, c->Width);
    }
    return widest;
}

// Only fixed-width controls count, each with its side space, because a percent width follows the
// width it is given.
int TSection::ControlsMinWidth() const {
    int least = 0;
    for (const TFormControlObj* c : SectionControls().Items)
        if (!c->WidthInPercent) least = std::max(least, SaturateY(int64_t{c->Width} + c->SpaceLeft + c->SpaceRight));
    return least;
}

// newIndex maps old text positions to new ones. A control whose Pos falls outside the map keeps
// its Pos.
void TSection::RemapControls(const std::vector<int>& newIndex) {
    for (TFormControlObj* c : SectionControls().Items)
        if (c->Pos >= 0 && static_cast<size_t>(c->Pos) < newIndex.size()) c->Pos = newIndex[static_cast<size_t>(c->Pos)];
}

// Grows the line's SpaceBefore and SpaceAfter so taller controls fit. With a line height of 20, a
// top-aligned control 30 high gives SpaceAfter 10. A middle one 31 high gives an excess of 11,
// split as 5 after and 6 before. A baseline one needs its height above the baseline, and any other
// alignment sits on the line's bottom.
void TSection::ControlLineSpace(LineRec& line, int start, int end, int y) {
    TSectionList* doc = Document();
    const int height = line.LineHeightPx, descent = line.Descent;
    // The controls are in text order: only the line's own are looked at, so a
    // paragraph of thousands of them costs each line its own few.
    const auto& items = SectionControls().Items;
    // The binary search needs Items sorted by Pos.
    auto it = std::lower_bound(items.begin(), items.end(), start,
                               [](const TFormControlObj* c, int p) { return c->Pos < p; });
    const auto first = it;
    for (; it != items.end() && (*it)->Pos < end; ++it) {
        TFormControlObj* c = *it;
        const int h = c->Height;
        switch (c->VAlign) {
            case ATop: line.SpaceAfter = std::max(line.SpaceAfter, h - height); break;
            case AMiddle: {
                const int excess = h - height;
                if (excess > 0) {
                    line.SpaceAfter = std::max(line.SpaceAfter, excess / 2);
                    line.SpaceBefore = std::max(line.SpaceBefore, excess - excess / 2);
                }
                break;
            }
            case ABaseline: line.SpaceBefore = std::max(line.SpaceBefore, h - (height - descent)); break;
            default: line.SpaceBefore = std::max(line.SpaceBefore, h - height); break;
        }
        if (doc && !doc->PrintCopyFlag) c->DocY = y;
    }
    // Counts how many controls were examined for this line.
    ControlsVisited += it - first;
}

// Matches the alignments used in ControlLineSpace, measured from the top of the text, below
// SpaceBefore.
int TSection::ControlTop(const TFormControlObj& c, const LineRec& line) {
    const int textTop = line.LayoutTop + line.SpaceBefore;
    switch (c.VAlign) {
        case ATop: return textTop;
        case AMiddle: return textTop + (line.LineHeightPx - c.Height) / 2;
        case ABaseline: return textTop + line.LineHeightPx - line.Descent - c.Height;
        default: return textTop + line.LineHeightPx - c.Height;
    }
}

// Gives the vertical extent of the characters first to end. It returns false if any of them is
// neither a control nor an inline object, if a control is missing, or if the range is empty (lo
// stays above hi).
bool TSection::ObjectsSpan(int first, int end, const LineRec& line, int& top, int& bottom) {
    int lo = INT_MAX, hi = INT_MIN;
    const int base = line.LayoutTop + line.SpaceBefore + line.LineHeightPx - line.Descent;
    for (int k = first; k < end; ++k) {
        const wchar_t ch = SectionText[static_cast<size_t>(k)];
        int t, h;
        if (ch == FormControlChar) {
            const TFormControlObj* c = SectionControls().FindControl(k);
            if (!c) return false;
            t = ControlTop(*c, line);
            h = c->Height;
        } else if (TFloatingObj* o = ch == ImageChar ? InlineObjectAt(k) : nullptr) {
            t = o->BoxTop(line.LayoutTop, base, Fonts.Count() > 0 ? Fonts.Run(RunIndexAt(k)) : nullptr);
            h = o->BoxHeight;
        } else {
            return false;
        }
        lo = std::min(lo, t);
        hi = std::max(hi, t + h);
    }
    if (lo > hi) return false;
    top = lo;
    bottom = hi;
    return true;
}

// A print copy draws the control onto the canvas. On screen the control's window is moved to the
// scrolled position instead.
void TSection::DrawControl(TCanvas* Canvas, int k, int x, const LineRec& line) {
    TFormControlObj* c = SectionControls().FindControl(k);
    TSectionList* doc = Document();
    if (!c || !doc) return;
    const int top = ControlTop(*c, line);
    const int sx = x + c->SpaceLeft;
    const int sy = SaturateY(int64_t{top} - doc->ScrollY);
    if (doc->PrintCopyFlag) {
        c->Draw(Canvas, doc, sx, sy);
        return;
    }
    c->PlaceWindow(sx, sy);
#ifdef _WIN32
    const bool radio = dynamic_cast<TRadioButtonFormControlObj*>(c) != nullptr;
    // Only a focused radio button or check box gets a focus rectangle, sized around a box of about
    // 13 px. A radio wider than 13 gets a larger one.
    if (Canvas && c->HasFocus && (radio || dynamic_cast<TCheckBoxFormControlObj*>(c))) {
        RECT r = radio ? RECT{sx - 3, sy - 2, sx + 16, sy + 17} : RECT{sx - 3, sy - 3, sx + 16, sy + 16};
        if (radio && c->Width > 13) r = RECT{sx - 2, sy - 2, sx + 18, sy + 18};
        DrawFocusRect(Canvas->Handle(), &r);
    }
#else
    (void)Canvas;
#endif
}

// Gathers the section's controls and its image buttons, then has each owner form remove them.
// Nothing is done for a print copy or when the document lists no controls.
void TSection::FreeControls() {
    TSectionList* doc = Document();
    if (!doc || doc->PrintCopyFlag || doc->AllFormControls.empty()) return;
    std::vector<TFormControlObj*> mine = SectionControls().Items;
    for (int i = 0; i < Images.Count(); ++i)
        if (auto* image = dynamic_cast<TImageObj*>(Images.Obj(i)); image && image->ImageButtonControl)
            mine.push_back(static_cast<TFormControlObj*>(image->ImageButtonControl));
    // Images drops its control entries before the controls are removed from their forms.
    Images.ForgetControls();
    for (TFormControlObj* c : mine) {
        // Only a control the document still lists may be looked at.
        auto& all = doc->AllFormControls;
        if (std::find(all.begin(), all.end(), c) == all.end()) continue;
        if (c->OwnerForm) c->OwnerForm->RemoveControl(c);
    }
}

// Binary search over Items sorted by Pos. Returns null when no control has exactly posn.
TFormControlObj* TFormControlList::FindControl(int posn) const {
    auto it = std::lower_bound(Items.begin(), Items.end(), posn,
                               [](const TFormControlObj* c, int p) { return c->Pos < p; });
    return it != Items.end() && (*it)->Pos == posn ? *it : nullptr;
}
