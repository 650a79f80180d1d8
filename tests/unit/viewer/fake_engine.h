// An in-memory browser engine for the pane's tests: it makes controls for the class ids it is
// not told to refuse, writes every call into a log ("v2.Navigate(page.htm)", "v1.SetBounds(0,20
// 400x280)"), refuses GoBack and GoForward on request as the engine does without history, and
// lets the test fire the control's events.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/control/control.h"

class FakeEngine : public ControlFactory {
 public:
  static constexpr const char* kVersion1 = "{EAB22AC3-30C1-11CF-A7EB-0000C05BAE0B}";
  static constexpr const char* kVersion2 = "{8856F961-340A-11D0-A96B-00C04FD705A2}";

  std::vector<std::string> log;
  std::set<std::string> refused;  // class ids that cannot be made
  bool bNoHistory = false;        // GoBack and GoForward throw, as with no page to go to

  std::unique_ptr<Control> Create(const ControlRequest& request) override;

  // Fires an event of the last control made; false when none was made.
  bool Fire(DISPID dispid, const std::vector<std::string>& args = {});
  // Log entries that begin with prefix.
  std::vector<std::string> Entries(const std::string& prefix) const;

 private:
  ControlEvents m_events;
};
