// Registered messages from other processes reach the dialog as ClientMessages on its window;
// a GDK filter hands them to the owner's message map and sends the result back.
#include "platform/dialog/gtk_message_filter.h"

#include "platform/dialog/gtk_dialog_peer.h"

#include <gdk/gdkx.h>
#include "platform/x11/window_message.h"

namespace {
GdkFilterReturn FilterClientMessage(GdkXEvent* pXEvent, GdkEvent*, gpointer data) {
  auto* pEvent = static_cast<XEvent*>(pXEvent);
  if (pEvent->type != ClientMessage) return GDK_FILTER_CONTINUE;
  auto* pPeer = static_cast<GtkDialogPeer*>(data);
  Display* pDisplay = GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(pPeer->Window()));
  bool bAnswered = AnswerRegisteredMessage(
      pDisplay, *pEvent, [pPeer](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
        *pResult = pPeer->Owner().SendToHandlers(msg, wParam, lParam);
        return true;
      });
  return bAnswered ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}
}  // namespace

void InstallRegisteredMessageFilter(GtkDialogPeer& peer) {
  gdk_window_add_filter(gtk_widget_get_window(peer.Window()), FilterClientMessage, &peer);
}

void RemoveRegisteredMessageFilter(GtkDialogPeer& peer) {
  GdkWindow* pWindow = gtk_widget_get_window(peer.Window());
  if (pWindow != nullptr) gdk_window_remove_filter(pWindow, FilterClientMessage, &peer);
}
