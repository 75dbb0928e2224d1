// Injected input and checks run as timed steps from a thread timer, so they
// also run inside the modal loops that the input starts; a deadline fails a
// test instead of hanging it. Also: screen pixels and screenshots.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "framework/graphics_types.h"

class TBitmap;

namespace widget_tests {

// A step of a script, and the state it waits for before it runs (a drop-down
// open, a window shown), named for the failure when it never comes.
struct Step {
    template <typename F, typename = std::enable_if_t<std::is_invocable_v<F&>>>
    Step(F step) : run(std::move(step)) {}
    Step(std::string what, std::function<bool()> when, std::function<void()> step)
        : what(std::move(what)), ready(std::move(when)), run(std::move(step)) {}
    std::string what;
    std::function<bool()> ready;
    std::function<void()> run;
};

// Runs `steps` one per `intervalMs` at the soonest, pumping messages
// meanwhile; a step waits for its state and until the thread has read the
// input injected before it (presses and releases, the last move when it lands
// on one of the thread's windows or while something is captured). Fails
// naming what a step waited for past the cap. Starts after the double-click
// time has passed.
::testing::AssertionResult RunSteps(const std::vector<Step>& steps, int intervalMs = 150);
// Messages for a while (timers), then until the thread has read the input
// injected so far and done its paints.
void Pump(int ms = 150);

// Mouse input as the system's input stream gets it (screen coordinates).
void MoveMouse(int x, int y);
void LeftDown();
void LeftUp();
void RightDown();
void RightUp();
void Key(unsigned vk, bool up);
void Tap(unsigned vk);

// The screen's pixel, as 0x00BBGGRR.
unsigned ScreenPixel(int x, int y);
// A copy of a screen rectangle.
std::vector<unsigned> ScreenPixels(const TRect& r);
// The folder the test run's screenshots go into (made on first use).
std::string ScreenshotDir();
// Writes the screen rectangle as <dir>/<name>.bmp.
void SaveScreenshot(const std::string& name, const TRect& r);

}  // namespace widget_tests
