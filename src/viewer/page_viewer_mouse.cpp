// What the mouse, the wheel and the keys do over the viewer: selecting by
// dragging, hovering and following links, middle-button panning, the
// auto-scroll loop, and the scrolling keys.
#include <algorithm>
#include <cstdlib>

#include "framework/application.h"
#include "framework/forms.h"
#include "framework/sysutils.h"
#include "framework/timer.h"
#include "framework/win.h"
#include "html/font_obj.h"
#include "html/form_controls.h"
#include "html/html_startup.h"
#include "html/image_obj.h"
#include "viewer/page_viewer.h"

#include <windowsx.h>

namespace {

// Pixels per line: one Up or Down key press, one wheel line and one auto-scroll step while
// dragging all move the page by this much, and KeyDown compares a move against it to pick its kind
// of scrolling.
constexpr int kSmallChangeV = 16;
// Pixels the Left and Right keys move the page sideways.
constexpr int kSmallChangeH = 15;
// Milliseconds between checks of the hover timer on whether the pointer has left the pane.
constexpr unsigned kHoverInterval = 200;
// Milliseconds that must pass between two steps of the auto-scroll and panning loop.
constexpr unsigned kScrollStep = 100;
// Panning starts when the pointer is this far from where the middle button
// went down; past the second distance it goes four times as fast.
constexpr int kPanSlow = 20;
constexpr int kPanFast = 60;
// Dragging this far beyond the pane scrolls eight lines at a time.
constexpr int kDragFast = 15;

// Only ASCII digits and letters and any code unit from 192 up count, so punctuation, the
// underscore and the code units 128 to 191 end a word.
bool IsWordChar(wchar_t ch) {
    return (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z') || ch >= 192;
}

// Every pointer position, window hit test, tick count, wait and wheel setting in this file is read
// through the static PointerClock, and ResetPointerClock puts these Win32-backed functions back in
// it.
TPageViewer::TPointerClock RealPointerClock() {
    TPageViewer::TPointerClock clock;
    clock.CursorPos = [] {
        POINT p{0, 0};
        // If GetCursorPos fails, the point stays at (0, 0).
        GetCursorPos(&p);
        return TPoint{p.x, p.y};
    };
    clock.WindowAt = [](TPoint p) { return WindowFromPoint(POINT{p.X, p.Y}); };
    clock.TickCount = [] { return static_cast<unsigned>(GetTickCount()); };
    // The wait ends early when any input arrives in the queue (QS_ALLINPUT), so the scroll loop
    // wakes for messages as well as for time.
    clock.Wait = [](unsigned ms) { MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT); };
    clock.WheelLines = [] {
        // If the call fails, the value of 3 set here is returned.
        UINT lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        // "One page per notch" is all bits set: read signed, it is -1.
        return static_cast<int>(lines);
    };
    return clock;
}

// Dispatches every queued message; false when WM_QUIT came, which is posted
// again for the loop further out.
bool PumpMessages() {
    MSG msg;
    // PM_REMOVE drains the whole queue in one call.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        // A message that the application's PreTranslate hook claims is neither translated nor
        // dispatched here.
        if (Application && Application->PreTranslate &&
            CallGuarded(false, [&] { return Application->PreTranslate(&msg); }))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

// The window through which the keyboard reaches a link: invisible, off to
// the left, it only takes the focus and passes on the keys. Typed characters
// go to the viewer as if it had the focus itself: a link that took the focus
// must not swallow what the viewer's owner reads from the keyboard.
class TLinkTabWindow : public TWinControl {
public:
    // TabStop puts the window in the form's tab order, and the 1x1 bounds far to the left keep it
    // from ever being seen.
    TLinkTabWindow(TFontObj* run, TPageViewer* viewer) : TWinControl(nullptr), FRun(run), FViewer(viewer) {
        TabStop = true;
        SetBounds(-4000, 0, 1, 1);
    }

    void WndProc(TMessage& message) override {
        switch (message.Msg) {
            case WM_GETDLGCODE:
                // With arrow keys wanted, dialog navigation does not take them, so they reach
                // DoKeyDown and then the run.
                message.Result = DLGC_WANTARROWS;
                return;
            case WM_CHAR:
                message.Result = FViewer->Perform(WM_CHAR, message.WParam, message.LParam);
                return;
            default:
                break;
        }
        TWinControl::WndProc(message);
    }

protected:
    void DoEnter() override {
        TWinControl::DoEnter();
        // The run is told when its window gains or loses the focus.
        FRun->EnterEvent();
    }
    void DoExit() override {
        TWinControl::DoExit();
        FRun->ExitEvent();
    }
    bool DoKeyDown(uint16_t& key, TShiftState shift) override {
        // A key the base class consumed goes no further; otherwise the run sees it and marks it
        // consumed by setting it to 0.
        if (TWinControl::DoKeyDown(key, shift)) return true;
        FRun->AKeyDown(key, shift);
        return key == 0;
    }

private:
    TFontObj* FRun;
    TPageViewer* FViewer;
};

// The link tab stop that CreateLinkTabStop hands out: it owns its hidden window, puts it on the
// given parent, and passes tab order changes through to it.
class TLinkTabStopWindow : public TLinkTabStop {
public:
    TLinkTabStopWindow(TFontObj* run, TPageViewer* viewer, TWinControl* parent)
        : Window(new TLinkTabWindow(run, viewer)) {
        Window->SetParent(parent);
    }
    void SetTabOrder(int order) override { Window->SetTabOrder(order); }

    // FocusLinkStop reaches this window through a dynamic_cast of the run's tab stop.
    owned_ptr<TLinkTabWindow> Window;
};

}  // namespace

// One clock shared by every viewer.
TPageViewer::TPointerClock TPageViewer::PointerClock = RealPointerClock();

void TPageViewer::ResetPointerClock() { PointerClock = RealPointerClock(); }

// ---- hit tests

guResultType TPageViewer::GetURL(int x, int y, TUrlTarget*& target, TImageFormControlObj*& formControl,
                                 std::string& title) {
    target = nullptr;
    formControl = nullptr;
    // Client coordinates become document coordinates by adding the scroll offsets: a point at (10,
    // 20) with a horizontal scroll of 30 and ScrollY of 400 asks the document about (40, 420).
    return FDocument->GetURL(nullptr, x + GetHScrollPos(), y + FDocument->ScrollY, target, formControl, title);
}

// The same test with the hit coordinates thrown away.
bool TPageViewer::PtInObject(int x, int y, TObject*& obj) {
    obj = nullptr;
    int hitX = 0, hitY = 0;
    return PtInObject(x, y, obj, hitX, hitY);
}

bool TPageViewer::PtInObject(int x, int y, TObject*& obj, int& hitX, int& hitY) {
    obj = nullptr;
    // A point outside the viewer's client area never hits anything, wherever the document lies.
    if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return false;
    return FDocument->PtInObject(x + GetHScrollPos(), y + FDocument->ScrollY, obj, hitX, hitY);
}

// Returns the document's character position under the point and sets inText when the point is on
// text; the caret coordinates found along the way are dropped.
int TPageViewer::FindCursorAt(int x, int y, bool& inText) {
    int caretX = 0, caretY = 0, caretHeight = 0;
    inText = false;
    return FDocument->FindCursor(nullptr, x + GetHScrollPos(), y + FDocument->ScrollY, caretX, caretY, caretHeight,
                                 inText);
}

// -1 whenever the point is not on text, even if a position was found.
int TPageViewer::XYToDisplayPos(int x, int y) {
    bool inText = false;
    const int pos = FindCursorAt(x, y, inText);
    return inText ? pos : -1;
}

// The caret moves to any position found, even when no word is returned. st scans forward from pos
// and en backward from pos - 1, so on success st is one past the word and en one before it: in
// "hello world" with a click on the first 'l' (pos 2), st stops at 5, en at -1, and word is
// "hello".
bool TPageViewer::GetWordAtCursor(int x, int y, int& st, int& en, std::wstring& word) {
    word.clear();
    bool inText = false;
    const int pos = FindCursorAt(x, y, inText);
    if (pos >= 0) FCaretPos = pos;
    if (!inText || pos < 0) return false;
    st = pos;
    en = pos - 1;
    wchar_t ch = 0;
    TObject* home = nullptr;
    // The object that holds the clicked character bounds the word on both sides.
    if (!FDocument->GetChAtPos(pos, ch, home) || !IsWordChar(ch)) return false;
    // A character of another text object counts as a space: a word never
    // runs from one object into the next.
    auto wordCharAt = [&](int p, wchar_t& c) {
        TObject* owner = nullptr;
        return FDocument->GetChAtPos(p, c, owner) && owner == home && IsWordChar(c);
    };
    while (wordCharAt(st, ch)) {
        word += ch;
        ++st;
    }
    // The en >= 0 test stops the backward scan at the start of the document.
    while (en >= 0 && wordCharAt(en, ch)) {
        word.insert(word.begin(), ch);
        --en;
    }
    return true;
}

// ---- the mouse

bool TPageViewer::PanelMouseMessage(TMessage& message) {
    // A document being built or laid out has nothing to hit yet.
    if (FInLogic) return false;
    // The signed macros matter: while the pane holds the capture, the pointer can be left of or
    // above it and the coordinates go negative, which the auto-scroll tests rely on.
    const int x = GET_X_LPARAM(message.LParam);
    const int y = GET_Y_LPARAM(message.LParam);
    // Only the messages that carry key states read them: reading the Alt key
    // is a call into the window system, and every message passes here.
    auto shift = [&] { return KeysToShiftState(message.WParam); };
    // The capture keeps moves and the button release coming to the pane while the pointer is
    // outside it; dragging past an edge needs this to auto-scroll.
    auto capture = [&] {
        if (FPaintPanel->HandleAllocated()) SetCapture(FPaintPanel->Handle());
    };
    // Given up on every path out, a raising handler too, or the pane would
    // keep the mouse.
    struct TReleaseCapture {
        TPageViewer* Viewer;
        ~TReleaseCapture() {
            if (!Viewer->FPaintPanel->HandleAllocated() || GetCapture() != Viewer->FPaintPanel->Handle()) return;
            Viewer->FReleasingCapture = true;
            ReleaseCapture();
            Viewer->FReleasingCapture = false;
        }
    };
    // Only the left double click reports true; every other message reports false.
    switch (message.Msg) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            const TMouseButton button = message.Msg == WM_LBUTTONDOWN   ? mbLeft
                                        : message.Msg == WM_RBUTTONDOWN ? mbRight
                                                                        : mbMiddle;
            capture();
            HTMLMouseDown(FPaintPanel, button, shift(), x, y);
            return false;
        }
        case WM_LBUTTONDBLCLK:
            capture();
            // The double click is handled only while the left button is still down.
            if (message.WParam & MK_LBUTTON) HTMLMouseDblClk(message);
            return true;
        case WM_MOUSEMOVE:
            HTMLMouseMove(FPaintPanel, shift(), x, y);
            return false;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            const TMouseButton button = message.Msg == WM_LBUTTONUP   ? mbLeft
                                        : message.Msg == WM_RBUTTONUP ? mbRight
                                                                      : mbMiddle;
            // Declared before the handler, so the capture is released after HTMLMouseUp returns or
            // throws.
            TReleaseCapture release{this};
            HTMLMouseUp(FPaintPanel, button, shift(), x, y);
            return false;
        }
        case WM_CAPTURECHANGED:
            // Taken by someone else (a menu, a message box): the drag is over.
            if (!FReleasingCapture && reinterpret_cast<HWND>(message.LParam) != FPaintPanel->Handle())
                CancelMouseModes();
            return false;
        case WM_CANCELMODE:
            CancelMouseModes();
            return false;
        default:
            return false;
    }
}

// Handles the viewer's own messages: WM_USER + 102 is posted by HTMLMouseMove to start the scroll
// loop, and WM_USER + 103 by TriggerUrlAction.
bool TPageViewer::ViewerMouseMessage(TMessage& message) {
    switch (message.Msg) {
        case WM_USER + 102:
            WMMouseScroll(message);
            return true;
        case WM_USER + 103:
            WMUrlAction(message);
            return true;
        case WM_GETDLGCODE:
            WMGetDlgCode(message);
            return true;
        case WM_MOUSEWHEEL: {
            // The wheel message carries screen coordinates; they are passed on unchanged.
            const TPoint at{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
            const TShiftState shift = KeysToShiftState(GET_KEYSTATE_WPARAM(message.WParam));
            DoMouseWheel(shift, GET_WHEEL_DELTA_WPARAM(message.WParam), at);
            message.Result = 0;
            return true;
        }
        case WM_CANCELMODE:
        case WM_KILLFOCUS:
            CancelMouseModes();
            // Returning false leaves the message to the viewer's further handling after the modes
            // are cleared.
            return false;
        default:
            return false;
    }
}

void TPageViewer::CancelMouseModes() {
    const bool wasPanning = FPanning;
    FMouseDown = false;
    FSelecting = false;
    FAutoScrolling = false;
    FPanning = false;
    // The viewer's own cursor replaces the panning cursor only when panning was on.
    if (wasPanning) FPaintPanel->SetCursor(Cursor());
    FDocument->LButtonDown(false);
}

// Unlike CancelMouseModes, this leaves the selection flags and the document's button state as they
// are.
void TPageViewer::EndPanning() {
    FPanning = false;
    FAutoScrolling = false;
    FPaintPanel->SetCursor(Cursor());
}

void TPageViewer::ShowPanelCursor(TCursor cursor) {
    FPaintPanel->SetCursor(cursor);
    // Windows asks for the cursor only on the next move; show it now when the
    // pointer is over the pane.
    if (!FPaintPanel->HandleAllocated()) return;
    if (PointerClock.WindowAt(PointerClock.CursorPos()) == FPaintPanel->Handle())
        ::SetCursor(ScreenCursor(cursor == crDefault ? crArrow : cursor));
}

// Created on first use, disabled, owned by the viewer, and calling HTMLTimerTimer when it fires.
TTimer* TPageViewer::HoverTimer() {
    if (!FHoverTimer) {
        FHoverTimer = new TTimer(this);
        FHoverTimer->SetEnabled(false);
        FHoverTimer->SetInterval(kHoverInterval);
        FHoverTimer->SetOnTimer(Bind(this, &TPageViewer::HTMLTimerTimer));
    }
    return FHoverTimer;
}

void TPageViewer::HTMLMouseDown(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
    TControl::MouseDown(button, shift, x, y);
    if (CanFocus() && !Focused()) SetFocus();
    FClickHandled = false;
    // Any button pressed while panning only ends panning, so a second middle click turns it off.
    if (FPanning) {
        EndPanning();
        return;
    }
    if (button == mbMiddle) {
        FPanning = true;
        // Kept in viewer coordinates (pane y plus pane top), the same frame as PointerInViewer,
        // which the scroll loop compares it with.
        FPanOrigin = y + FPaintPanel->Top();
        ShowPanelCursor(UpDownCursor);
        return;
    }
    if (button != mbLeft) return;
    FMouseDown = true;
    FSelecting = true;
    bool inText = false;
    const int pos = FindCursorAt(x, y, inText);
    // An anchor of -1 (press outside text) makes DoHilite ignore the whole drag.
    FSelAnchor = pos;
    if (pos >= 0) {
        // Repaints when an old selection is about to vanish or a Shift-click is about to extend
        // one.
        if (FDocument->SelFirstPos != FDocument->SelEndPos || (shift & ssShift)) InvalidatePanel();
        if (shift & ssShift) {
            // Shift extends from the caret without moving it: caret 10 and a click at 4 select 4
            // to 10, and a later Shift-click still extends from 10.
            FDocument->SelFirstPos = std::min(FCaretPos, pos);
            FDocument->SelEndPos = std::max(FCaretPos, pos);
        } else {
            FDocument->SelFirstPos = FDocument->SelEndPos = pos;
            FCaretPos = pos;
        }
    }
    FDocument->LButtonDown(true);
}

void TPageViewer::HTMLMouseMove(TObject*, TShiftState shift, int x, int y) {
    TControl::MouseMove(shift, x, y);
    if (FPanning) {
        // Panning starts its loop only once the pointer is more than kPanSlow pixels above or
        // below the origin; the loop is posted, so it runs after this message has been handled.
        if (!FAutoScrolling && std::abs(y + FPaintPanel->Top() - FPanOrigin) > kPanSlow) {
            FAutoScrolling = true;
            if (HandleAllocated()) PostMessageW(Handle(), WM_USER + 102, 0, 0);
        }
        return;
    }
    TCursor cursor = crArrow;
    FLinkTitle.clear();
    std::string url, target;
    TUrlTarget* link = nullptr;
    TImageFormControlObj* formControl = nullptr;
    // FLinkTitle is refilled on every move from the link under the pointer.
    const guResultType hit = GetURL(x, y, link, formControl, FLinkTitle);
    if ((hit & guUrl) && link) {
        cursor = HandCursor;
        url = link->Url;
        target = link->Target;
    }
    if ((hit & guControl) && formControl) cursor = HandCursor;
    TObject* image = nullptr;
    int hitX = 0, hitY = 0;
    // Images are tested only when an image handler is set.
    if ((OnImageClick || OnImageOver) && PtInObject(x, y, image, hitX, hitY)) {
        if (cursor != HandCursor) cursor = crArrow;
        if (OnImageOver) OnImageOver(this, image, shift, hitX, hitY);
    } else if (cursor != HandCursor && XYToDisplayPos(x, y) >= 0) {
        cursor = Cursor();
    }
    ShowPanelCursor(cursor);
    // The timer runs while a hand cursor or an image is under the mouse, so that leaving the pane
    // is noticed even without a move message.
    HoverTimer()->SetEnabled(cursor == HandCursor || FDocument->ImageUnderMouse);
    // OnHotSpotCovered fires only on a change, with an empty URL once the pointer leaves a link.
    if (url != FHoverURL || target != FHoverTarget) {
        FHoverURL = url;
        FHoverTarget = target;
        if (OnHotSpotCovered) OnHotSpotCovered(this, url);
    }
    if (shift & ssLeft) {
        // With the left button held, reaching the top of the pane or the viewer's height starts
        // the auto-scroll loop once.
        if (!FAutoScrolling && (y <= 0 || y >= Height())) {
            FAutoScrolling = true;
            if (HandleAllocated()) PostMessageW(Handle(), WM_USER + 102, 0, 0);
        }
        if (!FNoSelect) DoHilite(x, y);
    }
}

void TPageViewer::HTMLMouseUp(TObject*, TMouseButton button, TShiftState shift, int x, int y) {
    if (FPanning) {
        // A middle click that did not move leaves panning on until the next
        // press.
        if (button != mbMiddle || y + FPaintPanel->Top() != FPanOrigin) EndPanning();
        return;
    }
    TControl::MouseUp(button, shift, x, y);
    TObject* image = nullptr;
    int hitX = 0, hitY = 0;
    // The image is tested once and serves both handlers.
    const bool onImage = (OnImageClick || OnRightClick) && PtInObject(x, y, image, hitX, hitY);
    if (OnImageClick && onImage) OnImageClick(this, image, button, shift, hitX, hitY);
    // With a right-click handler set, the right button ends here; without one it ends at the
    // left-button test.
    if (button == mbRight && OnRightClick) {
        FireRightClick(onImage ? image : nullptr, hitX, hitY, x, y);
        return;
    }
    // A Shift release keeps the extended selection and does not follow a link.
    if (button != mbLeft || (shift & ssShift)) return;
    FAutoScrolling = false;
    // The selection is brought to where the button came up before the drag ends.
    DoHilite(x, y);
    FSelecting = false;
    FDocument->LButtonDown(false);
    const bool wasDown = FMouseDown;
    FMouseDown = false;
    // A link is followed only when the press began in this pane and no text was selected: a drag
    // that selected text does not open the link.
    if (!wasDown || FDocument->SelFirstPos < FDocument->SelEndPos) return;
    TUrlTarget* link = nullptr;
    TImageFormControlObj* formControl = nullptr;
    std::string title;
    const guResultType hit = GetURL(x, y, link, formControl, title);
    if ((hit & guControl) && formControl) formControl->ImageClick();
    if (!(hit & guUrl) || !link) return;
    FHoverURL = link->Url;
    FHoverTarget = link->Target;
    // The link's tab window takes the focus, and FClickHandled stops a double click that follows
    // from also selecting a word.
    FocusLinkStop(link->ID);
    FClickHandled = true;
    UrlAction();
}

// The parameters are owned here and freed when the handler returns.
void TPageViewer::FireRightClick(TObject* image, int imageX, int imageY, int x, int y) {
    auto parameters = std::make_unique<TRightClickParameters>();
    // Only a TImageObj is passed as the image, with its hit coordinates.
    parameters->Image = dynamic_cast<TImageObj*>(image);
    if (parameters->Image) {
        parameters->ImageX = imageX;
        parameters->ImageY = imageY;
    }
    TUrlTarget* link = nullptr;
    TImageFormControlObj* formControl = nullptr;
    std::string title;
    if ((GetURL(x, y, link, formControl, title) & guUrl) && link) {
        parameters->URL = link->Url;
        parameters->Target = link->Target;
    }
    int st = 0, en = 0;
    std::wstring word;
    // Finding the word also moves the caret to the clicked position.
    if (GetWordAtCursor(x, y, st, en, word)) parameters->ClickWord = word;
    TTimer* timer = HoverTimer();
    // The hover timer stays off while the handler runs, so it cannot clear the hover state
    // meanwhile.
    timer->SetEnabled(false);
    // The parameters go and the timer runs again however the handler ends.
    struct TRestart {
        TTimer* Timer;
        ~TRestart() { Timer->SetEnabled(true); }
    } restart{timer};
    OnRightClick(this, parameters.get());
}

// The first run with the link's ID that has a tab stop window ends the search, whether or not its
// window can take the focus.
void TPageViewer::FocusLinkStop(int linkId) {
    for (TFontObj* run : FDocument->LinkRuns) {
        if (run->LinkTarget().ID != linkId || !run->TabStopWindow()) continue;
        auto* stop = dynamic_cast<TLinkTabStopWindow*>(run->TabStopWindow());
        TWinControl* window = stop ? stop->Window.get() : nullptr;
        TCustomForm* form = window ? window->GetParentForm() : nullptr;
        if (form && window->CanFocus()) {
            // FFocusingLink stays true only while SetActiveControl runs; the destructor clears it
            // even if that throws.
            FFocusingLink = true;
            struct TClear {
                bool& Flag;
                ~TClear() { Flag = false; }
            } clear{FFocusingLink};
            form->SetActiveControl(window);
        }
        return;
    }
}

void TPageViewer::HTMLMouseDblClk(TMessage& message) {
    FDocument->LButtonDown(true);
    // No word is selected while FProcessing is set, or when the first click already followed a
    // link.
    if (FProcessing || FClickHandled) return;
    const int x = GET_X_LPARAM(message.LParam);
    const int y = GET_Y_LPARAM(message.LParam);
    int st = 0, en = 0;
    std::wstring word;
    if (!FNoSelect && GetWordAtCursor(x, y, st, en, word)) {
        // The selection runs from the word's first character (en + 1) to one past its last (st).
        FDocument->SelFirstPos = en + 1;
        FDocument->SelEndPos = st;
        FCaretPos = en + 1;
        InvalidatePanel();
    }
    if (OnMouseDouble) OnMouseDouble(this, mbLeft, KeysToShiftState(message.WParam), x, y);
}

void TPageViewer::DoHilite(int x, int y) {
    if (!FSelecting || FSelAnchor < 0) return;
    // The height is clamped so a drag above or below the pane selects up to its edge; x is not
    // clamped.
    y = std::clamp(y, 0, std::max(0, Height()));
    bool inText = false;
    const int pos = FindCursorAt(x, y, inText);
    if (pos >= 0 && !FNoSelect) {
        FDocument->SelFirstPos = std::min(FSelAnchor, pos);
        FDocument->SelEndPos = std::max(FSelAnchor, pos);
        InvalidatePanel();
    }
    // The caret follows the pointer even when selecting is off.
    if (pos >= 0) FCaretPos = pos;
}

void TPageViewer::HTMLTimerTimer(TObject*) {
    // While the pointer is still over the pane, nothing changes.
    if (FPaintPanel->HandleAllocated() && PointerClock.WindowAt(PointerClock.CursorPos()) == FPaintPanel->Handle())
        return;
    FDocument->CancelActives();
    HoverTimer()->SetEnabled(false);
    // The hover state is cleared once, and OnHotSpotCovered then gets an empty URL.
    if (FHoverURL.empty()) return;
    FHoverURL.clear();
    FHoverTarget.clear();
    if (OnHotSpotCovered) OnHotSpotCovered(this, std::string());
}

// ---- the auto-scroll and panning loop

TPoint TPageViewer::PointerInViewer() {
    const TPoint screen = PointerClock.CursorPos();
    POINT p{screen.X, screen.Y};
    // Without a handle, the screen coordinates come back unchanged.
    if (HandleAllocated()) ::ScreenToClient(Handle(), &p);
    return {p.x, p.y};
}

bool TPageViewer::MouseScrollGoesOn(TPoint pointer) const {
    // Dragging goes on only past the top or bottom of the viewer with the button still down;
    // panning goes on only more than kPanSlow pixels from the origin.
    const bool dragging = FAutoScrolling && FMouseDown && (pointer.Y <= 0 || pointer.Y > Height());
    const bool panning = FPanning && std::abs(pointer.Y - FPanOrigin) > kPanSlow;
    return dragging || panning;
}

void TPageViewer::WMMouseScroll(TMessage&) {
    // The viewer may be destroyed by a message pumped below; then nothing of
    // it is touched again.
    if (FInScrollLoop) return;
    // The local copy of the shared flag stays readable after the viewer is gone, so the loop can
    // tell whether a pumped message destroyed it.
    const std::shared_ptr<bool> alive = FLife.Alive;
    auto usable = [&] { return *alive && HandleAllocated() && IsWindowVisible(Handle()); };
    struct TEnd {
        TPageViewer* Viewer;
        const std::shared_ptr<bool>& Alive;
        // Runs on every way out of the loop; while panning is still on, it puts back the up-down
        // cursor.
        ~TEnd() {
            if (!*Alive) return;
            Viewer->FInScrollLoop = false;
            Viewer->FAutoScrolling = false;
            if (Viewer->FPanning) Viewer->ShowPanelCursor(UpDownCursor);
        }
    } end{this, alive};
    FInScrollLoop = true;
    TPoint pointer = PointerInViewer();
    unsigned stepClock = 0;
    bool first = true;
    while (usable() && MouseScrollGoesOn(pointer)) {
        const unsigned now = PointerClock.TickCount();
        // The first pass steps at once, later ones only after more than kScrollStep ms; unsigned
        // subtraction keeps this right when the tick count wraps.
        if (first || now - stepClock > kScrollStep) {
            first = false;
            stepClock = now;
            const int p0 = GetScrollPos();
            int position = p0;
            if (FMouseDown) {
                // Example: 20 pixels above the viewer moves 128 up, 5 above moves 16 up, and 3
                // below the bottom moves 16 down.
                if (pointer.Y < -kDragFast)
                    position = p0 - 8 * kSmallChangeV;
                else if (pointer.Y <= 0)
                    position = p0 - kSmallChangeV;
                else if (pointer.Y > Height() + kDragFast)
                    position = p0 + 8 * kSmallChangeV;
                else
                    position = p0 + kSmallChangeV;
            } else if (FPanning) {
                const int d = pointer.Y - FPanOrigin;
                // Example: d = -70 gives -32, d = -30 gives -8, d = 25 gives 8, and d = 100 gives
                // 32; within 20 the loop has already stopped.
                const int step = d < -kPanFast ? -32 : d < -kPanSlow ? -8 : d > kPanFast ? 32 : d > kPanSlow ? 8 : 0;
                position = p0 + step;
                if (step < 0) ShowPanelCursor(UpOnlyCursor);
                if (step > 0) ShowPanelCursor(DownOnlyCursor);
            }
            // The upper limit is taken first, so a page shorter than the pane stays at 0.
            position = std::max(0, std::min(position, FMaxVertical - FPaintPanel->Height()));
            if (position != p0) ScrollTo(position);
            // DoHilite takes pane coordinates, and it does nothing unless a selection is being
            // dragged.
            DoHilite(pointer.X - FPaintPanel->Left(), pointer.Y - FPaintPanel->Top());
            InvalidatePanel();
            pointer = PointerInViewer();
        } else {
            // Nothing to do before the next step but to wait for it or for a
            // message, whichever comes first.
            MSG peek;
            if (!PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE))
                PointerClock.Wait(kScrollStep + 1 - (now - stepClock));
        }
        // Each pump drains the whole queue; the loop leaves at once on WM_QUIT or when the viewer
        // was destroyed.
        for (int i = 0; i < 4; ++i) {
            if (!PumpMessages()) return;
            if (!*alive) return;
        }
        if (!usable()) return;
        pointer = PointerInViewer();
    }
}

// ---- keys and the wheel

bool TPageViewer::DoKeyDown(uint16_t& key, TShiftState shift) {
    KeyDown(key, shift);
    // True when the key was consumed, which shows as a key of 0.
    return key == 0;
}

void TPageViewer::KeyDown(uint16_t& key, unsigned shift) {
    if (TCustomControl::DoKeyDown(key, shift)) return;
    // A key pressed while panning only ends panning.
    if (FPanning) {
        EndPanning();
        return;
    }
    const int p0 = GetScrollPos();
    int position = p0;
    switch (key) {
        case VK_PRIOR: position = p0 - FVScrollBar->LargeChange; break;
        case VK_NEXT: position = p0 + FVScrollBar->LargeChange; break;
        // End asks for FMaxVertical; the clamp below brings it to the last full pane.
        case VK_END: position = FMaxVertical; break;
        case VK_HOME: position = 0; break;
        case VK_UP: position = p0 - kSmallChangeV; break;
        case VK_DOWN: position = p0 + kSmallChangeV; break;
        case VK_LEFT:
        case VK_RIGHT: {
            const int x = GetHScrollPos() + (key == VK_LEFT ? -kSmallChangeH : kSmallChangeH);
            // The horizontal position is kept between 0 and the scroll bar's range.
            SetHScrollPos(std::max(0, std::min(x, GetHScrollBarRange())));
            return;
        }
        default: return;
    }
    // At most the range, then at least 0: a page shorter than the pane stays
    // at the top.
    position = std::max(0, std::min(position, FMaxVertical - FPaintPanel->Height()));
    // Only a move of exactly one line goes through VerticalScrollTo, and only without a fixed
    // background; pages, Home, End and moves cut short by the clamp use ScrollTo. Up at position 0
    // gives -16, clamped to 0, a move of 0, so ScrollTo(0).
    if (FFixedBackground || std::abs(position - p0) != kSmallChangeV)
        ScrollTo(position);
    else
        VerticalScrollTo(position);
}

// Arrow keys are handed to the viewer instead of moving the dialog's focus.
void TPageViewer::WMGetDlgCode(TMessage& message) { message.Result = DLGC_WANTARROWS; }

void TPageViewer::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    bool handled = false;
    // The handler can set handled to keep the default scrolling from running.
    if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    if (!handled) HTMLMouseWheel(this, shift, wheelDelta, mousePos);
}

void TPageViewer::HTMLMouseWheel(TObject*, TShiftState, int wheelDelta, TPoint) {
    const int lines = PointerClock.WheelLines();
    int position;
    // In the one-page-per-notch mode, half the delta is used: one notch forward (120) moves 60
    // pixels up. Otherwise only the sign counts: with 3 lines a notch moves 48 pixels.
    if (lines <= 0)
        position = GetScrollPos() - wheelDelta / 2;
    else
        position = GetScrollPos() + (wheelDelta < 0 ? lines * kSmallChangeV : -lines * kSmallChangeV);
    SetScrollPos(position);
}

// ---- links

bool TPageViewer::HotSpotClickHandled() {
    bool handled = false;
    // The handler gets the URL last hovered or clicked and may claim the click.
    if (OnHotSpotClick) OnHotSpotClick(this, FHoverURL, handled);
    return handled;
}

void TPageViewer::UrlAction() {
    if (HotSpotClickHandled()) return;
    // Taken before any move so the history records where the reader was.
    const int oldPosition = GetPosition();
    std::string name = FHoverURL;
    // A bare fragment stays in this file; history and visited links change only if the target is
    // found.
    if (!name.empty() && name[0] == '#') {
        if (PositionTo(name)) {
            BumpHistory(FCurrentFile, FTitle, oldPosition, nullptr, FFileType);
            AddVisitedLink(FCurrentFile + name);
        }
        return;
    }
    std::string anchor;
    // "page.htm#sec" splits into "page.htm" and "#sec".
    if (const size_t hash = name.find('#'); hash != std::string::npos) {
        anchor = name.substr(hash);
        name.erase(hash);
    }
    name = HTMLExpandFilename(name);
    // The first five characters of the upper-cased extension are compared: ".html" gives ".HTML"
    // and ".jpeg" gives ".JPEG".
    const std::string ext = UpperCase(ExtractFileExt(name)).substr(0, 5);
    if (ext == ".HTM" || ext == ".HTML") {
        // Another file is loaded with the anchor added; the current file is only scrolled to the
        // anchor.
        if (name != FCurrentFile) {
            LoadFromFile(name + anchor);
            AddVisitedLink(name + anchor);
        } else if (PositionTo(anchor)) {
            BumpHistory(FCurrentFile, FTitle, oldPosition, nullptr, HTMLType);
            AddVisitedLink(name + anchor);
        }
    } else if (ext == ".BMP" || ext == ".GIF" || ext == ".JPG" || ext == ".JPEG" || ext == ".PNG") {
        // Links with any other extension do nothing here.
        LoadImageFile(name);
    }
}

void TPageViewer::TriggerUrlAction() {
    // Posted, so UrlAction runs from WMUrlAction after the current handler returns; without a
    // handle nothing happens.
    if (HandleAllocated()) PostMessageW(Handle(), WM_USER + 103, 0, 0);
}

void TPageViewer::WMUrlAction(TMessage&) { UrlAction(); }

void TPageViewer::LinkAction(const TUrlTarget& target) {
    // The target becomes the hover state that UrlAction reads.
    FHoverURL = target.Url;
    FHoverTarget = target.Target;
    TriggerUrlAction();
}

std::unique_ptr<TLinkTabStop> TPageViewer::CreateLinkTabStop(TFontObj* run) {
    if (!run) return nullptr;
    // A null run gets no tab stop; each window is placed on the paint pane.
    return std::make_unique<TLinkTabStopWindow>(run, this, FPaintPanel);
}

bool TPageViewer::PositionTo(const std::string& destination) {
    std::string name = destination;
    // A leading '#' is dropped, and IDs are looked up upper-cased.
    if (!name.empty() && name[0] == '#') name.erase(0, 1);
    // False, with no scrolling, when the name is empty or the document has no IDs.
    if (name.empty() || !FDocument->IDObjects) return false;
    TIDObject* object = FDocument->IDObjects->FindObject(UpperCase(name));
    if (!object) return false;
    int y = object->GetYPosition();
    if (auto* named = dynamic_cast<TChPosObj*>(object)) {
        // A bare <a name> knows only its place in the source; the line of the
        // character there says where that is on the page. The section that
        // holds the character is asked: the one before it also answers for
        // its own end, which is the same position.
        const int pos = FDocument->FindDocPos(named->SourcePos, false);
        int x = 0;
        wchar_t ch = 0;
        TObject* holder = nullptr;
        auto* section = FDocument->GetChAtPos(pos, ch, holder) ? dynamic_cast<TSectionBase*>(holder) : nullptr;
        const bool found =
            section ? section->CursorToXY(nullptr, pos, x, y) : FDocument->CursorToXY(nullptr, pos, x, y);
        // A position that cannot be placed scrolls to the top.
        if (!found) y = 0;
    }
    ScrollTo(y);
    // Every jump also returns to the left edge.
    SetHScrollPos(0);
    AddVisitedLink(FCurrentFile + "#" + name);
    return true;
}
