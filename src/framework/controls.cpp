/*
 * Implements the control tree: windowless controls that draw into their parent and windowed
 * controls backed by Win32 windows. Every framework window uses FrameworkWndProc, which finds its
 * control in a global window-to-control map and passes each message through the control's
 * WindowProc hook to WndProc; that paints, routes mouse input to windowless children, reflects
 * child notifications back as CN_ messages and hands the rest to the saved default procedure.
 * Windows are made lazily: Handle() makes the parent's first, then CreateWnd builds parameters,
 * creates and ties the window and makes showing children. Realign and AlignControls lay out
 * aligned children.
 */
#include "framework/controls.h"

#include <algorithm>
#include <unordered_map>

#include "framework/actions.h"
#include "framework/application.h"
#include "framework/canvas.h"
#include "framework/cp1251.h"
#include "framework/drag_drop.h"
#include "framework/forms.h"
#include "framework/graphics.h"
#include "framework/menus_bridge.h"
#include "framework/published_controls.h"
#include "framework/win.h"

#include <windowsx.h>

// Declared ahead because CreateWindowHandle registers classes with its address before its
// definition near the end.
intptr_t __stdcall FrameworkWndProc(HWND wnd, unsigned msg, uintptr_t wParam, intptr_t lParam);

namespace {

// The control of each framework window, looked up by every message the
// window gets. Not a window property: under Wine each GetPropW is a round
// trip to the server, fifty times the cost of a message to a list box.
// Never freed: windows may still go while the program's statics are freed.
auto& gControlOfWindow = *new std::unordered_map<HWND, TWinControl*>;
// The control whose window CreateWindowExW is making: its first messages
// arrive before the window is tied to it.
thread_local TWinControl* gCreatingControl = nullptr;

// Null for a window never tied or already untied; FrameworkWndProc then falls back to the control
// being created, if any.
TWinControl* ControlOfWindow(HWND wnd) {
    const auto it = gControlOfWindow.find(wnd);
    return it == gControlOfWindow.end() ? nullptr : it->second;
}

void TieWindow(HWND wnd, TWinControl* control) { gControlOfWindow[wnd] = control; }

void UntieWindow(HWND wnd) { gControlOfWindow.erase(wnd); }

// Message prefix for RaiseWin32Error; the class name goes through the ANSI code page conversion.
std::string WindowOfClass(const std::wstring& className) {
    return "Cannot create a window of class '" + WideToAnsi(className) + "'";
}

// Covers WM_MOUSEMOVE through the middle-button double click plus WM_MOUSELEAVE; wheel and
// extra-button messages lie above this range and get the default handling.
bool IsMouseMessage(unsigned msg) {
    return (msg >= WM_MOUSEFIRST && msg <= WM_MBUTTONDBLCLK) || msg == WM_MOUSELEAVE;
}

}  // namespace

// Each of its callbacks may be empty, so every caller tests the one it uses before calling it.
TMenuBridge& MenuBridge() {
    static TMenuBridge bridge;
    return bridge;
}

// ---------------------------------------------------------------------------
// Cursors

namespace {

// Cursors registered through SetScreenCursor, searched linearly; one registered for a number
// overrides the standard mapping, crNone and the drag cursors included.
std::vector<std::pair<TCursor, HCURSOR>>& RegisteredCursors() {
    static std::vector<std::pair<TCursor, HCURSOR>> cursors;
    return cursors;
}

// Split cursors reuse the sizing arrows, and any number not listed, crDefault among them, gives
// the plain arrow.
LPCWSTR StandardCursorId(TCursor cursor) {
    switch (cursor) {
    case crCross: return IDC_CROSS;
    case crIBeam: return IDC_IBEAM;
    case crSizeNESW: return IDC_SIZENESW;
    case crSizeNS: return IDC_SIZENS;
    case crSizeNWSE: return IDC_SIZENWSE;
    case crSizeWE: return IDC_SIZEWE;
    case crUpArrow: return IDC_UPARROW;
    case crHourGlass: return IDC_WAIT;
    case crNo:
    case crNoDrop: return IDC_NO;
    case crAppStart: return IDC_APPSTARTING;
    case crHelp: return IDC_HELP;
    case crHandPoint: return IDC_HAND;
    case crSizeAll: return IDC_SIZEALL;
    case crHSplit: return IDC_SIZEWE;
    case crVSplit: return IDC_SIZENS;
    default: return IDC_ARROW;
    }
}

}  // namespace

HCURSOR ScreenCursor(TCursor cursor) {
    for (auto& [number, handle] : RegisteredCursors())
        if (number == cursor) return handle;
    // A null cursor, once given to SetCursor, hides the pointer.
    if (cursor == crNone) return nullptr;
    if (cursor == crDrag || cursor == crMultiDrag) return DragCursorHandle();
    return LoadCursorW(nullptr, StandardCursorId(cursor));
}

// Registering a number again replaces its handle instead of adding a second entry.
void SetScreenCursor(TCursor cursor, HCURSOR handle) {
    auto& list = RegisteredCursors();
    for (auto& entry : list)
        if (entry.first == cursor) {
            entry.second = handle;
            return;
        }
    list.emplace_back(cursor, handle);
}

// ---------------------------------------------------------------------------
// Keyboard state

TShiftState KeysToShiftState(uintptr_t keys) {
    // Mouse key flags carry no Alt bit, so Alt comes from the keyboard state; GetKeyState is
    // negative while a key is down.
    TShiftState s = 0;
    if (keys & MK_SHIFT) s |= ssShift;
    if (keys & MK_CONTROL) s |= ssCtrl;
    if (keys & MK_LBUTTON) s |= ssLeft;
    if (keys & MK_RBUTTON) s |= ssRight;
    if (keys & MK_MBUTTON) s |= ssMiddle;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    return s;
}

TShiftState KeyboardShiftState() {
    TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    if (GetKeyState(VK_LBUTTON) < 0) s |= ssLeft;
    if (GetKeyState(VK_RBUTTON) < 0) s |= ssRight;
    if (GetKeyState(VK_MBUTTON) < 0) s |= ssMiddle;
    return s;
}

// ---------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {
    // Any change to the font object, from code or from Assign, comes back through
    // FontObjectChanged; WindowProc starts as this control's WndProc and can be replaced to see
    // messages first.
    FFont->OnChange = [this](TObject*) { FontObjectChanged(); };
    WindowProc = [this](TMessage& m) { WndProc(m); };
}

TControl::~TControl() {
    // RemoveControl returns early when the control is not in the list, so this second detach after
    // BeforeDestruction does nothing.
    if (FParent) FParent->RemoveControl(this);
}

void TControl::BeforeDestruction() {
    if (FParent) FParent->RemoveControl(this);
    TComponent::BeforeDestruction();
}

// RemoveControl clears FParent and InsertControl sets it, so the old parent gives the control up
// before the new one takes it.
void TControl::SetParent(TWinControl* parent) {
    if (parent == FParent) return;
    if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    if (FParent) FParent->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

// Negative sizes become 0. The parent repaints the old area before the fields change and the new
// area after, then the parent realigns and OnResize fires.
void TControl::SetBounds(int left, int top, int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
    if (FParent && FVisible) FParent->Invalidate();
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    BoundsChanged();
    if (FParent && FVisible) Invalidate();
    RequestAlign();
    Resize();
}

TRect TControl::ClientRect() const {
    return Rect(0, 0, FWidth, FHeight);
}

// Keeps the border difference: with Width 100 and ClientWidth 96, SetClientWidth(200) sets Width
// 204.
void TControl::SetClientWidth(int w) {
    SetWidth(w + FWidth - ClientWidth());
}

void TControl::SetClientHeight(int h) {
    SetHeight(h + FHeight - ClientHeight());
}

// Adds each ancestor's client origin to this control's Left and Top; a control with no parent
// takes its own Left and Top as its origin.
TPoint TControl::ClientOrigin() const {
    if (!FParent) return {FLeft, FTop};
    TPoint origin = FParent->ClientOrigin();
    return {origin.X + FLeft, origin.Y + FTop};
}

TPoint TControl::ClientToScreen(TPoint p) const {
    TPoint origin = ClientOrigin();
    return {p.X + origin.X, p.Y + origin.Y};
}

TPoint TControl::ScreenToClient(TPoint p) const {
    TPoint origin = ClientOrigin();
    return {p.X - origin.X, p.Y - origin.Y};
}

void TControl::SetAlign(TAlign align) {
    if (align == FAlign) return;
    // Keeps FAlignedCount equal to the parent's aligned children: alNone to alTop adds 1 - 0,
    // alTop to alLeft adds 0, alLeft to alNone adds -1.
    if (FParent) FParent->FAlignedCount += (align != alNone) - (FAlign != alNone);
    FAlign = align;
    RequestAlign();
}

// Ignored while the parent is already aligning, so the SetBounds calls that AlignControls makes do
// not start a nested layout.
void TControl::RequestAlign() {
    if (FParent && !FParent->FAligning) FParent->Realign();
}

void TControl::SetVisible(bool visible) {
    if (visible == FVisible) return;
    FVisible = visible;
    // The parent realigns because AlignControls skips hidden children, so their strip goes to the
    // others.
    Perform(CM_VISIBLECHANGED, visible ? 1 : 0);
    if (FParent) {
        FParent->Realign();
        FParent->Invalidate();
    }
}

// A control without a parent is never showing here.
bool TControl::Showing() const {
    return FVisible && FParent && FParent->Showing();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    Perform(CM_ENABLEDCHANGED);
    Invalidate();
}

void TControl::SetColor(TColor color) {
    // Setting the same colour still ends ParentColor, so later parent colour changes no longer
    // reach this control.
    if (color == FColor) {
        FParentColor = false;
        return;
    }
    FColor = color;
    FParentColor = false;
    ColorChanged();
}

void TControl::SetParentColor(bool value) {
    if (value == FParentColor) return;
    FParentColor = value;
    // Turning ParentColor on copies the parent's colour at once; turning it off keeps the current
    // colour.
    if (value && FParent) {
        FColor = FParent->Color();
        ColorChanged();
    }
}

void TControl::SetFont(TFont* font) {
    FFont->Assign(font);
}

void TControl::SetParentFont(bool value) {
    if (value == FParentFont) return;
    FParentFont = value;
    if (value && FParent) {
        // FUpdatingFont stops the OnChange that Assign fires from clearing FParentFont again
        // through FontObjectChanged.
        FUpdatingFont = true;
        FFont->Assign(FParent->Font());
        FUpdatingFont = false;
        FontChanged();
    }
}

void TControl::FontObjectChanged() {
    // A font edit other than the parent's copy means the control no longer follows its parent's
    // font.
    if (!FUpdatingFont) FParentFont = false;
    FontChanged();
}

void TControl::FontChanged() {
    Perform(CM_FONTCHANGED);
    Invalidate();
}

void TControl::ColorChanged() {
    Perform(CM_COLORCHANGED);
    Invalidate();
}

void TControl::SetText(const std::string& text) {
    // Compared with GetText, which reads a live window's text, so text the user typed counts as
    // the current value.
    if (GetText() == text) return;
    SetTextCore(text);
    Perform(CM_TEXTCHANGED);
}

void TControl::SetTextCore(const std::string& text) {
    FText = text;
    Invalidate();
}

void TControl::SetCursor(TCursor cursor) {
    if (cursor == FCursor) return;
    FCursor = cursor;
    Perform(CM_CURSORCHANGED);
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
    FPopupMenu = menu;
    // Asks to be told when the menu is freed; Notification then drops the pointer.
    if (menu) FreeNotification(reinterpret_cast<TComponent*>(menu));
}

void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == reinterpret_cast<TComponent*>(FPopupMenu))
        FPopupMenu = nullptr;
}

// Runs synchronously through the WindowProc hook when set; Result starts at 0, which is what
// unhandled messages return.
intptr_t TControl::Perform(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    TMessage m{msg, wParam, lParam, 0};
    if (WindowProc)
        WindowProc(m);
    else
        WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& m) {
    // Only mouse messages act here; every other message ends with Result unchanged.
    if (!IsMouseMessage(m.Msg)) return;
    // A graphic control's mouse messages come from its parent, already in our
    // client coordinates; windowed controls reach here from TWinControl.
    int x = GET_X_LPARAM(m.LParam);
    int y = GET_Y_LPARAM(m.LParam);
    TShiftState shift = KeysToShiftState(m.WParam);
    // In automatic drag mode a left press or double click starts a drag and no mouse events fire.
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && FDragMode == dmAutomatic) {
        BeginDrag(false);
        return;
    }
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
        MouseDown(mbLeft, shift, x, y);
        break;
    case WM_RBUTTONDOWN:
        MouseDown(mbRight, shift, x, y);
        break;
    case WM_MBUTTONDOWN:
        MouseDown(mbMiddle, shift, x, y);
        break;
    case WM_LBUTTONDBLCLK:
        MouseDown(mbLeft, shift | ssDouble, x, y);
        DblClick();
        break;
    case WM_RBUTTONDBLCLK:
        MouseDown(mbRight, shift | ssDouble, x, y);
        break;
    case WM_MOUSEMOVE:
        MouseMove(shift, x, y);
        break;
    case WM_LBUTTONUP:
        MouseUp(mbLeft, shift, x, y);
        // A click needs the release inside the control: with Width 50, a release at x 49 clicks,
        // and one at x 50 or at -3 (mouse captured and dragged off) does not.
        if (x >= 0 && y >= 0 && x < FWidth && y < FHeight) Click();
        break;
    case WM_RBUTTONUP:
        MouseUp(mbRight, shift, x, y);
        break;
    case WM_MBUTTONUP:
        MouseUp(mbMiddle, shift, x, y);
        break;
    default:
        break;
    }
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown && EventsEnabled()) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove && EventsEnabled()) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp && EventsEnabled()) OnMouseUp(this, button, shift, x, y);
}

// OnClick wins over the action link, so a control with both never runs the action from a click.
void TControl::Click() {
    if (!EventsEnabled()) return;
    if (OnClick)
        OnClick(this);
    else if (FActionLink)
        FActionLink->Execute();
}

TAction* TControl::Action() const {
    return FActionLink ? FActionLink->Action() : nullptr;
}

// A null action drops the link; otherwise the link is made on first use and, while loading,
// ActionChange only fills properties still at their defaults.
void TControl::SetAction(TAction* action) {
    if (!action) {
        FActionLink.reset();
        return;
    }
    if (!FActionLink) FActionLink = CreateActionLink();
    FActionLink->SetAction(action);
    ActionChange(action, Loading());
}

std::unique_ptr<TActionLink> TControl::CreateActionLink() {
    return std::make_unique<TActionLink>(this);
}

void TControl::ActionChange(TObject* sender, bool checkDefaults) {
    auto* action = dynamic_cast<TAction*>(sender);
    if (!action) return;
    // With checkDefaults only values still at their defaults change: an empty caption takes the
    // action's while a set one stays, and Enabled and Visible are taken only while still true.
    if (!checkDefaults || Caption().empty()) SetCaption(action->Caption());
    if (!checkDefaults || Enabled()) SetEnabled(action->Enabled());
    if (!checkDefaults || Hint.empty()) Hint = action->Hint();
    if (!checkDefaults || HelpContext == 0) HelpContext = action->HelpContext();
    if (!checkDefaults || Visible()) SetVisible(action->Visible());
}

// Copying to an action fills its caption, state, hint, help context and OnExecute from this
// control; any other destination goes to TComponent.
void TControl::AssignTo(TPersistent* dest) {
    auto* action = dynamic_cast<TAction*>(dest);
    if (!action) {
        TComponent::AssignTo(dest);
        return;
    }
    action->SetCaption(Caption());
    action->SetEnabled(Enabled());
    action->SetHint(Hint);
    action->SetHelpContext(HelpContext);
    action->SetVisible(Visible());
    action->OnExecute = OnClick;
}

void TControl::DblClick() {
    if (OnDblClick && EventsEnabled()) OnDblClick(this);
}

void TControl::Resize() {
    if (OnResize && EventsEnabled()) OnResize(this);
}

void TControl::Invalidate() {
    // Marks this control's rectangle in the parent window, in the parent's client coordinates;
    // nothing happens when hidden or when the parent has no window yet.
    if (!FVisible || !FParent || !FParent->HandleAllocated()) return;
    RECT r{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
    InvalidateRect(FParent->Handle(), &r, TRUE);
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

void TControl::Update() {
    if (FParent) FParent->Update();
}

// The end of the parent's list is the top: ControlAtPos searches from the back and PaintControls
// paints in list order, so the last painted lies over the others.
void TControl::BringToFront() {
    if (!FParent) return;
    auto& list = FParent->FControls;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    list.push_back(this);
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
        SetWindowPos(w->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

void TControl::SendToBack() {
    if (!FParent) return;
    auto& list = FParent->FControls;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    list.insert(list.begin(), this);
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
        SetWindowPos(w->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

// Events are off while this control or any owner up the chain is loading or being destroyed.
bool TControl::EventsEnabled() const {
    for (const TComponent* c = this; c; c = c->Owner())
        if (c->Loading() || c->Destroying()) return false;
    return true;
}

// ---------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner), FBrush(std::make_unique<TBrush>()) {
    // FWindowed lets the tab order and stacking code tell windowed siblings from graphic ones
    // without a dynamic cast.
    FWindowed = true;
    FBrush->SetColor(FColor);
}

TWinControl::~TWinControl() {
    // Children are then removed last to first until the list is empty.
    DestroyHandle();
    while (!FControls.empty()) RemoveControl(FControls.back());
}

void TWinControl::BeforeDestruction() {
    // A form must not go on naming a control that is gone as its active one.
    if (TCustomForm* form = GetParentForm(); form && form->ActiveControl() == this) form->SetActiveControl(nullptr);
    // Owned components go first (TComponent), then the windows, while the most
    // derived class still handles their last messages.
    TControl::BeforeDestruction();
    DestroyHandle();
    while (!FControls.empty()) RemoveControl(FControls.back());
}

TWinControl* TWinControl::FindControl(HWND wnd) {
    // Only windows tied to a framework control are found; any other window gives null.
    return wnd ? ControlOfWindow(wnd) : nullptr;
}

HWND TWinControl::Handle() {
    if (!FHandle) {
        // The parent's window comes first so CreateParams can name it; making it may already make
        // this one through CreateWnd's loop over showing children, hence the second test.
        if (FParent) FParent->Handle();
        if (!FHandle) CreateWnd();
    }
    return FHandle;
}

// Defaults for a child window sized to the control; descendants change these, setting
// BaseClassName to superclass a standard control or clearing WS_CHILD for a top-level window.
void TWinControl::CreateParams(TCreateParams& p) {
    p.Caption = AnsiToWide(FText);
    p.Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (TabStop) p.Style |= WS_TABSTOP;
    if (!FEnabled) p.Style |= WS_DISABLED;
    p.X = FLeft;
    p.Y = FTop;
    p.Width = FWidth;
    p.Height = FHeight;
    p.WndParent = FParent ? FParent->Handle() : nullptr;
    p.WinClassName = L"TWinControl";
    p.ClassStyle = CS_DBLCLKS;
}

void TWinControl::CreateWnd() {
    TCreateParams p;
    CreateParams(p);
    // A child style needs a parent window, which exists only when the control has a parent.
    if ((p.Style & WS_CHILD) && !p.WndParent)
        throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    CreateWindowHandle(p);
    // An override of CreateWindowHandle may end without a window.
    if (!FHandle) RaiseWin32Error(WindowOfClass(p.BaseClassName.empty() ? p.WinClassName : p.BaseClassName), 0);
    // The window is placed among its siblings and given its font before CreateHandleDone, and
    // children get windows only once this one exists to hold them.
    StackAfterEarlierSiblings();
    UpdateWindowFont();
    CreateHandleDone();
    // A copy of the list, since a child's creation may run handlers that change it.
    for (TControl* child : std::vector<TControl*>(FControls))
        if (auto* w = dynamic_cast<TWinControl*>(child); w && w->Showing()) w->Handle();
    UpdateShowing();
}

void TWinControl::CreateWindowHandle(const TCreateParams& p) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    std::wstring className = p.WinClassName;
    WNDCLASSW existing{};
    // The failed lookup before a registration leaves its error behind.
    auto registerClass = [&](const WNDCLASSW& wc) {
        SetLastError(ERROR_SUCCESS);
        if (!RegisterClassW(&wc)) RaiseWin32Error(WindowOfClass(className), GetLastError());
    };
    // A class is registered once per name in this module and later windows reuse it, yet
    // FDefWndProc is set again for each control.
    if (!p.BaseClassName.empty()) {
        // Superclass a standard control: its procedure becomes our default handler.
        className = L"Fw" + p.BaseClassName;
        WNDCLASSW base{};
        if (!GetClassInfoW(nullptr, p.BaseClassName.c_str(), &base))
            RaiseWin32Error(WindowOfClass(p.BaseClassName), GetLastError());
        FDefWndProc = reinterpret_cast<void*>(base.lpfnWndProc);
        if (!GetClassInfoW(instance, className.c_str(), &existing)) {
            base.hInstance = instance;
            base.lpszClassName = className.c_str();
            base.lpfnWndProc = reinterpret_cast<WNDPROC>(&FrameworkWndProc);
            // The copy is local to this module, keeps the base class's other styles and gains
            // double clicks when the parameters ask for them.
            base.style &= ~CS_GLOBALCLASS;
            base.style |= p.ClassStyle & CS_DBLCLKS;
            registerClass(base);
        }
    } else {
        FDefWndProc = reinterpret_cast<void*>(&DefWindowProcW);
        if (!GetClassInfoW(instance, className.c_str(), &existing)) {
            WNDCLASSW wc{};
            wc.style = p.ClassStyle;
            wc.lpfnWndProc = reinterpret_cast<WNDPROC>(&FrameworkWndProc);
            wc.hInstance = instance;
            wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
            wc.lpszClassName = className.c_str();
            registerClass(wc);
        }
    }
    // Child windows get distinct ids: WM_MEASUREITEM finds its control by id.
    static unsigned nextChildId = 0x1000;
    HMENU childId = nullptr;
    if (p.Style & WS_CHILD) {
        childId = reinterpret_cast<HMENU>(static_cast<uintptr_t>(nextChildId));
        // Ids run from 0x1000 up to 0xFFF0 and then start again at 0x1000.
        nextChildId = nextChildId >= 0xFFF0 ? 0x1000 : nextChildId + 1;
    }
    // Saved and put back so a window made from inside another's creation messages leaves the outer
    // control current again.
    TWinControl* saved = gCreatingControl;
    gCreatingControl = this;
    // The error is read right after the call, and one the class lookup above
    // left must not pass for the call's when the call sets none.
    SetLastError(ERROR_SUCCESS);
    HWND wnd = CreateWindowExW(p.ExStyle, className.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y, p.Width,
                               p.Height, p.WndParent, childId, instance, nullptr);
    const DWORD error = GetLastError();
    gCreatingControl = saved;
    if (!wnd) {
        // Its first messages may have tied it to this control.
        if (FHandle) UntieWindow(FHandle);
        FHandle = nullptr;
        RaiseWin32Error(WindowOfClass(className), error);
    }
    // FrameworkWndProc has usually tied the window on its first message already; this covers a
    // window that sent none.
    if (!FHandle) {
        FHandle = wnd;
        TieWindow(wnd, this);
    }
    GuiResourceCreated(TGuiResource::Window);
}

void TWinControl::DestroyHandle() {
    // Children's windows go first, deepest first, so each runs its own DestroyWnd, saving its
    // text, before DestroyWindow on the parent would take them down.
    if (!FHandle) return;
    for (TControl* child : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(child)) w->DestroyHandle();
    DestroyWnd();
}

void TWinControl::DestroyWnd() {
    if (!FHandle) return;
    // DestroyingHandle runs while the window still exists.
    DestroyingHandle();
    // The window's text (typed by the user, perhaps) outlives the window.
    FText = GetText();
    HWND wnd = FHandle;
    DestroyWindow(wnd);
    // WM_NCDESTROY normally detached us; a window that refused to go is let go.
    if (FHandle == wnd) {
        UntieWindow(wnd);
        FHandle = nullptr;
        GuiResourceDestroyed(TGuiResource::Window);
    }
    FWindowFont.reset();
}

void TWinControl::RecreateWnd() {
    // Only a control that has a window gets a new one, and only when showing or top-level;
    // otherwise it stays without one until Handle is next called.
    if (!FHandle) return;
    DestroyHandle();
    if (Showing() || !FParent) Handle();
}

void TWinControl::InsertControl(TControl* control) {
    // Adding a control that is already a child does nothing; SetParent takes it from its old
    // parent before this.
    if (!control || control->FParent == this) return;
    FControls.push_back(control);
    control->FParent = this;
    // Parent font and colour are copied in before the list change is announced, so handlers see
    // the inherited values.
    if (control->FParentFont) {
        control->FUpdatingFont = true;
        control->FFont->Assign(FFont.get());
        control->FUpdatingFont = false;
        control->FontChanged();
    }
    if (control->FParentColor) {
        control->FColor = FColor;
        control->ColorChanged();
    }
    if (control->FAlign != alNone) ++FAlignedCount;
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<uintptr_t>(control), 1);
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        // A window made now is made on this one; only one made before moves.
        if (w->FHandle)
            ::SetParent(w->FHandle, Handle());
        else if (FHandle && w->Showing())
            w->Handle();
    }
    Realign();
    control->Invalidate();
}

// The mouse and capture pointers are cleared first so RouteMouse never sends to a removed control.
void TWinControl::RemoveControl(TControl* control) {
    auto it = std::find(FControls.begin(), FControls.end(), control);
    if (it == FControls.end()) return;
    if (FMouseControl == control) FMouseControl = nullptr;
    if (FCaptureControl == control) FCaptureControl = nullptr;
    control->Invalidate();
    if (auto* w = dynamic_cast<TWinControl*>(control)) w->DestroyHandle();
    // Destroying the window may have run handlers that changed the list.
    it = std::find(FControls.begin(), FControls.end(), control);
    if (it != FControls.end()) FControls.erase(it);
    if (control->FAlign != alNone) --FAlignedCount;
    control->FParent = nullptr;
    // A parent being destroyed neither announces the change nor realigns the children still left.
    if (!Destroying()) {
        Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<uintptr_t>(control), 0);
        Realign();
    }
}

// Walks up from control through its parents, so a control contains itself and all its descendants.
bool TWinControl::ContainsControl(const TControl* control) const {
    for (const TControl* c = control; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

// Searches from the end of the list, which is the top, so overlapping controls give the one
// painted last; p is in this control's client coordinates.
TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled) const {
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TControl* c = *it;
        if (!c->Visible() || (!allowDisabled && !c->Enabled())) continue;
        if (c->BoundsRect().Contains(p)) return c;
    }
    return nullptr;
}

void TWinControl::DisableAlign() {
    // Calls nest: after two DisableAlign calls only the second EnableAlign runs a pending Realign.
    ++FAlignLevel;
}

void TWinControl::EnableAlign() {
    if (FAlignLevel > 0 && --FAlignLevel == 0 && FRealignPending) Realign();
}

void TWinControl::Realign() {
    // Each deferred case sets FRealignPending, which EnableAlign and Loaded pick up; FAligning is
    // reset even when a child's SetBounds raises.
    if (FAlignLevel > 0 || Loading() || FAligning) {
        FRealignPending = true;
        return;
    }
    FRealignPending = false;
    FAligning = true;
    try {
        TRect rect = AlignRect();
        AlignControls(nullptr, rect);
    } catch (...) {
        FAligning = false;
        throw;
    }
    FAligning = false;
}

namespace {

// A maximum of 0 or less means none, and the minimum is applied last, so it wins: Clamp(150, 20,
// 100) is 100, Clamp(10, 20, 0) is 20, Clamp(10, 20, 5) is 20.
int Clamp(int value, int minimum, int maximum) {
    if (maximum > 0 && value > maximum) value = maximum;
    if (value < minimum) value = minimum;
    return value;
}

}  // namespace

void TWinControl::AlignControls(TControl*, TRect& rect) {
    // Each aligned child takes a strip off rect in the order top, bottom, left, right, client.
    // Example: a 200x100 area with an alTop child 30 high and an alLeft child 50 wide gives them
    // (0,0,200,30) and (0,30,50,70), and an alClient child gets (50,30,150,70), as left, top,
    // width, height.
    if (FAlignedCount == 0) return;
    // Taken once: a child's SetBounds may run handlers that change the list.
    std::vector<TControl*> aligned;
    aligned.reserve(static_cast<size_t>(FAlignedCount));
    for (TControl* c : FControls)
        if (c->FAlign != alNone) aligned.push_back(c);
    static const TAlign kOrder[] = {alTop, alBottom, alLeft, alRight, alClient};
    for (TAlign align : kOrder) {
        for (TControl* c : aligned) {
            // Hidden children keep their bounds and take no strip.
            if (c->FAlign != align || !c->FVisible) continue;
            const TSizeConstraints& k = c->Constraints;
            int w = Clamp(c->FWidth, k.MinWidth, k.MaxWidth);
            int h = Clamp(c->FHeight, k.MinHeight, k.MaxHeight);
            TRect r;
            switch (align) {
            case alTop:
                r = Bounds(rect.Left, rect.Top, rect.Width(), h);
                rect.Top += h;
                break;
            case alBottom:
                r = Bounds(rect.Left, rect.Bottom - h, rect.Width(), h);
                rect.Bottom -= h;
                break;
            case alLeft:
                r = Bounds(rect.Left, rect.Top, w, rect.Height());
                rect.Left += w;
                break;
            case alRight:
                r = Bounds(rect.Right - w, rect.Top, w, rect.Height());
                rect.Right -= w;
                break;
            default:
                r = rect;
                r.Right = r.Left + Clamp(r.Width(), k.MinWidth, k.MaxWidth);
                r.Bottom = r.Top + Clamp(r.Height(), k.MinHeight, k.MaxHeight);
                break;
            }
            // When the strips overrun the area, widths and heights come out negative and are cut
            // to 0.
            c->SetBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
        }
    }
}

// With a window this is the real client area, without borders or scroll bars; before that it is
// the whole control.
TRect TWinControl::ClientRect() const {
    if (FHandle) {
        RECT r;
        GetClientRect(FHandle, &r);
        return Rect(r.left, r.top, r.right, r.bottom);
    }
    return TControl::ClientRect();
}

bool TWinControl::Showing() const {
    if (!FVisible) return false;
    return FParent ? FParent->Showing() : false;
}

// Brings WS_VISIBLE into line with Showing, without activating, and goes down the tree making
// windows for children that now show.
void TWinControl::UpdateShowing() {
    if (!FHandle) return;
    bool show = Showing();
    bool shown = (GetWindowLongW(FHandle, GWL_STYLE) & WS_VISIBLE) != 0;
    if (show != shown) {
        ShowWindow(FHandle, show ? SW_SHOWNOACTIVATE : SW_HIDE);
        Perform(CM_SHOWINGCHANGED);
    }
    for (TControl* child : std::vector<TControl*>(FControls))
        if (auto* w = dynamic_cast<TWinControl*>(child)) {
            if (w->Showing() && !w->FHandle && FHandle) w->Handle();
            w->UpdateShowing();
        }
}

void TWinControl::SetVisible(bool visible) {
    if (visible == FVisible) return;
    TControl::SetVisible(visible);
    // Becoming visible under a parent that has a window makes this control's window at once.
    if (visible && FParent && FParent->HandleAllocated()) Handle();
    UpdateShowing();
}

void TWinControl::SetEnabled(bool enabled) {
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    if (FHandle) EnableWindow(FHandle, enabled);
    Perform(CM_ENABLEDCHANGED);
    Invalidate();
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
    if (FHandle) {
        // WM_WINDOWPOSCHANGED brings the new bounds back through UpdateBounds.
        SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        // When that message already stored the new bounds, the layout and OnResize have run there,
        // so nothing is left to do.
        if (FLeft == left && FTop == top && FWidth == width && FHeight == height) return;
    }
    // Without a window, or when the window kept other bounds, the requested bounds are stored
    // directly.
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    BoundsChanged();
    RequestAlign();
    Realign();
    Resize();
}

void TWinControl::UpdateBounds() {
    if (!FHandle) return;
    RECT r;
    GetWindowRect(FHandle, &r);
    // Window rectangles are in screen coordinates; a child's are mapped into its parent's client
    // area to match Left and Top.
    if (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD) {
        HWND parent = GetParent(FHandle);
        if (parent) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    }
    int w = r.right - r.left, h = r.bottom - r.top;
    if (r.left == FLeft && r.top == FTop && w == FWidth && h == FHeight) return;
    bool sized = w != FWidth || h != FHeight;
    FLeft = r.left;
    FTop = r.top;
    FWidth = w;
    FHeight = h;
    BoundsChanged();
    RequestAlign();
    // A pure move realigns nothing here and fires no OnResize.
    if (sized) {
        Realign();
        Resize();
    }
}

void TWinControl::SetParent(TWinControl* parent) {
    if (parent == FParent) return;
    TControl::SetParent(parent);
}

void TWinControl::Invalidate() {
    if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

void TWinControl::Update() {
    if (FHandle) UpdateWindow(FHandle);
}

// Counts only windowed siblings before this one: with an edit, a graphic control and a button, the
// button's order is 1.
int TWinControl::TabOrder() const {
    if (!FParent) return -1;
    int index = 0;
    for (TControl* c : FParent->FControls) {
        if (c == this) return index;
        if (c->FWindowed) ++index;
    }
    return -1;
}

void TWinControl::SetTabOrder(int order) {
    if (!FParent) return;
    auto& list = FParent->FControls;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    // A page sets the order of every control at each layout: one already in
    // its place (an order past the end is the last place) moves nothing.
    const int windowed = static_cast<int>(std::count_if(list.begin(), list.end(), [](TControl* c) { return c->FWindowed; }));
    const int current = static_cast<int>(std::count_if(list.begin(), it, [](TControl* c) { return c->FWindowed; }));
    // Nothing moves when the control is already in place; with three windowed siblings an order of
    // 7 or -1 means the last place, 2.
    if (current == (order < 0 || order >= windowed ? windowed - 1 : order)) return;
    list.erase(it);
    int index = 0;
    auto pos = list.begin();
    // The control goes in before the windowed sibling at position order; an order never reached
    // puts it at the end.
    for (; pos != list.end(); ++pos) {
        if (!(*pos)->FWindowed) continue;
        if (index == order) break;
        ++index;
    }
    pos = list.insert(pos, this);
    if (!FHandle) return;
    // The window order is the tab order Windows follows: this window goes
    // after the nearest earlier sibling that has one. The others keep their
    // places, so setting the orders of n controls moves at most n windows,
    // not n times all of them.
    HWND after = nullptr;
    for (auto prev = pos; prev != list.begin();) {
        --prev;
        auto* w = (*prev)->FWindowed ? static_cast<TWinControl*>(*prev) : nullptr;
        if (w && w->FHandle) {
            after = w->FHandle;
            break;
        }
    }
    // Already right after that sibling, or already first when there is none, the window stays
    // where it is.
    if (GetWindow(FHandle, GW_HWNDPREV) == after) return;
    SetWindowPos(FHandle, after ? after : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::StackAfterEarlierSiblings() {
    // Windows puts a new child window below its siblings, which is its place
    // when it is the last of the list with a window (as when a page makes its
    // controls one by one); one made later for a control in the middle goes
    // back to its place in the tab order.
    if (!FParent || !FHandle || !(GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD)) return;
    const auto& list = FParent->FControls;
    auto self = std::find(list.rbegin(), list.rend(), this);
    if (self == list.rend()) return;
    // last stays true only when no sibling after this one in the list has a window yet.
    bool last = true;
    for (auto later = list.rbegin(); later != self && last; ++later)
        last = !((*later)->FWindowed && static_cast<TWinControl*>(*later)->FHandle);
    if (last) return;
    HWND after = HWND_TOP;
    for (auto prev = std::next(self); prev != list.rend(); ++prev)
        if ((*prev)->FWindowed && static_cast<TWinControl*>(*prev)->FHandle) {
            after = static_cast<TWinControl*>(*prev)->FHandle;
            break;
        }
    SetWindowPos(FHandle, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool TWinControl::Focused() const {
    return FHandle && GetFocus() == FHandle;
}

// Every control up the parent chain has to be visible and enabled.
bool TWinControl::CanFocus() const {
    for (const TWinControl* c = this; c; c = c->FParent)
        if (!c->FVisible || !c->FEnabled) return false;
    return true;
}

void TWinControl::SetFocus() {
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    ::SetFocus(Handle());
}

// Children that follow the parent's font take the new one, and their own FontChanged carries it
// further down.
void TWinControl::FontChanged() {
    if (FHandle) UpdateWindowFont();
    TControl::FontChanged();
    for (TControl* c : FControls) {
        if (!c->FParentFont) continue;
        c->FUpdatingFont = true;
        c->FFont->Assign(FFont.get());
        c->FUpdatingFont = false;
        c->FontChanged();
    }
}

void TWinControl::UpdateWindowFont() {
    if (!FHandle) return;
    // SharedFont, when set, wins over the control's own font; FALSE asks the control not to redraw
    // now.
    SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(SharedFont ? SharedFont : FFont->Handle()), FALSE);
}

void TWinControl::ColorChanged() {
    // The brush follows the colour; it erases the background and answers CN_CTLCOLOR requests.
    FBrush->SetColor(FColor);
    TControl::ColorChanged();
    for (TControl* c : FControls) {
        if (!c->FParentColor) continue;
        c->FColor = FColor;
        c->ColorChanged();
    }
}

std::string TWinControl::GetText() const {
    if (!FHandle) return FText;
    int length = GetWindowTextLengthW(FHandle);
    // One more character for the terminator GetWindowTextW writes; the result is cut to the length
    // actually copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    length = GetWindowTextW(FHandle, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(0, length)));
    return WideToAnsi(text);
}

void TWinControl::SetTextCore(const std::string& text) {
    FText = text;
    if (FHandle) SetWindowTextW(FHandle, AnsiToWide(text).c_str());
}

void TWinControl::Loaded() {
    TControl::Loaded();
    // Runs the layout that Realign put off while loading.
    if (FRealignPending) Realign();
}

void TWinControl::DefaultHandler(TMessage& m) {
    // CM_ messages, and any message arriving with no window, never reach Windows, so their Result
    // stays as the handlers left it.
    if (!FHandle || m.Msg >= CM_BASE) return;
    auto proc = reinterpret_cast<WNDPROC>(FDefWndProc ? FDefWndProc : reinterpret_cast<void*>(&DefWindowProcW));
    m.Result = CallWindowProcW(proc, FHandle, m.Msg, m.WParam, m.LParam);
}

namespace {

// Holds BeginPaint/EndPaint together, whatever the painting raises.
class PaintScope {
public:
    explicit PaintScope(HWND wnd) : wnd_(wnd) { dc_ = BeginPaint(wnd, &ps_); }
    ~PaintScope() { EndPaint(wnd_, &ps_); }
    HDC dc() const { return dc_; }

private:
    HWND wnd_;
    PAINTSTRUCT ps_;
    HDC dc_;
};

}  // namespace

// A plain windowed control draws only its graphic children.
void TWinControl::PaintWindow(HDC dc) {
    PaintControls(dc, nullptr);
}

void TWinControl::PaintControls(HDC dc, TControl* first) {
    // With first set, painting starts after that control, so only controls above it are drawn;
    // null paints them all.
    bool started = first == nullptr;
    for (TControl* c : FControls) {
        if (!started) {
            started = c == first;
            continue;
        }
        auto* g = dynamic_cast<TGraphicControl*>(c);
        if (!g || !g->Visible()) continue;
        RECT r{g->Left(), g->Top(), g->Left() + g->Width(), g->Top() + g->Height()};
        // Controls outside the area being repainted are skipped.
        if (!RectVisible(dc, &r)) continue;
        int saved = SaveDC(dc);
        IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
        // Each control paints with its clip cut to its bounds and its origin moved, so it draws at
        // (0, 0) in its own coordinates.
        SetViewportOrgEx(dc, r.left, r.top, nullptr);
        g->Perform(WM_PAINT, reinterpret_cast<uintptr_t>(dc), 0);
        RestoreDC(dc, saved);
    }
}

// Child notifications come back to the child as CN_BASE plus the message; a window not tied to a
// control, or this control's own, gets the default handling.
void TWinControl::ReflectToChild(TMessage& m, HWND child) {
    TWinControl* control = FindControl(child);
    if (control && control != this) {
        m.Result = control->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
        return;
    }
    DefaultHandler(m);
}

void TWinControl::RouteMouse(TMessage& m) {
    TPoint p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    // A graphic child that took a button press keeps every mouse message until release; windowed
    // children get their own messages from Windows and are never targets here.
    TControl* target = FCaptureControl;
    if (!target) {
        target = ControlAtPos(p, false);
        if (target && dynamic_cast<TWinControl*>(target)) target = nullptr;
    }
    if (m.Msg == WM_MOUSEMOVE && target != FMouseControl) {
        if (FMouseControl) FMouseControl->Perform(CM_MOUSELEAVE);
        FMouseControl = target;
        if (FMouseControl) FMouseControl->Perform(CM_MOUSEENTER);
        if (target) {
            // Asks Windows for WM_MOUSELEAVE so the last child under the mouse hears that it left.
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, FHandle, 0};
            TrackMouseEvent(&track);
        }
    }
    if (m.Msg == WM_MOUSELEAVE) {
        if (FMouseControl) FMouseControl->Perform(CM_MOUSELEAVE);
        FMouseControl = nullptr;
        if (FMouseInside) {
            FMouseInside = false;
            Perform(CM_MOUSELEAVE);
        }
        DefaultHandler(m);
        return;
    }
    if (target) {
        bool down = m.Msg == WM_LBUTTONDOWN || m.Msg == WM_RBUTTONDOWN || m.Msg == WM_MBUTTONDOWN ||
                    m.Msg == WM_LBUTTONDBLCLK;
        bool up = m.Msg == WM_LBUTTONUP || m.Msg == WM_RBUTTONUP || m.Msg == WM_MBUTTONUP;
        if (down) {
            FCaptureControl = target;
            SetCapture(FHandle);
        }
        // Coordinates move into the target's client area: the point (120, 40) over a child at Left
        // 100, Top 30 arrives as (20, 10).
        LPARAM local = MAKELPARAM(p.X - target->Left(), p.Y - target->Top());
        // The button-up gives the mouse back even when the handler raises.
        struct TReleaseOnUp {
            TWinControl* Self;
            bool Up;
            ~TReleaseOnUp() {
                if (!Up || !Self->FCaptureControl) return;
                Self->FCaptureControl = nullptr;
                if (GetCapture() == Self->FHandle) ReleaseCapture();
            }
        } release{this, up};
        target->Perform(m.Msg, m.WParam, local);
        return;
    }
    // Over no graphic child the control handles the message itself: entry is tracked for a later
    // leave, then its own mouse events run, then the default procedure.
    if (m.Msg == WM_MOUSEMOVE && !FMouseInside) {
        FMouseInside = true;
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, FHandle, 0};
        TrackMouseEvent(&track);
        Perform(CM_MOUSEENTER);
    }
    TControl::WndProc(m);
    DefaultHandler(m);
}

// A handler consumes the key by setting it to 0; a changed nonzero key is passed on in its place
// by HandleKeyMessage.
bool TWinControl::DoKeyDown(uint16_t& key, TShiftState shift) {
    if (OnKeyDown && EventsEnabled()) OnKeyDown(this, key, shift);
    return key == 0;
}

bool TWinControl::DoKeyPress(char& key) {
    if (OnKeyPress && EventsEnabled()) OnKeyPress(this, key);
    return key == 0;
}

bool TWinControl::DoKeyUp(uint16_t& key, TShiftState shift) {
    if (OnKeyUp && EventsEnabled()) OnKeyUp(this, key, shift);
    return key == 0;
}

void TWinControl::DoEnter() {
    if (OnEnter && EventsEnabled()) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit && EventsEnabled()) OnExit(this);
}

void TWinControl::Broadcast(TMessage& m) {
    // A child may free or move controls while it handles the message.
    const std::vector<TControl*> children = FControls;
    for (TControl* child : children) {
        if (std::find(FControls.begin(), FControls.end(), child) == FControls.end()) continue;
        m.Result = child->Perform(m.Msg, m.WParam, m.LParam);
        // The first child to return nonzero ends the broadcast and its result is kept.
        if (m.Result) return;
    }
}

bool TWinControl::HandleKeyMessage(TMessage& m) {
    switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        uint16_t key = static_cast<uint16_t>(m.WParam);
        if (DoKeyDown(key, KeyboardShiftState())) return true;
        m.WParam = key;
        return false;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        uint16_t key = static_cast<uint16_t>(m.WParam);
        if (DoKeyUp(key, KeyboardShiftState())) return true;
        m.WParam = key;
        return false;
    }
    case WM_CHAR: {
        // Handlers see one code page 1251 byte; a character that code page
        // cannot hold is passed on without them.
        char key;
        if (!WideCharToAnsiChar(static_cast<wchar_t>(m.WParam), key)) return false;
        if (DoKeyPress(key)) return true;
        // A key the handler changed goes back to Windows as the matching wide character.
        m.WParam = AnsiToWide(std::string(1, key))[0];
        return false;
    }
    default:
        return false;
    }
}

// Messages handled here return early; those that break out of the switch go on to
// TControl::WndProc when they are CM_ messages, or to the default procedure.
void TWinControl::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_PAINT: {
        // A superclassed standard control (EDIT, LISTBOX, ...) paints itself.
        if (FDefWndProc != reinterpret_cast<void*>(&DefWindowProcW)) break;
        // A device context passed in wParam is painted as is; otherwise BeginPaint supplies one
        // for the invalid area.
        if (m.WParam) {
            PaintWindow(reinterpret_cast<HDC>(m.WParam));
        } else {
            PaintScope paint(FHandle);
            PaintWindow(paint.dc());
        }
        return;
    }
    case WM_ERASEBKGND: {
        if (FDefWndProc != reinterpret_cast<void*>(&DefWindowProcW)) break;
        RECT r;
        GetClientRect(FHandle, &r);
        FillRect(reinterpret_cast<HDC>(m.WParam), &r, FBrush->Handle());
        m.Result = 1;
        return;
    }
    case WM_WINDOWPOSCHANGED:
        // The default procedure runs first, then the bounds are read back from the window.
        DefaultHandler(m);
        UpdateBounds();
        return;
    case WM_SETFOCUS:
        DefaultHandler(m);
        DoEnter();
        return;
    case WM_KILLFOCUS:
        DefaultHandler(m);
        DoExit();
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
        if (HandleKeyMessage(m)) return;
        break;
    case WM_QUERYNEWPALETTE:
        // Top-level windows only, as for the two below: the controls with a
        // palette realise it.
        m.Result = PaletteChanged(true) ? 1 : 0;
        return;
    case WM_PALETTECHANGED:
        // A palette change this window made itself is ignored.
        if (reinterpret_cast<HWND>(m.WParam) != FHandle) PaletteChanged(false);
        return;
    case WM_SYSCOLORCHANGE:
        // Windows tells only top-level windows; the controls that cache
        // system colours (glyphs, patterns, backgrounds) hear it from us.
        DefaultHandler(m);
        Perform(CM_SYSCOLORCHANGE);
        return;
    case CM_SYSCOLORCHANGE:
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
        Broadcast(m);
        if (m.Result) return;
        break;
    case WM_COMMAND:
        // A nonzero lParam is the window of the child that sent the notification; zero means a
        // menu or accelerator, whose id goes to the menu bridge.
        if (m.LParam) {
            ReflectToChild(m, reinterpret_cast<HWND>(m.LParam));
            return;
        }
        if (MenuBridge().Command && MenuBridge().Command(this, LOWORD(m.WParam))) return;
        break;
    case WM_NOTIFY:
        ReflectToChild(m, reinterpret_cast<NMHDR*>(m.LParam)->hwndFrom);
        return;
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        if (dis->CtlType == ODT_MENU) {
            if (MenuBridge().DrawItem && MenuBridge().DrawItem(this, m)) return;
            break;
        }
        ReflectToChild(m, dis->hwndItem);
        return;
    }
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
        if (mis->CtlType == ODT_MENU) {
            if (MenuBridge().MeasureItem && MenuBridge().MeasureItem(this, m)) return;
            break;
        }
        // Owner-drawn controls are found by the id CreateWindowHandle gave them.
        ReflectToChild(m, GetDlgItem(FHandle, static_cast<int>(mis->CtlID)));
        return;
    }
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_MENUCHAR:
        if (MenuBridge().Other && MenuBridge().Other(this, m)) return;
        break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (m.LParam) {
            ReflectToChild(m, reinterpret_cast<HWND>(m.LParam));
            return;
        }
        break;
    case WM_CAPTURECHANGED:
        // Capture taken away (a menu loop, ReleaseCapture): the graphic child
        // that held it no longer gets the mouse.
        if (reinterpret_cast<HWND>(m.LParam) != FHandle) FCaptureControl = nullptr;
        break;
    case WM_CONTEXTMENU:
        if (FPopupMenu && MenuBridge().Popup) {
            TPoint p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
            // (-1, -1) means the menu was opened from the keyboard, so it shows at the control's
            // top-left corner.
            if (p.X == -1 && p.Y == -1) p = ClientToScreen({0, 0});
            if (MenuBridge().Popup(this, FPopupMenu, p)) return;
        }
        break;
    case WM_SETCURSOR:
        // Only for the client area of this window: the cursor of the graphic child under the
        // pointer or holding capture wins, and crDefault leaves the choice to Windows.
        if (LOWORD(m.LParam) == HTCLIENT && reinterpret_cast<HWND>(m.WParam) == FHandle) {
            POINT pt;
            GetCursorPos(&pt);
            ::ScreenToClient(FHandle, &pt);
            TControl* target = FCaptureControl ? FCaptureControl : ControlAtPos({pt.x, pt.y}, true);
            if (target && dynamic_cast<TWinControl*>(target)) target = nullptr;
            TCursor cursor = target ? target->Cursor() : FCursor;
            if (cursor != crDefault) {
                ::SetCursor(ScreenCursor(cursor));
                m.Result = 1;
                return;
            }
        }
        break;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORSTATIC:
    case CN_CTLCOLORBTN: {
        // Replies to a reflected colour request with the font colour for text, the control colour
        // for the background and the control's brush.
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(FFont->Color())));
        SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(FColor)));
        m.Result = reinterpret_cast<intptr_t>(FBrush->Handle());
        return;
    }
    default:
        if (IsMouseMessage(m.Msg)) {
            RouteMouse(m);
            return;
        }
        break;
    }
    if (m.Msg >= CM_BASE) {
        TControl::WndProc(m);
        return;
    }
    DefaultHandler(m);
}

// Messages sent during CreateWindowExW arrive before CreateWindowHandle has the handle, so an
// unknown window is tied to the control being created. When the handler raises, the default
// procedure finishes the message, except WM_PAINT; on WM_NCDESTROY the window is untied so no
// later message reaches the control.
intptr_t __stdcall FrameworkWndProc(HWND wnd, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    TWinControl* control = ControlOfWindow(wnd);
    if (!control && gCreatingControl) {
        control = gCreatingControl;
        control->FHandle = wnd;
        TieWindow(wnd, control);
    }
    if (!control) return DefWindowProcW(wnd, msg, wParam, lParam);
    TMessage m{msg, wParam, lParam, 0};
    bool handled = CallGuarded(false, [&] {
        if (control->WindowProc)
            control->WindowProc(m);
        else
            control->WndProc(m);
        return true;
    });
    if (!handled && msg != WM_PAINT) {
        // The handler raised (already shown): let Windows finish the message.
        m.Result = CallWindowProcW(reinterpret_cast<WNDPROC>(control->FDefWndProc ? control->FDefWndProc
                                                                                   : reinterpret_cast<void*>(&DefWindowProcW)),
                                   wnd, msg, wParam, lParam);
    }
    if (msg == WM_NCDESTROY && control->FHandle == wnd) {
        UntieWindow(wnd);
        control->FHandle = nullptr;
        GuiResourceDestroyed(TGuiResource::Window);
    }
    return m.Result;
}

// ---------------------------------------------------------------------------
// TGraphicControl and TCustomControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::WndProc(TMessage& m) {
    if (m.Msg == WM_PAINT) {
        // The canvas borrows the parent's device context from wParam only while Paint runs, and
        // lets go of it even when Paint raises.
        FCanvas->SetHandle(reinterpret_cast<HDC>(m.WParam));
        FCanvas->Font()->Assign(FFont.get());
        try {
            Paint();
        } catch (...) {
            FCanvas->SetHandle(nullptr);
            throw;
        }
        FCanvas->SetHandle(nullptr);
        return;
    }
    TControl::WndProc(m);
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(HDC dc) {
    // Paints this control through Paint on its own canvas, then its graphic children over it.
    FCanvas->SetHandle(dc);
    FCanvas->Font()->Assign(FFont.get());
    FCanvas->Brush()->SetColor(FColor);
    try {
        Paint();
    } catch (...) {
        FCanvas->SetHandle(nullptr);
        throw;
    }
    FCanvas->SetHandle(nullptr);
    PaintControls(dc, nullptr);
}

// --- Published properties -------------------------------------------------------

TPropInfo BooleanProp(std::string name, std::function<bool(TObject*)> get, std::function<void(TObject*, bool)> set) {
    // Booleans are stored as a two-value enumeration: False is 0, True is 1, and any nonzero value
    // set reads as true.
    return TPropInfo::Enumeration(
        std::move(name), {"False", "True"}, [get](TObject* o) -> int64_t { return get(o) ? 1 : 0; },
        [set](TObject* o, int64_t v) { set(o, v != 0); });
}

// Built once on first call and kept for the program's life; each accessor casts the object to
// TControl, and bound turns an int getter and setter pair into an integer property.
const TClassInfo* ControlClassInfo() {
    auto control = [](TObject* o) { return static_cast<TControl*>(o); };
    auto bound = [control](std::string name, int (TControl::*get)() const, void (TControl::*set)(int)) {
        return TPropInfo(std::move(name), tkInteger,
                         [control, get](TObject* o) -> int64_t { return (control(o)->*get)(); },
                         [control, set](TObject* o, int64_t v) { (control(o)->*set)(static_cast<int>(v)); });
    };
    static const TClassInfo info{
        "TControl",
        nullptr,
        {
            bound("Left", &TControl::Left, &TControl::SetLeft),
            bound("Top", &TControl::Top, &TControl::SetTop),
            bound("Width", &TControl::Width, &TControl::SetWidth),
            bound("Height", &TControl::Height, &TControl::SetHeight),
            BooleanProp(
                "Visible", [control](TObject* o) { return control(o)->Visible(); },
                [control](TObject* o, bool v) { control(o)->SetVisible(v); }),
            BooleanProp(
                "Enabled", [control](TObject* o) { return control(o)->Enabled(); },
                [control](TObject* o, bool v) { control(o)->SetEnabled(v); }),
            TPropInfo::String(
                "Hint", [control](TObject* o) { return control(o)->Hint; },
                [control](TObject* o, const std::string& v) { control(o)->Hint = v; }),
            TPropInfo("Tag", tkInteger, [control](TObject* o) -> int64_t { return control(o)->Tag; },
                      [control](TObject* o, int64_t v) { control(o)->Tag = static_cast<int>(v); }),
        }};
    return &info;
}
