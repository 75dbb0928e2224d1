// The windows of form controls on the viewer's paint panel, the values they
// hold, and the printed look of each control.
#include "html/form_controls.h"

#include <algorithm>

#include "html/html_parser.h"
#include "html/section_list.h"
#include "framework/small_heap.h"
#include "html/text_measure.h"

#ifdef _WIN32

#include "framework/canvas.h"
#include "framework/cp1251.h"
#include "framework/gdi_handles.h"
#include "framework/graphics.h"
#include "framework/message_run.h"
#include "framework/stdctrls.h"
#include "framework/win.h"
#include "html/draw_helpers.h"
#include "html/image_cache.h"
#include "html/text_measure_gdi.h"

namespace {

// Check boxes and radio buttons let the arrow keys through to the form, and
// take a value without firing a click.
template <class Button>
class TFormButton : public Button {
public:
    using Button::Button;
    // Sets the state with FClicksDisabled raised, so a SetChecked override that would fire Click
    // (as TFormRadioButton's does) stays silent. The flag is cleared afterwards, so a later check
    // by the person fires a click again.
    void SetQuietly(bool value) {
        this->FClicksDisabled = true;
        this->SetChecked(value);
        this->FClicksDisabled = false;
    }

protected:
    // Answering WM_GETDLGCODE with DLGC_WANTARROWS makes the dialog manager hand arrow keys to the
    // button as key messages instead of moving the focus itself. They then reach the OnKeyDown
    // handler that MakeWindow points at the control's KeyDown. Every other message goes to the
    // base handler.
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_GETDLGCODE) {
            m.Result = DLGC_WANTARROWS;
            return;
        }
        Button::WndProc(m);
    }
};

class TFormCheckBox : public TFormButton<TCheckBox> {
public:
    using TFormButton::TFormButton;
};

// A radio button of a named group: the form, not the parent, unchecks the
// rest of the group.
class TFormRadioButton : public TFormButton<TRadioButton> {
public:
    using TFormButton::TFormButton;
    // The page's NAME for the button, copied from CtrlName in MakeWindow.
    std::string GroupName;
    // Returns at once when nothing changes, so a repeated set neither restyles nor clicks. The
    // base SetChecked is not called, so the framework does not uncheck siblings. TabStop follows
    // the state: only a checked button is a tab stop.
    void SetChecked(bool value) override {
        if (value == FChecked) return;
        FChecked = value;
        TabStop = value;
        if (FHandle) {
            // With a handle, the state goes to the window, and WS_TABSTOP is changed in the window
            // style as well. The dialog manager reads Tab stops from that style bit, not from the
            // framework's TabStop field.
            SendMessageW(FHandle, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
            const LONG_PTR style = GetWindowLongPtrW(FHandle, GWL_STYLE);
            SetWindowLongPtrW(FHandle, GWL_STYLE,
                              value ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP)));
        }
        // The click comes after the state is set, so its handler reads the new state. Unchecking
        // never clicks, and neither does a set made through SetQuietly.
        if (value && !FClicksDisabled) Click();
    }
};

// The framework's windows hold code page 1251 text; a form's hold what the
// page has, set and read as UTF-16, and kept while a window is re-made. A
// multi-line window rewraps all its text whenever it is resized, so a text
// area's text can be held back until the window has its size.
template <class Base>
class TWideTextWindow : public Base {
public:
    using Base::Base;
    // Without a handle, or while the text is held, FWide is the text, because the window has none
    // or an outdated one. Otherwise the buffer gets one extra slot for the terminator and is cut
    // to the count actually copied. For example, "abc" gives length 3 and a buffer of 4, and the
    // result is resized to 3. An error result yields an empty string.
    std::wstring WideText() const {
        if (!this->FHandle || FHeld) return FWide;
        const int length = GetWindowTextLengthW(this->FHandle);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(this->FHandle, text.data(), length + 1))));
        return text;
    }
    // FWide is updated on every set, so the text survives a handle being re-made. The window is
    // touched only when it has a handle and is not held.
    void SetWideText(const std::wstring& text) {
        FWide = text;
        if (this->FHandle && !FHeld) SetWindowTextW(this->FHandle, text.c_str());
    }
    // From now until ReleaseText, SetWideText changes only FWide, and WideText returns FWide. A
    // handle made in the meantime starts empty.
    void HoldText() { FHeld = true; }
    bool TextHeld() const { return FHeld; }
    // Does nothing unless held. Otherwise it sends the kept text to the window once, and only when
    // that text is not empty.
    void ReleaseText() {
        if (!FHeld) return;
        FHeld = false;
        if (this->FHandle && !FWide.empty()) SetWindowTextW(this->FHandle, FWide.c_str());
    }

protected:
    // The framework's text is this text in code page 1251, for hosts that
    // read or set it.
    std::string GetText() const override { return WideToAnsi(WideText()); }
    // Text the framework sets in code page 1251 is widened and goes through SetWideText, so the
    // hold rules apply to it too.
    void SetTextCore(const std::string& text) override { SetWideText(AnsiToWide(text)); }
    // A fresh handle gets the kept text unless it is held. Together with DestroyingHandle, this
    // carries the text across a window being re-made.
    void CreateHandleDone() override {
        Base::CreateHandleDone();
        if (!FHeld) SetWindowTextW(this->FHandle, FWide.c_str());
    }
    // The current text is read while the handle still exists, so what the person typed is kept.
    // Reading it after the base call would find no handle and return the older FWide.
    void DestroyingHandle() override {
        FWide = WideText();
        Base::DestroyingHandle();
    }

private:
    std::wstring FWide;
    bool FHeld = false;
};

using TFormEdit = TWideTextWindow<TEdit>;
using TFormMemo = TWideTextWindow<TMemo>;
using TFormPushButton = TWideTextWindow<TButton>;

// The items of a list or combo box are the options' texts as the page has
// them: the framework fills the window in code page 1251, and when an item
// has a character outside it, the window is filled again from the texts,
// keeping the selection and the top row.
template <class Base>
class TWideItemsWindow : public Base {
public:
    // FTexts is a reference, so the texts vector must outlive the window. MakeWindow passes the
    // control's own Options.Texts.
    TWideItemsWindow(const std::vector<std::wstring>& texts, bool listBox)
        : Base(nullptr), FTexts(texts), FListBox(listBox) {}
    // Returns at once without a handle, or when every text converts to code page 1251, because the
    // framework's fill already shows those items. Otherwise it reads the selection and the top
    // row, refills the window in UTF-16 with drawing off, and puts the selection and top row back.
    void ShowWideItems() {
        HWND w = this->FHandle;
        if (!w || std::all_of(FTexts.begin(), FTexts.end(), InCodePage1251)) return;
        TMessageRun run;
        const UINT count = FListBox ? LB_GETCOUNT : CB_GETCOUNT;
        // The window's count is clamped to the texts held. For example, a window reporting 5 items
        // with 3 texts refills 3, so FTexts is never indexed past its end.
        const auto n = static_cast<size_t>(
            std::clamp<LRESULT>(SendMessageW(w, count, 0, 0), 0, static_cast<LRESULT>(FTexts.size())));
        const LRESULT current = SendMessageW(w, FListBox ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
        const LRESULT top = FListBox ? SendMessageW(w, LB_GETTOPINDEX, 0, 0) : 0;
        // Lists with LBS_MULTIPLESEL or LBS_EXTENDEDSEL hold a set of selected items, which is
        // read in two steps: the count, then the items into a buffer of that size. The buffer is
        // then cut to the number actually returned, and an error result gives an empty buffer.
        const bool multiple = FListBox && (GetWindowLongPtrW(w, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
        std::vector<int> selected;
        if (multiple) {
            selected.resize(static_cast<size_t>(std::max<LRESULT>(SendMessageW(w, LB_GETSELCOUNT, 0, 0), 0)));
            if (!selected.empty())
                selected.resize(static_cast<size_t>(std::max<LRESULT>(
                    SendMessageW(w, LB_GETSELITEMS, selected.size(), reinterpret_cast<LPARAM>(selected.data())), 0)));
        }
        // The storage for all strings is reserved once, counting each terminator. For example,
        // "ab" and "c" give (3 + 2) × 2 = 10 bytes.
        size_t bytes = 0;
        for (size_t i = 0; i < n; ++i) bytes += (FTexts[i].size() + 1) * sizeof(wchar_t);
        // With redraw off, the clear and the adds do not paint one by one. Redraw is turned on
        // again below and the window is invalidated, so it paints once.
        SendMessageW(w, WM_SETREDRAW, FALSE, 0);
        SendMessageW(w, FListBox ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
        SendMessageW(w, FListBox ? LB_INITSTORAGE : CB_INITSTORAGE, n, static_cast<LPARAM>(bytes));
        for (size_t i = 0; i < n; ++i)
            SendMessageW(w, FListBox ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FTexts[i].c_str()));
        // The saved indices still name the same options, because the items go back in the same
        // order.
        for (int i : selected) SendMessageW(w, LB_SETSEL, TRUE, i);
        // A negative result means no current item, so nothing is restored.
        if (current >= 0) SendMessageW(w, FListBox ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(current), 0);
        if (FListBox) SendMessageW(w, LB_SETTOPINDEX, static_cast<WPARAM>(std::max<LRESULT>(top, 0)), 0);
        SendMessageW(w, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(w, nullptr, TRUE);
    }

protected:
    // The base call makes the handle and fills the window in code page 1251. The wide refill runs
    // after it, so it replaces that fill.
    void CreateHandleDone() override {
        Base::CreateHandleDone();
        ShowWideItems();
    }

private:
    // True when each character converts through WideCharToAnsiChar, with c used only as scratch.
    // An empty text counts as true.
    static bool InCodePage1251(const std::wstring& text) {
        char c;
        return std::all_of(text.begin(), text.end(), [&](wchar_t u) { return WideCharToAnsiChar(u, c); });
    }
    const std::vector<std::wstring>& FTexts;
    bool FListBox;
};

using TFormListBox = TWideItemsWindow<TListBox>;
using TFormComboBox = TWideItemsWindow<TComboBox>;

// Converts a framework colour with ColorToRGB and keeps only the low three bytes, the red, green
// and blue a COLORREF holds.
COLORREF Rgb(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)) & 0xFFFFFF; }

// The font of `desc` from the shared cache of the canvas's measurer; none
// when that measurer has no platform fonts.
TPlatformFont CachedFont(TCanvas* canvas, const TFontDesc& desc) {
    // With a canvas, the font comes from that canvas's measurer, but only when it is a
    // TTableMeasurer; any other measurer gives an empty font. Without a canvas, the screen's
    // measurer is used.
    auto* table = canvas ? dynamic_cast<TTableMeasurer*>(&MeasurerFor(canvas)) : &ScreenMeasurer();
    return table ? PlatformFont(*table, table->Font(desc)) : TPlatformFont();
}

// The screen's horizontal logical pixels per inch, read from the screen DC, which is then
// released.
int ScreenDotsPerInch() {
    HDC dc = GetDC(nullptr);
    const int ppi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return ppi;
}

}  // namespace

// What a control's window holds outside the heap, in the window manager and
// the standard control's own data (its text and items aside): an estimate,
// charged to the document while the window lives so that its budget weighs
// the controls with the rest of the page.
constexpr std::size_t kControlWindowBytes = 2048;
// What an edit window holds a character of its text by, beside the text in
// the heap, as measured under Wine: a single-line box keeps the shaping of
// its whole line (about 21 bytes a character for a long text), a multi-line
// box its text and a table of its lines (about 2).
constexpr std::size_t kEditWindowBytesPerChar = 24;
constexpr std::size_t kMemoWindowBytesPerChar = 4;

// The live system metric, so it follows the system's settings.
int ScrollBarWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

namespace {

// Where a window waits, left of the view: far enough that none of it reaches
// into the panel, or a wide one would cover the page, which then has nothing
// to paint and never places it.
int ParkedLeft(int width) { return std::min(kOffScreenLeft, -width); }

// True when the focus is on the window or on any window inside it.
bool HoldsFocus(HWND window) {
    HWND focus = GetFocus();
    return focus && (focus == window || IsChild(window, focus));
}

// The platform gives the wheel to the window under the pointer. A field the
// scrolling page brings under a resting pointer would take every notch that
// follows (a drop-down changing its value, a list scrolling instead of the
// page), so a field takes the wheel only while it has the focus; otherwise
// the window's default handling passes it up to the page.
void PassTheWheelUnlessFocused(TWinControl* window) {
    // Wraps the window's handler. The lambda owns the previous WindowProc, moved in, and passes it
    // every message it does not take.
    window->WindowProc = [window, own = std::move(window->WindowProc)](TMessage& m) {
        // HandleAllocated is checked first, so reading Handle does not make a handle just to test
        // the focus.
        if ((m.Msg == WM_MOUSEWHEEL || m.Msg == WM_MOUSEHWHEEL) && window->HandleAllocated() &&
            !HoldsFocus(window->Handle())) {
            // The control's own handler is skipped, so an unfocused drop-down does not change its
            // value. Default processing sends the wheel on to the parent.
            m.Result = DefWindowProcW(window->Handle(), m.Msg, m.WParam, m.LParam);
            return;
        }
        own(m);
    };
}

}  // namespace

// Documents with no host, no paint panel, or only a print copy make no windows, so the cap never
// applies to them. For example, with 998 windows, a control of 3 gives 1001 and is refused, while
// a control of 2 gives 1000 and fits.
bool ControlWindowsFull(const TSectionList* document, std::size_t windows) {
    return document && document->Host && !document->PrintCopyFlag && document->Host->PaintPanel() &&
           document->ControlWindows + windows > kMaxControlWindows;
}

// Zero under the same conditions as ControlWindowsFull's exemptions. For example, 100 characters
// cost 2400 bytes in a single-line field and 400 in a text area.
std::size_t WindowTextBytes(const TSectionList* document, bool multiLine, std::size_t chars) {
    if (!document || !document->Host || document->PrintCopyFlag || !document->Host->PaintPanel()) return 0;
    return chars * (multiLine ? kMemoWindowBytesPerChar : kEditWindowBytesPerChar);
}

// Replaces the earlier charge instead of adding to it. For example, 100 characters charged as 2400
// and then set to 50 gives +1200 and −2400, leaving 1200 charged. Without a window the charge
// becomes 0, which releases anything charged before.
void TFormControlObj::ChargeWindowText(bool multiLine, std::size_t chars) {
    const std::size_t bytes = Window ? WindowTextBytes(Document, multiLine, chars) : 0;
    gOutsideHeapBytes += bytes;
    gOutsideHeapBytes -= FChargedTextBytes;
    FChargedTextBytes = bytes;
}

// Unlists the control from the document's AllFormControls, removing the first match. With a
// window, it undoes exactly what AttachWindow and ChargeWindowText added, then frees the window.
TFormControlObj::~TFormControlObj() {
    if (Document) {
        auto& all = Document->AllFormControls;
        if (auto it = std::find(all.begin(), all.end(), this); it != all.end()) all.erase(it);
    }
    if (Window) {
        gOutsideHeapBytes -= kControlWindowBytes + FChargedTextBytes;
        if (Document) --Document->ControlWindows;
        // Freed as it is, still on the panel: a list taken off the panel
        // first would read its items back out of a window about to go.
        try {
            TMessageRun run;
            TObject::Free(Window);
        } catch (...) {
        }
        Window = nullptr;
    }
}

// A print copy never gets windows, so it has no panel.
TWinControl* TFormControlObj::Panel() const {
    return Document && Document->Host && !Document->PrintCopyFlag ? Document->Host->PaintPanel() : nullptr;
}

// Owns `window` from the call on: it is freed when refused and freed on any exception. Window is
// set and the costs are charged only after every step succeeds, so a throw leaves nothing counted.
void TFormControlObj::AttachWindow(TWinControl* window, bool ownFont) {
    // The reader ends the page at the cap; a control past the document's
    // budget gets no window, and the page ends there.
    TWinControl* panel = Panel();
    // The cap counts existing windows. With 1000 already made, this control is refused and both
    // reader flags are set.
    if (panel && Document->ControlWindows >= kMaxControlWindows) {
        ReaderResults().CutShort = ReaderResults().TooManyControls = true;
        panel = nullptr;
    } else if (panel && DocumentBytesInUse() > gDocumentMemoryBudget) {
        ReaderResults().CutShort = true;
        panel = nullptr;
    }
    if (!panel) {
        TObject::Free(window);
        return;
    }
    try {
        // Making a window sends it some forty messages.
        TMessageRun run;
        // The window starts parked and at least 1 by 1, because layout may not have set Width and
        // Height yet. For example, width 5000 parks at −5000, and width 300 at −4000.
        window->SetBounds(ParkedLeft(Width), 0, std::max(Width, 1), std::max(Height, 1));
        window->SetEnabled(!IsDisabled);
        // Callers passing false leave the window's font alone. WindowFont keeps the font open for
        // as long as SharedFont points at it.
        if (ownFont) {
            WindowFont = CachedFont(nullptr, Font);
            window->SharedFont = WindowFont.get();
        }
        window->OnEnter = [this](TObject*) { EnterEvent(); };
        window->OnExit = [this](TObject*) { ExitEvent(); };
        // Buttons set their own OnClick before attaching, and that handler is kept.
        if (!window->OnClick) window->OnClick = [this](TObject*) { FormControlClick(); };
        PassTheWheelUnlessFocused(window);
        window->SetParent(panel);
        // A handle is made now only when the panel already has one.
        if (panel->HandleAllocated()) window->HandleNeeded();
        Window = window;
        gOutsideHeapBytes += kControlWindowBytes;
        ++Document->ControlWindows;
    } catch (...) {
        // Without a window the control still submits, resets and prints.
        try {
            // The window is taken off the panel before it is freed, and a failure while detaching
            // is ignored. WindowFont is dropped because no window uses it.
            window->SetParent(nullptr);
        } catch (...) {
        }
        TObject::Free(window);
        Window = nullptr;
        WindowFont = {};
    }
}

// Resizes only when the size differs. A parked window moves to the parked spot for its new width:
// for example, parked at −4000 with width 300, growing to 6000, it moves to −6000. A placed window
// keeps its left. WindowSized runs even when nothing changed.
void TFormControlObj::SyncWindowSize() {
    if (!Window) return;
    if (Window->Width() != Width || Window->Height() != Height) {
        // A window counts as parked when its left equals the parked spot for its current width.
        const bool parked = Window->Left() == ParkedLeft(Window->Width());
        Window->SetBounds(parked ? ParkedLeft(Width) : Window->Left(), Window->Top(), Width, Height);
    }
    WindowSized();
}

// IsPlaced is set even without a window. Bounds change only when they differ, and the window is
// shown only while hidden.
void TFormControlObj::PlaceWindow(int x, int y) {
    IsPlaced = true;
    if (!Window) return;
    if (Window->Left() != x || Window->Top() != y || Window->Width() != Width || Window->Height() != Height)
        Window->SetBounds(x, y, Width, Height);
    if (!Window->Visible()) Window->SetVisible(true);
}

// Keeps the window's top and size and moves only its left; it does nothing when the window is
// already there.
void TFormControlObj::ParkWindow() {
    if (Window && Window->Left() != ParkedLeft(Window->Width()))
        Window->SetBounds(ParkedLeft(Window->Width()), Window->Top(), Window->Width(), Window->Height());
}

// Goes through GetControl, so it orders whichever window a subclass exposes.
void TFormControlObj::SetTabOrder(int order) {
    if (TWinControl* w = GetControl()) w->SetTabOrder(order);
}

// Gives up when there is no handle yet rather than making one. SetFocus is called on the handle
// directly.
void TFormControlObj::TakeFocus() {
    TWinControl* w = GetControl();
    if (w && w->CanFocus() && w->HandleAllocated()) ::SetFocus(w->Handle());
}

bool TFormControlObj::Monochrome(const TSectionList* drawnFor) { return FrameLookOf(drawnFor).PrintMonoBlack; }

// Raised is passed only by the button likeness; fields are drawn sunken. The box is Width by
// Height from (X, Y).
void TFormControlObj::DrawFrame(TCanvas* canvas, const TSectionList* drawnFor, int X, int Y, bool raised) const {
    FormControlRect(canvas, X, Y, X + Width, Y + Height, raised, Monochrome(drawnFor), IsDisabled);
}

// DC changes are bracketed by SaveDC and RestoreDC, so the caller's font, colours and alignment
// come back. The text is drawn in black, or in grey text when disabled.
void TFormControlObj::DrawClippedText(TCanvas* canvas, int x, int y, int left, int top, int right, int bottom,
                                      const std::wstring& text, bool centreVertically) const {
    HDC dc = canvas->Handle();
    const TPlatformFont font = CachedFont(canvas, Font);  // kept until the context is restored
    const int saved = SaveDC(dc);
    if (font) SelectObject(dc, font.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, IsDisabled ? Rgb(clGrayText) : 0);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    const std::wstring& w = text;
    if (centreVertically) {
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        // Centres the text cell in the clip box. For example, top 10, bottom 34 and a text height
        // of 16 give y = 10 + (24 − 16) / 2 = 14.
        y = top + (bottom - top - tm.tmHeight) / 2;
    }
    // The right and bottom are kept from falling below the left and top, so a narrow control gets
    // an empty rectangle, not an inverted one.
    RECT clip{left, top, std::max(left, right), std::max(top, bottom)};
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, w.c_str(), static_cast<UINT>(w.size()), nullptr);
    RestoreDC(dc, saved);
}

// ---- edit

void TEditFormControlObj::MakeWindow() {
    // The window starts with GetText, which is the stored text or else VALUE. MaxLength limits
    // typing, and keys go to KeyPress. The text is charged after attaching, and the charge is 0
    // when AttachWindow refused the window.
    try {
        auto* edit = new TFormEdit(nullptr);
        edit->SetWideText(GetText());
        if (MaxLength > 0) edit->SetMaxLength(MaxLength);
        if (Password) edit->SetPasswordChar('*');
        edit->TabStop = true;
        edit->OnKeyPress = [this](TObject*, char& key) { KeyPress(key); };
        AttachWindow(edit);
        ChargeWindowText(false, GetText().size());
    } catch (...) {
        Window = nullptr;
    }
}

// The window's text while there is one. Otherwise the stored FText, and without that, VALUE as
// ShownValue gives it.
std::wstring TEditFormControlObj::GetText() const {
    if (auto* edit = dynamic_cast<TFormEdit*>(Window)) return edit->WideText();
    return FText ? *FText : ShownValue();
}

// The text is cut to TextLimit: with MaxLength 5, "abcdefgh" becomes "abcde", and without
// MaxLength it is cut at 32767. FText is kept even with a window, and the window's text charge is
// redone.
void TEditFormControlObj::SetText(const std::wstring& text) {
    FText = text.substr(0, TextLimit());
    if (auto* edit = dynamic_cast<TFormEdit*>(Window)) {
        edit->SetWideText(*FText);
        ChargeWindowText(false, FText->size());
    }
}

// Dropping FText makes GetText fall back to VALUE again. A window is set to that value and
// recharged.
void TEditFormControlObj::ResetToValue() {
    FText.reset();
    if (auto* edit = dynamic_cast<TFormEdit*>(Window)) {
        const std::wstring value = ShownValue();
        edit->SetWideText(value);
        ChargeWindowText(false, value.size());
    }
}

// A password is drawn as one '*' per character. The text starts 4 pixels in, is clipped 8 pixels
// short of the right edge, and is centred vertically.
void TEditFormControlObj::Draw(TCanvas* canvas, const TSectionList* drawnFor, int X, int Y) {
    if (!canvas) return;
    DrawFrame(canvas, drawnFor, X, Y, false);
    std::wstring text = GetText();
    if (Password) text.assign(text.size(), L'*');
    DrawClippedText(canvas, X + 4, Y, X + 4, Y, X + Width - 8, Y + Height, text, true);
}

// ---- button

void TButtonFormControlObj::MakeWindow() {
    // The caption is set wide, and the click handler is set before AttachWindow so it is kept.
    try {
        auto* button = new TFormPushButton(nullptr);
        button->SetWideText(Caption());
        button->TabStop = true;
        button->OnClick = [this](TObject*) { ButtonClick(); };
        AttachWindow(button);
    } catch (...) {
        Window = nullptr;
    }
}

// A raised frame with the caption centred in the whole box on one line. DT_NOPREFIX keeps '&' as a
// plain character. The font stays open until RestoreDC.
void TButtonFormControlObj::DrawLikeness(TCanvas* canvas, const TSectionList* drawnFor, int X, int Y) {
    DrawFrame(canvas, drawnFor, X, Y, true);
    HDC dc = canvas->Handle();
    const TPlatformFont font = CachedFont(canvas, Font);  // kept until the context is restored
    const int saved = SaveDC(dc);
    if (font) SelectObject(dc, font.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, IsDisabled ? Rgb(clGrayText) : 0);
    // A line of text leaves baseline alignment behind, which would set the
    // caption above its box.
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    RECT r{X, Y, X + Width, Y + Height};
    const std::wstring w = Caption();
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    RestoreDC(dc, saved);
}

// Fails without a handle or with a zero size. Otherwise it asks the window, through WM_PRINT, to
// paint its frame, background, client and children into a screen-compatible bitmap of its size.
bool TButtonFormControlObj::PaintPrintImage() {
    if (!Window || !Window->HandleAllocated()) return false;
    const int w = Window->Width(), h = Window->Height();
    if (w <= 0 || h <= 0) return false;
    TScreenDC screen;
    TBitmapHandle image(CreateCompatibleBitmap(screen.get(), w, h));
    TMemoryDC dc(CreateCompatibleDC(screen.get()));
    if (!image || !dc) return false;
    HGDIOBJ old = SelectObject(dc.get(), image.get());
    SendMessageW(Window->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dc.get()),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    // The old bitmap goes back into the memory DC before that DC is freed, so the image is no
    // longer selected there when it is kept and later drawn.
    SelectObject(dc.get(), old);
    PrintImage = std::move(image);
    return true;
}

// On a one-bit device that prints in black and white, the likeness is drawn instead of the screen
// picture. Any exception ends this button's drawing quietly.
void TButtonFormControlObj::Draw(TCanvas* canvas, const TSectionList* drawnFor, int X, int Y) {
    if (!canvas) return;
    try {
        HDC dc = canvas->Handle();
        const bool oneBit = GetDeviceCaps(dc, BITSPIXEL) == 1 && GetDeviceCaps(dc, PLANES) == 1;
        if (Monochrome(drawnFor) && oneBit) {
            DrawLikeness(canvas, drawnFor, X, Y);
            return;
        }
        // Printed as the reader saw it on screen; without a window (a
        // document that has no viewer) the likeness stands in. A picture
        // of another size is of a window since resized (a new font size).
        BITMAP bm{};
        // The picture is reused only while its size matches the window's. For example, a picture
        // of 80 by 24 for a window now 96 by 28 is painted again.
        const bool current = PrintImage && GetObjectW(PrintImage.get(), sizeof bm, &bm) && Window &&
                             bm.bmWidth == Window->Width() && bm.bmHeight == Window->Height();
        if (!current && !PaintPrintImage()) {
            DrawLikeness(canvas, drawnFor, X, Y);
            return;
        }
        // The picture is printed at the window's size, not at Width and Height.
        PrintBitmap(canvas, X, Y, Window->Width(), Window->Height(), PrintImage.get());
    } catch (...) {
    }
}

// ---- image button

void TImageFormControlObj::MakeWindow() {
    // A plain push button whose click calls ImageClick. Width and Height become 1 before
    // attaching, so the window is made 1 by 1, and it keeps its own font.
    try {
        auto* button = new TButton(nullptr);
        button->TabStop = true;
        button->OnClick = [this](TObject*) { ImageClick(); };
        Width = Height = 1;
        AttachWindow(button, false);
    } catch (...) {
        Window = nullptr;
    }
}

// ---- check box and radio button

void TCheckBoxFormControlObj::MakeWindow() {
    // The starting state is set quietly, so making the window fires no click. Arrow keys reach
    // KeyDown, and the size is fixed at 13 by 13.
    try {
        auto* box = new TFormCheckBox(nullptr);
        box->SetQuietly(FChecked);
        box->TabStop = true;
        box->OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) { KeyDown(key, shift); };
        Width = Height = 13;
        AttachWindow(box, false);
    } catch (...) {
        Window = nullptr;
    }
}

// The window is read when there is one, so a click by the person is seen. Otherwise FChecked is
// the state.
bool TCheckBoxFormControlObj::Checked() const {
    if (auto* box = dynamic_cast<TCheckBox*>(Window)) return box->Checked();
    return FChecked;
}

// FChecked always follows, and a window is set quietly, so a reset or restore fires no click.
void TCheckBoxFormControlObj::SetChecked(bool value) {
    FChecked = value;
    if (auto* box = dynamic_cast<TFormCheckBox*>(Window)) box->SetQuietly(value);
}

// A sunken frame, with a 2-pixel black tick when checked, drawn around the middle row. For
// example, Y 100 and Height 13 give m = 106 and points (X+3,106), (X+5,108), (X+9,104).
void TCheckBoxFormControlObj::Draw(TCanvas* canvas, const TSectionList* drawnFor, int X, int Y) {
    if (!canvas) return;
    DrawFrame(canvas, drawnFor, X, Y, false);
    if (!Checked()) return;
    HDC dc = canvas->Handle();
    const int saved = SaveDC(dc);
    TPenHandle pen(CreatePen(PS_SOLID, 2, 0));
    SelectObject(dc, pen.get());
    const int m = Y + Height / 2;
    const POINT tick[3] = {{X + 3, m}, {X + 5, m + 2}, {X + 9, m - 2}};
    Polyline(dc, tick, 3);
    RestoreDC(dc, saved);
}

// The window is a tab stop only when checked. OnClick goes to RadioClick, and the size comes from
// SetHeightWidth, which ignores its canvas.
void TRadioButtonFormControlObj::MakeWindow() {
    try {
        auto* radio = new TFormRadioButton(nullptr);
        radio->GroupName = CtrlName;
        radio->SetQuietly(FChecked);
        radio->TabStop = FChecked;
        radio->OnKeyDown = [this](TObject*, uint16_t& key, TShiftState shift) { KeyDown(key, shift); };
        radio->OnClick = [this](TObject*) { RadioClick(); };
        SetHeightWidth(nullptr);
        AttachWindow(radio, false);
    } catch (...) {
        Window = nullptr;
    }
}

// The screen's dots per inch are read once, on the first call. At 100 or fewer, for example 96,
// the button is 13 by 14; above, for example 120, it is 16 by 16.
void TRadioButtonFormControlObj::SetHeightWidth(TCanvas*) {
    static const int ppi = ScreenDotsPerInch();
    Width = ppi < 101 ? 13 : 16;
    Height = ppi < 101 ? 14 : 16;
}

bool TRadioButtonFormControlObj::Checked() const {
    if (auto* radio = dynamic_cast<TRadioButton*>(Window)) return radio->Checked();
    return FChecked;
}

// Changes this button only. The form, as a friend, calls it while clearing a group, so it never
// re-enters DoRadios.
void TRadioButtonFormControlObj::SetOwnState(bool value) {
    FChecked = value;
    if (auto* radio = dynamic_cast<TFormRadioButton*>(Window)) radio->SetQuietly(value);
}

// Checking clears the rest of the group through the form; unchecking touches this button alone.
void TRadioButtonFormControlObj::SetChecked(bool value) {
    SetOwnState(value);
    if (value && OwnerForm) OwnerForm->DoRadios(this);
}

// With a window, its TabStop flag, which TFormRadioButton::SetChecked keeps in step. Without one,
// the checked state.
bool TRadioButtonFormControlObj::TabStop() const { return Window ? Window->TabStop : Checked(); }

void TRadioButtonFormControlObj::Draw(TCanvas* canvas, const TSectionList* drawnFor, int X, int Y) {
    if (!canvas) return;
    HDC dc = canvas->Handle();
    // The pens and brush are freed when the function ends, after RestoreDC has deselected them.
    const int saved = SaveDC(dc);
    const bool mono = Monochrome(drawnFor);
    TBrushHandle fill(CreateSolidBrush(IsDisabled && !mono ? Rgb(clBtnFace) : RGB(255, 255, 255)));
    SelectObject(dc, fill.get());
    SelectObject(dc, GetStockObject(NULL_PEN));
    // Filled only, since NULL_PEN is selected: white, or button face when disabled and not
    // monochrome.
    Ellipse(dc, X, Y, X + 14, Y + 14);
    TPenHandle upper(CreatePen(PS_SOLID, mono ? 1 : 2, mono ? 0 : Rgb(clBtnShadow)));
    SelectObject(dc, upper.get());
    // GDI arcs run counter-clockwise, so this one draws the upper-left half in shadow, and the
    // next the lower-right half in light grey. Both are black when monochrome.
    Arc(dc, X, Y, X + 14, Y + 14, X + 14, Y, X, Y + 14);
    TPenHandle lower(CreatePen(PS_SOLID, 1, mono ? 0 : RGB(192, 192, 192)));
    SelectObject(dc, lower.get());
    Arc(dc, X, Y, X + 14, Y + 14, X, Y + 14, X + 14, Y);
    if (Checked()) {
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        SelectObject(dc, GetStockObject(BLACK_PEN));
        Ellipse(dc, X + 5, Y + 5, X + 9, Y + 9);
    }
    RestoreDC(dc, saved);
}

// ---- list and combo

void TListBoxFormControlObj::MakeWindow() {
    // MULTIPLE turns on multiple and extended selection together. The window refills itself with
    // wide items once its handle exists.
    try {
        auto* list = new TFormListBox(Options.Texts, true);
        list->SetMultiSelect(Multiple);
        list->SetExtendedSelect(Multiple);
        list->TabStop = true;
        AttachWindow(list);
    } catch (...) {
        Window = nullptr;
    }
}

// Clears all selection state, FSelected and FItemIndex, so callers must set the selection again
// afterwards. Windows other than a list or combo stop once that is done.
void TListBoxFormControlObj::RefillWindow() {
    FSelected.assign(static_cast<size_t>(Options.Count()), false);
    FItemIndex = -1;
    TStrings* items = nullptr;
    if (auto* list = dynamic_cast<TCustomListBox*>(Window)) items = list->Items();
    if (auto* combo = dynamic_cast<TCustomComboBox*>(Window)) items = combo->Items();
    if (!items) return;
    // Without a handle, the framework's items are filled in code page 1251. ShowWideItems replaces
    // them with the wide texts once the handle is made.
    if (!Window->HandleAllocated()) {
        // Kept by the framework until the window is made, then put in at once.
        items->Clear();
        for (const std::wstring& t : Options.Texts) items->Add(WideToAnsi(t));
        return;
    }
    // The window takes its options as the page has them, with its drawing
    // held and its storage taken once for all of them, not grown and drawn
    // again for each.
    HWND w = Window->Handle();
    const bool list = dynamic_cast<TCustomListBox*>(Window) != nullptr;
    size_t bytes = 0;
    for (const std::wstring& t : Options.Texts) bytes += (t.size() + 1) * sizeof(wchar_t);
    TMessageRun run;
    SendMessageW(w, WM_SETREDRAW, FALSE, 0);
    SendMessageW(w, list ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
    SendMessageW(w, list ? LB_INITSTORAGE : CB_INITSTORAGE, Options.Texts.size(), static_cast<LPARAM>(bytes));
    for (const std::wstring& t : Options.Texts)
        SendMessageW(w, list ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    SendMessageW(w, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(w, nullptr, TRUE);
}

// The window's index when it is a list or combo; otherwise FItemIndex.
int TListBoxFormControlObj::ItemIndex() const {
    if (auto* list = dynamic_cast<TCustomListBox*>(Window)) return list->ItemIndex();
    if (auto* combo = dynamic_cast<TCustomComboBox*>(Window)) return combo->ItemIndex();
    return FItemIndex;
}

// An index past the end becomes −1, meaning none: with 3 options, 3 gives −1. In single selection
// FSelected holds just that index, while a multiple list keeps FSelected. A list window also
// scrolls back to its first row.
void TListBoxFormControlObj::SetItemIndex(int index) {
    if (index >= Options.Count()) index = -1;
    FItemIndex = index;
    if (!Multiple) {
        FSelected.assign(static_cast<size_t>(Options.Count()), false);
        if (index >= 0) FSelected[static_cast<size_t>(index)] = true;
    }
    TMessageRun run;
    if (auto* list = dynamic_cast<TCustomListBox*>(Window)) {
        list->SetItemIndex(index);
        list->SetTopIndex(0);
    }
    if (auto* combo = dynamic_cast<TCustomComboBox*>(Window)) combo->SetItemIndex(index);
}

void TListBoxFormControlObj::ScrollToTop() {
    if (auto* list = dynamic_cast<TCustomListBox*>(Window)) {
        TMessageRun run;
        list->SetTopIndex(0);
    }
}

// Out-of-range indices are never selected. A list asks its window, a combo compares with
// ItemIndex, and without a window FSelected answers, bounds-checked because it may be shorter than
// the options.
bool TListBoxFormControlObj::IsSelected(int index) const {
    if (index < 0 || index >= Options.Count()) return false;
    if (auto* list = dynamic_cast<TCustomListBox*>(Window)) return list->Selected(index);
    if (dynamic_cast<TCustomComboBox*>(Window)) return ItemIndex() == index;
    return static_cast<size_t>(index) < FSelected.size() && FSelected[static_cast<size_t>(index)];
}

// FSelected is resized to the option count first, since options may have been added since it was
// filled. Only a list window is updated; a combo is not.
void TListBoxFormControlObj::SetSelectedItem(int index, bool value) {
    if (index < 0 || index >= Options.Count()) return;
    if (FSelected.size() != static_cast<size_t>(Options.Count())) FSelected.resize(static_cast<size_t>(Options.Count()));
    FSelected[static_cast<size_t>(index)] = value;
    if (auto* list = dynamic_cast<TCustomListBox*>(Window)) list->SetSelected(index, value);
}

// Rows start at the list's top row, or 0 without a list window, with a line height of at least 1.
// For example, Height 60 and lines of 16 put rows at +4, +20 and +36; the next would start at +52,
// the bottom limit, so it stops.
void TListBoxFormControlObj::Draw(TCanvas* canvas, const TSectionList* drawnFor, int X, int Y) {
    if (!canvas) return;
    DrawFrame(canvas, drawnFor, X, Y, false);
    TTextMeasurer& m = MeasurerFor(canvas);
    const int lineHeight = std::max(1, m.Metrics(m.Font(Font)).Height);
    int top = 0;
    if (auto* list = dynamic_cast<TCustomListBox*>(Window)) top = std::max(0, list->TopIndex());
    for (int i = top; i < Options.Count(); ++i) {
        const int y = Y + 4 + (i - top) * lineHeight;
        if (y >= Y + Height - 8) break;
        DrawClippedText(canvas, X + 4, y, X + 4, Y + 4, X + Width - 8, Y + Height - 8,
                        Options.Texts[static_cast<size_t>(i)], false);
    }
}

// csDropDownList lets the person pick an option but not type one.
void TComboFormControlObj::MakeWindow() {
    try {
        auto* combo = new TFormComboBox(Options.Texts, false);
        combo->SetStyle(csDropDownList);
        combo->TabStop = true;
        AttachWindow(combo);
    } catch (...) {
        Window = nullptr;
    }
}

// Draws nothing inside the frame when no option is selected.
void TComboFormControlObj::Draw(TCanvas* canvas, const TSectionList* drawnFor, int X, int Y) {
    if (!canvas) return;
    DrawFrame(canvas, drawnFor, X, Y, false);
    const int i = ItemIndex();
    if (i >= 0 && i < Options.Count())
        DrawClippedText(canvas, X + 4, Y + 4, X + 4, Y + 4, X + Width - 8, Y + Height - 3,
                        Options.Texts[static_cast<size_t>(i)], false);
}

// ---- text area

void TTextAreaFormControlObj::MakeWindow() {
    // WrapMode 0 turns wrapping off and shows both scroll bars; any other value wraps and shows
    // only the vertical one. The text waits, held, until WindowSized releases it.
    try {
        auto* memo = new TFormMemo(nullptr);
        memo->SetWordWrap(WrapMode != 0);
        memo->SetScrollBars(WrapMode == 0 ? ssBoth : ssVertical);
        memo->SetWideText(GetText());
        // The window is made before layout gives it its size.
        memo->HoldText();
        memo->TabStop = true;
        memo->OnKeyPress = [this](TObject*, char& key) { KeyPress(key); };
        AttachWindow(memo);
    } catch (...) {
        Window = nullptr;
    }
}

// The window's text, which is the held copy while held. Otherwise FText, and without that,
// InitialText.
std::wstring TTextAreaFormControlObj::GetText() const {
    if (auto* memo = dynamic_cast<TFormMemo*>(Window)) return memo->WideText();
    return FText ? *FText : InitialText;
}

// With a window, SetText(InitialText) stores FText again as InitialText. Without one, GetText
// falls back to InitialText.
void TTextAreaFormControlObj::ResetToValue() {
    FText.reset();
    if (Window) SetText(InitialText);
}

// SyncWindowSize calls this after sizing. Only the first call releases the text; later ones find
// nothing held.
void TTextAreaFormControlObj::WindowSized() {
    if (auto* memo = dynamic_cast<TFormMemo*>(Window)) {
        TMessageRun run;
        memo->ReleaseText();
    }
}

// Recharges the window text at the multi-line rate. With a handle, the caret goes to the start
// with nothing selected. While held, only the kept copy changes.
void TTextAreaFormControlObj::SetText(const std::wstring& text) {
    FText = text;
    if (auto* memo = dynamic_cast<TFormMemo*>(Window)) {
        TMessageRun run;
        memo->SetWideText(text);
        ChargeWindowText(true, text.size());
        if (memo->HandleAllocated()) {
            memo->SetSelStart(0);
            memo->SetSelLength(0);
        }
    }
}

bool TTextAreaFormControlObj::WindowLines(std::vector<std::wstring>& lines, size_t most) const {
    auto* memo = dynamic_cast<TFormMemo*>(Window);
    if (!memo || !memo->HandleAllocated() || memo->TextHeld()) return false;
    HWND w = memo->Handle();
    const std::wstring text = memo->WideText();
    // The window finds a line by walking the lines before it: the cost of
    // reading all grows with their square.
    TMessageRun run;
    const LRESULT all = std::max<LRESULT>(SendMessageW(w, EM_GETLINECOUNT, 0, 0), 0);
    // At most `most` lines; the default SIZE_MAX reads them all.
    const auto count = std::min<uint64_t>(static_cast<uint64_t>(all), most);
    for (uint64_t i = 0; i < count; ++i) {
        const auto start = SendMessageW(w, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
        // A start outside the text ends the reading, keeping the lines found so far.
        if (start < 0 || static_cast<size_t>(start) > text.size()) break;
        const auto length = SendMessageW(w, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
        lines.push_back(text.substr(static_cast<size_t>(start), static_cast<size_t>(std::max<LRESULT>(length, 0))));
    }
    return true;
}

// At most RowCount lines, 4 pixels in, clipped to the inner box. A negative RowCount draws none.
void TTextAreaFormControlObj::Draw(TCanvas* canvas, const TSectionList* drawnFor, int X, int Y) {
    if (!canvas) return;
    DrawFrame(canvas, drawnFor, X, Y, false);
    TTextMeasurer& m = MeasurerFor(canvas);
    const int lineHeight = std::max(1, m.Metrics(m.Font(Font)).Height);
    const std::vector<std::wstring> lines = DisplayedLines(static_cast<size_t>(std::max(RowCount, 0)));
    const int n = std::min(static_cast<int>(lines.size()), RowCount);
    for (int i = 0; i < n; ++i)
        DrawClippedText(canvas, X + 4, Y + 4 + i * lineHeight, X + 4, Y + 4, X + Width - 8, Y + Height - 8,
                        lines[static_cast<size_t>(i)], false);
}

#else

// Natively there are no windows: the controls keep their values themselves.
int ScrollBarWidth() { return 16; }
// Without windows no cap can be reached, and the window text costs nothing.
bool ControlWindowsFull(const TSectionList*, std::size_t) { return false; }
std::size_t WindowTextBytes(const TSectionList*, bool, std::size_t) { return 0; }
void TFormControlObj::ChargeWindowText(bool, std::size_t) {}

// The control only leaves the document's list; there is no window to free or charge back.
TFormControlObj::~TFormControlObj() {
    if (Document) {
        auto& all = Document->AllFormControls;
        if (auto it = std::find(all.begin(), all.end(), this); it != all.end()) all.erase(it);
    }
}
TWinControl* TFormControlObj::Panel() const { return nullptr; }
void TFormControlObj::AttachWindow(TWinControl*, bool) {}
void TFormControlObj::SyncWindowSize() {}
// IsPlaced is still recorded, so layout treats the control as placed.
void TFormControlObj::PlaceWindow(int, int) { IsPlaced = true; }
void TFormControlObj::ParkWindow() {}
void TFormControlObj::TakeFocus() {}
void TFormControlObj::SetTabOrder(int) {}
bool TFormControlObj::Monochrome(const TSectionList*) { return false; }
void TFormControlObj::DrawFrame(TCanvas*, const TSectionList*, int, int, bool) const {}
void TFormControlObj::DrawClippedText(TCanvas*, int, int, int, int, int, int, const std::wstring&, bool) const {}

void TEditFormControlObj::MakeWindow() {}
// The same fallback as the windowed GetText: FText, else VALUE.
std::wstring TEditFormControlObj::GetText() const { return FText ? *FText : ShownValue(); }
void TEditFormControlObj::ResetToValue() { FText.reset(); }
void TEditFormControlObj::SetText(const std::wstring& text) { FText = text.substr(0, TextLimit()); }
void TEditFormControlObj::Draw(TCanvas*, const TSectionList*, int, int) {}
void TButtonFormControlObj::MakeWindow() {}
void TButtonFormControlObj::Draw(TCanvas*, const TSectionList*, int, int) {}
void TImageFormControlObj::MakeWindow() {}
void TCheckBoxFormControlObj::MakeWindow() {}
bool TCheckBoxFormControlObj::Checked() const { return FChecked; }
void TCheckBoxFormControlObj::SetChecked(bool value) { FChecked = value; }
void TCheckBoxFormControlObj::Draw(TCanvas*, const TSectionList*, int, int) {}
void TRadioButtonFormControlObj::MakeWindow() {}
// A fixed 13 by 14, the windowed size for 100 dots per inch or fewer.
void TRadioButtonFormControlObj::SetHeightWidth(TCanvas*) {
    Width = 13;
    Height = 14;
}
bool TRadioButtonFormControlObj::Checked() const { return FChecked; }
void TRadioButtonFormControlObj::SetOwnState(bool value) { FChecked = value; }
// Same group rule as with windows: checking clears the rest of the group through the form.
void TRadioButtonFormControlObj::SetChecked(bool value) {
    SetOwnState(value);
    if (value && OwnerForm) OwnerForm->DoRadios(this);
}
bool TRadioButtonFormControlObj::TabStop() const { return Checked(); }
void TRadioButtonFormControlObj::Draw(TCanvas*, const TSectionList*, int, int) {}
void TListBoxFormControlObj::MakeWindow() {}
// Only the selection state is cleared; there are no items to put in a window.
void TListBoxFormControlObj::RefillWindow() {
    FSelected.assign(static_cast<size_t>(Options.Count()), false);
    FItemIndex = -1;
}
int TListBoxFormControlObj::ItemIndex() const { return FItemIndex; }
// Same rules as the windowed SetItemIndex. A combo is single-select, so its FSelected holds its
// one choice.
void TListBoxFormControlObj::SetItemIndex(int index) {
    if (index >= Options.Count()) index = -1;
    FItemIndex = index;
    if (!Multiple) {
        FSelected.assign(static_cast<size_t>(Options.Count()), false);
        if (index >= 0) FSelected[static_cast<size_t>(index)] = true;
    }
}
// FSelected alone answers; SetItemIndex keeps it for combos too.
bool TListBoxFormControlObj::IsSelected(int index) const {
    return index >= 0 && static_cast<size_t>(index) < FSelected.size() && FSelected[static_cast<size_t>(index)];
}
void TListBoxFormControlObj::SetSelectedItem(int index, bool value) {
    if (index < 0 || index >= Options.Count()) return;
    if (FSelected.size() != static_cast<size_t>(Options.Count())) FSelected.resize(static_cast<size_t>(Options.Count()));
    FSelected[static_cast<size_t>(index)] = value;
}
void TListBoxFormControlObj::ScrollToTop() {}
void TListBoxFormControlObj::Draw(TCanvas*, const TSectionList*, int, int) {}
void TComboFormControlObj::MakeWindow() {}
void TComboFormControlObj::Draw(TCanvas*, const TSectionList*, int, int) {}
void TTextAreaFormControlObj::MakeWindow() {}
std::wstring TTextAreaFormControlObj::GetText() const { return FText ? *FText : InitialText; }
void TTextAreaFormControlObj::ResetToValue() { FText.reset(); }
void TTextAreaFormControlObj::SetText(const std::wstring& text) { FText = text; }
// Always false, so DisplayedLines always breaks the text itself.
bool TTextAreaFormControlObj::WindowLines(std::vector<std::wstring>&, size_t) const { return false; }
void TTextAreaFormControlObj::WindowSized() {}
void TTextAreaFormControlObj::Draw(TCanvas*, const TSectionList*, int, int) {}

#endif
