#pragma once

// A run of messages the program sends its own windows in one go: a child
// window made or freed, a list filled or read back item by item. Under Wine a
// call-window-procedure hook of the thread costs every sent message a round
// trip to the server, about a hundred times the message itself, so a run
// goes without one. What such a hook watches for (the application activated,
// a form shown, hidden or re-framed) does not happen inside a run: it takes
// no message from the queue and touches no top-level window.
class TMessageRun {
public:
    TMessageRun();
    ~TMessageRun();
    TMessageRun(const TMessageRun&) = delete;
    TMessageRun& operator=(const TMessageRun&) = delete;
};

// Whoever installs such a hook tells how to take it off for a run and put it
// back after; either may be null.
void SetMessageRunHook(void (*lift)(), void (*restore)());
