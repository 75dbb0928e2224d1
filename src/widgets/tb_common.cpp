/*
 * Keeps one shared set of thread-local Windows hooks (call-window-procedure, CBT, get-message)
 * behind a registry of procedures, so many callers can receive hook notifications while each hook
 * kind is installed only once and removed when its count falls to zero. InstallHookProc and
 * UninstallHookProc must pair up per procedure: each install records the hook kinds it counted up,
 * and each uninstall gives back the most recent record. The three hook callbacks turn particular
 * messages into THookProcCode values and pass them to Dispatch, which calls the registered
 * procedures. A framework message run may lift the call-window-procedure hook and restore it
 * afterwards. The rest are helpers for sorting pointer lists, clipping non-client painting,
 * answering WM_PRINT and loading resource strings.
 */
#include "widgets/tb_common.h"

#include <algorithm>
#include <array>
#include <utility>

#include "framework/controls.h"
#include "framework/cp1251.h"
#include "framework/message_run.h"
#include "framework/win.h"
#include "widgets/deferred_errors.h"

// Starts out null; nothing in this file assigns or calls it.
TGetToolbarDockPosType (*GetToolbarDockPosProc)(TControl* control) = nullptr;

namespace {

// Index order shared by g_hooks.kinds, kHookTypes and kHookProcs, and returned by KindOf.
constexpr int kHookKinds = 3;  // call-window-procedure, CBT, get-message

// handle is non-null only while the hook is installed; count is how many registrations took this
// kind, and may stay above zero while handle is null (lifted, or install failed).
struct HookKindState {
    HHOOK handle = nullptr;
    int count = 0;
};

// One entry per distinct procedure; codes come from its first registration, and later
// InstallHookProc calls for the same procedure do not change them.
struct RegistryEntry {
    THookProc proc;
    THookProcCodes codes;
    // One element per registration: the hook kinds (bit set) it counted up,
    // so each removal gives back exactly what its registration took.
    std::vector<unsigned> kindsTaken;
};

struct HookRegistry {
    std::array<HookKindState, kHookKinds> kinds;
    std::vector<RegistryEntry> entries;
    // Number of Dispatch calls in progress, nested when a procedure's work sends messages; the
    // registry's storage is released only at depth zero.
    int walkDepth = 0;
} g_hooks;

// Maps each code to the hook that reports it: activate-app and window-pos-changed arrive through
// the call-window-procedure hook (0), pre-destroy through CBT (1), mouse-move through get-message
// (2); anything else falls to 0.
int KindOf(THookProcCode code) {
    switch (code) {
    case hpSendActivateApp:
    case hpSendWindowPosChanged:
        return 0;
    case hpPreDestroy:
        return 1;
    case hpPostMouseMove:
        return 2;
    }
    return 0;
}

// Tests each code value from hpSendActivateApp to hpPostMouseMove as a bit of codes; for example,
// codes holding hpPreDestroy and hpPostMouseMove give kinds 0b110.
unsigned KindsOf(THookProcCodes codes) {
    unsigned kinds = 0;
    for (int c = hpSendActivateApp; c <= hpPostMouseMove; ++c)
        if (codes & (1u << c)) kinds |= 1u << KindOf(static_cast<THookProcCode>(c));
    return kinds;
}

// Every registered procedure holding `code`, called over a snapshot so that a
// procedure may register or unregister others (or itself) while it runs.
void Dispatch(THookProcCode code, HWND wnd, uintptr_t wParam, intptr_t lParam) {
    if (g_hooks.entries.empty()) return;
    std::vector<THookProc> snapshot;
    for (const RegistryEntry& e : g_hooks.entries)
        if (e.codes & (1u << code)) snapshot.push_back(e.proc);
    ++g_hooks.walkDepth;
    for (THookProc proc : snapshot) {
        // A procedure unregistered by an earlier one in this pass is skipped. One registered
        // during the pass is not in the snapshot, so it is first called on the next dispatch.
        bool stillRegistered = std::any_of(g_hooks.entries.begin(), g_hooks.entries.end(),
                                           [&](const RegistryEntry& e) { return e.proc == proc; });
        if (stillRegistered) CallReportingLater([&] { proc(code, wnd, wParam, lParam); });
    }
    --g_hooks.walkDepth;
    // With the last entry gone and no walk running, the vector's storage is handed back.
    if (g_hooks.walkDepth == 0 && g_hooks.entries.empty()) g_hooks.entries.shrink_to_fit();
}

LRESULT CALLBACK CallWndProcHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (cwp->message == WM_ACTIVATEAPP)
            Dispatch(hpSendActivateApp, cwp->hwnd, cwp->wParam, cwp->lParam);
        else if (cwp->message == WM_WINDOWPOSCHANGED)
            Dispatch(hpSendWindowPosChanged, cwp->hwnd, cwp->wParam, cwp->lParam);
    }
    // The message is always passed on, whether or not anything was dispatched.
    return CallNextHookEx(g_hooks.kinds[0].handle, code, wParam, lParam);
}

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
    // wParam is the window about to be destroyed, so procedures see it while it still exists.
    if (code == HCBT_DESTROYWND) Dispatch(hpPreDestroy, reinterpret_cast<HWND>(wParam), 0, 0);
    return CallNextHookEx(g_hooks.kinds[1].handle, code, wParam, lParam);
}

LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg->message == WM_MOUSEMOVE) Dispatch(hpPostMouseMove, msg->hwnd, msg->wParam, msg->lParam);
    }
    return CallNextHookEx(g_hooks.kinds[2].handle, code, wParam, lParam);
}

// Entries must stay in the index order used by KindOf and g_hooks.kinds.
constexpr int kHookTypes[kHookKinds] = {WH_CALLWNDPROC, WH_CBT, WH_GETMESSAGE};
constexpr HOOKPROC kHookProcs[kHookKinds] = {CallWndProcHook, CbtHook, GetMessageHook};

// The pointer is into entries and is invalidated by any push_back or erase on it.
RegistryEntry* FindEntry(THookProc proc) {
    for (RegistryEntry& e : g_hooks.entries)
        if (e.proc == proc) return &e;
    return nullptr;
}

// A message run of the framework goes without the call-window-procedure hook;
// the counts stay as they are, and the hook is back after the run unless its
// last user left meanwhile.
bool g_callWndProcLifted = false;

// Counts are left untouched so that RestoreCallWndProcHook can tell whether anyone still needs the
// hook.
void LiftCallWndProcHook() {
    HookKindState& k = g_hooks.kinds[0];
    if (!k.handle) return;
    UnhookWindowsHookEx(k.handle);
    k.handle = nullptr;
    g_callWndProcLifted = true;
}

void RestoreCallWndProcHook() {
    // Acts only once per lift, and the flag is cleared at the same time.
    if (!std::exchange(g_callWndProcLifted, false)) return;
    HookKindState& k = g_hooks.kinds[0];
    // The hook is reinstalled only if registrations still count on it.
    if (k.count > 0 && !k.handle) k.handle = SetWindowsHookExW(kHookTypes[0], kHookProcs[0], nullptr, GetCurrentThreadId());
}

// Unit finalisation: every installed hook goes, whatever the counts.
struct HookCleanup {
    // Runs at static destruction. g_hooks is defined before this object in the same file, so it is
    // destroyed later and is still alive here.
    ~HookCleanup() {
        for (HookKindState& k : g_hooks.kinds) {
            if (k.handle) UnhookWindowsHookEx(k.handle);
            k = {};
        }
        g_hooks.entries.clear();
    }
} g_hookCleanup;

}  // namespace

// With onlyIncrementCount the registration is recorded with no kinds taken. The procedure is then
// still dispatched to while others keep the hooks installed, but it keeps none of them alive
// itself.
void InstallHookProc(THookProc proc, THookProcCodes codes, bool onlyIncrementCount) {
    RegistryEntry* entry = FindEntry(proc);
    if (!entry) {
        g_hooks.entries.push_back({proc, codes, {}});
        entry = &g_hooks.entries.back();
    }
    unsigned taken = 0;
    // Registered again on every install, tying lift and restore to the framework's message runs.
    SetMessageRunHook(LiftCallWndProcHook, RestoreCallWndProcHook);
    if (!onlyIncrementCount) {
        taken = KindsOf(codes);
        for (int kind = 0; kind < kHookKinds; ++kind) {
            if (!(taken & (1u << kind))) continue;
            HookKindState& k = g_hooks.kinds[kind];
            ++k.count;
            // Installed for the current thread only. If installation fails, the handle stays null
            // while the count has already risen, and the next install that takes this kind tries
            // again.
            if (!k.handle) k.handle = SetWindowsHookExW(kHookTypes[kind], kHookProcs[kind], nullptr, GetCurrentThreadId());
        }
    }
    // entry is still valid here because entries has not changed since FindEntry or push_back.
    entry->kindsTaken.push_back(taken);
}

// Undoes the procedure's most recent registration (last in, first out). The entry goes only with
// its last registration, and an unknown procedure is ignored.
void UninstallHookProc(THookProc proc) {
    RegistryEntry* entry = FindEntry(proc);
    if (!entry) return;
    // taken is read before any erase, because erase invalidates entry.
    unsigned taken = entry->kindsTaken.back();
    entry->kindsTaken.pop_back();
    if (entry->kindsTaken.empty())
        g_hooks.entries.erase(g_hooks.entries.begin() + (entry - g_hooks.entries.data()));
    for (int kind = 0; kind < kHookKinds; ++kind) {
        if (!(taken & (1u << kind))) continue;
        HookKindState& k = g_hooks.kinds[kind];
        // The count is floored at zero, so surplus uninstalls cannot drive it negative.
        if (k.count > 0) --k.count;
        if (k.count == 0 && k.handle) {
            UnhookWindowsHookEx(k.handle);
            k.handle = nullptr;
        }
    }
    if (g_hooks.walkDepth == 0 && g_hooks.entries.empty()) g_hooks.entries.shrink_to_fit();
}

// Kinds outside 0..2 report not installed.
bool HookKindInstalled(int kind) {
    return kind >= 0 && kind < kHookKinds && g_hooks.kinds[kind].handle != nullptr;
}

int HookKindCount(int kind) {
    return kind >= 0 && kind < kHookKinds ? g_hooks.kinds[kind].count : 0;
}

// The number of installs not yet matched by an uninstall.
int HookProcRegistrations(THookProc proc) {
    RegistryEntry* entry = FindEntry(proc);
    return entry ? static_cast<int>(entry->kindsTaken.size()) : 0;
}

// GetActiveWindow looks only at the calling thread's message queue.
bool ApplicationIsActive() {
    return GetActiveWindow() != nullptr;
}

namespace {

// Hoare-style partition around the middle element's value, copied into pivot so swaps cannot move
// it. compare returns a negative result when a belongs before b and a positive one when after, as
// strcmp does.
void QuickSort(std::vector<void*>& list, int l, int r, TListSortExCompare compare, void* extra) {
    int i;
    do {
        i = l;
        int j = r;
        void* pivot = list[static_cast<size_t>((l + r) / 2)];
        do {
            while (compare(list[static_cast<size_t>(i)], pivot, extra) < 0) ++i;
            while (compare(list[static_cast<size_t>(j)], pivot, extra) > 0) --j;
            if (i <= j) {
                std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Recursion handles only the left part; the loop takes the right part by moving l to i,
        // which limits recursion to one side.
        if (l < j) QuickSort(list, l, j, compare, extra);
        l = i;
    } while (i < r);
}

}  // namespace

void ListSortEx(std::vector<void*>& list, TListSortExCompare compare, void* extraData) {
    // Empty and one-element lists are left as they are, so r is never below 0.
    if (list.size() > 1) QuickSort(list, 0, static_cast<int>(list.size()) - 1, compare, extraData);
}

void SelectNCUpdateRgn(HWND wnd, HDC dc, HRGN updateRgn) {
    // Handle values 0 and 1 are not real regions (for WM_NCPAINT, 1 means the whole window), so
    // the DC's clipping is left unchanged.
    if (reinterpret_cast<uintptr_t>(updateRgn) <= 1) return;
    RECT r;
    GetWindowRect(wnd, &r);
    // If the region cannot be selected, clipping falls back to the whole window rectangle.
    if (SelectClipRgn(dc, updateRgn) == ERROR) {
        // SelectClipRgn selects a copy of the region, so destroying whole afterwards leaves the
        // clip in place.
        TRegionHandle whole(CreateRectRgnIndirect(&r));
        SelectClipRgn(dc, whole.get());
    }
    // The update region is in screen coordinates and the window DC starts at the window's corner.
    // For a window at (100, 50), the screen point (110, 60) becomes (10, 10).
    OffsetClipRgn(dc, -r.left, -r.top);
}

namespace {

// Pairs SaveDC with RestoreDC to the same saved level, so nested savers unwind in reverse order.
class SavedDC {
public:
    explicit SavedDC(HDC dc) : FDC(dc), FSaved(SaveDC(dc)) {}
    ~SavedDC() { RestoreDC(FDC, FSaved); }
    SavedDC(const SavedDC&) = delete;
    SavedDC& operator=(const SavedDC&) = delete;

private:
    HDC FDC;
    int FSaved;
};

// For a child at (20, 30) in printing's client area, sized 100×40, with the viewport origin at (5,
// 5), the origin moves to (25, 35) and drawing is clipped to 0..100 by 0..40 before WM_PRINT.
void PrintOneWindow(HWND printing, HWND wnd, HDC dc, LPARAM flags) {
    RECT r;
    GetWindowRect(wnd, &r);
    MapWindowPoints(nullptr, printing, reinterpret_cast<POINT*>(&r), 2);
    SavedDC saved(dc);
    POINT org;
    GetViewportOrgEx(dc, &org);
    SetViewportOrgEx(dc, org.x + r.left, org.y + r.top, nullptr);
    IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
    SendMessageW(wnd, WM_PRINT, reinterpret_cast<WPARAM>(dc), flags);
}

struct OwnedSearch {
    HWND owner;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectOwned(HWND wnd, LPARAM data) {
    auto* search = reinterpret_cast<OwnedSearch*>(data);
    // Every top-level window is examined, because the callback always returns TRUE.
    if (GetWindow(wnd, GW_OWNER) == search->owner && IsWindowVisible(wnd)) search->found.push_back(wnd);
    return TRUE;
}

}  // namespace

void HandleWMPrint(HWND wnd, TMessage& message, THandleWMPrintNCPaintProc ncPaintProc, intptr_t appData) {
    // Set before any early return, so the message counts as handled on every path.
    message.Result = 1;
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    LPARAM flags = message.LParam;
    if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(wnd)) return;
    SavedDC saved(dc);
    if ((flags & PRF_NONCLIENT) && ncPaintProc) {
        // A separate save keeps whatever the non-client painter changes from reaching the client
        // drawing.
        SavedDC ncSaved(dc);
        ncPaintProc(wnd, dc, appData);
    }
    RECT window;
    GetWindowRect(wnd, &window);
    POINT client{0, 0};
    ClientToScreen(wnd, &client);
    // Where the client area starts inside the window rectangle: for example, a 4-pixel border
    // under a 23-pixel caption gives (4, 27).
    POINT offset{client.x - window.left, client.y - window.top};
    // The non-client part is painted even when PRF_CLIENT is absent.
    if (!(flags & PRF_CLIENT)) return;
    auto sendToClient = [&](unsigned msg) {
        SavedDC clientSaved(dc);
        // The origin is shifted only when the non-client part was printed, since the DC then
        // starts at the window's corner rather than at the client origin.
        if (flags & PRF_NONCLIENT) {
            POINT org;
            GetViewportOrgEx(dc, &org);
            SetViewportOrgEx(dc, org.x + offset.x, org.y + offset.y, nullptr);
        }
        // WM_ERASEBKGND receives an lParam of 0; only WM_PRINTCLIENT gets the flags.
        SendMessageW(wnd, msg, reinterpret_cast<WPARAM>(dc), msg == WM_PRINTCLIENT ? flags : 0);
    };
    if (flags & PRF_ERASEBKGND) sendToClient(WM_ERASEBKGND);
    sendToClient(WM_PRINTCLIENT);
    // This shift lasts until the outer save is restored, so children and owned windows, which are
    // mapped to client coordinates, land inside the client area.
    if (flags & PRF_NONCLIENT) {
        POINT org;
        GetViewportOrgEx(dc, &org);
        SetViewportOrgEx(dc, org.x + offset.x, org.y + offset.y, nullptr);
    }
    if (flags & PRF_CHILDREN) {
        // Bottom of the z-order first, so windows on top are printed over it.
        for (HWND child = GetWindow(GetWindow(wnd, GW_CHILD), GW_HWNDLAST); child;
             child = GetWindow(child, GW_HWNDPREV)) {
            // GWLP_HWNDPARENT confirms each window on the child's sibling chain really has wnd as
            // its parent.
            if (reinterpret_cast<HWND>(GetWindowLongPtrW(child, GWLP_HWNDPARENT)) == wnd && IsWindowVisible(child))
                PrintOneWindow(wnd, child, dc, PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
        }
    }
    if (flags & PRF_OWNED) {
        OwnedSearch search{wnd, {}};
        EnumWindows(CollectOwned, reinterpret_cast<LPARAM>(&search));
        // Owned windows are printed with the caller's own flags.
        for (HWND owned : search.found) PrintOneWindow(wnd, owned, dc, flags);
    }
}

void HandleWMPrintClient(TWinControl* control, TMessage& message) {
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    SavedDC saved(dc);
    // The control paints through WM_PAINT with the DC in WParam; the saved state undoes whatever
    // the paint leaves selected.
    control->Perform(WM_PAINT, message.WParam, 0);
}

std::string LoadToolbarString(unsigned id) {
    const wchar_t* text = nullptr;
    // A buffer length of 0 makes LoadStringW return a read-only pointer to the resource text and
    // its length. The text is not null-terminated, so the length bounds the copy.
    int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    if (length <= 0 || !text) return {};
    return WideToAnsi(std::wstring(text, static_cast<size_t>(length)));
}
