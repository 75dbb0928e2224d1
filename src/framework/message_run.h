#pragma once

// A run of messages the program sends its own windows in one go: a list
// filled or read back item by item. Under Wine a call-window-procedure hook
// of the thread costs every sent message a round trip to the server, about a
// hundred times the message itself, so a run goes without one. Nothing such
// a hook watches for (the application activated, a window shown or moved
// from outside) can happen inside a run: it sends only to its own windows
// and takes no message from the queue.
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
