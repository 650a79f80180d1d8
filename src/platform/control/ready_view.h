// The web view made ahead of its page. A spare viewer process (one started before anyone asks
// for a page) makes one view and loads a blank page into it, so that the engine's web process
// is up and ready; the control then adopts that view instead of making its own, and its first
// page skips the web process's start. A view's settings are the control's, set at adoption as
// they are set on a new view (the engine applies changed settings to its page).
#pragma once

#include "platform/control/engine_library.h"
#include "platform/types.h"

#include <gtk/gtk.h>

// Makes the ready view (no parent, not shown) and starts the blank page's load in it. Once. Its
// context bounds its web processes to nMemoryLimitMiB (viewer_context.h).
void MakeReadyView(const EngineLibrary& engine, DWORD nMemoryLimitMiB);

// Whether the ready view's blank page has finished loading: its web process is up.
bool ReadyViewLoaded();

// The view for a new control, floating as a new widget is: the ready view with these settings
// when there is one, else a new view made with them (viewer_context.h).
GtkWidget* AdoptReadyViewOrMake(const EngineApi& api, WebKitSettings* settings,
                                DWORD nMemoryLimitMiB);

// Called once, on the main loop, when the first page of the process's first control has finished
// loading (whichever view showed it).
void SetFirstPageFinishedHook(void (*pfnHook)());
