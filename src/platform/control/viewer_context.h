// The engine's context and web views of the viewer: the ready view made ahead of its page and a
// control's view of its own are made here, and a control's view made beside the ready view takes
// the ready view's context (ready_view.h), so that all of them share one context and its web
// process settings.
#pragma once

#include "platform/control/engine_library.h"
#include "platform/types.h"

#include <gtk/gtk.h>

// The context of every view of the process: no page cache between views (each page is shown
// once), and a bound of nMemoryLimitMiB (0: none) on the memory of its web processes. Made at the
// first call; later calls get it as the first one made it.
WebKitWebContext* ViewerContext(const EngineApi& api, DWORD nMemoryLimitMiB);

// A new web view of that context with these settings, floating as a new widget is.
GtkWidget* NewViewerView(const EngineApi& api, WebKitSettings* settings, DWORD nMemoryLimitMiB);
