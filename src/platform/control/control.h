// The browser control as its window sees it, and the factory that makes one by class id.
//
// CWnd::CreateControl asks the process's ControlFactory for a control and attaches it as the
// window's peer; CWnd::InvokeHelper hands the method call to it; the control reports its events
// through the ControlEvents it was given, which end in the parent window's OnControlEvent.
//
// The real factory (control_factory.cpp) finds the library of the class id in the registry and
// makes a WebKitGTK view; tests install their own factory with SetControlFactory to run the
// program's code against an engine that records what was asked of it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog/wnd.h"

// Dispatch ids of the control's methods and events.
inline constexpr DISPID DISPID_GOBACK = 100;
inline constexpr DISPID DISPID_GOFORWARD = 101;
inline constexpr DISPID DISPID_GOHOME = 102;
inline constexpr DISPID DISPID_NAVIGATE = 104;
inline constexpr DISPID DISPID_REFRESH = -550;
inline constexpr DISPID DISPID_DOWNLOADCOMPLETE = 104;
inline constexpr DISPID DISPID_DOWNLOADBEGIN = 106;
inline constexpr DISPID DISPID_TITLECHANGE = 113;

// The control's window (a WindowPeer) and its methods.
class Control : public WindowPeer {
 public:
  // Runs the method dispid (DISPID_NAVIGATE, _GOBACK, _GOFORWARD, _GOHOME, _REFRESH) with its
  // string arguments (Navigate: the address). Throws CException for an error the
  // engine reports (Back or Forward without a page to go to, an unknown method).
  virtual void Invoke(DISPID dispid, const std::vector<std::string>& args) = 0;
};

// Delivers one event of the control: its dispatch id and its string arguments (DownloadBegin and
// DownloadComplete have none, TitleChange has the title).
using ControlEvents = std::function<void(DISPID dispid, const std::vector<std::string>& args)>;

// What a new control is given.
struct ControlRequest {
  std::string clsid;    // "{...}"
  WindowPeer* pParent;  // the parent window; its NativeContainer() takes the view
  DWORD dwStyle;        // WS_VISIBLE shows the control at once
  RECT rect;            // client coordinates of the parent
  ControlEvents events;
  // Opens the menu that stands in for the engine's own context menu; empty: the engine's.
  std::function<void()> openContextMenu;
};

class ControlFactory {
 public:
  virtual ~ControlFactory() = default;
  // The new control, or nullptr when the class id cannot be made (not registered, its library
  // does not load or lacks a function, no parent container).
  virtual std::unique_ptr<Control> Create(const ControlRequest& request) = 0;
};

// The factory of this process: the one installed, else the WebKitGTK one.
ControlFactory& GetControlFactory();
// Installs a factory (not owned) for this process; nullptr brings back the WebKitGTK one.
void SetControlFactory(ControlFactory* pFactory);
