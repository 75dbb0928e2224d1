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

}  // namespace testing_support
