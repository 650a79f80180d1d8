// The engine's early load: begun after the toolkit starts and before the window is built, when
// this viewer will stay.
#pragma once

#include <string>

// Begins loading the library of the version-2 browser control on a thread of its own when no
// viewer holds the instance of rawText (the command text), so that the load runs while the
// window is built; the control takes it when it is made. A viewer that will hand over to a
// running one loads nothing. Call it once the toolkit has started (GTK has opened its own
// modules by then, which would otherwise wait for the whole load), with the engine's
// environment already set by main.
void StartEngineLoadForFirstViewer(const std::string& rawText);
