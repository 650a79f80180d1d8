// The dialog's keys, clicks and keyboard focus: Escape, Enter, Alt+Space and the right click
// that opens the system menu, the Tab the page hands back, the focus when first shown.
#include "platform/dialog/gtk_dialog_peer.h"

#include <algorithm>

#include "platform/x11/startup_id.h"

namespace {
// Runs before the window's own key handling. Escape and Alt+Space belong to the dialog
// wherever the focus is; every other key goes on to the widget with the focus (the page, or a
// button, which Enter and Space press), and Enter is the dialog's OK only when nothing has it.
gboolean OnKeyPress(GtkWidget* pWidget, GdkEventKey* pEvent, gpointer data) {
  auto* pPeer = static_cast<GtkDialogPeer*>(data);
  NoteUserAction(pEvent->time);
  if (pPeer->IsReturnedPageTab(pEvent)) return TRUE;
  guint mods = pEvent->state & gtk_accelerator_get_default_mod_mask();
  if (pEvent->keyval == GDK_KEY_space && mods == GDK_MOD1_MASK) {
    pPeer->Owner().OpenSystemMenu();
    return TRUE;
  }
  if (mods != 0) return FALSE;
  switch (pEvent->keyval) {
    case GDK_KEY_Escape:
      pPeer->Owner().SendToHandlers(WM_COMMAND, IDCANCEL, 0);
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      if (gtk_window_get_focus(GTK_WINDOW(pWidget)) != nullptr) return FALSE;
      pPeer->Owner().SendToHandlers(WM_COMMAND, IDOK, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* pEvent, gpointer data) {
  NoteUserAction(pEvent->time);
  // A right click that no control took (the button row, the free client area).
  if (pEvent->type == GDK_BUTTON_PRESS && pEvent->button == GDK_BUTTON_SECONDARY) {
    static_cast<GtkDialogPeer*>(data)->Owner().OpenSystemMenu();
    return TRUE;
  }
  return FALSE;
}
}  // namespace

void GtkDialogPeer::ConnectInputSignals() {
  g_signal_connect(m_pWindow, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(m_pWindow, "button-press-event", G_CALLBACK(OnButtonPress), this);
}

bool GtkDialogPeer::IsButton(const GtkWidget* pWidget) const {
  return std::any_of(m_children.begin(), m_children.end(), [pWidget](const Child& child) {
    return child.pButton == pWidget || child.pBox == pWidget;
  });
}

bool GtkDialogPeer::IsReturnedPageTab(const GdkEventKey* pEvent) {
  if (pEvent->keyval != GDK_KEY_Tab && pEvent->keyval != GDK_KEY_ISO_Left_Tab &&
      pEvent->keyval != GDK_KEY_KP_Tab) {
    return false;
  }
  GtkWidget* pFocus = gtk_window_get_focus(GTK_WINDOW(m_pWindow));
  if (pFocus != nullptr && !IsButton(pFocus)) {
    // The page has it: remember it, for it may come back.
    m_pageTab = {pEvent->time, pEvent->hardware_keycode, true};
    return false;
  }
  // A Tab past the page's last link moves the focus out of the page, and the engine then hands
  // the same key back to the window as one the page did not use; moving on again from there
  // would skip the first button.
  const bool bReturned = m_pageTab.bPending && pEvent->time == m_pageTab.nTime &&
                         pEvent->hardware_keycode == m_pageTab.nKeycode;
  m_pageTab.bPending = false;
  return bReturned;
}

GtkWidget* GtkDialogPeer::InitialFocus() const {
  GtkWidget* pFocus = nullptr;
  GList* pItems = gtk_container_get_children(GTK_CONTAINER(m_pFixed));
  for (GList* p = pItems; p != nullptr && pFocus == nullptr; p = p->next) {
    auto* pWidget = static_cast<GtkWidget*>(p->data);
    if (!IsButton(pWidget) && gtk_widget_get_can_focus(pWidget) &&
        gtk_widget_get_visible(pWidget)) {
      pFocus = pWidget;
    }
  }
  g_list_free(pItems);
  return pFocus;
}
