// The system menu as a GTK popup: the window commands, enabled as the style and the window's
// state allow, and the items the program appended; a chosen one is sent to the owner as
// WM_SYSCOMMAND.
#include "platform/dialog/gtk_dialog_peer.h"

#include <gdk/gdkx.h>

namespace {
// "&About..." becomes "_About...": the letter behind "&" is the mnemonic, "&&" is a plain "&";
// a "\t" starts the shortcut text, shown at the right.
std::string MnemonicLabel(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\t') break;
    if (c == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ShortcutText(const std::string& text) {
  size_t tab = text.find('\t');
  return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

struct Choice {
  GtkDialogPeer* pPeer;
  UINT nID;
};

void OnItemActivated(GtkMenuItem*, gpointer data) {
  auto* pChoice = static_cast<Choice*>(data);
  pChoice->pPeer->Owner().SendToHandlers(WM_SYSCOMMAND, pChoice->nID, 0);
}

void FreeChoice(gpointer data, GClosure*) {
  delete static_cast<Choice*>(data);
}

void OnMenuDeactivate(GtkMenuShell* pMenu, gpointer) {
  // Freed once the chosen item (if any) has been activated.
  g_idle_add(
      [](gpointer p) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(p));
        g_object_unref(p);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(pMenu));
}

bool Enabled(UINT nID, DWORD dwStyle, const GtkDialogPeer& peer) {
  switch (nID) {
    case SC_RESTORE:
      return peer.IsIconic() || peer.IsZoomed();
    case SC_MINIMIZE:
      return (dwStyle & WS_MINIMIZEBOX) != 0 && !peer.IsIconic();
    case SC_MAXIMIZE:
      return (dwStyle & WS_MAXIMIZEBOX) != 0 && !peer.IsZoomed();
    default:
      return true;
  }
}

GtkWidget* BuildSystemMenu(const CMenu& menu, GtkDialogPeer& peer, DWORD dwStyle) {
  GtkWidget* pMenu = gtk_menu_new();
  for (const CMenu::Item& item : menu.Items()) {
    GtkWidget* pItem = nullptr;
    if (item.nFlags & MF_SEPARATOR) {
      pItem = gtk_separator_menu_item_new();
    } else {
      pItem = gtk_menu_item_new_with_mnemonic(MnemonicLabel(item.text).c_str());
      std::string shortcut = ShortcutText(item.text);
      GtkWidget* pLabel = gtk_bin_get_child(GTK_BIN(pItem));
      if (!shortcut.empty() && GTK_IS_ACCEL_LABEL(pLabel)) {
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(shortcut.c_str(), &key, &mods);
        if (key != 0) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(pLabel), key, mods);
      }
      gtk_widget_set_sensitive(pItem, Enabled(item.nID, dwStyle, peer) ? TRUE : FALSE);
      g_signal_connect_data(pItem, "activate", G_CALLBACK(OnItemActivated),
                            new Choice{&peer, item.nID}, FreeChoice, GConnectFlags(0));
    }
    gtk_widget_show(pItem);
    gtk_menu_shell_append(GTK_MENU_SHELL(pMenu), pItem);
  }
  g_signal_connect(pMenu, "deactivate", G_CALLBACK(OnMenuDeactivate), nullptr);
  return pMenu;
}
}  // namespace

void GtkDialogPeer::PopupSystemMenu(const CMenu& menu) {
  GtkWidget* pMenu = BuildSystemMenu(menu, *this, m_owner.GetStyle());
  gtk_menu_attach_to_widget(GTK_MENU(pMenu), m_pWindow, nullptr);
  GdkEvent* pEvent = gtk_get_current_event();
  if (pEvent != nullptr && pEvent->type == GDK_BUTTON_PRESS) {
    gtk_menu_popup_at_pointer(GTK_MENU(pMenu), pEvent);
  } else if (pEvent != nullptr && pEvent->type == GDK_KEY_PRESS) {
    // From the keyboard: at the window's top-left corner, as a frame's menu opens.
    gtk_menu_popup_at_widget(GTK_MENU(pMenu), m_pWindow, GDK_GRAVITY_NORTH_WEST,
                             GDK_GRAVITY_NORTH_WEST, pEvent);
  } else {
    // Asked for later (the page's context menu comes after its click): where the pointer is.
    // The menu's grab wants a triggering event; the click's stands in, with its time.
    GdkWindow* pGdkWindow = gtk_widget_get_window(m_pWindow);
    GdkDisplay* pDisplay = gtk_widget_get_display(m_pWindow);
    GdkDevice* pPointer = gdk_seat_get_pointer(gdk_display_get_default_seat(pDisplay));
    GdkRectangle at{0, 0, 1, 1};
    gdk_window_get_device_position(pGdkWindow, pPointer, &at.x, &at.y, nullptr);
    GdkEvent* pTrigger = gdk_event_new(GDK_BUTTON_PRESS);
    pTrigger->button.window = GDK_WINDOW(g_object_ref(pGdkWindow));
    pTrigger->button.send_event = TRUE;
    pTrigger->button.time = gdk_x11_display_get_user_time(pDisplay);
    pTrigger->button.x = at.x;
    pTrigger->button.y = at.y;
    pTrigger->button.button = GDK_BUTTON_SECONDARY;
    gdk_event_set_device(pTrigger, pPointer);
    gtk_menu_popup_at_rect(GTK_MENU(pMenu), pGdkWindow, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, pTrigger);
    gdk_event_free(pTrigger);
  }
  if (pEvent != nullptr) gdk_event_free(pEvent);
}
