// WebKitControl's policy decisions: what the view itself does not show goes to the desktop.
#include "platform/control/webkit_control.h"

#include <utility>

#include "platform/debug_log.h"
#include "platform/process/process.h"

gboolean WebKitControl::OnDecidePolicy(GtkWidget*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  auto* control = static_cast<WebKitControl*>(self);
  const EngineApi& api = control->m_api;
  // The engine's own casts would call into a library that is not linked.
  auto* navigation = reinterpret_cast<WebKitNavigationPolicyDecision*>(decision);
  auto* response = reinterpret_cast<WebKitResponsePolicyDecision*>(decision);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          api.navigation_policy_decision_get_navigation_action(navigation);
      const bool bUser = api.navigation_action_is_user_gesture(action);
      // A link the user follows asks for a page anew, like Navigate.
      if (bUser) control->m_recovery.OnPageAsked();
      // Whether what this navigation brings may go to the desktop: the program's own load, the
      // user's click, Back, Forward, a reload, and the redirects of any of these; not a load a
      // page makes by itself (a script, a refresh, a frame).
      const WebKitNavigationType kind = api.navigation_action_get_navigation_type(action);
      const bool bRedirect = api.navigation_action_is_redirect(action);
      control->m_bLoadAsked = std::exchange(control->m_bProgramLoad, false) || bUser ||
                              kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD ||
                              kind == WEBKIT_NAVIGATION_TYPE_RELOAD ||
                              (bRedirect && control->m_bLoadAsked);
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
      // A download, or a document no part of the engine shows: its desktop handler opens it,
      // when the user or the program asked for it. One a page brings by itself is dropped, so a
      // page cannot start programs of the desktop unasked.
      const gchar* uri =
          api.uri_request_get_uri(api.response_policy_decision_get_request(response));
      if (uri && control->m_bLoadAsked) {
        OpenWithDesktopHandler(uri);
      } else if (uri) {
        g_debug("control: %s is not shown, and not handed on unasked", uri);
      }
      api.policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}
