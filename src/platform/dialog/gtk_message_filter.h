// Registered messages from other processes reach the dialog as ClientMessages on its window;
// the filter hands them to the owner's message map and sends the result back.
#pragma once

class GtkDialogPeer;

// On the peer's realised window, until removed (before the window goes).
void InstallRegisteredMessageFilter(GtkDialogPeer& peer);
void RemoveRegisteredMessageFilter(GtkDialogPeer& peer);
