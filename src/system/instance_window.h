// InstanceWindow: what the instance check needs of the viewer's window.
#pragma once

#include "platform/types.h"

class InstanceWindow {
 public:
  virtual ~InstanceWindow() = default;
  // The window's X11 id, published for later viewers with the same command line.
  virtual HWND GetSafeHwnd() const = 0;
  // Ends the modal run with that result.
  virtual void EndDialog(int nResult) = 0;
};
