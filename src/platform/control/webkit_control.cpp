/*
 * Places a web view in a dialog's container, turns numbered method calls into engine calls, and
 * turns engine signals into the owner's events. The signal handlers get the control itself as
 * their data, so Detach cuts them before the view is let go, whether the control or the view goes
 * first. Geometry rests on m_bounds: SetBounds writes it, and AllocateView applies it again when
 * the view is shown or the container is laid out. Navigate and Home share Load, whose pending flag
 * OnLoadChanged clears and Refresh reads.
 */
#include "platform/control/webkit_control.h"

#include <gdk/gdkx.h>

#include <algorithm>

#include "platform/control/engine_settings.h"
#include "platform/control/page_address.h"
#include "platform/control/ready_view.h"
#include "platform/debug_log.h"

namespace {

// Compositing costs a start about 110 ms and 50 MiB under Xvfb and on desktops without a GPU
// (docs/browser.md has the figures), and the pages this viewer shows do not need it.
constexpr WebKitHardwareAccelerationPolicy kAcceleration =
    WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;

}  // namespace

// Other container types are refused because the constructor and SetBounds place the view by
// coordinates, and take a container that is no GtkFixed for a GtkLayout.
GtkWidget* WebKitControl::ContainerOf(const WindowPeer* pParent) {
  if (!pParent) return nullptr;
  auto* container = static_cast<GtkWidget*>(pParent->NativeContainer());
  if (!container || !(GTK_IS_FIXED(container) || GTK_IS_LAYOUT(container))) return nullptr;
  return container;
}

WebKitControl::WebKitControl(const EngineLibrary& engine, GtkWidget* container,
                             const ControlRequest& request)
    : m_api(engine.Api()),
      m_container(container),
      m_events(request.events),
      m_openContextMenu(request.openContextMenu),
      m_bounds{} {
  WebKitSettings* settings = m_api.settings_new();
  m_api.settings_set_enable_javascript(settings, RunScriptsSetting() ? TRUE : FALSE);
  m_api.settings_set_hardware_acceleration_policy(settings, kAcceleration);
  m_view = MakeControlView(m_api, settings, WebProcessMemoryLimitSetting());
  g_object_unref(settings);
  // This reference keeps the view alive outside the container's own; the destructor or
  // OnViewDestroyed drops it.
  g_object_ref_sink(m_view);

  g_signal_connect(m_view, "load-changed", G_CALLBACK(&WebKitControl::OnLoadChanged), this);
  g_signal_connect(m_view, "web-process-terminated",
                   G_CALLBACK(&WebKitControl::OnWebProcessTerminated), this);
  g_signal_connect(m_view, "notify::is-web-process-responsive",
                   G_CALLBACK(&WebKitControl::OnResponsiveNotify), this);
  g_signal_connect(m_view, "decide-policy", G_CALLBACK(&WebKitControl::OnDecidePolicy), this);
  // Goes with each probe, so that StopWatch can cancel a question still open when the view goes.
  m_pProbes = g_cancellable_new();
  m_nWatchTimer = g_timeout_add_seconds(1, &WebKitControl::OnWatchTick, this);
  g_signal_connect(m_view, "notify::title", G_CALLBACK(&WebKitControl::OnTitleNotify), this);
  g_signal_connect(m_view, "context-menu", G_CALLBACK(&WebKitControl::OnContextMenu), this);
  g_signal_connect(m_view, "destroy", G_CALLBACK(&WebKitControl::OnViewDestroyed), this);

  // The view's size is not asked of the container: its request would become the dialog's
  // smallest size, and the window could never again be made smaller than the page.
  g_object_add_weak_pointer(G_OBJECT(m_container), reinterpret_cast<gpointer*>(&m_container));
  // Runs after the container's own handler, which hands the view its smallest size; AllocateView
  // then puts m_bounds back.
  g_signal_connect_after(m_container, "size-allocate",
                         G_CALLBACK(&WebKitControl::OnContainerAllocated), this);

  const RECT& r = request.rect;
  if (GTK_IS_FIXED(m_container)) {
    gtk_fixed_put(GTK_FIXED(m_container), m_view, r.left, r.top);
  } else {
    gtk_layout_put(GTK_LAYOUT(m_container), m_view, r.left, r.top);
  }
  // m_bounds is still all zero here; SetBounds below brings the real size.
  SetStyle(request.dwStyle);
  // Has to follow the put, since a widget is realized inside its parent. Until then Handle would
  // return 0.
  gtk_widget_realize(m_view);
  SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  LogStartStep("web view made");
}

WebKitControl::~WebKitControl() {
  // The view was destroyed first, and OnViewDestroyed has already done this work.
  if (!m_view) return;
  GtkWidget* view = m_view;
  // Must come first. With the signals still connected, ending the process would reach
  // OnWebProcessTerminated and reload the page, and destroying the view would reach
  // OnViewDestroyed and drop the reference twice. Detach clears m_view, hence the local copy.
  Detach();
  EndWebProcess(view);
  gtk_widget_destroy(view);
  g_object_unref(view);
}

void WebKitControl::Detach() {
  StopWatch();
  g_signal_handlers_disconnect_by_data(m_view, this);
  // Already null when the container went first, through the weak pointer.
  if (m_container) {
    g_signal_handlers_disconnect_by_data(m_container, this);
    // Without this, GLib would write null into the field after the control has been freed.
    g_object_remove_weak_pointer(G_OBJECT(m_container), reinterpret_cast<gpointer*>(&m_container));
    m_container = nullptr;
  }
  m_view = nullptr;
}

void WebKitControl::OnViewDestroyed(GtkWidget* view, gpointer self) {
  auto* control = static_cast<WebKitControl*>(self);
  // Clears m_view, so the destructor later finds nothing to do; the view is used below through the
  // argument, and its reference is dropped last.
  control->Detach();
  control->EndWebProcess(view);
  g_object_unref(view);
}

HWND WebKitControl::Handle() const {
  if (!m_view || !gtk_widget_get_realized(m_view)) return 0;
  // The view's own window stays a client-side one: WebKit draws nothing into a native one. Its
  // handle is the X window it is drawn in, that of its nearest native ancestor.
  GdkWindow* window = gtk_widget_get_window(m_view);
  while (window && !gdk_window_has_native(window)) window = gdk_window_get_parent(window);
  // A display that is not X11 has no such handle, so the answer is 0, as for a view not yet
  // realized.
  if (!window || !GDK_IS_X11_WINDOW(window)) return 0;
  return static_cast<HWND>(gdk_x11_window_get_xid(window));
}

BOOL WebKitControl::Show(int nCmdShow) {
  BOOL bWasVisible = IsVisible();
  if (!m_view) return bWasVisible;
  if (nCmdShow == SW_HIDE) {
    gtk_widget_hide(m_view);
  } else {
    gtk_widget_show(m_view);
    // AllocateView skips a hidden view, so bounds set while it was hidden take effect here.
    AllocateView();
  }
  return bWasVisible;
}

BOOL WebKitControl::IsVisible() const {
  return m_view && gtk_widget_get_visible(m_view) ? TRUE : FALSE;
}

RECT WebKitControl::GetWindowRect() const {
  // The container's place in its toplevel, then the toplevel's place on the screen.
  int x = m_bounds.left;
  int y = m_bounds.top;
  if (!m_container)
    return RECT{x, y, x + (m_bounds.right - m_bounds.left), y + (m_bounds.bottom - m_bounds.top)};
  GtkWidget* toplevel = gtk_widget_get_toplevel(m_container);
  if (toplevel != m_container) {
    gtk_widget_translate_coordinates(m_container, toplevel, x, y, &x, &y);
  }
  // A view at 10,20 in a container at 5,30 of a toplevel whose origin is 100,200 gives 115,250. A
  // toplevel not yet realized has no window and adds no offset.
  if (GdkWindow* window = gtk_widget_get_window(toplevel)) {
    int ox = 0;
    int oy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    x += ox;
    y += oy;
  }
  return RECT{x, y, x + (m_bounds.right - m_bounds.left), y + (m_bounds.bottom - m_bounds.top)};
}

RECT WebKitControl::GetClientRect() const {
  return RECT{0, 0, m_bounds.right - m_bounds.left, m_bounds.bottom - m_bounds.top};
}

void WebKitControl::SetStyle(DWORD dwStyle) {
  // WS_VISIBLE is the one style bit that counts here.
  Show((dwStyle & WS_VISIBLE) ? SW_SHOW : SW_HIDE);
}

void WebKitControl::SetBounds(int x, int y, int cx, int cy) {
  cx = std::max(cx, 0);
  cy = std::max(cy, 0);
  // Stored before the container check, so the rectangle getters answer with the new bounds even
  // after the container has gone.
  m_bounds = RECT{x, y, x + cx, y + cy};
  if (!m_container) return;
  if (GTK_IS_FIXED(m_container)) {
    gtk_fixed_move(GTK_FIXED(m_container), m_view, x, y);
  } else {
    gtk_layout_move(GTK_LAYOUT(m_container), m_view, x, y);
  }
  AllocateView();
}

void WebKitControl::AllocateView() {
  // Nothing is lost by leaving early: Show and the container's next size-allocate come back here
  // with the same m_bounds.
  if (!m_view || !m_container || !gtk_widget_get_visible(m_view) ||
      !gtk_widget_get_realized(m_container)) {
    return;
  }
  GtkRequisition minimum;
  gtk_widget_get_preferred_size(m_view, &minimum, nullptr);  // GTK wants it asked first
  GtkAllocation a{m_bounds.left, m_bounds.top, m_bounds.right - m_bounds.left,
                  m_bounds.bottom - m_bounds.top};
  if (!gtk_widget_get_has_window(m_container)) {
    // A window-less container places its children in its own window's coordinates.
    GtkAllocation parent;
    gtk_widget_get_allocation(m_container, &parent);
    // With bounds.left 10 and the container at x 8 in that window, the view goes to 18.
    a.x += parent.x;
    a.y += parent.y;
  }
  gtk_widget_size_allocate(m_view, &a);
}

void WebKitControl::OnContainerAllocated(GtkWidget*, GdkRectangle*, gpointer self) {
  static_cast<WebKitControl*>(self)->AllocateView();
}

void WebKitControl::Load(const std::string& address) {
  if (!m_view) return;
  // The new page gets a reload of its own, whatever happened to the page before it.
  m_recovery.OnPageAsked();
  m_bProgramLoad = true;
  m_api.web_view_load_uri(AsView(m_view), PageAddressToUri(address).c_str());
  // Set after the call, so a finish of the replaced page reported during it cannot clear the flag.
  m_bLoadPending = true;
  if (!m_bFirstLoadDone) LogStartStep("navigation asked");
}

void WebKitControl::Invoke(DISPID dispid, const std::vector<std::string>& args) {
  if (!m_view) throw CException("The control's window has gone.");
  WebKitWebView* view = AsView(m_view);
  switch (dispid) {
    case DISPID_NAVIGATE:
      // Navigate without an argument loads the empty address, which is "about:blank".
      Load(args.empty() ? std::string() : args[0]);
      return;
    case DISPID_GOBACK:
      // Asked before OnPageAsked, so a refused call leaves the recovery state as it was.
      if (!m_api.web_view_can_go_back(view)) throw CException("There is no earlier page.");
      m_recovery.OnPageAsked();
      m_api.web_view_go_back(view);
      return;
    case DISPID_GOFORWARD:
      if (!m_api.web_view_can_go_forward(view)) throw CException("There is no later page.");
      m_recovery.OnPageAsked();
      m_api.web_view_go_forward(view);
      return;
    case DISPID_GOHOME:
      // The setting passes through PageAddressToUri like an address given to Navigate, so a path
      // or a bare host works too.
      Load(StartPageSetting());
      return;
    // Does not call OnPageAsked: a page that fails soon after the control's own reload still
    // counts as a repeat.
    case DISPID_REFRESH:
      // The page being shown; while a page asked for is still on its way, that one, which is
      // being fetched anew already. Reloading then would bring back the page it replaces.
      if (!m_bLoadPending) m_api.web_view_reload(view);
      return;
    default:
      throw CException("The control has no method " + std::to_string(dispid) + ".");
  }
}

void WebKitControl::OnLoadChanged(GtkWidget*, WebKitLoadEvent event, gpointer self) {
  auto* control = static_cast<WebKitControl*>(self);
  // A load that fails before it commits goes straight to finished, so either event ends the wait.
  if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
    control->m_bLoadPending = false;
  }
  if (event == WEBKIT_LOAD_FINISHED) control->m_recovery.OnLoadFinished(g_get_monotonic_time());
  if (!control->m_bFirstLoadDone) {
    // In the order of WebKitLoadEvent, whose values 0 to 3 serve as the index.
    static const char* const kSteps[] = {"load started", "load redirected", "load committed",
                                         "load finished"};
    if (event >= WEBKIT_LOAD_STARTED && event <= WEBKIT_LOAD_FINISHED) LogStartStep(kSteps[event]);
    control->m_bFirstLoadDone = event == WEBKIT_LOAD_FINISHED;
  }
  // The owner is called last, so a handler that calls Invoke meets flags already up to date.
  if (!control->m_events) return;
  if (event == WEBKIT_LOAD_STARTED) {
    control->m_events(DISPID_DOWNLOADBEGIN, {});
  } else if (event == WEBKIT_LOAD_FINISHED) {
    control->m_events(DISPID_DOWNLOADCOMPLETE, {});  // after a failed load too
  }
}

void WebKitControl::OnTitleNotify(GObject*, GParamSpec*, gpointer self) {
  auto* control = static_cast<WebKitControl*>(self);
  if (!control->m_events) return;
  const gchar* title = control->m_api.web_view_get_title(AsView(control->m_view));
  // A page without a title is reported as an empty string.
  control->m_events(DISPID_TITLECHANGE, {title ? std::string(title) : std::string()});
}

gboolean WebKitControl::OnContextMenu(GtkWidget*, WebKitContextMenu*, GdkEvent*,
                                      WebKitHitTestResult*, gpointer self) {
  auto* control = static_cast<WebKitControl*>(self);
  // FALSE lets the engine open its own menu; TRUE below keeps it closed in favour of the owner's.
  if (!control->m_openContextMenu) return FALSE;
  control->m_openContextMenu();
  return TRUE;
}
