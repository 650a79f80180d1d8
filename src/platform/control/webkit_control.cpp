#include "platform/control/webkit_control.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>

#include "platform/control/engine_settings.h"
#include "platform/control/page_address.h"
#include "platform/debug_log.h"
#include "platform/process/process.h"

namespace {

WebKitWebView* AsView(GtkWidget* widget) {
  return reinterpret_cast<WebKitWebView*>(widget);
}

// Compositing costs a start about 110 ms and 50 MiB under Xvfb and on desktops without a GPU
// (docs/browser.md has the figures), and the pages this viewer shows do not need it.
constexpr WebKitHardwareAccelerationPolicy kAcceleration =
    WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;

// The engine's context of every view of the process: no page cache between views (each page is
// shown once), and the memory bound of the registry on its web processes. The engine acts only
// near the bound: it frees what it can from 80 % and ends the process at the bound, checked
// twice a second (a page that grows fast runs past it by what it grows in that time).
WebKitWebContext* ViewerContext(const EngineApi& api) {
  static WebKitWebContext* const context = [&api] {
    WebKitMemoryPressureSettings* memory = nullptr;
    if (const DWORD nLimit = WebProcessMemoryLimitSetting(); nLimit != 0) {
      memory = api.memory_pressure_settings_new();
      api.memory_pressure_settings_set_memory_limit(memory, nLimit);
      // In this order: each threshold must stay above the one below it.
      api.memory_pressure_settings_set_kill_threshold(memory, 1.0);
      api.memory_pressure_settings_set_strict_threshold(memory, 0.9);
      api.memory_pressure_settings_set_conservative_threshold(memory, 0.8);
      api.memory_pressure_settings_set_poll_interval(memory, 0.5);
    }
    auto* made = static_cast<WebKitWebContext*>(
        g_object_new(api.web_context_get_type(), "memory-pressure-settings", memory, nullptr));
    if (memory) api.memory_pressure_settings_free(memory);
    api.web_context_set_cache_model(made, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return made;
  }();
  return context;
}

// The control's own page in place of one whose web process failed twice in a short time.
std::string StoppedPageHtml(const std::string& uri) {
  gchar* escaped = g_markup_escape_text(uri.c_str(), -1);
  std::string href(escaped);
  g_free(escaped);
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>The page stopped</title>"
         "<style>body{margin:0;padding:32px;background:#f4f1ea;color:#333;font:16px sans-serif}"
         "a{color:#1a5fb4}</style></head><body><h1>The page stopped</h1>"
         "<p>The page stopped working twice in a short time, so the viewer no longer shows it.</p>"
         "<p><a id=\"again\" href=\"" +
         href + "\">Try again</a></p></body></html>";
}

}  // namespace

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
  m_view =
      static_cast<GtkWidget*>(g_object_new(m_api.web_view_get_type(), "web-context",
                                           ViewerContext(m_api), "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_ref_sink(m_view);

  g_signal_connect(m_view, "load-changed", G_CALLBACK(&WebKitControl::OnLoadChanged), this);
  g_signal_connect(m_view, "web-process-terminated",
                   G_CALLBACK(&WebKitControl::OnWebProcessTerminated), this);
  g_signal_connect(m_view, "notify::is-web-process-responsive",
                   G_CALLBACK(&WebKitControl::OnResponsiveNotify), this);
  g_signal_connect(m_view, "decide-policy", G_CALLBACK(&WebKitControl::OnDecidePolicy), this);
  m_pProbes = g_cancellable_new();
  m_nWatchTimer = g_timeout_add_seconds(1, &WebKitControl::OnWatchTick, this);
  g_signal_connect(m_view, "notify::title", G_CALLBACK(&WebKitControl::OnTitleNotify), this);
  g_signal_connect(m_view, "context-menu", G_CALLBACK(&WebKitControl::OnContextMenu), this);
  g_signal_connect(m_view, "destroy", G_CALLBACK(&WebKitControl::OnViewDestroyed), this);

  // The view's size is not asked of the container: its request would become the dialog's
  // smallest size, and the window could never again be made smaller than the page.
  g_object_add_weak_pointer(G_OBJECT(m_container), reinterpret_cast<gpointer*>(&m_container));
  g_signal_connect_after(m_container, "size-allocate",
                         G_CALLBACK(&WebKitControl::OnContainerAllocated), this);

  const RECT& r = request.rect;
  if (GTK_IS_FIXED(m_container)) {
    gtk_fixed_put(GTK_FIXED(m_container), m_view, r.left, r.top);
  } else {
    gtk_layout_put(GTK_LAYOUT(m_container), m_view, r.left, r.top);
  }
  SetStyle(request.dwStyle);
  gtk_widget_realize(m_view);
  SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  LogStartStep("web view made");
}

WebKitControl::~WebKitControl() {
  if (!m_view) return;
  GtkWidget* view = m_view;
  Detach();
  EndWebProcess(view);
  gtk_widget_destroy(view);
  g_object_unref(view);
}

void WebKitControl::Detach() {
  StopWatch();
  g_signal_handlers_disconnect_by_data(m_view, this);
  if (m_container) {
    g_signal_handlers_disconnect_by_data(m_container, this);
    g_object_remove_weak_pointer(G_OBJECT(m_container), reinterpret_cast<gpointer*>(&m_container));
    m_container = nullptr;
  }
  m_view = nullptr;
}

void WebKitControl::OnViewDestroyed(GtkWidget* view, gpointer self) {
  auto* control = static_cast<WebKitControl*>(self);
  control->Detach();
  control->EndWebProcess(view);
  g_object_unref(view);
}

void WebKitControl::EndWebProcess(GtkWidget* view) {
  // A page busy in a script would otherwise run on for seconds after the viewer has gone, until
  // the engine's own watchdog notices that nothing is left to answer.
  m_api.web_view_terminate_web_process(AsView(view));
}

void WebKitControl::StopWatch() {
  if (m_nWatchTimer != 0) g_source_remove(m_nWatchTimer);
  m_nWatchTimer = 0;
  if (m_pProbes) {
    g_cancellable_cancel(m_pProbes);
    g_object_unref(m_pProbes);
    m_pProbes = nullptr;
  }
}

HWND WebKitControl::Handle() const {
  if (!m_view || !gtk_widget_get_realized(m_view)) return 0;
  // The view's own window stays a client-side one: WebKit draws nothing into a native one. Its
  // handle is the X window it is drawn in, that of its nearest native ancestor.
  GdkWindow* window = gtk_widget_get_window(m_view);
  while (window && !gdk_window_has_native(window)) window = gdk_window_get_parent(window);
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
  Show((dwStyle & WS_VISIBLE) ? SW_SHOW : SW_HIDE);
}

void WebKitControl::SetBounds(int x, int y, int cx, int cy) {
  cx = std::max(cx, 0);
  cy = std::max(cy, 0);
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
  m_recovery.OnPageAsked();
  m_api.web_view_load_uri(AsView(m_view), PageAddressToUri(address).c_str());
  m_bLoadPending = true;
  if (!m_bFirstLoadDone) LogStartStep("navigation asked");
}

void WebKitControl::Invoke(DISPID dispid, const std::vector<std::string>& args) {
  if (!m_view) throw CException("The control's window has gone.");
  WebKitWebView* view = AsView(m_view);
  switch (dispid) {
    case DISPID_NAVIGATE:
      Load(args.empty() ? std::string() : args[0]);
      return;
    case DISPID_GOBACK:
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
      Load(StartPageSetting());
      return;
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
  if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
    control->m_bLoadPending = false;
  }
  if (event == WEBKIT_LOAD_FINISHED) control->m_recovery.OnLoadFinished(g_get_monotonic_time());
  if (!control->m_bFirstLoadDone) {
    static const char* const kSteps[] = {"load started", "load redirected", "load committed",
                                         "load finished"};
    if (event >= WEBKIT_LOAD_STARTED && event <= WEBKIT_LOAD_FINISHED) LogStartStep(kSteps[event]);
    control->m_bFirstLoadDone = event == WEBKIT_LOAD_FINISHED;
  }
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
  control->m_events(DISPID_TITLECHANGE, {title ? std::string(title) : std::string()});
}

gboolean WebKitControl::OnContextMenu(GtkWidget*, WebKitContextMenu*, GdkEvent*,
                                      WebKitHitTestResult*, gpointer self) {
  auto* control = static_cast<WebKitControl*>(self);
  if (!control->m_openContextMenu) return FALSE;
  control->m_openContextMenu();
  return TRUE;
}

void WebKitControl::OnWebProcessTerminated(GtkWidget* view,
                                           WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  auto* control = static_cast<WebKitControl*>(self);
  const gint64 nHangSince = std::exchange(control->m_nHangSince, 0);
  const gint64 nFailedAt = nHangSince != 0 ? nHangSince : g_get_monotonic_time();
  const char* why = nHangSince != 0                                      ? "stopped answering"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "passed its memory bound"
                    : reason == WEBKIT_WEB_PROCESS_CRASHED               ? "ended"
                                                                         : "was ended";
  control->m_nProbeSentAt = 0;
  control->m_nUnresponsiveSince = 0;
  const gchar* current = control->m_api.web_view_get_uri(AsView(view));
  const std::string uri = current ? current : "";
  if (control->m_recovery.OnProcessEnded(nFailedAt) == WebProcessRecovery::Action::kReload) {
    g_debug("control: the web process of %s %s; loading the page again", uri.c_str(), why);
    control->m_api.web_view_reload(AsView(view));
    return;
  }
  g_warning(
      "control: the web process of %s %s again soon after the page was loaded again; "
      "showing that the page stopped",
      uri.c_str(), why);
  control->ShowStoppedPage(uri);
}

void WebKitControl::ShowStoppedPage(const std::string& uri) {
  // In place of the page that stopped, which stays its address in the history.
  m_api.web_view_load_alternate_html(AsView(m_view), StoppedPageHtml(uri).c_str(), uri.c_str(),
                                     uri.c_str());
}

void WebKitControl::OnResponsiveNotify(GObject* view, GParamSpec*, gpointer self) {
  auto* control = static_cast<WebKitControl*>(self);
  const bool bResponsive =
      control->m_api.web_view_get_is_web_process_responsive(reinterpret_cast<WebKitWebView*>(view));
  if (bResponsive) {
    control->m_nUnresponsiveSince = 0;
  } else if (control->m_nUnresponsiveSince == 0) {
    control->m_nUnresponsiveSince = g_get_monotonic_time();
  }
}

gboolean WebKitControl::OnWatchTick(gpointer self) {
  auto* control = static_cast<WebKitControl*>(self);
  const gint64 nNow = g_get_monotonic_time();
  gint64 nSince = control->m_nProbeSentAt;
  if (control->m_nUnresponsiveSince != 0 &&
      (nSince == 0 || control->m_nUnresponsiveSince < nSince)) {
    nSince = control->m_nUnresponsiveSince;
  }
  if (nSince != 0 && nNow - nSince >= kHangBound && control->m_nHangSince == 0) {
    g_debug("control: the web process has not answered for %.1f s; ending it",
            static_cast<double>(nNow - nSince) / 1e6);
    control->m_nHangSince = nSince;
    control->m_api.web_view_terminate_web_process(AsView(control->m_view));
  } else if (control->m_nProbeSentAt == 0) {
    // Any question that the web process itself must answer will do.
    control->m_nProbeSentAt = nNow;
    control->m_api.web_view_can_execute_editing_command(
        AsView(control->m_view), WEBKIT_EDITING_COMMAND_COPY, control->m_pProbes,
        &WebKitControl::OnProbeAnswered, self);
  }
  return G_SOURCE_CONTINUE;
}

void WebKitControl::OnProbeAnswered(GObject*, GAsyncResult* result, gpointer self) {
  // A question cancelled as the view went may be answered after the control has gone.
  if (g_cancellable_is_cancelled(g_task_get_cancellable(G_TASK(result)))) return;
  static_cast<WebKitControl*>(self)->m_nProbeSentAt = 0;
}

gboolean WebKitControl::OnDecidePolicy(GtkWidget*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  auto* control = static_cast<WebKitControl*>(self);
  const EngineApi& api = control->m_api;
  // The engine's own casts would call into a library that is not linked.
  auto* navigation = reinterpret_cast<WebKitNavigationPolicyDecision*>(decision);
  auto* response = reinterpret_cast<WebKitResponsePolicyDecision*>(decision);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // A link the user follows asks for a page anew, like Navigate.
      WebKitNavigationAction* action =
          api.navigation_policy_decision_get_navigation_action(navigation);
      if (api.navigation_action_is_user_gesture(action)) control->m_recovery.OnPageAsked();
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      // The viewer has one window: the user's browser opens the address. Windows a script opens
      // without a click stay blocked.
      WebKitNavigationAction* action =
          api.navigation_policy_decision_get_navigation_action(navigation);
      if (api.navigation_action_is_user_gesture(action)) {
        const gchar* uri = api.uri_request_get_uri(api.navigation_action_get_request(action));
        if (uri) OpenWithDesktopHandler(uri);
      }
      api.policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      if (api.response_policy_decision_is_mime_type_supported(response)) return FALSE;
      // A download, or a document no part of the engine shows: its desktop handler opens it.
      const gchar* uri =
          api.uri_request_get_uri(api.response_policy_decision_get_request(response));
      if (uri) OpenWithDesktopHandler(uri);
      api.policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}
