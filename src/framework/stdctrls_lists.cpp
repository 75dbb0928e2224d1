/*
 * Keeps the items of list and combo boxes alive whether or not their window exists, and turns
 * those windows' notifications into events. A TListItems sends each TStrings call to the window,
 * using the list-box or combo-box message set, once MoveToWindow has run; until then, and after
 * MoveFromWindow, the calls go to a kept TStringList. CreateHandleDone moves the kept items in and
 * then restores the saved selection. DestroyingHandle first saves the selection (and, for a list,
 * the top index) and then moves the items out. BeforeDestruction marks the box as going, so that a
 * window destroyed with the box drops its items instead.
 */
#include "framework/stdctrls.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/canvas.h"
#include "framework/cp1251.h"
#include "framework/graphics.h"
#include "framework/list_owner_draw.h"
#include "framework/message_run.h"
#include "framework/win.h"

// List and combo boxes: the window classes keep the items; the items object
// below keeps them while there is no window.

using list_owner_draw::DrawOwnerItem;

// ---------------------------------------------------------------------------
// Items of a list or combo box: the window's list while the window exists,
// a kept list otherwise (and while the window is being re-made).

struct TItemMessages {
    // One message per operation, so the same TListItems code can drive both a LISTBOX and a
    // COMBOBOX window.
    unsigned add, insert, remove, reset, count, getText, getTextLength, getData, setData, getCurSel, setCurSel,
        initStorage;
};

// The initialisers follow the field order of TItemMessages; a combo box reads an item's text with
// CB_GETLBTEXT(LEN), since its own text is the edit field's.
constexpr TItemMessages kListBoxMessages{LB_ADDSTRING,   LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT,
                                         LB_GETCOUNT,    LB_GETTEXT,      LB_GETTEXTLEN,   LB_GETITEMDATA,
                                         LB_SETITEMDATA, LB_GETCURSEL,    LB_SETCURSEL,    LB_INITSTORAGE};
constexpr TItemMessages kComboBoxMessages{CB_ADDSTRING,   CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,
                                          CB_GETCOUNT,    CB_GETLBTEXT,    CB_GETLBTEXTLEN, CB_GETITEMDATA,
                                          CB_SETITEMDATA, CB_GETCURSEL,    CB_SETCURSEL,    CB_INITSTORAGE};

// Window() yields the handle only while FInWindow is set, so between DestroyingHandle and the next
// CreateHandleDone every call reaches FKept, even if a handle is allocated.
class TListItems : public TStrings {
public:
    // The control is not owned, and the message set is copied into FMsg.
    TListItems(TWinControl* control, const TItemMessages& messages) : FControl(control), FMsg(messages) {}

    bool InWindow() const { return FInWindow; }
    // Affects only Add on the kept list; the window orders its items by its own sort style.
    void SetSorted(bool sorted) { FSorted = sorted; }

    int Count() const override {
        if (HWND w = Window()) return static_cast<int>(SendMessageW(w, FMsg.count, 0, 0));
        return FKept.Count();
    }

    // The length is asked for first: a negative answer (the platform's error value) or a negative
    // index raises the list error. The buffer holds one more character for the terminator and is
    // cut to what the second message reports, never below 0.
    std::string Get(int index) const override {
        HWND w = Window();
        if (!w) return FKept.Get(index);
        auto length = SendMessageW(w, FMsg.getTextLength, static_cast<WPARAM>(index), 0);
        if (index < 0 || length < 0) Error("List index out of bounds (%d)", index);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        length = SendMessageW(w, FMsg.getText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(std::max<LRESULT>(0, length)));
        return WideToAnsi(text);
    }

    // The object is the item's data value taken back as a pointer; the list never owns or frees
    // it.
    TObject* GetObject(int index) const override {
        HWND w = Window();
        if (!w) return FKept.GetObject(index);
        CheckIndex(index);
        return reinterpret_cast<TObject*>(SendMessageW(w, FMsg.getData, static_cast<WPARAM>(index), 0));
    }

    void PutObject(int index, TObject* object) override {
        HWND w = Window();
        if (!w) return FKept.PutObject(index, object);
        CheckIndex(index);
        SendMessageW(w, FMsg.setData, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(object));
    }

    void Put(int index, const std::string& s) override {
        HWND w = Window();
        if (!w) return FKept.Put(index, s);
        // Selected index, object and position are all read before Delete, because deleting shifts
        // the items and may drop the selection.
        CheckIndex(index);
        // The platform cannot rename an item: it is replaced, keeping its object
        // and the selection.
        auto selected = SendMessageW(w, FMsg.getCurSel, 0, 0);
        TObject* object = GetObject(index);
        Delete(index);
        Insert(index, s);
        PutObject(index, object);
        // A saved index of -1 (no selection) is sent back as is, and so clears the selection
        // again.
        SendMessageW(w, FMsg.setCurSel, static_cast<WPARAM>(selected), 0);
    }

    // The window answers with the index where it placed the item, which is the sorted position
    // when it sorts; CheckResult turns its error values into exceptions.
    int Add(const std::string& s) override {
        HWND w = Window();
        if (w) return CheckResult(SendMessageW(w, FMsg.add, 0, reinterpret_cast<LPARAM>(AnsiToWide(s).c_str())));
        if (!FSorted) return FKept.Add(s);
        // The window sorts what it is given; until there is one the kept list
        // keeps the same order.
        int lo = 0, hi = FKept.Count();
        // Upper-bound binary search, so an equal item goes after the ones already there. Example:
        // kept "a","c", adding "b": mid 1 ("c" > "b") gives hi 1, mid 0 ("a" <= "b") gives lo 1,
        // so "b" is inserted at 1.
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (StringListCompareText(FKept.Get(mid), s) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        FKept.Insert(lo, s);
        return lo;
    }

    void Insert(int index, const std::string& s) override {
        HWND w = Window();
        if (!w) return FKept.Insert(index, s);
        // An index equal to Count is allowed and appends.
        if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
        CheckResult(SendMessageW(w, FMsg.insert, static_cast<WPARAM>(index),
                                 reinterpret_cast<LPARAM>(AnsiToWide(s).c_str())));
    }

    void Delete(int index) override {
        HWND w = Window();
        if (!w) return FKept.Delete(index);
        CheckIndex(index);
        SendMessageW(w, FMsg.remove, static_cast<WPARAM>(index), 0);
    }

    void Clear() override {
        if (HWND w = Window())
            SendMessageW(w, FMsg.reset, 0, 0);
        else
            FKept.Clear();
    }

    // Fills the new window with the kept items (with their objects), its
    // storage taken once for all of them.
    void MoveToWindow() {
        // Runs once per window: a second call, or one made before the handle exists, changes
        // nothing. FInWindow is set before the empty check, so an empty list still starts sending
        // to the window.
        if (FInWindow || !FControl->HandleAllocated()) return;
        FInWindow = true;
        if (FKept.Count() == 0) return;
        // The texts and objects are copied out and FKept is emptied, so the items live only in the
        // window afterwards.
        std::vector<std::pair<std::wstring, TObject*>> items;
        items.reserve(static_cast<size_t>(FKept.Count()));
        size_t bytes = 0;
        for (int i = 0; i < FKept.Count(); ++i) {
            items.emplace_back(AnsiToWide(FKept.Get(i)), FKept.GetObject(i));
            // The storage hint counts each string plus its terminator in wide characters. Example:
            // "abc" needs 4 units, which is 8 bytes with the platform's 2-byte wchar_t.
            bytes += (items.back().first.size() + 1) * sizeof(wchar_t);
        }
        FKept.Clear();
        HWND w = FControl->Handle();
        TMessageRun run;
        // Drawing is switched off while the items are added one by one, and switched back on after
        // the last.
        SendMessageW(w, WM_SETREDRAW, FALSE, 0);
        SendMessageW(w, FMsg.initStorage, items.size(), static_cast<LPARAM>(bytes));
        for (auto& [text, object] : items) {
            // Adding (not inserting) lets a sorting window order the items. An item the window
            // refuses gets no object, and nothing is thrown here.
            auto index = SendMessageW(w, FMsg.add, 0, reinterpret_cast<LPARAM>(text.c_str()));
            if (index >= 0 && object) SendMessageW(w, FMsg.setData, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(object));
        }
        SendMessageW(w, WM_SETREDRAW, TRUE, 0);
    }

    // Takes the items out of a window that is about to go, unless the box
    // goes with it.
    void MoveFromWindow() {
        // FInWindow is cleared first, so from here on Window() yields null and all later calls
        // reach FKept.
        if (!FInWindow) return;
        FInWindow = false;
        FKept.Clear();
        // When the box is going, or no handle is left, FKept stays empty and the window's items go
        // with it.
        if (FBoxGoing || !FControl->HandleAllocated()) return;
        HWND w = FControl->Handle();
        TMessageRun run;
        const auto count = SendMessageW(w, FMsg.count, 0, 0);
        std::wstring text;
        for (LRESULT i = 0; i < count; ++i) {
            const auto index = static_cast<WPARAM>(i);
            const auto length = SendMessageW(w, FMsg.getTextLength, index, 0);
            // A negative length is read as 0; the extra character is the terminator.
            text.assign(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
            const auto got = SendMessageW(w, FMsg.getText, index, reinterpret_cast<LPARAM>(text.data()));
            // The reported length is clamped to 0 up to the asked length, so neither an error
            // value nor a longer answer can size the text wrongly.
            text.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, std::max<LRESULT>(length, 0))));
            // Items are kept in the window's order, which a sorting window has already produced.
            FKept.AddObject(WideToAnsi(text), reinterpret_cast<TObject*>(SendMessageW(w, FMsg.getData, index, 0)));
        }
    }

    // The box is being freed: its window's items go with the window.
    void BoxGoing() { FBoxGoing = true; }
    bool Going() const { return FBoxGoing; }

protected:
    // While the strings are being updated, the window stops redrawing; when the update ends, the
    // whole window is invalidated with its background erased. The kept list needs nothing.
    void SetUpdateState(bool updating) override {
        HWND w = Window();
        if (!w) return;
        SendMessageW(w, WM_SETREDRAW, updating ? FALSE : TRUE, 0);
        if (!updating) InvalidateRect(w, nullptr, TRUE);
    }

private:
    HWND Window() const { return FInWindow ? FControl->Handle() : nullptr; }
    void CheckIndex(int index) const {
        if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
    }
    // Returns the index for any result of 0 or more.
    static int CheckResult(LRESULT result) {
        // LB_ERRSPACE and CB_ERRSPACE are -2, LB_ERR and CB_ERR -1.
        if (result == -2) throw EOutOfResources("Not enough storage is available to add the item");
        if (result < 0) throw EStringListError("The item could not be added");
        return static_cast<int>(result);
    }

    TWinControl* FControl;
    TItemMessages FMsg;
    TStringList FKept;
    bool FSorted = false;
    bool FInWindow = false;
    bool FBoxGoing = false;
};

// ---------------------------------------------------------------------------
// TCustomListBox

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TStandardControl(AOwner), FItems(new TListItems(this, kListBoxMessages)), FCanvas(std::make_unique<TCanvas>()) {
    // Default size of a new list box in pixels.
    FWidth = 121;
    FHeight = 97;
    TabStop = true;
    FParentColor = false;
    FColor = clWindow;
    // The brush gets the window colour too, so filled backgrounds match the box.
    FBrush->SetColor(FColor);
}

TCustomListBox::~TCustomListBox() = default;

// Set before the base runs, so that DestroyingHandle during destruction discards the window's
// items instead of copying them back.
void TCustomListBox::BeforeDestruction() {
    FItems->BoxGoing();
    TStandardControl::BeforeDestruction();
}

TStrings* TCustomListBox::Items() const {
    return FItems.get();
}

void TCustomListBox::SetItems(TStrings* items) {
    FItems->Assign(items);
}

void TCustomListBox::CreateParams(TCreateParams& p) {
    TStandardControl::CreateParams(p);
    p.BaseClassName = L"LISTBOX";
    // LBS_HASSTRINGS keeps the text even for owner-drawn styles, so Get and the default DrawItem
    // still work. LBS_NOTIFY makes the window report clicks and double clicks.
    p.Style |= WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
    if (FSorted) p.Style |= LBS_SORT;
    // Extended selection uses Shift and Ctrl; the other mode toggles an item on each click.
    if (FMultiSelect) p.Style |= FExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
    if (!FIntegralHeight) p.Style |= LBS_NOINTEGRALHEIGHT;
    if (FStyle == lbOwnerDrawFixed) p.Style |= LBS_OWNERDRAWFIXED;
    if (FStyle == lbOwnerDrawVariable) p.Style |= LBS_OWNERDRAWVARIABLE;
    p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::CreateHandleDone() {
    TStandardControl::CreateHandleDone();
    // The height asked for while the window was made may not have reached us:
    // the window had no control ID of its own yet.
    if (FStyle == lbOwnerDrawFixed) SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, FItemHeight);
    // The items must be in the window before the saved index and top index are restored, since
    // both refer to items; once InWindow is set, the two setters send to the window.
    FItems->MoveToWindow();
    SetItemIndex(FSavedItemIndex);
    SetTopIndex(FSavedTopIndex);
}

void TCustomListBox::DestroyingHandle() {
    // May run twice for one window (DestroyHandle, then WM_DESTROY): after the first call InWindow
    // is false and the second call does nothing.
    if (!FItems->InWindow()) return;
    if (FItems->Going()) return FItems->MoveFromWindow();
    // Read while InWindow still holds, so they come from the window, before MoveFromWindow
    // switches the getters to the saved fields.
    FSavedItemIndex = ItemIndex();
    FSavedTopIndex = TopIndex();
    FItems->MoveFromWindow();
}

int TCustomListBox::ItemIndex() const {
    if (!FItems->InWindow()) return FSavedItemIndex;
    // With MultiSelect, the caret (focus rectangle) index is reported instead of the selection;
    // with none, the window answers -1.
    return static_cast<int>(SendMessageW(FHandle, FMultiSelect ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int index) {
    if (!FItems->InWindow()) {
        FSavedItemIndex = index;
        return;
    }
    // -1 cast to WPARAM clears a single selection.
    SendMessageW(FHandle, FMultiSelect ? LB_SETCARETINDEX : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int TCustomListBox::TopIndex() const {
    if (!FItems->InWindow()) return FSavedTopIndex;
    return static_cast<int>(SendMessageW(FHandle, LB_GETTOPINDEX, 0, 0));
}

void TCustomListBox::SetTopIndex(int index) {
    if (!FItems->InWindow()) {
        FSavedTopIndex = index;
        return;
    }
    // A negative top index is sent as 0.
    SendMessageW(FHandle, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(0, index)), 0);
}

int TCustomListBox::Count() const {
    return FItems->Count();
}

bool TCustomListBox::Selected(int index) const {
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
    // Without a window, only the saved item index counts as selected.
    if (!FItems->InWindow()) return index == FSavedItemIndex;
    return SendMessageW(FHandle, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void TCustomListBox::SetSelected(int index, bool value) {
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
    if (FMultiSelect && FItems->InWindow()) {
        // LB_SETSEL takes the state in wParam and the index in lParam.
        SendMessageW(FHandle, LB_SETSEL, value, index);
        return;
    }
    // For a single selection, true selects the item; false clears the selection only if this item
    // holds it.
    if (value)
        SetItemIndex(index);
    else if (ItemIndex() == index)
        SetItemIndex(-1);
}

int TCustomListBox::SelCount() const {
    if (!FMultiSelect) return ItemIndex() >= 0 ? 1 : 0;
    // A multi-select box without a window reports 0, whatever index was saved.
    if (!FItems->InWindow()) return 0;
    return static_cast<int>(SendMessageW(FHandle, LB_GETSELCOUNT, 0, 0));
}

void TCustomListBox::Clear() {
    FItems->Clear();
}

TRect TCustomListBox::ItemRect(int index) const {
    RECT r{};
    // Without a window, or when the message fails, the rectangle stays all zeros.
    if (FItems->InWindow()) SendMessageW(FHandle, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return Rect(r.left, r.top, r.right, r.bottom);
}

int TCustomListBox::ItemAtPos(TPoint p, bool existing) const {
    if (!FItems->InWindow()) return -1;
    auto result = SendMessageW(FHandle, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.X, p.Y));
    // The high word is nonzero when the point lies outside the items; the low word is then the
    // nearest item. When existing is false, such a point yields Count, the place after the last
    // item.
    bool outside = HIWORD(result) != 0;
    int index = LOWORD(result);
    if (!outside) return index;
    return existing ? -1 : Count();
}

void TCustomListBox::SetSorted(bool value) {
    if (value == FSorted) return;
    FSorted = value;
    FItems->SetSorted(value);
    // With no window, the kept items are sorted in place to match what a sorting window would
    // give; with a window, re-making it with LBS_SORT re-adds and so re-sorts them. Turning
    // sorting off keeps the present order.
    if (value && !FItems->InWindow() && FItems->Count() > 1) {
        TStringList sorted;
        sorted.Assign(FItems.get());
        sorted.CustomSort([](TStringList* list, int a, int b) { return StringListCompareText(list->Get(a), list->Get(b)); });
        FItems->Assign(&sorted);
    }
    // CreateParams reads the new flag; the items and selection pass through DestroyingHandle and
    // CreateHandleDone.
    RecreateWnd();
}

void TCustomListBox::SetMultiSelect(bool value) {
    if (value == FMultiSelect) return;
    FMultiSelect = value;
    RecreateWnd();
}

void TCustomListBox::SetExtendedSelect(bool value) {
    if (value == FExtendedSelect) return;
    FExtendedSelect = value;
    RecreateWnd();
}

void TCustomListBox::SetIntegralHeight(bool value) {
    if (value == FIntegralHeight) return;
    FIntegralHeight = value;
    RecreateWnd();
}

void TCustomListBox::SetStyle(TListBoxStyle style) {
    if (style == FStyle) return;
    FStyle = style;
    RecreateWnd();
}

int TCustomListBox::ItemHeight() const {
    // For lbStandard the window reports the height it derives from the font; owner-drawn styles
    // return the stored value.
    if (FStyle == lbStandard && FHandle) return static_cast<int>(SendMessageW(FHandle, LB_GETITEMHEIGHT, 0, 0));
    return FItemHeight;
}

// Heights of 0 or less are ignored. Only a fixed owner-drawn window gets the new height at once; a
// variable one asks each item through CN_MEASUREITEM.
void TCustomListBox::SetItemHeight(int height) {
    if (height <= 0) return;
    FItemHeight = height;
    if (FHandle && FStyle == lbOwnerDrawFixed) {
        SendMessageW(FHandle, LB_SETITEMHEIGHT, 0, height);
        Invalidate();
    }
}

void TCustomListBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    if (OnDrawItem && EventsEnabled()) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    FCanvas->FillRect(rect);
    // An index at or past Count draws only the background; the text is inset by 2 pixels.
    if (index < Count()) FCanvas->TextOut(rect.Left + 2, rect.Top, FItems->Get(index));
}

void TCustomListBox::MeasureItem(int index, int& height) {
    if (OnMeasureItem && EventsEnabled()) OnMeasureItem(this, index, height);
}

void TCustomListBox::WndProc(TMessage& m) {
    switch (m.Msg) {
    case CN_COMMAND:
        // Listbox notifications reach us reflected: the notification code in WParam becomes Click
        // or DblClick, and the base never sees them.
        list_owner_draw::ListBoxCommand(m.WParam, [this] { Click(); }, [this] { DblClick(); });
        return;
    case CN_DRAWITEM:
        DrawOwnerItem(FCanvas.get(), FFont.get(), FBrush.get(), *reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam),
                      [this](int index, const TRect& r, TOwnerDrawState state) { DrawItem(index, r, state); });
        // TRUE tells the platform the item has been drawn.
        m.Result = TRUE;
        return;
    case CN_MEASUREITEM:
        list_owner_draw::MeasureOwnerItem(m, [this](int index) {
            // Every item starts at the stored height; only lbOwnerDrawVariable lets MeasureItem
            // change it per item.
            int height = FItemHeight;
            if (FStyle == lbOwnerDrawVariable) MeasureItem(index, height);
            return height;
        });
        return;
    case WM_DESTROY:
        // A window destroyed with its parent, not through DestroyHandle.
        DestroyingHandle();
        break;
    default:
        break;
    }
    TStandardControl::WndProc(m);
}

// ---------------------------------------------------------------------------
// TCustomComboBox

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TStandardControl(AOwner), FItems(new TListItems(this, kComboBoxMessages)), FCanvas(std::make_unique<TCanvas>()) {
    // 21 is the height of the edit field alone; AdjustDropDown adds the open list's height.
    FWidth = 145;
    FHeight = 21;
    TabStop = true;
    FParentColor = false;
    FColor = clWindow;
    FBrush->SetColor(FColor);
}

TCustomComboBox::~TCustomComboBox() = default;

void TCustomComboBox::BeforeDestruction() {
    FItems->BoxGoing();
    TStandardControl::BeforeDestruction();
}

TStrings* TCustomComboBox::Items() const {
    return FItems.get();
}

void TCustomComboBox::SetItems(TStrings* items) {
    FItems->Assign(items);
}

void TCustomComboBox::CreateParams(TCreateParams& p) {
    TStandardControl::CreateParams(p);
    p.BaseClassName = L"COMBOBOX";
    // CBS_AUTOHSCROLL lets the typed text scroll past the field's width; CBS_HASSTRINGS keeps the
    // texts for owner-drawn styles.
    p.Style |= WS_VSCROLL | CBS_AUTOHSCROLL | CBS_HASSTRINGS;
    switch (FStyle) {
    case csDropDown:
        p.Style |= CBS_DROPDOWN;
        break;
    case csSimple:
        p.Style |= CBS_SIMPLE;
        break;
    case csDropDownList:
        p.Style |= CBS_DROPDOWNLIST;
        break;
    // The owner-drawn styles are drop-down lists, with no edit field.
    case csOwnerDrawFixed:
        p.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED;
        break;
    case csOwnerDrawVariable:
        p.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE;
        break;
    }
    if (FSorted) p.Style |= CBS_SORT;
    if (FCharCase == ecUpperCase) p.Style |= CBS_UPPERCASE;
    if (FCharCase == ecLowerCase) p.Style |= CBS_LOWERCASE;
}

void TCustomComboBox::CreateHandleDone() {
    TStandardControl::CreateHandleDone();
    // The text limit is not a window style, so it is sent once the window exists.
    if (FMaxLength > 0) SendMessageW(FHandle, CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
    if (OwnerDrawn()) {
        // The heights asked for while the window was made may not have reached
        // us: the window had no control ID of its own yet.
        SendMessageW(FHandle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), FItemHeight);
        if (FStyle == csOwnerDrawFixed) SendMessageW(FHandle, CB_SETITEMHEIGHT, 0, FItemHeight);
    }
    FItems->MoveToWindow();
    // After the items are in: a saved selection is restored by index, and otherwise the kept free
    // text goes into the edit field.
    if (FSavedItemIndex >= 0)
        SendMessageW(FHandle, CB_SETCURSEL, static_cast<WPARAM>(FSavedItemIndex), 0);
    else
        SetWindowTextW(FHandle, AnsiToWide(FText).c_str());
}

void TCustomComboBox::DestroyingHandle() {
    if (!FItems->InWindow()) return;
    if (FItems->Going()) return FItems->MoveFromWindow();
    // Read through the base, straight from the window, before MoveFromWindow clears InWindow.
    FText = TStandardControl::GetText();
    FSavedItemIndex = static_cast<int>(SendMessageW(FHandle, CB_GETCURSEL, 0, 0));
    FItems->MoveFromWindow();
}

std::string TCustomComboBox::GetText() const {
    if (FItems->InWindow()) return TStandardControl::GetText();
    // Without a window, a saved selection that points at an item wins over FText; an index past
    // the items falls back to FText.
    if (FSavedItemIndex >= 0 && FSavedItemIndex < FItems->Count()) return FItems->Get(FSavedItemIndex);
    return FText;
}

void TCustomComboBox::SetTextCore(const std::string& text) {
    if (FStyle == csDropDown || FStyle == csSimple) {
        // Clearing the saved index makes GetText return this text rather than a previously picked
        // item.
        if (!FItems->InWindow()) FSavedItemIndex = -1;
        TStandardControl::SetTextCore(text);
        return;
    }
    // A list shows items only: the text picks one.
    int index = FItems->IndexOf(text);
    // Text that matches no item leaves the selection as it is.
    if (index >= 0) SetItemIndex(index);
}

int TCustomComboBox::ItemIndex() const {
    if (!FItems->InWindow()) return FSavedItemIndex;
    return static_cast<int>(SendMessageW(FHandle, CB_GETCURSEL, 0, 0));
}

void TCustomComboBox::SetItemIndex(int index) {
    if (!FItems->InWindow()) {
        FSavedItemIndex = index;
        // Clearing FText as well makes GetText return an empty string until a new text or item is
        // set.
        if (index < 0) FText.clear();
        return;
    }
    SendMessageW(FHandle, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TCustomComboBox::SetStyle(TComboBoxStyle style) {
    if (style == FStyle) return;
    FStyle = style;
    RecreateWnd();
}

bool TCustomComboBox::DroppedDown() const {
    // Reports false while there is no window.
    return FHandle && SendMessageW(FHandle, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool value) {
    if (FHandle) SendMessageW(FHandle, CB_SHOWDROPDOWN, value, 0);
}

void TCustomComboBox::SetSorted(bool value) {
    if (value == FSorted) return;
    FSorted = value;
    FItems->SetSorted(value);
    RecreateWnd();
}

void TCustomComboBox::SetCharCase(TEditCharCase value) {
    if (value == FCharCase) return;
    FCharCase = value;
    RecreateWnd();
}

void TCustomComboBox::SetMaxLength(int value) {
    // Negative values become 0; CB_LIMITTEXT with 0 restores the platform's own limit.
    FMaxLength = std::max(0, value);
    if (FHandle) SendMessageW(FHandle, CB_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
}

int TCustomComboBox::ItemHeight() const {
    // Non-owner-drawn styles ask the window; owner-drawn ones use the stored height.
    if (!OwnerDrawn() && FHandle) return static_cast<int>(SendMessageW(FHandle, CB_GETITEMHEIGHT, 0, 0));
    return FItemHeight;
}

void TCustomComboBox::SetItemHeight(int height) {
    if (height <= 0 || height == FItemHeight) return;
    FItemHeight = height;
    // CreateHandleDone sends the owner-drawn heights, so the window is re-made for them; other
    // styles only store the value.
    if (OwnerDrawn()) RecreateWnd();
}

void TCustomComboBox::Clear() {
    FItems->Clear();
    // The edit field's text is separate from the items, so it is emptied too.
    SetText("");
}

void TCustomComboBox::AdjustDropDown() {
    // The window's height, asked for beyond its edit field, is the open list's.
    int count = std::clamp(FItems->Count(), 1, std::max(1, DropDownCount));
    // Variable items have no single height, so the stored one stands in for each row.
    int itemHeight = FStyle == csOwnerDrawVariable ? FItemHeight : ItemHeight();
    SetWindowPos(FHandle, nullptr, 0, 0, FWidth, FHeight + itemHeight * count + 2,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void TCustomComboBox::Change() {
    if (OnChange && EventsEnabled()) OnChange(this);
}

void TCustomComboBox::DropDown() {
    if (OnDropDown && EventsEnabled()) OnDropDown(this);
}

void TCustomComboBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
    if (OnDrawItem && EventsEnabled()) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    FCanvas->FillRect(rect);
    if (index < FItems->Count()) FCanvas->TextOut(rect.Left + 2, rect.Top, FItems->Get(index));
}

void TCustomComboBox::MeasureItem(int index, int& height) {
    if (OnMeasureItem && EventsEnabled()) OnMeasureItem(this, index, height);
}

void TCustomComboBox::WndProc(TMessage& m) {
    switch (m.Msg) {
    case CN_COMMAND:
        switch (HIWORD(m.WParam)) {
        case CBN_EDITCHANGE:
            Change();
            break;
        case CBN_SELCHANGE:
            // An edit field shows the picked item only after this
            // notification; the handlers already read it as the text.
            if (FStyle == csDropDown || FStyle == csSimple) {
                int index = ItemIndex();
                // Writing the item text now makes GetText inside the OnClick and OnChange handlers
                // return the new item.
                if (index >= 0) SetWindowTextW(FHandle, AnsiToWide(FItems->Get(index)).c_str());
            }
            Click();
            Change();
            break;
        case CBN_DROPDOWN:
            // The list is sized before OnDropDown runs, from the item count at that moment.
            AdjustDropDown();
            DropDown();
            break;
        default:
            break;
        }
        return;
    case CN_DRAWITEM:
        DrawOwnerItem(FCanvas.get(), FFont.get(), FBrush.get(), *reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam),
                      [this](int index, const TRect& r, TOwnerDrawState state) { DrawItem(index, r, state); });
        m.Result = TRUE;
        return;
    case CN_MEASUREITEM:
        list_owner_draw::MeasureOwnerItem(m, [this](int index) {
            int height = FItemHeight;
            if (FStyle == csOwnerDrawVariable) MeasureItem(index, height);
            return height;
        });
        return;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        // From the edit field and the list inside the combo box: our colours.
        m.Msg = CN_BASE + m.Msg;
        TStandardControl::WndProc(m);
        return;
    case WM_DESTROY:
        // As in the list box: for a window destroyed with its parent, the items and text are saved
        // before the base handles the message.
        DestroyingHandle();
        break;
    default:
        break;
    }
    TStandardControl::WndProc(m);
}
