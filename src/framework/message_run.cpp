#include "framework/message_run.h"

namespace {

void (*gLift)() = nullptr;
void (*gRestore)() = nullptr;
int gDepth = 0;  // runs inside runs lift the hook once

}  // namespace

TMessageRun::TMessageRun() {
    if (gDepth++ == 0 && gLift) gLift();
}

TMessageRun::~TMessageRun() {
    if (--gDepth == 0 && gRestore) gRestore();
}

void SetMessageRunHook(void (*lift)(), void (*restore)()) {
    gLift = lift;
    gRestore = restore;
}
