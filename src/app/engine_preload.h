// The engine's early start: begun after the toolkit starts and before the window is built, when
// this viewer will stay and show a page.
#pragma once

#include <string>

// When this viewer will show a page (no viewer holds the instance of rawText, the command text,
// and no online-service client is installed to take the page), begins loading the library of
// the version-2 browser control on a thread of its own; the control takes it when it is made.
// With more than two processors to run on, it also reads the window's theme meanwhile, waits for
// the load and makes the ready view (platform/control/ready_view.h), whose blank page starts the
// engine's web process 30-50 ms before the window's first show could; the window's text-bearing
// rest is built after it returns, and the control's view shares that web process. The control's
// events, its history, its script setting and the order of the window's first messages are those
// of a start without the ready view. A viewer that will hand over, to a running viewer or to a
// client, loads nothing.
//
// Call it once the toolkit has started (GTK has opened its own modules by then, which would
// otherwise wait for the whole load), with the engine's environment already set by main.
void StartEngineLoadForFirstViewer(const std::string& rawText);
