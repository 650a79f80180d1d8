// WebKitControl's answers to a web process that fails: one that ends is replaced, one that hangs
// is ended (webkit_control.h has the rules), and the control's own page when the page stopped.
#include "platform/control/webkit_control.h"

#include <utility>

#include "platform/debug_log.h"

namespace {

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
