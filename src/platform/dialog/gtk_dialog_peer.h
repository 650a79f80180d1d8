// The GTK side of a dialog: a GtkWindow with the window manager's frame, its template's
// controls in a GtkFixed over the client area.
//
// One class, its members defined by concern, a file each:
//   gtk_dialog_peer.cpp       building the window and its controls, showing it, the modal loop
//   gtk_dialog_placement.cpp  the frame's extents, the outer rectangle, size and rest messages
//   gtk_dialog_keys.cpp       keys, clicks and the keyboard focus
//   gtk_system_menu.cpp       the system menu's popup
//   gtk_dialog_paint.cpp      icons and painting
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dialog/frame_extents.h"
#include "platform/dialog/toolkit.h"

class GtkDialogPeer : public DialogWindowPeer {
 public:
  // Builds and realises the window of the template; Valid() tells whether that worked.
  GtkDialogPeer(const DialogTemplate& tmpl, CWnd& owner);
  ~GtkDialogPeer() override;
  bool Valid() const { return m_hWnd != 0; }

  HWND Handle() const override { return m_hWnd; }
  BOOL Show(int nCmdShow) override;
  BOOL IsVisible() const override;
  BOOL IsIconic() const override;
  BOOL IsZoomed() const override;
  RECT GetWindowRect() const override;
  RECT GetClientRect() const override;
  void SetStyle(DWORD dwStyle) override;
  void SetBounds(int x, int y, int cx, int cy) override;
  void SetTopMost(BOOL bTopMost) override;
  void SetText(const std::string& text) override;
  std::string GetText() const override;
  void* NativeContainer() const override { return m_pFixed; }
  void SetIcon(const IconResource* pIcon, BOOL bBig) override;
  void Activate() override;
  void PopupSystemMenu(const CMenu& menu) override;

  std::unique_ptr<WindowPeer> ChildPeer(UINT nID) override;
  void RunModalLoop() override;
  void EndModalLoop() override;
  void* BeginPaint() override { return m_pPaintContext; }
  void DrawIcon(void* hDC, int x, int y, const IconResource* pIcon) override;

  CWnd& Owner() { return m_owner; }
  GtkWidget* Window() const { return m_pWindow; }
  // Another client destroyed the window: the run ends as a close ends it.
  void OnDestroyedOutside();

  // What the window's GTK signals report, turned into the owner's messages.
  // Placement (gtk_dialog_placement.cpp).
  // GTK has shown or hidden the widget (its "map" and "unmap"): WM_SHOWWINDOW.
  void OnShown(bool bShown);
  // The X server has mapped the window (its MapNotify): its frame and place are real now.
  void OnMappedByServer();
  // _NET_FRAME_EXTENTS has changed (or the window was mapped).
  void OnFrameExtentsChanged();
  void OnClientAllocated(int cx, int cy);
  void OnConfigured();
  void OnRest();
  void OnStateChanged(GdkWindowState state);
  // Keys and focus (gtk_dialog_keys.cpp).
  // Whether a Tab key is the one the page already took and the engine handed back after it
  // moved the focus out of the page (it is then used up).
  bool IsReturnedPageTab(const GdkEventKey* pEvent);
  // Painting (gtk_dialog_paint.cpp).
  void OnDraw(cairo_t* cr);

 private:
  struct Child {
    UINT nID = 0;
    GtkWidget* pBox = nullptr;  // an event box with its own X window: the control's handle
    GtkWidget* pButton = nullptr;
    RECT rect;  // client coordinates
  };
  void BuildControls(const DialogTemplate& tmpl);
  // Each concern's file connects its own signals.
  void ConnectPlacementSignals();
  void ConnectInputSignals();
  void ConnectPaintSignals();

  // The frame in logical pixels: the real one once mapped, else the window manager's answer.
  FrameExtents Extents() const;
  int Scale() const;
  Display* XDisplay() const;
  void ApplyBounds();
  void SendSize(int cx, int cy);

  // The control that has the keyboard focus when the window is first shown: the first one that
  // takes it and is not a button of the template (the page), or none.
  GtkWidget* InitialFocus() const;
  bool IsButton(const GtkWidget* pWidget) const;

  CWnd& m_owner;
  GtkWidget* m_pWindow = nullptr;
  GtkWidget* m_pFixed = nullptr;
  std::vector<Child> m_children;
  HWND m_hWnd = 0;
  DWORD m_dwStyle = 0;
  bool m_bGone = false;      // destroyed by another client: X requests on it fail
  bool m_bEndAsked = false;  // EndModalLoop has been called
  GMainLoop* m_pLoop = nullptr;

  // Placement's state.
  RECT m_bounds;  // the outer rectangle asked for, frame included
  mutable FrameExtents m_extents;
  mutable DWORD m_dwExtentsStyle = 0;
  mutable bool m_bExtentsKnown = false;
  FrameExtents m_appliedExtents;       // the frame the last placement was computed for
  bool m_bLateFrameCorrected = false;  // the placement was redone for a frame known late
  bool m_bShown = false;               // GTK has mapped it (WM_SHOWWINDOW sent)
  bool m_bMappedByServer = false;      // the X server has mapped it
  bool m_bSizeDelivered = false;
  int m_nLastCx = -1;
  int m_nLastCy = -1;
  guint m_nRestTimer = 0;
  GdkWindowState m_state = static_cast<GdkWindowState>(0);

  // The last Tab the page took, which the engine may hand back.
  struct PageTab {
    guint32 nTime = 0;
    guint16 nKeycode = 0;
    bool bPending = false;
  } m_pageTab;

  // Painting's state.
  cairo_t* m_pPaintContext = nullptr;
  GdkPixbuf* m_pIcons[2] = {nullptr, nullptr};  // small, big
};
