#include "support/wait.h"

#include <windows.h>

#include "framework/application.h"

namespace testing_support {

void RunWaitingMessages() {
    if (Application) {
        Application->ProcessMessages();
        return;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool WaitFor(const std::function<bool()>& done, unsigned capMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        RunWaitingMessages();
        if (done()) return true;
        if (GetTickCount() - start >= capMs) return false;
        // Wakes for new messages at once, and looks again at least every 10 ms
        // for states that come without one (another process's windows, pixels).
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

::testing::AssertionResult WaitUntil(const std::string& what, const std::function<bool()>& done, unsigned capMs) {
    if (WaitFor(done, capMs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << capMs / 1000.0 << " s for: " << what;
}

const char* InputUnread() {
    // Also makes the driver hand over the events it holds.
    if (HIWORD(GetQueueStatus(QS_INPUT))) return "input still queued";
    // The thread's button state follows the messages it has read; the
    // asynchronous state follows what was injected.
    for (int vk : {VK_LBUTTON, VK_RBUTTON})
        if ((GetKeyState(vk) < 0) != (GetAsyncKeyState(vk) < 0)) return "a press or release not yet read";
    return nullptr;
}

bool PaintsDone() { return !HIWORD(GetQueueStatus(QS_PAINT)); }

int ShownWindows(const wchar_t* className) {
    struct Search {
        const wchar_t* name;
        int count;
    } search{className, 0};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            wchar_t name[64];
            if (IsWindowVisible(w) && GetClassNameW(w, name, 64) && !lstrcmpiW(name, s->name)) ++s->count;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.count;
}

}  // namespace testing_support
