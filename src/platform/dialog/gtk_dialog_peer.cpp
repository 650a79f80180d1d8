// Building the dialog's window and its controls, showing it, and the modal loop.
#include "platform/dialog/gtk_dialog_peer.h"

#include <gdk/gdkx.h>

#include <algorithm>

#include "platform/debug_log.h"
#include "platform/dialog/gtk_button_peer.h"
#include "platform/dialog/gtk_destroy_filter.h"
#include "platform/dialog/gtk_message_filter.h"

namespace {
const char kButtonCss[] =
    "button.tarnview-dialog-button { min-height: 0; min-width: 0; padding: 0 2px; }"
    "button.tarnview-dialog-button label { font-size: 8pt; }";

void ApplyButtonCss(GtkWidget* pButton) {
  static GtkCssProvider* s_pProvider = [] {
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, kButtonCss, -1, nullptr);
    return p;
  }();
  GtkStyleContext* pContext = gtk_widget_get_style_context(pButton);
  gtk_style_context_add_class(pContext, "tarnview-dialog-button");
  gtk_style_context_add_provider(pContext, GTK_STYLE_PROVIDER(s_pProvider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GtkWidget* pLabel = gtk_bin_get_child(GTK_BIN(pButton));
  if (pLabel != nullptr) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(pLabel),
                                   GTK_STYLE_PROVIDER(s_pProvider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkDialogPeer*>(data)->Owner().SendToHandlers(WM_CLOSE, 0, 0);
  return TRUE;  // the window stays until the dialog ends
}

void OnActiveChanged(GObject* pObject, GParamSpec*, gpointer data) {
  BOOL bActive = gtk_window_is_active(GTK_WINDOW(pObject)) ? TRUE : FALSE;
  static_cast<GtkDialogPeer*>(data)->Owner().SendToHandlers(WM_ACTIVATE,
                                                            bActive ? WA_ACTIVE : WA_INACTIVE, 0);
}

void OnButtonClicked(GtkButton* pButton, gpointer data) {
  auto nID = static_cast<UINT>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(pButton), "tv-id")));
  auto hWnd = static_cast<HWND>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(pButton), "tv-hwnd")));
  static_cast<GtkDialogPeer*>(data)->Owner().SendToHandlers(
      WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), BN_CLICKED), static_cast<LPARAM>(hWnd));
}
}  // namespace

GtkDialogPeer::GtkDialogPeer(const DialogTemplate& tmpl, CWnd& owner) : m_owner(owner) {
  m_pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(m_pWindow);
  gtk_window_set_title(GTK_WINDOW(m_pWindow), tmpl.strCaption.c_str());
  gtk_window_set_type_hint(GTK_WINDOW(m_pWindow), GDK_WINDOW_TYPE_HINT_NORMAL);
  // The frame follows the style through the window manager's hints; GTK's own size locking
  // would also take the maximise box away.
  gtk_window_set_resizable(GTK_WINDOW(m_pWindow), TRUE);

  m_pFixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(m_pWindow), m_pFixed);
  gtk_widget_show(m_pFixed);
  BuildControls(tmpl);

  int cx = DialogUnitsToPixelsX(tmpl.cx);
  int cy = DialogUnitsToPixelsY(tmpl.cy);
  gtk_window_set_default_size(GTK_WINDOW(m_pWindow), cx, cy);

  g_signal_connect(m_pWindow, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(m_pWindow, "notify::is-active", G_CALLBACK(OnActiveChanged), this);
  ConnectPlacementSignals();
  ConnectInputSignals();
  ConnectPaintSignals();

  gtk_widget_realize(m_pWindow);
  GdkWindow* pGdkWindow = gtk_widget_get_window(m_pWindow);
  if (pGdkWindow == nullptr || !GDK_IS_X11_WINDOW(pGdkWindow)) return;
  gdk_window_set_events(pGdkWindow, static_cast<GdkEventMask>(
                                        gdk_window_get_events(pGdkWindow) | GDK_BUTTON_PRESS_MASK |
                                        GDK_STRUCTURE_MASK | GDK_PROPERTY_CHANGE_MASK));
  for (Child& child : m_children) {
    gtk_widget_realize(child.pBox);
    GdkWindow* pBoxWindow = gtk_widget_get_window(child.pBox);
    if (pBoxWindow != nullptr) {
      gdk_window_ensure_native(pBoxWindow);
      auto hChild = static_cast<HWND>(gdk_x11_window_get_xid(pBoxWindow));
      g_object_set_data(G_OBJECT(child.pButton), "tv-hwnd", GUINT_TO_POINTER(hChild));
    }
  }

  m_hWnd = static_cast<HWND>(gdk_x11_window_get_xid(pGdkWindow));
  SetStyle(tmpl.dwStyle);
  int x = DialogUnitsToPixelsX(tmpl.x);
  int y = DialogUnitsToPixelsY(tmpl.y);
  FrameExtents ext = Extents();
  m_bounds = {x, y, x + cx + ext.left + ext.right, y + cy + ext.top + ext.bottom};
  InstallRegisteredMessageFilter(*this);
  InstallDestroyFilter(*this);
}

// The controls' rectangles follow the dialog font, as dialog units do: at the usual font the
// fixed base units hold; a larger font (GDK_DPI_SCALE, Xft.dpi) widens and heightens every
// control, and its place, by the most any label needs, so that no label is cut. The buttons
// are measured in the window, where they have its screen's font settings.
void GtkDialogPeer::BuildControls(const DialogTemplate& tmpl) {
  double grow_x = 1.0;
  double grow_y = 1.0;
  for (const DialogItemTemplate& item : tmpl.items) {
    Child child;
    child.nID = item.nID;
    child.pButton = gtk_button_new_with_label(item.strText.c_str());
    ApplyButtonCss(child.pButton);
    // A tab stop, as the template's buttons are: Tab and Shift+Tab reach it, Enter and Space
    // press it. A click leaves the focus where it was (on the page).
    gtk_widget_set_can_focus(child.pButton, TRUE);
    gtk_widget_set_focus_on_click(child.pButton, FALSE);
    g_object_set_data(G_OBJECT(child.pButton), "tv-id", GUINT_TO_POINTER(item.nID));
    g_signal_connect(child.pButton, "clicked", G_CALLBACK(OnButtonClicked), this);
    gtk_widget_show(child.pButton);
    child.pBox = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(child.pBox), TRUE);
    gtk_container_add(GTK_CONTAINER(child.pBox), child.pButton);
    gtk_fixed_put(GTK_FIXED(m_pFixed), child.pBox, 0, 0);
    int natural_w = 0;
    int natural_h = 0;
    gtk_widget_get_preferred_width(child.pButton, nullptr, &natural_w);
    gtk_widget_get_preferred_height(child.pButton, nullptr, &natural_h);
    const int cx = DialogUnitsToPixelsX(item.cx);
    const int cy = DialogUnitsToPixelsY(item.cy);
    if (cx > 0) grow_x = std::max(grow_x, static_cast<double>(natural_w) / cx);
    if (cy > 0) grow_y = std::max(grow_y, static_cast<double>(natural_h) / cy);
    if (item.dwStyle & WS_VISIBLE) gtk_widget_show(child.pBox);
    m_children.push_back(child);
  }
  auto scaled = [](int px, double grow) { return static_cast<int>(px * grow + 0.999); };
  for (size_t i = 0; i < m_children.size(); ++i) {
    const DialogItemTemplate& item = tmpl.items[i];
    Child& child = m_children[i];
    child.rect.left = scaled(DialogUnitsToPixelsX(item.x), grow_x);
    child.rect.top = scaled(DialogUnitsToPixelsY(item.y), grow_y);
    child.rect.right = child.rect.left + scaled(DialogUnitsToPixelsX(item.cx), grow_x);
    child.rect.bottom = child.rect.top + scaled(DialogUnitsToPixelsY(item.cy), grow_y);
    gtk_widget_set_size_request(child.pButton, child.rect.right - child.rect.left,
                                child.rect.bottom - child.rect.top);
    gtk_fixed_move(GTK_FIXED(m_pFixed), child.pBox, child.rect.left, child.rect.top);
  }
}

GtkDialogPeer::~GtkDialogPeer() {
  if (m_nRestTimer != 0) g_source_remove(m_nRestTimer);
  if (m_pLoop != nullptr) g_main_loop_unref(m_pLoop);
  for (GdkPixbuf* pIcon : m_pIcons) {
    if (pIcon != nullptr) g_object_unref(pIcon);
  }
  if (m_pWindow != nullptr) {
    RemoveDestroyFilter(*this);
    RemoveRegisteredMessageFilter(*this);
    g_signal_handlers_disconnect_by_data(m_pWindow, this);
    g_signal_handlers_disconnect_by_data(m_pFixed, this);
    for (Child& child : m_children) g_signal_handlers_disconnect_by_data(child.pButton, this);
    GdkDisplay* pDisplay = gtk_widget_get_display(m_pWindow);
    gtk_widget_destroy(m_pWindow);
    g_object_unref(m_pWindow);
    gdk_display_flush(pDisplay);
    // Windows another client destroyed cannot be destroyed again: X's refusals, caught since
    // they went, are expected.
    if (m_bGone) gdk_x11_display_error_trap_pop_ignored(pDisplay);
  }
}

Display* GtkDialogPeer::XDisplay() const {
  return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(m_pWindow));
}

BOOL GtkDialogPeer::Show(int nCmdShow) {
  BOOL bWasVisible = IsVisible();
  GtkWindow* pWindow = GTK_WINDOW(m_pWindow);
  switch (nCmdShow) {
    case SW_HIDE:
      gtk_widget_hide(m_pWindow);
      break;
    case SW_SHOW:
      gtk_widget_show(m_pWindow);
      break;
    case SW_MINIMIZE:
      gtk_window_iconify(pWindow);
      break;
    case SW_MAXIMIZE:
      gtk_window_maximize(pWindow);
      break;
    case SW_RESTORE:
      if (m_state & GDK_WINDOW_STATE_ICONIFIED) {
        gtk_window_deiconify(pWindow);
      } else {
        gtk_window_unmaximize(pWindow);
      }
      break;
    default:
      break;
  }
  return bWasVisible;
}

BOOL GtkDialogPeer::IsVisible() const {
  return gtk_widget_get_visible(m_pWindow) ? TRUE : FALSE;
}

BOOL GtkDialogPeer::IsIconic() const {
  return (m_state & GDK_WINDOW_STATE_ICONIFIED) ? TRUE : FALSE;
}

BOOL GtkDialogPeer::IsZoomed() const {
  return (m_state & GDK_WINDOW_STATE_MAXIMIZED) ? TRUE : FALSE;
}

void GtkDialogPeer::SetTopMost(BOOL bTopMost) {
  gtk_window_set_keep_above(GTK_WINDOW(m_pWindow), bTopMost ? TRUE : FALSE);
}

void GtkDialogPeer::SetText(const std::string& text) {
  gtk_window_set_title(GTK_WINDOW(m_pWindow), text.c_str());
}

std::string GtkDialogPeer::GetText() const {
  const char* pTitle = gtk_window_get_title(GTK_WINDOW(m_pWindow));
  return pTitle != nullptr ? pTitle : "";
}

void GtkDialogPeer::Activate() {
  // Before the first map there is nothing to raise; the window manager activates the new
  // window when it maps it.
  if (m_bMappedByServer) gtk_window_present(GTK_WINDOW(m_pWindow));
}

std::unique_ptr<WindowPeer> GtkDialogPeer::ChildPeer(UINT nID) {
  for (Child& child : m_children) {
    if (child.nID == nID) {
      auto hWnd = static_cast<HWND>(
          GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(child.pButton), "tv-hwnd")));
      return MakeButtonPeer(child.pBox, child.pButton, hWnd, child.rect);
    }
  }
  return nullptr;
}

void GtkDialogPeer::RunModalLoop() {
  LogStartStep("window built");
  ApplyBounds();
  RECT client = GetClientRect();
  SendSize(client.right, client.bottom);
  // Ended while the first WM_SIZE was handled (a message box's own loop ran the end): a loop
  // started now would not see it.
  if (m_bEndAsked) return;
  m_pLoop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* pFirstFocus = InitialFocus();
  gtk_widget_show(m_pWindow);
  // GTK gives a window shown without a focus its first tab stop, a button here; the page takes
  // the keys from the start instead, and without a page nothing has the focus until Tab moves
  // it (Enter is then the dialog's OK).
  gtk_window_set_focus(GTK_WINDOW(m_pWindow), pFirstFocus);
  if (m_pLoop != nullptr && !m_bEndAsked) g_main_loop_run(m_pLoop);
}

void GtkDialogPeer::EndModalLoop() {
  m_bEndAsked = true;
  if (m_pLoop != nullptr) g_main_loop_quit(m_pLoop);
}

void GtkDialogPeer::OnDestroyedOutside() {
  if (m_bGone) return;
  m_bGone = true;
  m_bMappedByServer = false;
  // The refusals of what was asked of the window before this are taken by the destroy filter's
  // error filter now; whatever is asked of it from here until the peer goes fails harmlessly
  // in a trap (it ends in the destructor).
  GdkDisplay* pDisplay = gtk_widget_get_display(m_pWindow);
  gdk_display_sync(pDisplay);
  gdk_x11_display_error_trap_push(pDisplay);
  m_owner.SendToHandlers(WM_CLOSE, 0, 0);
  // A dialog that keeps its window on a close still has none left.
  EndModalLoop();
}
