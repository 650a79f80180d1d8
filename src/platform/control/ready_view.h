// The web view made ahead of its page, so that the engine's web process starts before the
// control exists. A spare viewer process (one started before anyone asks for a page) makes it
// and waits for its blank page; a cold start makes it as soon as its engine library is loaded,
// while the window is still being built. The control's view is then made beside it, sharing its
// web process (the engine's related view), so the first page skips that process's start, while
// the blank page stays out of the control's history and events: the control sees only its own
// loads. The ready view goes once the control's first page has finished loading.
#pragma once

#include "platform/control/engine_library.h"
#include "platform/types.h"

#include <gtk/gtk.h>

// Makes the ready view (no parent, not shown, scripts off) and starts the blank page's load in
// it, which starts the web process. Once. Its context bounds its web processes to
// nMemoryLimitMiB (viewer_context.h).
void MakeReadyView(const EngineLibrary& engine, DWORD nMemoryLimitMiB);

// Whether the ready view's blank page has finished loading: its web process is up.
bool ReadyViewLoaded();

// The view for a new control, floating as a new widget is, with these settings: made in the
// ready view's web process when there is a ready view nobody has taken, else a view of its own
// (viewer_context.h).
GtkWidget* MakeControlView(const EngineApi& api, WebKitSettings* settings, DWORD nMemoryLimitMiB);

// Called once, on the main loop, when the first page of the process's first control has finished
// loading (whichever view showed it).
void SetFirstPageFinishedHook(void (*pfnHook)());
