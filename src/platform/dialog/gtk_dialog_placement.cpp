// The dialog's frame and place: the frame's extents, the outer rectangle the program asks for,
// the show, size and rest messages, and the correction for a frame known only after the map.
#include "platform/dialog/gtk_dialog_peer.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>

#include "platform/debug_log.h"

namespace {
// How long the window must keep still after a move or resize before WM_EXITSIZEMOVE.
constexpr guint kRestMilliseconds = 250;

// The client's size inside the outer rectangle bounds with the frame ext. X has no empty windows:
// a size of zero or less becomes one pixel.
std::pair<int, int> ClientOf(const RECT& bounds, const FrameExtents& ext) {
  return {std::max(1, bounds.right - bounds.left - ext.left - ext.right),
          std::max(1, bounds.bottom - bounds.top - ext.top - ext.bottom)};
}

void OnMap(GtkWidget*, gpointer data) {
  static_cast<GtkDialogPeer*>(data)->OnShown(true);
}

void OnUnmap(GtkWidget*, gpointer data) {
  static_cast<GtkDialogPeer*>(data)->OnShown(false);
}

gboolean OnMapEvent(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkDialogPeer*>(data)->OnMappedByServer();
  return FALSE;
}

gboolean OnPropertyNotify(GtkWidget*, GdkEventProperty* pEvent, gpointer data) {
  if (pEvent->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) {
    static_cast<GtkDialogPeer*>(data)->OnFrameExtentsChanged();
  }
  return FALSE;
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

gboolean OnRestTimer(gpointer data) {
  static_cast<GtkDialogPeer*>(data)->OnRest();
  return G_SOURCE_REMOVE;
}
}  // namespace

void GtkDialogPeer::ConnectPlacementSignals() {
  g_signal_connect(m_pWindow, "map", G_CALLBACK(OnMap), this);
  g_signal_connect(m_pWindow, "map-event", G_CALLBACK(OnMapEvent), this);
  g_signal_connect(m_pWindow, "property-notify-event", G_CALLBACK(OnPropertyNotify), this);
  g_signal_connect(m_pWindow, "unmap", G_CALLBACK(OnUnmap), this);
  g_signal_connect(m_pWindow, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(m_pWindow, "window-state-event", G_CALLBACK(OnWindowState), this);
  g_signal_connect(m_pFixed, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
}

int GtkDialogPeer::Scale() const {
  GdkWindow* pGdkWindow = gtk_widget_get_window(m_pWindow);
  return pGdkWindow != nullptr ? std::max(1, gdk_window_get_scale_factor(pGdkWindow)) : 1;
}

// The window manager gives the frame in device pixels; the window's geometry is in GTK's
// logical pixels.
FrameExtents GtkDialogPeer::Extents() const {
  if (m_bMappedByServer) {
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

RECT GtkDialogPeer::GetWindowRect() const {
  if (m_bMappedByServer) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gtk_widget_get_window(m_pWindow), &frame);
    return {frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
  }
  return m_bounds;
}

RECT GtkDialogPeer::GetClientRect() const {
  if (m_bMappedByServer) {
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

void GtkDialogPeer::SendSize(int cx, int cy) {
  m_bSizeDelivered = true;
  m_nLastCx = cx;
  m_nLastCy = cy;
  WPARAM nType = IsIconic() ? SIZE_MINIMIZED : IsZoomed() ? SIZE_MAXIMIZED : SIZE_RESTORED;
  m_owner.SendToHandlers(WM_SIZE, nType, MAKELPARAM(static_cast<WORD>(cx), static_cast<WORD>(cy)));
}

void GtkDialogPeer::OnShown(bool bShown) {
  m_bShown = bShown;
  if (!bShown) m_bMappedByServer = false;
  // The window's map request goes out before the handlers run: the first show starts the page,
  // which keeps this thread busy for tens of milliseconds while the window manager could
  // already be putting the window on the screen.
  if (bShown) gdk_display_flush(gtk_widget_get_display(m_pWindow));
  m_owner.SendToHandlers(WM_SHOWWINDOW, bShown ? TRUE : FALSE, 0);
}

void GtkDialogPeer::OnMappedByServer() {
  if (!m_bMappedByServer) LogStartStep("window mapped");
  m_bMappedByServer = true;
  OnFrameExtentsChanged();
}

// Some window managers (fluxbox) do not answer _NET_REQUEST_FRAME_EXTENTS and set the frame only
// once they manage the window: the client was then sized for another frame. It is sized and
// placed again, once, so that the outer rectangle is the one the program asked for.
void GtkDialogPeer::OnFrameExtentsChanged() {
  if (!m_bMappedByServer || m_bLateFrameCorrected) return;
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
  // Another client may destroy the window while the request is on its way (the correction comes
  // as the window manager frames it): X's refusal of it is then expected.
  const auto [cx, cy] = ClientOf(m_bounds, m_appliedExtents);
  GdkDisplay* pDisplay = gtk_widget_get_display(m_pWindow);
  gdk_x11_display_error_trap_push(pDisplay);
  gdk_window_move_resize(gtk_widget_get_window(m_pWindow), m_bounds.left, m_bounds.top, cx, cy);
  gdk_x11_display_error_trap_pop_ignored(pDisplay);
}

void GtkDialogPeer::OnClientAllocated(int cx, int cy) {
  if (!m_bSizeDelivered || (cx == m_nLastCx && cy == m_nLastCy)) return;
  SendSize(cx, cy);
}

void GtkDialogPeer::OnConfigured() {
  if (!m_bMappedByServer) return;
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
