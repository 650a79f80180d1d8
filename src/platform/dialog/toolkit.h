// The toolkit behind the dialogs: GTK 3 in the program, a recorder in the tests.
//
// CDialog::DoModal asks the toolkit in use for the window of its template. The window peer
// reports what happens to the window as messages to its owner (CWnd::SendToHandlers): WM_SIZE
// when the client area changes size, WM_SHOWWINDOW when it is mapped or unmapped,
// WM_EXITSIZEMOVE when a move or resize has come to rest, WM_CLOSE from the close box,
// WM_SYSCOMMAND from the system menu, WM_COMMAND with IDOK for Enter (while no control has the
// keyboard focus) and IDCANCEL for Escape,
// WM_COMMAND with a button's id when it is clicked, WM_ACTIVATE, WM_PAINT, and the registered
// messages other processes send.
#pragma once

#include <memory>
#include <string>

#include "platform/dialog/resources.h"
#include "platform/dialog/wnd.h"

class DialogWindowPeer : public WindowPeer {
 public:
  // The control nID of the template as a window, or nullptr when the template has none.
  virtual std::unique_ptr<WindowPeer> ChildPeer(UINT nID) = 0;
  // Delivers the first WM_SIZE (the client size at the window's place now), maps the window
  // and runs the modal loop until EndModalLoop.
  virtual void RunModalLoop() = 0;
  virtual void EndModalLoop() = 0;
  // While WM_PAINT is handled: the drawing surface of the client area, else nullptr.
  virtual void* BeginPaint() { return nullptr; }
  virtual void DrawIcon(void* /*hDC*/, int /*x*/, int /*y*/, const IconResource* /*pIcon*/) {}
};

// Each method's default is a toolkit without a display: no window can be made, a message box is
// closed at once. A test toolkit overrides what it records.
class DialogToolkit {
 public:
  virtual ~DialogToolkit() = default;
  // The realised, still hidden window of the template, its handle valid; nullptr when it
  // cannot be made.
  virtual std::unique_ptr<DialogWindowPeer> CreateDialogWindow(const DialogTemplate& /*tmpl*/,
                                                               CWnd& /*owner*/) {
    return nullptr;
  }
  // A modal message box with one OK button; returns IDOK once it is closed.
  virtual int MessageBox(const std::string& /*strText*/, const std::string& /*strCaption*/,
                         UINT /*nType*/) {
    return IDOK;
  }
  // Closes the message boxes now open, as their OK button does (the run is being ended).
  virtual void CloseMessageBoxes() {}
  // For a run that ends without showing a window (it handed over): completes the launcher's
  // start, as the first window's map does otherwise. Does nothing when there is nothing to
  // complete.
  virtual void CompleteStartup() {}
};

// The toolkit in use: GTK unless a test installed another.
DialogToolkit& CurrentDialogToolkit();
// Installs a toolkit (not owned); nullptr goes back to GTK.
void SetDialogToolkit(DialogToolkit* pToolkit);
// The GTK toolkit (gtk_toolkit.cpp).
DialogToolkit& GtkDialogToolkit();
