#include "platform/dialog/gtk_dialog_peer.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>

#include "platform/debug_log.h"
#include "platform/x11/startup_id.h"

namespace {
// How long the window must keep still after a move or resize before WM_EXITSIZEMOVE.
constexpr guint kRestMilliseconds = 250;

inline LPARAM MakeLParam(int lo, int hi) {
  return static_cast<LPARAM>((static_cast<DWORD>(hi) & 0xFFFF) << 16 |
                             (static_cast<DWORD>(lo) & 0xFFFF));
}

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

// Signal handlers: each turns one GTK event into the owner's message.
gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkDialogPeer*>(data)->Owner().SendToHandlers(WM_CLOSE, 0, 0);
  return TRUE;  // the window stays until the dialog ends
}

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

// The client's size inside the outer rectangle bounds with the frame ext. X has no empty windows:
// a size of zero or less becomes one pixel.
std::pair<int, int> ClientOf(const RECT& bounds, const FrameExtents& ext) {
  return {std::max(1, bounds.right - bounds.left - ext.left - ext.right),
          std::max(1, bounds.bottom - bounds.top - ext.top - ext.bottom)};
}

void OnMap(GtkWidget*, gpointer data) {
  static_cast<GtkDialogPeer*>(data)->OnMapped(true);
}

gboolean OnMapEvent(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkDialogPeer*>(data)->OnMapNotify();
  return FALSE;
}

gboolean OnPropertyNotify(GtkWidget*, GdkEventProperty* pEvent, gpointer data) {
  if (pEvent->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) {
    static_cast<GtkDialogPeer*>(data)->OnFrameExtentsChanged();
  }
  return FALSE;
}

void OnUnmap(GtkWidget*, gpointer data) {
  static_cast<GtkDialogPeer*>(data)->OnMapped(false);
}

void OnSizeAllocate(GtkWidget*, GdkRectangle* pAllocation, gpointer data) {
  static_cast<GtkDialogPeer*>(data)->OnClientAllocated(pAllocation->width, pAllocation->height);
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  static_cast<GtkDialogPeer*>(data)->OnConfigured();
  return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* pEvent, gpointer data) {
  static_cast<GtkDialogPeer*>(data)->OnStateChanged(pEvent->new_window_state);
  return FALSE;
}

void OnActiveChanged(GObject* pObject, GParamSpec*, gpointer data) {
  BOOL bActive = gtk_window_is_active(GTK_WINDOW(pObject)) ? TRUE : FALSE;
  static_cast<GtkDialogPeer*>(data)->Owner().SendToHandlers(WM_ACTIVATE,
                                                            bActive ? WA_ACTIVE : WA_INACTIVE, 0);
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  static_cast<GtkDialogPeer*>(data)->OnDraw(cr);
  return FALSE;
}

void OnButtonClicked(GtkButton* pButton, gpointer data) {
  auto nID = static_cast<UINT>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(pButton), "tv-id")));
  auto hWnd = static_cast<HWND>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(pButton), "tv-hwnd")));
  static_cast<GtkDialogPeer*>(data)->Owner().SendToHandlers(
      WM_COMMAND, (static_cast<WPARAM>(BN_CLICKED) << 16) | nID, static_cast<LPARAM>(hWnd));
}

gboolean OnRestTimer(gpointer data) {
  static_cast<GtkDialogPeer*>(data)->OnRest();
  return G_SOURCE_REMOVE;
}
}  // namespace

// Defined next to the registered-message receiver (gtk_message_filter.cpp).
void InstallRegisteredMessageFilter(GtkDialogPeer& peer);
void RemoveRegisteredMessageFilter(GtkDialogPeer& peer);
// Defined in gtk_destroy_filter.cpp.
void InstallDestroyFilter(GtkDialogPeer& peer);
void RemoveDestroyFilter(GtkDialogPeer& peer);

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

  // The controls' rectangles follow the dialog font, as dialog units do: at the usual font the
  // fixed base units hold; a larger font (GDK_DPI_SCALE, Xft.dpi) widens and heightens every
  // control, and its place, by the most any label needs, so that no label is cut. The buttons
  // are measured in the window, where they have its screen's font settings.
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

  int cx = DialogUnitsToPixelsX(tmpl.cx);
  int cy = DialogUnitsToPixelsY(tmpl.cy);
  gtk_window_set_default_size(GTK_WINDOW(m_pWindow), cx, cy);

  g_signal_connect(m_pWindow, "delete-event", G_CALLBACK(::OnDeleteEvent), this);
  g_signal_connect(m_pWindow, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(m_pWindow, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(m_pWindow, "map", G_CALLBACK(OnMap), this);
  g_signal_connect(m_pWindow, "map-event", G_CALLBACK(OnMapEvent), this);
  g_signal_connect(m_pWindow, "property-notify-event", G_CALLBACK(OnPropertyNotify), this);
  g_signal_connect(m_pWindow, "unmap", G_CALLBACK(OnUnmap), this);
  g_signal_connect(m_pWindow, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(m_pWindow, "window-state-event", G_CALLBACK(OnWindowState), this);
  g_signal_connect(m_pWindow, "notify::is-active", G_CALLBACK(OnActiveChanged), this);
  g_signal_connect(m_pWindow, "draw", G_CALLBACK(::OnDraw), this);
  g_signal_connect(m_pFixed, "size-allocate", G_CALLBACK(OnSizeAllocate), this);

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

int GtkDialogPeer::Scale() const {
  GdkWindow* pGdkWindow = gtk_widget_get_window(m_pWindow);
  return pGdkWindow != nullptr ? std::max(1, gdk_window_get_scale_factor(pGdkWindow)) : 1;
}

// The window manager gives the frame in device pixels; the window's geometry is in GTK's
// logical pixels.
FrameExtents GtkDialogPeer::Extents() const {
  if (m_bMapped) {
    FrameExtents now;
    if (ReadFrameExtents(XDisplay(), m_hWnd, &now)) return InLogicalPixels(now, Scale());
  }
  if (!m_bExtentsKnown || m_dwExtentsStyle != m_dwStyle) {
    gdk_display_flush(gtk_widget_get_display(m_pWindow));
    m_extents = RequestFrameExtents(XDisplay(), m_hWnd);
    m_dwExtentsStyle = m_dwStyle;
    m_bExtentsKnown = true;
  }
  return InLogicalPixels(m_extents, Scale());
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

RECT GtkDialogPeer::GetWindowRect() const {
  if (m_bMapped) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gtk_widget_get_window(m_pWindow), &frame);
    return {frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
  }
  return m_bounds;
}

RECT GtkDialogPeer::GetClientRect() const {
  if (m_bMapped) {
    return {0, 0, gtk_widget_get_allocated_width(m_pFixed),
            gtk_widget_get_allocated_height(m_pFixed)};
  }
  FrameExtents ext = Extents();
  return {0, 0, std::max(0, m_bounds.right - m_bounds.left - ext.left - ext.right),
          std::max(0, m_bounds.bottom - m_bounds.top - ext.top - ext.bottom)};
}

void GtkDialogPeer::SetStyle(DWORD dwStyle) {
  m_dwStyle = dwStyle;
  GdkWindow* pGdkWindow = gtk_widget_get_window(m_pWindow);
  if (pGdkWindow == nullptr) return;
  int decor = 0;
  int functions = GDK_FUNC_MOVE;
  if ((dwStyle & WS_CAPTION) == WS_CAPTION) decor |= GDK_DECOR_BORDER | GDK_DECOR_TITLE;
  if (dwStyle & WS_SYSMENU) {
    decor |= GDK_DECOR_MENU;
    functions |= GDK_FUNC_CLOSE;
  }
  if (dwStyle & WS_THICKFRAME) {
    decor |= GDK_DECOR_BORDER | GDK_DECOR_RESIZEH;
    functions |= GDK_FUNC_RESIZE;
  }
  if (dwStyle & WS_MINIMIZEBOX) {
    decor |= GDK_DECOR_MINIMIZE;
    functions |= GDK_FUNC_MINIMIZE;
  }
  if (dwStyle & WS_MAXIMIZEBOX) {
    decor |= GDK_DECOR_MAXIMIZE;
    functions |= GDK_FUNC_MAXIMIZE;
  }
  gdk_window_set_decorations(pGdkWindow, static_cast<GdkWMDecoration>(decor));
  gdk_window_set_functions(pGdkWindow, static_cast<GdkWMFunction>(functions));
}

void GtkDialogPeer::SetBounds(int x, int y, int cx, int cy) {
  m_bounds = {x, y, x + cx, y + cy};
  if (m_bShown) ApplyBounds();
}

void GtkDialogPeer::ApplyBounds() {
  FrameExtents ext = Extents();
  m_appliedExtents = ext;
  const auto [cx, cy] = ClientOf(m_bounds, ext);
  // North-west gravity: the position is that of the frame's top-left corner.
  gtk_window_set_gravity(GTK_WINDOW(m_pWindow), GDK_GRAVITY_NORTH_WEST);
  // Placed and sized by the program, as a user would ask: the window manager keeps both.
  GdkGeometry geometry{};
  int hints = GDK_HINT_USER_POS | GDK_HINT_USER_SIZE;
  // Without a sizing frame and without a maximise box the size is also fixed in the size hints:
  // mutter and metacity ignore the frame's functions and keep the resize action otherwise.
  if (!(m_dwStyle & WS_THICKFRAME) && !(m_dwStyle & WS_MAXIMIZEBOX)) {
    geometry.min_width = geometry.max_width = cx;
    geometry.min_height = geometry.max_height = cy;
    hints |= GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(m_pWindow), nullptr, &geometry,
                                static_cast<GdkWindowHints>(hints));
  gtk_window_move(GTK_WINDOW(m_pWindow), m_bounds.left, m_bounds.top);
  gtk_window_resize(GTK_WINDOW(m_pWindow), cx, cy);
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

void GtkDialogPeer::SetIcon(const IconResource* pIcon, BOOL bBig) {
  GdkPixbuf*& pSlot = m_pIcons[bBig ? 1 : 0];
  if (pSlot != nullptr) g_object_unref(pSlot);
  pSlot = nullptr;
  if (pIcon != nullptr) {
    GdkPixbuf* pFull = IconPixbuf(*pIcon);
    int size = bBig ? pIcon->nWidth : 16;
    pSlot = size == pIcon->nWidth ? pFull
                                  : gdk_pixbuf_scale_simple(pFull, size, size, GDK_INTERP_BILINEAR);
    if (pSlot != pFull) g_object_unref(pFull);
  }
  GList* pList = nullptr;
  for (GdkPixbuf* p : m_pIcons) {
    if (p != nullptr) pList = g_list_append(pList, p);
  }
  gtk_window_set_icon_list(GTK_WINDOW(m_pWindow), pList);
  g_list_free(pList);
}

void GtkDialogPeer::Activate() {
  // Before the first map there is nothing to raise; the window manager activates the new
  // window when it maps it.
  if (m_bMapped) gtk_window_present(GTK_WINDOW(m_pWindow));
}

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

bool GtkDialogPeer::IsReturnedPageTab(const GdkEventKey* pEvent) {
  if (pEvent->keyval != GDK_KEY_Tab && pEvent->keyval != GDK_KEY_ISO_Left_Tab &&
      pEvent->keyval != GDK_KEY_KP_Tab) {
    return false;
  }
  GtkWidget* pFocus = gtk_window_get_focus(GTK_WINDOW(m_pWindow));
  bool bOnButton = std::any_of(m_children.begin(), m_children.end(),
                               [pFocus](const Child& child) { return child.pButton == pFocus; });
  if (pFocus != nullptr && !bOnButton) {
    // The page has it: remember it, for it may come back.
    m_nPageTabTime = pEvent->time;
    m_nPageTabKeycode = pEvent->hardware_keycode;
    m_bPageTabPending = true;
    return false;
  }
  // A Tab past the page's last link moves the focus out of the page, and the engine then hands
  // the same key back to the window as one the page did not use; moving on again from there
  // would skip the first button.
  const bool bReturned = m_bPageTabPending && pEvent->time == m_nPageTabTime &&
                         pEvent->hardware_keycode == m_nPageTabKeycode;
  m_bPageTabPending = false;
  return bReturned;
}

GtkWidget* GtkDialogPeer::InitialFocus() const {
  GtkWidget* pFocus = nullptr;
  GList* pItems = gtk_container_get_children(GTK_CONTAINER(m_pFixed));
  for (GList* p = pItems; p != nullptr && pFocus == nullptr; p = p->next) {
    auto* pWidget = static_cast<GtkWidget*>(p->data);
    bool bButton = std::any_of(m_children.begin(), m_children.end(),
                               [pWidget](const Child& child) { return child.pBox == pWidget; });
    if (!bButton && gtk_widget_get_can_focus(pWidget) && gtk_widget_get_visible(pWidget)) {
      pFocus = pWidget;
    }
  }
  g_list_free(pItems);
  return pFocus;
}

void GtkDialogPeer::EndModalLoop() {
  m_bEndAsked = true;
  if (m_pLoop != nullptr) g_main_loop_quit(m_pLoop);
}

void GtkDialogPeer::SendSize(int cx, int cy) {
  m_bSizeDelivered = true;
  m_nLastCx = cx;
  m_nLastCy = cy;
  WPARAM nType = IsIconic() ? SIZE_MINIMIZED : IsZoomed() ? SIZE_MAXIMIZED : SIZE_RESTORED;
  m_owner.SendToHandlers(WM_SIZE, nType, MakeLParam(cx, cy));
}

void GtkDialogPeer::OnMapped(bool bShown) {
  m_bShown = bShown;
  if (!bShown) m_bMapped = false;
  // The window's map request goes out before the handlers run: the first show starts the page,
  // which keeps this thread busy for tens of milliseconds while the window manager could
  // already be putting the window on the screen.
  if (bShown) gdk_display_flush(gtk_widget_get_display(m_pWindow));
  m_owner.SendToHandlers(WM_SHOWWINDOW, bShown ? TRUE : FALSE, 0);
}

void GtkDialogPeer::OnMapNotify() {
  if (!m_bMapped) LogStartStep("window mapped");
  m_bMapped = true;
  OnFrameExtentsChanged();
}

// Some window managers (fluxbox) do not answer _NET_REQUEST_FRAME_EXTENTS and set the frame only
// once they manage the window: the client was then sized for another frame. It is sized and
// placed again, once, so that the outer rectangle is the one the program asked for.
void GtkDialogPeer::OnFrameExtentsChanged() {
  if (!m_bMapped || m_bLateFrameCorrected) return;
  if (m_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) return;
  FrameExtents now;
  if (!ReadFrameExtents(XDisplay(), m_hWnd, &now)) return;
  now = InLogicalPixels(now, Scale());
  if (now == m_appliedExtents) return;
  m_bLateFrameCorrected = true;
  ApplyBounds();
  // Right after the map GTK is often still waiting for the window manager's answer to the
  // placement asked before it: it then holds a new size back for a later layout pass that may
  // never come, and the correction would be lost. The request goes to X at once; GTK takes the
  // size the window manager then reports as the window's own.
  const auto [cx, cy] = ClientOf(m_bounds, m_appliedExtents);
  gdk_window_move_resize(gtk_widget_get_window(m_pWindow), m_bounds.left, m_bounds.top, cx, cy);
}

void GtkDialogPeer::OnClientAllocated(int cx, int cy) {
  if (!m_bSizeDelivered || (cx == m_nLastCx && cy == m_nLastCy)) return;
  SendSize(cx, cy);
}

void GtkDialogPeer::OnConfigured() {
  if (!m_bMapped) return;
  if (m_nRestTimer != 0) g_source_remove(m_nRestTimer);
  m_nRestTimer = g_timeout_add(kRestMilliseconds, OnRestTimer, this);
}

void GtkDialogPeer::OnRest() {
  m_nRestTimer = 0;
  m_owner.SendToHandlers(WM_EXITSIZEMOVE, 0, 0);
}

void GtkDialogPeer::OnStateChanged(GdkWindowState state) {
  m_state = state;
}

void GtkDialogPeer::OnDestroyedOutside() {
  if (m_bGone) return;
  m_bGone = true;
  m_bMapped = false;
  // The refusals of what was asked of the window before this are taken by the destroy filter's
  // error handler now; whatever is asked of it from here until the peer goes fails harmlessly
  // in a trap (it ends in the destructor).
  GdkDisplay* pDisplay = gtk_widget_get_display(m_pWindow);
  gdk_display_sync(pDisplay);
  gdk_x11_display_error_trap_push(pDisplay);
  m_owner.SendToHandlers(WM_CLOSE, 0, 0);
  // A dialog that keeps its window on a close still has none left.
  EndModalLoop();
}

void GtkDialogPeer::OnDraw(cairo_t* cr) {
  m_pPaintContext = cr;
  m_owner.SendToHandlers(WM_PAINT, 0, 0);
  m_pPaintContext = nullptr;
}

void GtkDialogPeer::DrawIcon(void* hDC, int x, int y, const IconResource* pIcon) {
  auto* cr = static_cast<cairo_t*>(hDC);
  if (cr == nullptr || pIcon == nullptr) return;
  GdkPixbuf* pPixbuf = IconPixbuf(*pIcon);
  gdk_cairo_set_source_pixbuf(cr, pPixbuf, x, y);
  cairo_paint(cr);
  g_object_unref(pPixbuf);
}
