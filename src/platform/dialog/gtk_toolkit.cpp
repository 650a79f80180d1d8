// The GTK toolkit: dialog windows on the X11 display, message boxes, icons as pixbufs.
#include <algorithm>
#include <vector>

#include "platform/dialog/gtk_dialog_peer.h"

#include <gdk/gdkx.h>

namespace {
bool DisplayReady() {
  // GTK is initialised only while no default display exists, so a later call merely repeats the
  // X11 test. A display of another kind fails that test even though GTK itself started.
  if (gdk_display_get_default() == nullptr && !gtk_init_check(nullptr, nullptr)) return false;
  GdkDisplay* pDisplay = gdk_display_get_default();
  return pDisplay != nullptr && GDK_IS_X11_DISPLAY(pDisplay);
}

class GtkToolkit : public DialogToolkit {
 public:
  std::unique_ptr<DialogWindowPeer> CreateDialogWindow(const DialogTemplate& tmpl,
                                                       CWnd& owner) override {
    if (!DisplayReady()) return nullptr;
    auto pPeer = std::make_unique<GtkDialogPeer>(tmpl, owner);
    // A constructor cannot return failure, so the peer is asked afterwards; on nullptr the
    // unique_ptr destroys the unusable one.
    if (!pPeer->Valid()) return nullptr;
    return pPeer;
  }

  int MessageBox(const std::string& strText, const std::string& strCaption, UINT) override {
    if (!DisplayReady()) return IDOK;
    GtkWindow* pParent = nullptr;
    GList* pToplevels = gtk_window_list_toplevels();
    for (GList* p = pToplevels; p != nullptr; p = p->next) {
      // With no active toplevel the parent stays null and the box opens without one.
      if (gtk_window_is_active(GTK_WINDOW(p->data))) pParent = GTK_WINDOW(p->data);
    }
    g_list_free(pToplevels);
    // The text goes through "%s", so a percent sign in it is not read as a format.
    GtkWidget* pBox = gtk_message_dialog_new(pParent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_OK, "%s", strText.c_str());
    gtk_window_set_title(GTK_WINDOW(pBox), strCaption.c_str());
    // Listed before gtk_dialog_run, whose nested main loop can run CloseMessageBoxes or open a
    // further box while this one waits.
    m_openBoxes.push_back(pBox);
    gtk_dialog_run(GTK_DIALOG(pBox));
    // Taken off the list before the destroy, so CloseMessageBoxes cannot reach a dead widget.
    m_openBoxes.erase(std::find(m_openBoxes.begin(), m_openBoxes.end(), pBox));
    gtk_widget_destroy(pBox);
    return IDOK;
  }

  void CompleteStartup() override {
    GdkDisplay* pDisplay = gdk_display_get_default();
    if (pDisplay == nullptr || !GDK_IS_X11_DISPLAY(pDisplay)) return;
    // The id GDK took from DESKTOP_STARTUP_ID when it opened the display.
    const gchar* pszId = gdk_x11_display_get_startup_notification_id(pDisplay);
    if (pszId == nullptr || *pszId == '\0') return;
    gdk_notify_startup_complete_with_id(pszId);
    // The message must be on the wire before the process ends.
    gdk_display_flush(pDisplay);
  }

  void CloseMessageBoxes() override {
    // A response only makes the box's gtk_dialog_run quit; MessageBox erases its entry after that
    // run returns, so the list does not change during this loop.
    for (GtkWidget* pBox : m_openBoxes) gtk_dialog_response(GTK_DIALOG(pBox), GTK_RESPONSE_OK);
  }

 private:
  std::vector<GtkWidget*> m_openBoxes;  // innermost last
};
}  // namespace

DialogToolkit& GtkDialogToolkit() {
  static GtkToolkit toolkit;
  return toolkit;
}
