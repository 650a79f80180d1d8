// The engine's early load: begun before the window is built, when this viewer will stay.
#pragma once

#include <string>

// Begins loading the library of the version-2 browser control on a thread of its own when no
// viewer holds the instance of rawText (the command text), so that the load runs while the
// toolkit starts and the window is built; the control takes it when it is made. A viewer that
// will hand over to a running one loads nothing. Call it before the toolkit starts.
void StartEngineLoadForFirstViewer(const std::string& rawText);
