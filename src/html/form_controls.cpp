/*
 * Implements HTML form controls and their forms. A base control reads its tag's attributes,
 * registers itself with the document's list of controls, its tab order and its ID table, takes
 * margins, size, alignment and font from style properties, and passes focus, click, key and change
 * events to the document's handlers or to its owning form. Each control kind computes its pixel
 * size and yields submission lines of the form name=value, asked for by index from 0 until
 * GetSubmission returns false. ThtmlForm owns its controls and handles radio groups, reset, submit
 * and restoring data by name. TFormControlList answers layout queries by text position.
 */
#include "html/form_controls.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "html/code_pages.h"
#include "html/font_desc.h"
#include "html/image_obj.h"
#include "html/section_list.h"

namespace {

// Case-insensitive byte comparison; the size test comes first so std::equal never reads past the
// end of b, and the unsigned char casts keep tolower defined for bytes above 0x7F.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Takes a copy and lowers it, so type names, wrap values and ID keys match regardless of case.
std::string LowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The value of NAME in lines of NAME=value, empty when absent.
std::string ValueOf(const std::vector<std::string>& lines, const std::string& name) {
    // The first matching line wins and the name match ignores case. The value is everything after
    // the first '=', so "Value=a=b" asked for "value" gives "a=b"; lines without '=' are skipped.
    for (const std::string& line : lines) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && SameText(line.substr(0, eq), name)) return line.substr(eq + 1);
    }
    return std::string();
}

// A leading decimal number, saturated; false without digits.
bool LeadingNumber(const std::string& s, int& value) {
    // Only blanks are skipped, not tabs.
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    long long v = 0;
    bool any = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        any = true;
        // Growth stops once v reaches INT_MAX, and one more step still fits in long long, so
        // "99999999999" saturates to INT_MAX at the next line; "" or "abc" returns false with
        // value 0.
        if (v < INT_MAX) v = v * 10 + (s[i] - '0');
    }
    value = static_cast<int>(std::min<long long>(v, INT_MAX));
    return any;
}

// Taking int64_t lets callers multiply a text width by a character count without int overflow
// before the result is clamped to 1..kMaxControlSide.
int ClampSide(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 1, kMaxControlSide)); }

}  // namespace

// Zero or negative counts become 1 and anything over 1000 becomes 1000.
int ClampFormCount(int value) { return std::clamp(value, 1, 1000); }

// "text", "password", "file" and any type not known.
bool IsEditInput(const std::string& typeName) {
    // The match is exact and case-sensitive, so the caller's casing of typeName decides the
    // result.
    for (const char* other : {"submit", "reset", "button", "radio", "checkbox", "hidden", "image"})
        if (typeName == other) return false;
    return true;
}

// ---- the base

TFormControlObj::TFormControlObj(TSectionList* document, int position, TAttributeList* L)
    : Pos(position), Document(document) {
    // A control with a document but no open form gets a new form, made current, so such a control
    // always ends up with an OwnerForm.
    ThtmlForm* form = document ? document->CurrentForm : nullptr;
    if (document && !form) {
        form = new ThtmlForm(document, nullptr);
        document->CurrentForm = form;
    }
    OwnerForm = form;
    // A later attribute of the same kind overwrites an earlier one; the disabled attribute sets
    // the flag whatever its value.
    for (int i = 0; L && i < L->Count(); ++i) {
        const TAttribute* a = L->Attribute(i);
        switch (a->Sym) {
            case NameSy: CtrlName = a->Text; break;
            case ValueSy: ValueAttr = a->Text; break;
            case IDSy: CtrlID = a->Text; break;
            case OnClickSy: ClickScript = a->Text; break;
            case OnFocusSy: FocusScript = a->Text; break;
            case OnBlurSy: BlurScript = a->Text; break;
            case OnChangeSy: ChangeScript = a->Text; break;
            case TabIndexSy: TabIndex = a->Number; break;
            case DisabledSy: IsDisabled = true; break;
            default: break;
        }
    }
    // All attributes are kept as NAME=value lines for GetAttribute.
    if (L) AttrLines = L->CreateStringList();
    if (document) {
        document->AllFormControls.push_back(this);
        // Only a TabIndex of 1 or more enters the explicit tab order.
        if (TabIndex >= 1) document->AddTabOrderItem(TabIndex, this);
        // The control is stored under its lowercased ID.
        if (!CtrlID.empty() && document->IDObjects) document->IDObjects->AddObject(LowerAscii(CtrlID), this);
    }
}

void TFormControlObj::ProcessProperties(TProperties& prop) {
    const TVMarginArray v = prop.VMarginArray();
    TMarginArray m;
    ConvInlineMargArray(v, 100, 200, prop.EmPixels, prop.ExPixels, m);
    // Not-set and auto margins keep their defaults; negative margins clamp to 0.
    if (m[PropIndices::MarginLeft] != NotSetValue && m[PropIndices::MarginLeft] != AutoValue)
        SpaceLeft = std::clamp(m[PropIndices::MarginLeft], 0, kMaxControlSide);
    if (m[PropIndices::MarginRight] != NotSetValue && m[PropIndices::MarginRight] != AutoValue)
        SpaceRight = std::clamp(m[PropIndices::MarginRight], 0, kMaxControlSide);
    const int w = m[PropIndices::Width];
    if (w != NotSetValue && w != AutoValue && w > 0) {
        // A percentage is recognised by a '%' in the raw property text. A percentage over 100 is
        // dropped entirely: WidthInPercent turns false and GivenWidth stays as it was, so the
        // control keeps its natural width.
        WidthInPercent = PropString(prop.Value(PropIndices::Width)).find('%') != std::string::npos;
        if (WidthInPercent && w > 100)
            WidthInPercent = false;
        else
            GivenWidth = std::min(w, kMaxControlSide);
    }
    const int h = m[PropIndices::Height];
    // A zero or negative height is ignored.
    if (h != NotSetValue && h != AutoValue && h > 0) GivenHeight = std::min(h, kMaxControlSide);
    AlignmentType align;
    // VAlign changes only when the properties give a vertical alignment.
    if (prop.GetVertAlign(align)) VAlign = align;
    const TResolvedFont& font = prop.GetResolvedFont();
    Font = FontDescOf(font);
    // This code page is what ShownText and PageText convert through.
    TextCodePage = prop.FontCodePage;
}

std::string TFormControlObj::GetAttribute(const std::string& name) const { return ValueOf(AttrLines, name); }

void TFormControlObj::NotifyChange(bool changed) {
    // NotifyChange is the common end of each DoOnChange: nothing fires unless the state differs
    // and a change handler is set.
    if (changed && Document && Document->ObjectChangeHandler) Document->ObjectChangeHandler(this, ChangeScript);
}

void TFormControlObj::EnterEvent() {
    // Print copies take no focus, run no scripts and keep no snapshot.
    if (!Document || Document->PrintCopyFlag) return;
    HasFocus = true;
    if (Document->Host) {
        Document->Host->InvalidatePanel();
        Document->Host->ControlEnter(this);
    }
    if (Document->ObjectFocusHandler && !FocusScript.empty()) Document->ObjectFocusHandler(this, FocusScript);
    // The snapshot is taken only when a change script exists; ExitEvent's DoOnChange compares
    // against it, so the state at focus time is the baseline.
    if (!ChangeScript.empty()) SaveContents();
}

void TFormControlObj::ExitEvent() {
    HasFocus = false;
    // Focus is cleared before the change and blur handlers run, and print copies are not filtered
    // here.
    if (!ChangeScript.empty()) DoOnChange();
    if (Document && Document->ObjectBlurHandler && !BlurScript.empty()) Document->ObjectBlurHandler(this, BlurScript);
    if (Document && Document->Host) Document->Host->InvalidatePanel();
}

void TFormControlObj::FormControlClick() {
    if (Document && Document->ObjectClickHandler) Document->ObjectClickHandler(this, ClickScript);
}

void TFormControlObj::KeyDown(uint16_t& key, unsigned shift) {
    // Without an owning form a key press is dropped here, and KeyPress reports it as unhandled.
    if (OwnerForm) OwnerForm->AKeyDown(this, key, shift);
}

bool TFormControlObj::KeyPress(char& key) { return OwnerForm && OwnerForm->ControlKeyPress(this, key); }

TFontId TFormControlObj::FontId(TCanvas* canvas) const { return MeasurerFor(canvas).Font(Font); }

// Most names and values are plain ASCII, the same in every code page.
std::wstring TFormControlObj::ShownText(const std::string& pageText) const {
    if (std::all_of(pageText.begin(), pageText.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::wstring(pageText.begin(), pageText.end());
    return MultibyteToWideString(TextCodePage, pageText);
}

// The inverse of ShownText: text made only of code points below 0x80 narrows byte for byte, and
// anything else goes through TextCodePage.
std::string TFormControlObj::PageText(const std::wstring& shown) const {
    if (std::all_of(shown.begin(), shown.end(), [](wchar_t c) { return c < 0x80; }))
        return std::string(shown.begin(), shown.end());
    return WideStringToMultibyte(TextCodePage, shown);
}

// ---- constructors

TEditFormControlObj::TEditFormControlObj(TSectionList* document, int position, TAttributeList* L,
                                         const std::string& typeName)
    : TFormControlObj(document, position, L), Password(LowerAscii(typeName) == "password") {
    TAttribute* a;
    // A positive numeric size is used directly. Otherwise the text is parsed: "20,1" gives head
    // "20" and 20 characters, "abc" or "0" fall back to 20, and " 5" gives an empty head, because
    // the blank comes first, leaving SizeChars unchanged.
    if (L && L->Find(SizeSy, a)) {
        int n = 0;
        if (a->Number >= 1) {
            SizeChars = ClampFormCount(a->Number);
        } else {
            // "20,1" or "20 px": the part before the first blank or comma.
            const std::string head = a->Text.substr(0, a->Text.find_first_of(" ,"));
            if (!head.empty()) SizeChars = LeadingNumber(head, n) && n >= 1 ? ClampFormCount(n) : 20;
        }
    }
    // MaxLength is set only for a positive number.
    if (L && L->Find(MaxLengthSy, a) && a->Number > 0) MaxLength = ClampFormCount(a->Number);
}

std::wstring TEditFormControlObj::ShownValue() const {
    // No character of a page's code page, with the escapes of one that
    // switches sets, takes more than eight bytes: past them the value is not
    // shown.
    const std::size_t limit = TextLimit();
    // A value of 1000 bytes with a limit of 100 passes 1000/8 = 125 > 100, so only the first 800
    // bytes are converted and the result is cut to 100 characters; with 807 bytes, 807/8 = 100 is
    // not over the limit and the whole value is converted.
    std::wstring text = ShownText(ValueAttr.size() / 8 > limit ? ValueAttr.substr(0, limit * 8) : ValueAttr);
    if (text.size() > limit) text.resize(limit);
    return text;
}

TButtonFormControlObj::TButtonFormControlObj(TSectionList* document, int position, TAttributeList* L,
                                             const std::string& typeName)
    : TFormControlObj(document, position, L) {
    // Types compare lowercased; any type other than submit, reset or file becomes a plain button.
    const std::string t = LowerAscii(typeName);
    if (t == "submit") {
        ButtonKind = Submit;
        FCaption = ValueAttr.empty() ? "Submit" : ValueAttr;
    } else if (t == "reset") {
        ButtonKind = ResetB;
        FCaption = ValueAttr.empty() ? "Reset" : ValueAttr;
    } else if (t == "file") {
        ButtonKind = Browse;
        // The browse button's own value, name and ID are cleared, so it carries no identity of its
        // own.
        ValueAttr.clear();
        CtrlName.clear();
        CtrlID.clear();
        FCaption = "Browse...";
    } else {
        ButtonKind = Button;
        FCaption = ValueAttr.empty() ? "Button" : ValueAttr;
    }
}

TImageFormControlObj::TImageFormControlObj(TSectionList* document, int position, TAttributeList* L)
    : TFormControlObj(document, position, L) {}

TCheckBoxFormControlObj::TCheckBoxFormControlObj(TSectionList* document, int position, TAttributeList* L)
    : TCheckBoxFormControlObj(document, position, L, false) {}

TCheckBoxFormControlObj::TCheckBoxFormControlObj(TSectionList* document, int position, TAttributeList* L, bool)
    : TFormControlObj(document, position, L) {
    // A check box or radio without a value attribute uses "on".
    if (ValueAttr.empty()) ValueAttr = "on";
    VAlign = ABaseline;
    TAttribute* a;
    // Only the presence of the checked attribute counts; InitChecked keeps the starting state
    // apart from FChecked.
    InitChecked = L && L->Find(CheckedSy, a);
    FChecked = InitChecked;
}

TRadioButtonFormControlObj::TRadioButtonFormControlObj(TSectionList* document, TObject* cell, int position,
                                                       TAttributeList* L)
    : TCheckBoxFormControlObj(document, position, L, true), CellRef(cell) {}

TListBoxFormControlObj::TListBoxFormControlObj(TSectionList* document, int position, TAttributeList* L)
    : TListBoxFormControlObj(document, position, L, false) {}

TListBoxFormControlObj::TListBoxFormControlObj(TSectionList* document, int position, TAttributeList* L, bool combo)
    : TFormControlObj(document, position, L) {
    TAttribute* a;
    // Any size attribute is clamped, so a size of 0 or one without a number gives one row rather
    // than the default row count.
    if (L && L->Find(SizeSy, a)) RowsShown = ClampFormCount(a->Number);
    // A combo never allows multiple selection, whatever its attributes.
    Multiple = !combo && L && L->Find(MultipleSy, a);
}

TComboFormControlObj::TComboFormControlObj(TSectionList* document, int position, TAttributeList* L)
    : TListBoxFormControlObj(document, position, L, true) {}

TTextAreaFormControlObj::TTextAreaFormControlObj(TSectionList* document, int position, TAttributeList* L)
    : TFormControlObj(document, position, L) {
    TAttribute* a;
    // Rows and columns change only for positive numbers.
    if (L && L->Find(RowsSy, a) && a->Number > 0) RowCount = ClampFormCount(a->Number);
    if (L && L->Find(ColsSy, a) && a->Number > 0) ColCount = ClampFormCount(a->Number);
    if (L && L->Find(WrapSy, a)) {
        const std::string w = LowerAscii(a->Text);
        // "off" gives 0, "hard" gives 2 and any other value 1; 0 disables wrapping in
        // DisplayedLines and 2 makes the submission use the wrapped lines.
        WrapMode = w == "off" ? 0 : w == "hard" ? 2 : 1;
    }
}

// ---- hidden

bool THiddenFormControlObj::GetSubmission(int index, std::string& s) {
    // A hidden input gives exactly one line, at index 0, with its value as written in the page.
    if (index != 0) return false;
    s = CtrlName + "=" + ValueAttr;
    return true;
}

// ---- edit

bool TEditFormControlObj::GetSubmission(int index, std::string& s) {
    if (index != 0) return false;
    // The edited text is converted back to the page's code page before submission.
    s = CtrlName + "=" + PageText(GetText());
    return true;
}

void TEditFormControlObj::SetHeightWidth(TCanvas* canvas) {
    TTextMeasurer& m = MeasurerFor(canvas);
    const TFontId id = m.Font(Font);
    const int fontHeight = m.Metrics(id).Height;
    // A percentage width gets a placeholder here, a given width below 10 is ignored, and otherwise
    // the width of "0" times SizeChars plus 20 is used: 7 pixels and 20 characters give 160.
    if (WidthInPercent)
        Width = 10;  // the section gives it its share
    else if (GivenWidth >= 10)
        Width = ClampSide(GivenWidth);
    else
        Width = ClampSide(int64_t{m.Extent(id, L"0")} * SizeChars + 20);
    // The height is the font height plus 8, or the given height if larger.
    Height = ClampSide(std::max(fontHeight + 8, GivenHeight));
}

// ---- button

void TButtonFormControlObj::ButtonClick() {
    // The click script runs before any reset or submit, and without a form nothing else happens.
    FormControlClick();
    if (!OwnerForm) return;
    switch (ButtonKind) {
        case ResetB: OwnerForm->ResetControls(); break;
        // A submit button without a name adds no pair of its own.
        case Submit: OwnerForm->SubmitTheForm(CtrlName.empty() ? std::string() : CtrlName + "=" + ValueAttr); break;
        case Browse:
            if (FileEdit && Document && Document->FileBrowseHandler) {
                // File names are code page 1251 text, whatever the page's.
                std::string name = WideStringToMultibyte(1251, FileEdit->GetText());
                // The handler may rewrite the name, which is written back into the edit.
                Document->FileBrowseHandler(FileEdit, name);
                FileEdit->SetText(MultibyteToWideString(1251, name));
            }
            break;
        case Button: break;
    }
}

void TButtonFormControlObj::SetHeightWidth(TCanvas* canvas) {
    TTextMeasurer& m = MeasurerFor(canvas);
    const TFontId id = m.Font(Font);
    const int textHeight = m.Metrics(id).Height;
    // A given height below the text height becomes text height plus 8: 16-pixel text and no given
    // height give 24, while a given 30 stays 30.
    Height = ClampSide(GivenHeight < textHeight ? textHeight + 8 : GivenHeight);
    // The caption width plus 20 is used unless a pixel width of at least 10 is given.
    Width = ClampSide(GivenWidth < 10 || WidthInPercent ? int64_t{m.Extent(id, Caption())} + 20 : GivenWidth);
}

// ---- image button

void TImageFormControlObj::ProcessProperties(TProperties& prop) {
    TFormControlObj::ProcessProperties(prop);
    if (!ImageObj) return;
    // Only positive sizes are passed on to the image.
    if (GivenHeight > 0) ImageObj->GivenHeight = GivenHeight;
    if (GivenWidth > 0) ImageObj->GivenWidth = GivenWidth;
    AlignmentType align;
    // The placement copies VAlign, which the base call has just set from the same property.
    if (prop.GetVertAlign(align)) ImageObj->Placement = VAlign;
}

void TImageFormControlObj::ImageClick() {
    TakeFocus();
    FormControlClick();
    // Clamping to 0 matters: a ClickX of 0 or more marks a pending click for GetSubmission.
    ClickX = std::max(0, LastX);
    ClickY = std::max(0, LastY);
    // A disabled image still runs its click script but does not submit.
    if (!IsDisabled && OwnerForm) OwnerForm->SubmitTheForm(std::string());
}

bool TImageFormControlObj::GetSubmission(int index, std::string& s) {
    // With a name "go" and a click at 5,7 this gives "go.x=5" then "go.y=7"; with no name, "x=5"
    // and "y=7". Reading index 1 clears the click, so any full pass over the form's submissions,
    // GetFormSubmission included, uses it up.
    if (ClickX < 0 || index > 1) return false;
    const std::string prefix = CtrlName.empty() ? std::string() : CtrlName + ".";
    if (index == 0) {
        s = prefix + "x=" + std::to_string(ClickX);
    } else {
        s = prefix + "y=" + std::to_string(ClickY);
        ClickX = -1;  // one click, one submission
    }
    return true;
}

// ---- check box and radio button

bool TCheckBoxFormControlObj::GetSubmission(int index, std::string& s) {
    // An unchecked box returns false at index 0, so it contributes nothing at all.
    if (index != 0 || !Checked()) return false;
    s = CtrlName + "=" + ValueAttr;
    return true;
}

// Each call sets the checked state from a case-insensitive match with ValueAttr, so when several
// lines carry the name the last one decides.
void TCheckBoxFormControlObj::SetData(int, const std::string& v) { SetChecked(SameText(v, ValueAttr)); }

void TCheckBoxFormControlObj::SetHeightWidth(TCanvas*) {
    // The size is fixed, whatever the font.
    Width = 13;
    Height = 13;
}

void TRadioButtonFormControlObj::RadioClick() {
    // The other radios of the group are cleared before the click script runs, so the script sees
    // the final state.
    if (OwnerForm) OwnerForm->DoRadios(this);
    FormControlClick();
}

// ---- options, list and combo

std::string ThtOptionStringList::GetValue(int index) const {
    // Out-of-range indexes give an empty value, false, or no change.
    return index >= 0 && index < Count() ? Options[static_cast<size_t>(index)].OptValue : std::string();
}

bool ThtOptionStringList::GetSelected(int index) const {
    return index >= 0 && index < Count() && Options[static_cast<size_t>(index)].IsSelected;
}

void ThtOptionStringList::SetSelected(int index, bool value) {
    if (index >= 0 && index < Count()) Options[static_cast<size_t>(index)].IsSelected = value;
}

std::string ThtOptionStringList::GetAttribute(int index, const std::string& name) const {
    return index >= 0 && index < Count() ? ValueOf(Options[static_cast<size_t>(index)].OptAttributes, name)
                                         : std::string();
}

void TListBoxFormControlObj::AddStr(const std::wstring& text, bool selected,
                                    const std::vector<std::string>& attributes, int codePage) {
    // An empty option is shown as one blank.
    const std::wstring shown = text.empty() ? std::wstring(L" ") : text;
    TOptionObj option;
    option.IsSelected = selected;
    option.OptAttributes = attributes;
    bool hasValue = false;
    for (const std::string& line : attributes) {
        const size_t eq = line.find('=');
        // The first "value=" attribute wins, even an empty one; without one the value is the shown
        // text in the given code page.
        if (eq != std::string::npos && SameText(line.substr(0, eq), "value")) {
            option.OptValue = line.substr(eq + 1);
            hasValue = true;
            break;
        }
    }
    if (!hasValue) option.OptValue = WideStringToMultibyte(codePage, shown);
    // Widths are measured with no canvas, and WidestOption only grows.
    TTextMeasurer& m = MeasurerFor(nullptr);
    WidestOption = std::max(WidestOption, m.Extent(m.Font(Font), shown));
    Options.Add(shown, std::move(option));
}

int TListBoxFormControlObj::RowsForHeight() const {
    // Without a size the row count follows the options, kept in 1..8: 12 options give 8 and none
    // give 1.
    return RowsShown > 0 ? RowsShown : std::max(1, std::min(8, Options.Count()));
}

void TListBoxFormControlObj::ResetToValue() {
    // The window is refilled before any selection is applied.
    RefillWindow();
    int index = -1;
    for (int i = 0; i < Options.Count(); ++i) {
        if (!Options.GetSelected(i)) continue;
        if (Multiple) SetSelectedItem(i, true);
        index = i;  // single selection: the last selected option wins
    }
    if (index < 0 && Options.Count() > 0) index = 0;
    // In multiple mode the item index is set only when that option is not already selected; with
    // nothing preselected this sets option 0.
    if (!Multiple || !IsSelected(index)) SetItemIndex(index);
    // Each row selected was scrolled into view; on a window not yet given its
    // height (the page is still being read) the last one would stay on top.
    ScrollToTop();
}

bool TListBoxFormControlObj::GetSubmission(int index, std::string& s) {
    // Every in-range index returns true, with an empty string for options not chosen, so the
    // form's loop walks all options and skips the empty ones.
    if (index < 0 || index >= Options.Count()) return false;
    const bool chosen = Multiple ? IsSelected(index) : ItemIndex() == index;
    s = chosen ? CtrlName + "=" + Options.GetValue(index) : std::string();
    return true;
}

void TListBoxFormControlObj::SetData(int index, const std::string& v) {
    // The first value for this name clears the old selection; in multiple mode option 0 is set as
    // the item index and then unselected, so only matching values stay selected.
    if (index == 0) {
        if (Multiple)
            for (int i = 0; i < Options.Count(); ++i) SetSelectedItem(i, false);
        SetItemIndex(Options.Count() > 0 ? 0 : -1);
        if (Multiple && Options.Count() > 0) SetSelectedItem(0, false);
    }
    // In multiple mode matches add up across calls; in single mode the last match wins.
    for (int i = 0; i < Options.Count(); ++i) {
        if (!SameText(Options.GetValue(i), v)) continue;
        if (Multiple)
            SetSelectedItem(i, true);
        else
            SetItemIndex(i);
    }
}

void TListBoxFormControlObj::SaveContents() {
    SavedCount = Options.Count();
    // The count is saved in full, but only the first 51 selection states are kept and compared.
    for (int i = 0; i < std::min(SavedCount, 51); ++i) SavedSelection[i] = IsSelected(i);
}

void TListBoxFormControlObj::DoOnChange() {
    // A changed option count alone counts as a change.
    bool changed = SavedCount != Options.Count();
    for (int i = 0; i < std::min(SavedCount, 51) && !changed; ++i) changed = SavedSelection[i] != IsSelected(i);
    NotifyChange(changed);
}

void TListBoxFormControlObj::SetHeightWidth(TCanvas* canvas) {
    TTextMeasurer& m = MeasurerFor(canvas);
    const TFontId id = m.Font(Font);
    const int rows = RowsForHeight();
    // The height is font height times rows plus 4: 16 pixels and 4 rows give 68; a given height of
    // 10 or more replaces the product.
    const int clientHeight = GivenHeight >= 10 ? GivenHeight : m.Metrics(id).Height * rows;
    Height = ClampSide(int64_t{clientHeight} + 4);  // the sunken border
    if (WidthInPercent)
        Width = 10;
    else if (GivenWidth >= 10)
        Width = ClampSide(GivenWidth);
    else
        Width = ClampSide(int64_t{ScrollBarWidth()} + WidestOption + 10);
}

bool TComboFormControlObj::GetSubmission(int index, std::string& s) {
    if (index != 0) return false;
    const int i = ItemIndex();
    // With no selection the combo yields an empty string, which the form skips.
    s = i >= 0 ? CtrlName + "=" + Options.GetValue(i) : std::string();
    return true;
}

void TComboFormControlObj::ResetToValue() {
    RefillWindow();
    int index = -1;
    for (int i = 0; i < Options.Count(); ++i)
        if (Options.GetSelected(i)) index = i;
    if (index < 0 && Options.Count() > 0) index = 0;
    SetItemIndex(index);
}

void TComboFormControlObj::SetData(int, const std::string& v) {
    // The last matching option wins; no match leaves the selection as it was.
    for (int i = 0; i < Options.Count(); ++i)
        if (SameText(Options.GetValue(i), v)) SetItemIndex(i);
}

void TComboFormControlObj::SetHeightWidth(TCanvas* canvas) {
    TTextMeasurer& m = MeasurerFor(canvas);
    const TFontId id = m.Font(Font);
    // A given height must be at least 10 to be used; otherwise font height plus 8.
    Height = ClampSide(GivenHeight > 9 ? GivenHeight : m.Metrics(id).Height + 8);
    if (WidthInPercent)
        Width = 10;
    else if (GivenWidth >= 10)
        Width = ClampSide(GivenWidth);
    else
        Width = ClampSide(int64_t{ScrollBarWidth()} + WidestOption + 10);
}

// ---- text area

std::vector<std::wstring> TTextAreaFormControlObj::DisplayedLines(size_t most) const {
    std::vector<std::wstring> lines;
    // Lines from the window are used when it gives them; otherwise the text is wrapped here.
    if (WindowLines(lines, most)) return lines;
    const std::wstring text = GetText();
    std::wstring hard;
    auto wrapLine = [&](const std::wstring& line) {
        // Each hard line is broken at the last blank within ColCount. With ColCount 5, "ab cd ef"
        // finds the blank at 5, giving "ab cd" and then "ef"; "abcdefgh" has no blank and is cut
        // into "abcde" and "fgh".
        if (WrapMode == 0 || static_cast<int>(line.size()) <= ColCount) {
            lines.push_back(line);
            return;
        }
        size_t start = 0;
        while (line.size() - start > static_cast<size_t>(ColCount)) {
            size_t cut = line.rfind(L' ', start + static_cast<size_t>(ColCount));
            if (cut == std::wstring::npos || cut <= start) cut = start + static_cast<size_t>(ColCount);  // a long word
            lines.push_back(line.substr(start, cut - start));
            // The blank at the cut is skipped so the next piece does not begin with it.
            start = cut < line.size() && line[cut] == L' ' ? cut + 1 : cut;
        }
        lines.push_back(line.substr(start));
    };
    for (wchar_t c : text) {
        // Carriage returns are dropped, so CRLF and LF break lines the same way.
        if (c == L'\r') continue;
        if (c == L'\n') {
            wrapLine(hard);
            hard.clear();
        } else {
            hard += c;
        }
    }
    // The last line is always added, so empty text gives one empty line.
    wrapLine(hard);
    if (lines.size() > most) lines.resize(most);
    return lines;
}

bool TTextAreaFormControlObj::GetSubmission(int index, std::string& s) {
    if (index != 0) return false;
    std::wstring text;
    // Only hard wrapping submits the wrapped lines, joined with CRLF; other modes submit the text
    // as typed.
    if (WrapMode != 2) {
        text = GetText();
    } else {
        const std::vector<std::wstring> lines = DisplayedLines();
        for (size_t i = 0; i < lines.size(); ++i) text += (i ? L"\r\n" : L"") + lines[i];
    }
    s = CtrlName + "=" + PageText(text);
    return true;
}

void TTextAreaFormControlObj::SetHeightWidth(TCanvas* canvas) {
    TTextMeasurer& m = MeasurerFor(canvas);
    const TFontId id = m.Font(Font);
    const int bar = ScrollBarWidth();
    // The border and the scroll bars lie outside the client area.
    if (GivenHeight < 10)
        Height = ClampSide(int64_t{m.Metrics(id).Height} * RowCount + 5 + 4 + (WrapMode == 0 ? bar : 0));
    else
        Height = ClampSide(GivenHeight);
    // A percentage width gets a placeholder; otherwise the width of "s" times ColCount plus 9 and
    // the scroll bar.
    if (WidthInPercent)
        Width = 50;
    else if (GivenWidth >= 10)
        Width = ClampSide(GivenWidth);
    else
        Width = ClampSide(int64_t{m.Extent(id, L"s")} * ColCount + 5 + 4 + bar);
}

// ---- the form

ThtmlForm::ThtmlForm(TSectionList* document, TAttributeList* L) : Document(document) {
    // The form registers itself with the document before it reads its attributes.
    if (document) document->DocForms.emplace_back(this);
    for (int i = 0; L && i < L->Count(); ++i) {
        const TAttribute* a = L->Attribute(i);
        switch (a->Sym) {
            // Only the first four characters of the method are kept: "postx" becomes "post".
            case MethodSy: Method = a->Text.substr(0, 4); break;
            case ActionSy: Action = a->Text; break;
            case TargetSy: Target = a->Text; break;
            case EncTypeSy: EncType = a->Text; break;
            default: break;
        }
    }
}

ThtmlForm::~ThtmlForm() = default;

void ThtmlForm::InsertControl(std::unique_ptr<TFormControlObj> ctrl) {
    // The form takes ownership of the control and counts it unless it is a hidden input.
    ctrl->OwnerForm = this;
    if (!ctrl->IsHiddenInput()) ++VisibleCount;
    Controls.push_back(std::move(ctrl));
}

void ThtmlForm::RemoveControl(TFormControlObj* ctrl) {
    auto it = std::find_if(Controls.begin(), Controls.end(), [&](auto& c) { return c.get() == ctrl; });
    // An unknown control is ignored.
    if (it == Controls.end()) return;
    if (!ctrl->IsHiddenInput()) --VisibleCount;
    // The document forgets the control before erase destroys it, since ctrl dangles afterwards.
    if (Document) Document->ForgetObject(ctrl);
    Controls.erase(it);
}

void ThtmlForm::DoRadios(TRadioButtonFormControlObj* radio) {
    // An unnamed radio clears no others.
    if (radio->CtrlName.empty()) return;
    for (auto& c : Controls) {
        auto* other = dynamic_cast<TRadioButtonFormControlObj*>(c.get());
        if (!other || other == radio || !SameText(other->CtrlName, radio->CtrlName)) continue;
        // Each other radio of the same name, compared case-insensitively, is unchecked and gets
        // its own change check.
        other->SetOwnState(false);
        other->DoOnChange();
    }
    SetRadioTabStops();
}

void ThtmlForm::AKeyDown(TFormControlObj* sender, uint16_t& key, unsigned shift) {
    auto* radio = dynamic_cast<TRadioButtonFormControlObj*>(sender);
    // For a radio, keys 37 and 38 move focus to the previous button of the same name in form order
    // and 39 and 40 to the next, stopping at either end. The key is zeroed so the host does not
    // see it; unnamed radios compare equal here, so they act as one group.
    if (radio && key >= 37 && key <= 40) {
        std::vector<TRadioButtonFormControlObj*> group;
        for (auto& c : Controls)
            if (auto* r = dynamic_cast<TRadioButtonFormControlObj*>(c.get()); r && SameText(r->CtrlName, radio->CtrlName))
                group.push_back(r);
        const auto at = std::find(group.begin(), group.end(), radio) - group.begin();
        const auto next = key == 37 || key == 38 ? at - 1 : at + 1;
        if (next >= 0 && next < static_cast<ptrdiff_t>(group.size())) group[static_cast<size_t>(next)]->TakeFocus();
        key = 0;
        return;
    }
    if (Document && Document->Host) Document->Host->KeyDown(key, shift);
}

bool ThtmlForm::ControlKeyPress(TFormControlObj* sender, char& key) {
    // Only edit controls submit on key 13; the key is zeroed so it goes no further.
    if (key != 13 || !dynamic_cast<TEditFormControlObj*>(sender)) return false;
    SubmitTheForm(std::string());
    key = 0;
    return true;
}

void ThtmlForm::ResetControls() {
    for (auto& c : Controls) c->ResetToValue();
    // Reset can change which radios are checked, so the tab stops are worked out again.
    SetRadioTabStops();
}

void ThtmlForm::SetRadioTabStops() {
    struct TGroup {
        std::string name;  // upper-cased
        TRadioButtonFormControlObj* first;
        bool checked;
    };
    std::vector<TGroup> groups;
    std::vector<std::pair<TRadioButtonFormControlObj*, size_t>> radios;
    for (auto& c : Controls) {
        auto* r = dynamic_cast<TRadioButtonFormControlObj*>(c.get());
        // Radios without a window are left out.
        if (!r || !r->GetControl()) continue;
        // A button without a name is a group of its own.
        const std::string name = r->CtrlName.empty() ? std::string() : UpperCase(r->CtrlName);
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const TGroup& x) { return !name.empty() && x.name == name; });
        if (g == groups.end()) g = groups.insert(groups.end(), TGroup{name, r, false});
        g->checked = g->checked || r->Checked();
        radios.emplace_back(r, static_cast<size_t>(g - groups.begin()));
    }
    for (auto [r, g] : radios)
        r->GetControl()->TabStop = r->Checked() || (!groups[g].checked && groups[g].first == r);
}

std::vector<std::string> ThtmlForm::GetFormSubmission() {
    std::vector<std::string> list;
    // Unlike SubmitTheForm this includes disabled controls and no button pair.
    for (auto& c : Controls) {
        std::string s;
        for (int i = 0; c->GetSubmission(i, s); ++i)
            if (!s.empty()) list.push_back(s);
    }
    return list;
}

void ThtmlForm::SubmitTheForm(const std::string& buttonSubmission) {
    // With no submit handler nothing is gathered, so a pending image click stays pending.
    if (!Document || !Document->FormSubmitHandler) return;
    std::vector<std::string> list;
    for (auto& c : Controls) {
        if (c->IsDisabled) continue;
        std::string s;
        for (int i = 0; c->GetSubmission(i, s); ++i)
            if (!s.empty()) list.push_back(s);
    }
    // The button's pair is always last.
    if (!buttonSubmission.empty()) list.push_back(buttonSubmission);
    Document->FormSubmitHandler(Action, Target, EncType, Method, list);
}

void ThtmlForm::SetFormData(const std::vector<std::string>& lines) {
    for (auto& c : Controls) {
        // SetDataInit runs for every control, even when no line carries its name.
        c->SetDataInit();
        int k = 0;
        for (const std::string& line : lines) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos || !SameText(line.substr(0, eq), c->CtrlName)) continue;
            // Lines "a=1", "b=2", "a=3" give control a SetData(0, "1") and SetData(1, "3"); k
            // counts only matching lines.
            c->SetData(k++, line.substr(eq + 1));
        }
    }
}

void ThtmlForm::SetSizes(TCanvas* canvas) {
    // Every control is measured on the given canvas, using the sizes and font its properties set.
    for (auto& c : Controls) c->SetHeightWidth(canvas);
}

// ---- a section's controls

int TFormControlList::GetHeightAt(int posn, AlignmentType& valign) const {
    TFormControlObj* c = FindControl(posn);
    // -1 means no control at that position.
    if (!c) return -1;
    valign = c->VAlign;
    return c->Height;
}

int TFormControlList::GetWidthAt(int posn, int& leftGap, int& rightGap) const {
    TFormControlObj* c = FindControl(posn);
    if (!c) return -1;
    leftGap = c->SpaceLeft;
    rightGap = c->SpaceRight;
    return c->Width;
}

int TFormControlList::GetControlCountAt(int posn) const {
    // Returns the distance to the first control in list order whose position is at or after posn.
    for (TFormControlObj* c : Items)
        if (c->Pos >= posn) return c->Pos - posn;
    return NoControlDistance;
}

void TFormControlList::Decrement(int n) {
    // Controls after position n move back by one; the one at n keeps its position.
    for (TFormControlObj* c : Items)
        if (c->Pos > n) --c->Pos;
}
