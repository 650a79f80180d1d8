// A push button of a dialog template as a window: a GtkButton in an event box whose X window is
// its handle.
#pragma once

#include "platform/dialog/wnd.h"

#include <gtk/gtk.h>

#include <memory>

// The peer of one template control, held to rect (client coordinates).
std::unique_ptr<WindowPeer> MakeButtonPeer(GtkWidget* pBox, GtkWidget* pButton, HWND hWnd,
                                           RECT rect);
