// The dialog's window destroyed by another client: the peer hears it (OnDestroyedOutside)
// before GDK does, and X's refusals of requests on the window that went are not fatal.
#pragma once

class GtkDialogPeer;

// On the peer's realised window, until removed (before the window goes).
void InstallDestroyFilter(GtkDialogPeer& peer);
void RemoveDestroyFilter(GtkDialogPeer& peer);
