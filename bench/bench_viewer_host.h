// The page viewer as the benchmarks that show pages hold it: in a form of its
// own at the size of the main window's article pane, its paint panel made.
#pragma once

#include "framework/forms.h"
#include "viewer/page_viewer.h"

// Puts a 640 x 500 viewer into `form`; the framework and the engine are
// started before the form is made.
inline TPageViewer* HostViewer(TForm& form) {
    form.SetBounds(0, 0, 700, 560);
    auto* viewer = new TPageViewer(&form);
    viewer->SetParent(&form);
    viewer->SetBounds(0, 0, 640, 500);
    viewer->PaintPanelControl()->HandleNeeded();
    return viewer;
}
