// The one way a desktop test waits: for the state its next step needs (a
// window shown or gone, a drop-down open, a paint done, an article loaded),
// never for a time. A busy machine only makes the wait longer; a state that
// never comes fails after a cap long enough that only a fault reaches it.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace testing_support {

// Tens of seconds: far beyond what a loaded machine needs, short enough that
// a test waiting for a state that never comes fails rather than hangs.
inline constexpr unsigned kStateWaitMs = 30000;

// Looks at `done` until it holds, running this thread's messages between the
// looks (its windows paint, its timers tick, what was posted is handled).
// True once it holds; false when `capMs` passed first.
bool WaitFor(const std::function<bool()>& done, unsigned capMs = kStateWaitMs);

// The same as an assertion that names what was waited for:
//   ASSERT_TRUE(WaitUntil("the drop-down open", [&] { return menu.IsOpen(); }));
::testing::AssertionResult WaitUntil(const std::string& what, const std::function<bool()>& done,
                                     unsigned capMs = kStateWaitMs);

// Runs this thread's waiting messages once, without waiting for more.
void RunWaitingMessages();

// States the waits above look for after injected input or a change on screen.
// Why this thread has not yet read all the input injected so far, or nullptr.
const char* InputUnread();
// No paint due in this thread's windows.
bool PaintsDone();
// This thread's visible top-level windows of the class (a drop-down menu level is "#32768").
int ShownWindows(const wchar_t* className);

}  // namespace testing_support
