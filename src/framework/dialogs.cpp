/*
 * Wraps the Windows common dialogs (find, print, colour, font) and message boxes for the
 * framework's components. Each modal Execute fills a COMDLG32 structure from the component's
 * properties and calls through a replaceable function in dialog_seams. On confirmation it copies
 * the results back, and it calls DoClose once the dialog returns normally. The find dialog is
 * modeless: Execute creates it once and registers it with the application, and a hidden receiver
 * window gets its FINDMSGSTRING notifications, reads the state back, and fires OnFind or ends the
 * dialog. Hooks recover the component from lCustData to fire OnShow and route the Help button,
 * while the message helpers choose an owner window, caption and flags, and shorten long names.
 */
#include "framework/dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/application.h"
#include "framework/cp1251.h"
#include "framework/forms.h"
#include "framework/graphics.h"
#include "framework/printers.h"
#include "framework/seams.h"
#include "framework/strings.h"
#include "framework/win.h"

#include <dlgs.h>

namespace dialog_seams {

namespace {
// Each real call casts the untyped pointer to the structure its API expects.
void* RealFindText(void* data) { return FindTextW(static_cast<FINDREPLACEW*>(data)); }
bool RealPrintDlg(void* data) { return PrintDlgW(static_cast<PRINTDLGW*>(data)) != FALSE; }
bool RealChooseColor(void* data) { return ChooseColorW(static_cast<CHOOSECOLORW*>(data)) != FALSE; }
bool RealChooseFont(void* data) { return ChooseFontW(static_cast<CHOOSEFONTW*>(data)) != FALSE; }
}  // namespace

// Every dialog below calls only through these objects, so replacing one changes every later
// Execute until Reset puts the real calls back. FindText returns the modeless dialog's window, or
// null when it was not created.
std::function<void*(void*)> FindText = RealFindText;
std::function<bool(void*)> PrintDlg = RealPrintDlg;
std::function<bool(void*)> ChooseColor = RealChooseColor;
std::function<bool(void*)> ChooseFont = RealChooseFont;

void Reset() {
    FindText = RealFindText;
    PrintDlg = RealPrintDlg;
    ChooseColor = RealChooseColor;
    ChooseFont = RealChooseFont;
}

}  // namespace dialog_seams

namespace {

// Both helpers do nothing when there is no Application object.
void AddModelessDialog(HWND dialog) {
    if (Application) Application->AddModelessDialog(dialog);
}

void RemoveModelessDialog(HWND dialog) {
    if (Application) Application->RemoveModelessDialog(dialog);
}

// The id is registered on the first call and cached in a function-local static. The system gives
// the same id for the same string, so it matches what the find dialog sends.
unsigned FindMessage() {
    static const unsigned message = RegisterWindowMessageW(FINDMSGSTRINGW);
    return message;
}

// ModalHook stores the component under this property name at WM_INITDIALOG, finds it again for the
// Help command, and removes it on WM_DESTROY.
constexpr wchar_t kDialogProp[] = L"FrameworkCommonDialog";

// Pairs one framework option bit with the COMDLG32 flag it stands for.
struct TFlagPair {
    unsigned ours;
    DWORD theirs;
};

template <size_t N>
DWORD MapFlags(unsigned options, const TFlagPair (&pairs)[N]) {
    // Every pair whose bit is set in options contributes its flag, and option bits not in the
    // table are dropped. For example, frDown|frMatchCase gives FR_DOWN|FR_MATCHCASE.
    DWORD result = 0;
    for (const auto& p : pairs)
        if (options & p.ours) result |= p.theirs;
    return result;
}

// frFindNext, frReplace and frReplaceAll are masked off before mapping in Execute and are only
// read back from what the dialog reports.
constexpr TFlagPair kFindFlags[] = {
    {frDown, FR_DOWN},
    {frFindNext, FR_FINDNEXT},
    {frHideMatchCase, FR_HIDEMATCHCASE},
    {frHideWholeWord, FR_HIDEWHOLEWORD},
    {frHideUpDown, FR_HIDEUPDOWN},
    {frMatchCase, FR_MATCHCASE},
    {frDisableMatchCase, FR_NOMATCHCASE},
    {frDisableUpDown, FR_NOUPDOWN},
    {frDisableWholeWord, FR_NOWHOLEWORD},
    {frReplace, FR_REPLACE},
    {frReplaceAll, FR_REPLACEALL},
    {frWholeWord, FR_WHOLEWORD},
    {frShowHelp, FR_SHOWHELP},
};

constexpr TFlagPair kColorFlags[] = {
    {cdFullOpen, CC_FULLOPEN},   {cdPreventFullOpen, CC_PREVENTFULLOPEN}, {cdShowHelp, CC_SHOWHELP},
    {cdSolidColor, CC_SOLIDCOLOR}, {cdAnyColor, CC_ANYCOLOR},
};

// fdLimitSize also makes TFontDialog::Execute pass MinFontSize and MaxFontSize.
constexpr TFlagPair kFontFlags[] = {
    {fdAnsiOnly, CF_ANSIONLY},
    {fdTrueTypeOnly, CF_TTONLY},
    {fdEffects, CF_EFFECTS},
    {fdFixedPitchOnly, CF_FIXEDPITCHONLY},
    {fdForceFontExist, CF_FORCEFONTEXIST},
    {fdNoFaceSel, CF_NOFACESEL},
    {fdNoOEMFonts, CF_NOOEMFONTS},
    {fdNoSimulations, CF_NOSIMULATIONS},
    {fdNoSizeSel, CF_NOSIZESEL},
    {fdNoStyleSel, CF_NOSTYLESEL},
    {fdNoVectorFonts, CF_NOVECTORFONTS},
    {fdShowHelp, CF_SHOWHELP},
    {fdWysiwyg, CF_WYSIWYG},
    {fdLimitSize, CF_LIMITSIZE},
    {fdScalableOnly, CF_SCALABLEONLY},
};

// The hook of the modal dialogs (T: the COMDLG32 structure, whose lCustData
// holds the dialog object): OnShow when the window is ready, the program's help
// for the Help button.
template <class T>
UINT_PTR CALLBACK ModalHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallGuarded<UINT_PTR>(0, [&]() -> UINT_PTR {
        if (message == WM_INITDIALOG) {
            // At WM_INITDIALOG, lParam points to the structure given to the API, so its lCustData
            // is the component that Execute stored there.
            auto* owner = reinterpret_cast<TCommonDialog*>(reinterpret_cast<T*>(lParam)->lCustData);
            if (owner) {
                SetPropW(dialog, kDialogProp, owner);
                if (owner->OnShow) owner->OnShow(owner);
            }
            return TRUE;
        }
        // pshHelp is the Help button's id from dlgs.h. Only the property saved at init leads back
        // to the component here.
        if (message == WM_COMMAND && LOWORD(wParam) == pshHelp) {
            auto* owner = static_cast<TCommonDialog*>(GetPropW(dialog, kDialogProp));
            if (owner && owner->HelpContext && Application) Application->HelpContext(owner->HelpContext);
            return TRUE;
        }
        // Dropping the property on destroy leaves the window holding no pointer to the component.
        if (message == WM_DESTROY) RemovePropW(dialog, kDialogProp);
        return 0;
    });
}

// Returns a new zero-filled movable block (GHND) with the same bytes, or null when the source is
// null, cannot be locked, or the allocation fails. The caller must GlobalFree the copy, and the
// source is left unchanged.
HGLOBAL CopyGlobal(HGLOBAL source) {
    if (!source) return nullptr;
    SIZE_T size = GlobalSize(source);
    const void* from = GlobalLock(source);
    if (!from) return nullptr;
    HGLOBAL copy = GlobalAlloc(GHND, size);
    if (copy) {
        std::memcpy(GlobalLock(copy), from, size);
        GlobalUnlock(copy);
    }
    GlobalUnlock(source);
    return copy;
}

// DEVNAMES: four offsets (in characters) to the driver, device and port names.
HGLOBAL MakeDevNames(const std::wstring& driver, const std::wstring& device, const std::wstring& port) {
    // Sizes are counted in wchar_t because DEVNAMES offsets count characters. For example, driver
    // "winspool", device "P" and port "LPT1:" give total = 4+9+2+6 = 21 characters, with offsets
    // 4, 13 and 15.
    const size_t header = sizeof(DEVNAMES) / sizeof(wchar_t);
    const size_t total = header + driver.size() + 1 + device.size() + 1 + port.size() + 1;
    // GHND zero-fills the block, so each name's terminator is already in place and put writes only
    // the characters.
    HGLOBAL block = GlobalAlloc(GHND, total * sizeof(wchar_t));
    if (!block) return nullptr;
    auto* names = static_cast<DEVNAMES*>(GlobalLock(block));
    auto* text = reinterpret_cast<wchar_t*>(names);
    size_t at = header;
    auto put = [&](const std::wstring& s) {
        std::copy(s.begin(), s.end(), text + at);
        WORD offset = static_cast<WORD>(at);
        at += s.size() + 1;
        return offset;
    };
    names->wDriverOffset = put(driver);
    names->wDeviceOffset = put(device);
    names->wOutputOffset = put(port);
    GlobalUnlock(block);
    return block;
}

// Leaves the three strings as they were if the block cannot be locked.
void ReadDevNames(HGLOBAL block, std::wstring& driver, std::wstring& device, std::wstring& port) {
    auto* names = static_cast<DEVNAMES*>(GlobalLock(block));
    if (!names) return;
    auto* text = reinterpret_cast<const wchar_t*>(names);
    driver = text + names->wDriverOffset;
    device = text + names->wDeviceOffset;
    port = text + names->wOutputOffset;
    GlobalUnlock(block);
}

}  // namespace

// ---------------------------------------------------------------------------

TCommonDialog::TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}

// Prefers the active form that has a handle, then the main form, then whatever window is active,
// which may be null.
HWND TCommonDialog::OwnerWindow() {
    if (Screen)
        if (TCustomForm* form = Screen->ActiveForm(); form && form->HandleAllocated()) return form->Handle();
    if (Application && Application->MainForm && Application->MainForm->HandleAllocated())
        return Application->MainForm->Handle();
    return GetActiveWindow();
}

void TCommonDialog::DoShow() {
    if (OnShow) OnShow(this);
}

void TCommonDialog::DoClose() {
    if (OnClose) OnClose(this);
}

// ---------------------------------------------------------------------------

struct TFindDialog::TState {
    // Kept for the dialog's whole life, because the modeless find dialog keeps reading and writing
    // this structure and buffer after FindText returns.
    FINDREPLACEW data{};
    // Twice the 256 characters the dialog is told of: its length field counts
    // bytes on some systems and characters on others.
    wchar_t text[512] = {};
    HWND receiver = nullptr;  // gets the dialog's FINDMSGSTRING messages
};

namespace {

// The system puts a modeless dialog at the screen's corner, wherever the
// window it belongs to lies: it opens centred over that window instead, kept
// on the window's monitor.
void CentreOver(HWND dialog, HWND window) {
    // For example, with a window spanning x 100..900 and a dialog 400 wide, left = (100+900-400)/2
    // = 300. The work-area clamp then pulls the dialog back when it would hang off the monitor.
    RECT d, w;
    if (!GetWindowRect(dialog, &d) || !GetWindowRect(window, &w)) return;
    const int width = d.right - d.left, height = d.bottom - d.top;
    int left = (w.left + w.right - width) / 2, top = (w.top + w.bottom - height) / 2;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& area = monitor.rcWork;
        left = std::max<int>(area.left, std::min<int>(left, area.right - width));
        top = std::max<int>(area.top, std::min<int>(top, area.bottom - height));
    }
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// FHandle is still null during WM_INITDIALOG, because Execute sets it only after FindText returns.
// Position therefore gives the stored FPosition here, and (-1,-1) in it means none was set, so the
// dialog is centred over the receiver's owner form.
UINT_PTR CALLBACK FindHook(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    return CallGuarded<UINT_PTR>(0, [&]() -> UINT_PTR {
        if (message != WM_INITDIALOG) return 0;
        auto* data = reinterpret_cast<FINDREPLACEW*>(lParam);
        auto* owner = reinterpret_cast<TFindDialog*>(data->lCustData);
        TPoint p = owner->Position();
        if (p.X != -1 || p.Y != -1)
            SetWindowPos(dialog, nullptr, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        else if (HWND form = GetWindow(data->hwndOwner, GW_OWNER))
            CentreOver(dialog, form);
        if (owner->OnShow) owner->OnShow(owner);
        return TRUE;
    });
}

}  // namespace

// FState holds the dialog's structure, text buffer and receiver window for the component's whole
// lifetime.
TFindDialog::TFindDialog(TComponent* AOwner) : TCommonDialog(AOwner), FState(new TState) {}

TFindDialog::~TFindDialog() = default;

// The dialog and the receiver are destroyed before the base teardown, so no FINDMSGSTRING message
// reaches HandleMessage on a dying object. OnClose is not fired on this path.
void TFindDialog::BeforeDestruction() {
    if (FHandle) {
        RemoveModelessDialog(FHandle);
        DestroyWindow(FHandle);
        FHandle = nullptr;
    }
    if (FState->receiver) {
        DeallocateHWnd(FState->receiver);
        FState->receiver = nullptr;
    }
    TCommonDialog::BeforeDestruction();
}

// Gives the live window's top-left corner while the dialog is open, and the last position set
// otherwise.
TPoint TFindDialog::Position() const {
    if (!FHandle) return FPosition;
    RECT r;
    GetWindowRect(FHandle, &r);
    return {r.left, r.top};
}

void TFindDialog::SetPosition(TPoint p) {
    FPosition = p;
    if (FHandle) SetWindowPos(FHandle, nullptr, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A second Execute while the dialog is open only shows and raises it; the text and options are not
// reloaded. The receiver is created once and reused by later openings.
bool TFindDialog::Execute() {
    if (FHandle) {
        ShowWindow(FHandle, SW_SHOW);
        SetForegroundWindow(FHandle);
        return true;
    }
    if (!FState->receiver)
        FState->receiver = static_cast<HWND>(AllocateHWnd(
            [this](unsigned message, uintptr_t wParam, intptr_t lParam) { return HandleMessage(message, wParam, lParam); }));
    // The receiver stands in for the form as the dialog's owner window, so the
    // dialog still stays above the form.
    if (HWND owner = OwnerWindow())
        SetWindowLongPtrW(FState->receiver, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));

    FINDREPLACEW& data = FState->data;
    data = {};
    data.lStructSize = sizeof(data);
    data.hwndOwner = FState->receiver;
    // The action flags are results the dialog reports, not setup, so they are masked off.
    // FR_ENABLEHOOK makes FindHook run.
    data.Flags = MapFlags(Options & ~(frFindNext | frReplace | frReplaceAll), kFindFlags) | FR_ENABLEHOOK;
    // Cutting FindText to 255 bytes leaves room for the terminator within the 256 characters the
    // dialog is told of.
    std::wstring text = AnsiToWide(FindText.substr(0, 255));
    // The buffer is cleared so the tail of an earlier, longer text cannot follow the new one.
    std::fill(std::begin(FState->text), std::end(FState->text), L'\0');
    std::copy(text.begin(), text.end(), FState->text);
    data.lpstrFindWhat = FState->text;
    data.wFindWhatLen = static_cast<WORD>(256 * sizeof(wchar_t));
    data.lpfnHook = FindHook;
    data.lCustData = reinterpret_cast<LPARAM>(this);
    HWND dialog = static_cast<HWND>(dialog_seams::FindText(&data));
    // On failure FHandle stays null, so a later Execute tries to create the dialog again.
    if (!dialog) return false;
    FHandle = dialog;
    AddModelessDialog(dialog);
    return true;
}

void TFindDialog::CloseDialog() {
    if (!FHandle) return;
    // For a real find dialog, WM_CLOSE makes it send FR_DIALOGTERM to the receiver before
    // SendMessageW returns. HandleMessage then clears FHandle and calls DoClose, so the branch
    // below is skipped and OnClose fires only once.
    SendMessageW(FHandle, WM_CLOSE, 0, 0);
    if (FHandle) {
        // Not a dialog that reports its end (a test's stand-in): end it here.
        HWND dialog = FHandle;
        FHandle = nullptr;
        RemoveModelessDialog(dialog);
        if (IsWindow(dialog)) DestroyWindow(dialog);
        DoClose();
    }
}

void TFindDialog::ReadBack() {
    const FINDREPLACEW& data = FState->data;
    // wcsnlen stops at 255 characters even if the dialog left no terminator within them.
    FindText = WideToAnsi(std::wstring_view(FState->text, wcsnlen(FState->text, 255)));
    const TFindOptions reported = frDown | frMatchCase | frWholeWord | frFindNext | frReplace | frReplaceAll;
    // Only the reported bits are replaced; hide, disable and help bits keep their values. For
    // example, Options frHideUpDown|frDown with a report of FR_FINDNEXT alone gives
    // frHideUpDown|frFindNext.
    TFindOptions options = Options & ~reported;
    for (const auto& p : kFindFlags)
        if ((reported & p.ours) && (data.Flags & p.theirs)) options |= p.ours;
    Options = options;
}

intptr_t TFindDialog::HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    // Any other message the receiver gets goes to default window handling.
    if (message != FindMessage()) return DefWindowProcW(FState->receiver, message, wParam, lParam);
    ReadBack();
    const DWORD flags = FState->data.Flags;
    // The termination flag is checked first: the dialog is going away, so its handle is dropped
    // before OnClose fires. Replace and replace-all reports only update Options here.
    if (flags & FR_DIALOGTERM) {
        if (FHandle) RemoveModelessDialog(FHandle);
        FHandle = nullptr;
        DoClose();
    } else if ((flags & FR_FINDNEXT) && OnFind) {
        OnFind(this);
    }
    return 0;
}

// ---------------------------------------------------------------------------

TPrintDialog::TPrintDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

// The dialog is given its own copy of the printer's device mode and a new DEVNAMES block, and both
// are freed on every way out.
bool TPrintDialog::Execute() {
    TPrinter* printer = Printer();
    std::wstring device, driver, port;
    void* deviceMode = nullptr;
    // Raises EPrinter when there is no printer to offer.
    printer->GetPrinter(device, driver, port, deviceMode);

    PRINTDLGW data{};
    data.lStructSize = sizeof(data);
    data.hwndOwner = OwnerWindow();
    data.hDevMode = CopyGlobal(static_cast<HGLOBAL>(deviceMode));
    data.hDevNames = MakeDevNames(driver, device, port);
    DWORD flags = PD_ENABLEPRINTHOOK;
    if (PrintRange == prSelection) flags |= PD_SELECTION;
    if (PrintRange == prPageNums) flags |= PD_PAGENUMS;
    if (Collate) flags |= PD_COLLATE;
    if (PrintToFile) flags |= PD_PRINTTOFILE;
    // Each option left out disables or hides the matching control, except that poWarning is
    // inverted into PD_NOWARNING.
    if (!(Options & poPageNums)) flags |= PD_NOPAGENUMS;
    if (!(Options & poSelection)) flags |= PD_NOSELECTION;
    if (!(Options & poPrintToFile)) flags |= PD_HIDEPRINTTOFILE;
    if (Options & poDisablePrintToFile) flags |= PD_DISABLEPRINTTOFILE;
    if (Options & poHelp) flags |= PD_SHOWHELP;
    if (!(Options & poWarning)) flags |= PD_NOWARNING;
    data.Flags = flags;
    // Values are clamped into the WORD fields. For example, ToPage 70000 becomes 65535, and Copies
    // 0 becomes 1.
    data.nFromPage = static_cast<WORD>(std::clamp(FromPage, 0, 0xFFFF));
    data.nToPage = static_cast<WORD>(std::clamp(ToPage, 0, 0xFFFF));
    data.nMinPage = static_cast<WORD>(std::clamp(MinPage, 0, 0xFFFF));
    data.nMaxPage = static_cast<WORD>(std::clamp(MaxPage, 0, 0xFFFF));
    data.nCopies = static_cast<WORD>(std::clamp(Copies, 1, 0xFFFF));
    data.lpfnPrintHook = ModalHook<PRINTDLGW>;
    data.lCustData = reinterpret_cast<LPARAM>(this);

    bool confirmed = false;
    try {
        confirmed = dialog_seams::PrintDlg(&data);
        if (confirmed) {
            // PD_SELECTION is tested before PD_PAGENUMS, and when neither flag is set the range is
            // all pages.
            PrintRange = (data.Flags & PD_SELECTION) ? prSelection : (data.Flags & PD_PAGENUMS) ? prPageNums : prAllPages;
            Collate = (data.Flags & PD_COLLATE) != 0;
            PrintToFile = (data.Flags & PD_PRINTTOFILE) != 0;
            FromPage = data.nFromPage;
            ToPage = data.nToPage;
            Copies = data.nCopies;
            if (data.hDevNames) {
                ReadDevNames(data.hDevNames, driver, device, port);
                printer->SetPrinter(device, driver, port, data.hDevMode);
            }
        }
    } catch (...) {
        // An exception from the call or from SetPrinter frees both blocks and is rethrown. DoClose
        // is skipped on that path.
        if (data.hDevMode) GlobalFree(data.hDevMode);
        if (data.hDevNames) GlobalFree(data.hDevNames);
        throw;
    }
    if (data.hDevMode) GlobalFree(data.hDevMode);
    if (data.hDevNames) GlobalFree(data.hDevNames);
    DoClose();
    return confirmed;
}

// ---------------------------------------------------------------------------

TColorDialog::TColorDialog(TComponent* AOwner) : TCommonDialog(AOwner), FCustomColors(new TStringList) {}

TColorDialog::~TColorDialog() = default;

TStrings* TColorDialog::CustomColors() const {
    return FCustomColors.get();
}

bool TColorDialog::Execute() {
    // CustomColors holds entries ColorA to ColorP ('A'+15) as hexadecimal COLORREF values. An
    // entry that is missing, empty or has trailing characters gives white. For example,
    // "ColorC=12G" stops at G and gives 0xFFFFFF.
    COLORREF custom[16];
    for (int i = 0; i < 16; ++i) {
        std::string value = FCustomColors->Values(std::string("Color") + static_cast<char>('A' + i));
        char* end = nullptr;
        unsigned long color = std::strtoul(value.c_str(), &end, 16);
        // Masking to 24 bits drops any high byte. COLORREF order is 0x00BBGGRR, so "FF0000" is
        // blue.
        custom[i] = !value.empty() && end && *end == 0 ? static_cast<COLORREF>(color & 0xFFFFFF) : 0xFFFFFF;
    }
    CHOOSECOLORW data{};
    data.lStructSize = sizeof(data);
    data.hwndOwner = OwnerWindow();
    data.rgbResult = static_cast<COLORREF>(ColorToRGB(Color));
    data.lpCustColors = custom;
    data.Flags = CC_RGBINIT | CC_ENABLEHOOK | MapFlags(Options, kColorFlags);
    data.lpfnHook = ModalHook<CHOOSECOLORW>;
    data.lCustData = reinterpret_cast<LPARAM>(this);
    bool confirmed = dialog_seams::ChooseColor(&data);
    if (confirmed) {
        Color = static_cast<TColor>(data.rgbResult);
        // On confirmation the list is rewritten with all 16 entries, each as six hex digits such
        // as ColorA=FFFFFF, and any other lines are dropped.
        FCustomColors->Clear();
        for (int i = 0; i < 16; ++i)
            FCustomColors->Add(Format("Color%c=%.6X", 'A' + i, static_cast<unsigned>(custom[i] & 0xFFFFFF)));
    }
    DoClose();
    return confirmed;
}

// ---------------------------------------------------------------------------

TFontDialog::TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFont(new TFont) {}

TFontDialog::~TFontDialog() = default;

void TFontDialog::SetFont(TFont* font) {
    FFont->Assign(font);
}

bool TFontDialog::Execute() {
    LOGFONTW font{};
    // The dialog starts from the current font's LOGFONT (CF_INITTOLOGFONTSTRUCT) and writes the
    // choice back into the same structure, which then makes the new handle.
    GetObjectW(FFont->Handle(), sizeof(font), &font);
    CHOOSEFONTW data{};
    data.lStructSize = sizeof(data);
    data.hwndOwner = OwnerWindow();
    data.lpLogFont = &font;
    data.rgbColors = static_cast<COLORREF>(ColorToRGB(FFont->Color()));
    DWORD flags = CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK | MapFlags(Options, kFontFlags);
    // A printer device context is needed for printer fonts or both. If there is no printer,
    // EPrinter drops the request to screen fonts.
    DWORD device = Device == fdScreen ? CF_SCREENFONTS : Device == fdPrinter ? CF_PRINTERFONTS : CF_BOTH;
    if (Device != fdScreen) {
        // Without a printer the screen's fonts are all there is to offer.
        try {
            data.hDC = Printer()->Handle();
        } catch (const EPrinter&) {
            device = CF_SCREENFONTS;
        }
    }
    data.Flags = flags | device;
    if (Options & fdLimitSize) {
        // Negative limits are raised to 0.
        data.nSizeMin = std::max(MinFontSize, 0);
        data.nSizeMax = std::max(MaxFontSize, 0);
    }
    data.lpfnHook = ModalHook<CHOOSEFONTW>;
    data.lCustData = reinterpret_cast<LPARAM>(this);
    bool confirmed = dialog_seams::ChooseFont(&data);
    if (confirmed) {
        FFont->SetHandle(CreateFontIndirectW(&font));
        FFont->SetColor(static_cast<TColor>(data.rgbColors));
    }
    DoClose();
    return confirmed;
}

// ---------------------------------------------------------------------------

namespace {

// Both arrays are indexed by the message type for every type except mtCustom, which MessageDlg
// handles first.
const char* const kMessageCaptions[] = {"Warning", "Error", "Information", "Confirm"};
const unsigned kMessageIcons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION};

// The first standard set contained in buttons wins, and any other buttons are dropped. For
// example, mbYes|mbNo|mbCancel gives MB_YESNOCANCEL, while mbYes alone or mbOK alone gives MB_OK.
unsigned ButtonsFlags(TMsgDlgButtons buttons) {
    auto has = [&](TMsgDlgButtons b) { return (buttons & b) == b; };
    if (has(mbYes | mbNo)) return has(mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
    if (has(mbAbortRetryIgnore)) return MB_ABORTRETRYIGNORE;
    if (has(mbRetry | mbCancel)) return MB_RETRYCANCEL;
    if (has(mbOK | mbCancel)) return MB_OKCANCEL;
    return MB_OK;
}

std::string ApplicationTitle() {
    // Without a title, the executable's name is used without its folder and extension; for
    // example, Edit.exe gives "Edit".
    if (Application && !Application->Title.empty()) return Application->Title;
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::string name = ExtractFileName(WideToAnsi(path));
    return ChangeFileExt(name, "");
}

// Unlike OwnerWindow, this does not fall back to the main form.
HWND MessageOwner() {
    if (Screen)
        if (TCustomForm* form = Screen->ActiveForm(); form && form->HandleAllocated()) return form->Handle();
    return GetActiveWindow();
}

}  // namespace

int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    unsigned flags = ButtonsFlags(buttons);
    std::string caption;
    if (type == mtCustom) {
        caption = ApplicationTitle();
    } else {
        caption = kMessageCaptions[type];
        flags |= kMessageIcons[type];
    }
    // MB_HELP is set only when a Help button is asked for and the help context is nonzero.
    if ((buttons & mbHelp) && helpContext) flags |= MB_HELP;
    // Returns 0 when no MessageBox function is installed.
    return seams::MessageBox ? seams::MessageBox(MessageOwner(), message, caption, flags) : 0;
}

void ShowMessage(const std::string& message) {
    if (seams::MessageBox) seams::MessageBox(MessageOwner(), message, ApplicationTitle(), MB_OK);
}

// Returns the whole name when it has at most 1024 characters and fits in half the screen width in
// the message font. Otherwise it keeps the most characters of each end that fit around kEllipsis.
std::string NameForMessageBox(std::string_view name) {
    // No screen shows more than this many characters of each end on one line.
    constexpr size_t kMostKeptChars = 512;
    const char kEllipsis[] = "\x85";  // code page 1251
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    TFontHandle font(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)
                         ? CreateFontIndirectW(&metrics.lfMessageFont)
                         : nullptr);
    TScreenDC screen;
    // The font is selected only if it was created; otherwise the device context's default font
    // measures the text. The old font is put back before returning.
    HGDIOBJ old = font ? SelectObject(screen.get(), font.get()) : nullptr;
    // For example, a screen 1920 pixels wide leaves 960 pixels of room.
    const int room = GetSystemMetrics(SM_CXSCREEN) / 2;
    auto fits = [&](std::string_view text) {
        const std::wstring wide = AnsiToWide(text);
        SIZE size{};
        return GetTextExtentPoint32W(screen.get(), wide.c_str(), static_cast<int>(wide.size()), &size) &&
               size.cx <= room;
    };
    auto shortened = [&](size_t kept) {
        return std::string(name.substr(0, kept)) + kEllipsis + std::string(name.substr(name.size() - kept));
    };
    std::string result;
    if (name.size() <= 2 * kMostKeptChars && fits(name)) {
        result = name;
    } else {
        // The most characters kept of each end that fit; one when none do.
        size_t low = 1, high = std::max<size_t>(1, std::min(kMostKeptChars, (name.size() - 1) / 2));
        while (low < high) {
            // Rounding up makes each pass move low or high. For example, low 1 and high 2 test 2.
            const size_t middle = (low + high + 1) / 2;
            if (fits(shortened(middle)))
                low = middle;
            else
                high = middle - 1;
        }
        // The min with half the length matters only for very short names; for example, a
        // 2-character name keeps 1 from each end.
        result = shortened(std::min(low, name.size() / 2));
    }
    if (old) SelectObject(screen.get(), old);
    return result;
}
