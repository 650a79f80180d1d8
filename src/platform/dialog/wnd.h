// CWnd: one window of this process, as the program's code sees it.
//
// A CWnd holds its X11 id (m_hWnd) and forwards every call to its WindowPeer: the toolkit object
// behind it (the dialog's GtkWindow, a GtkButton, the web engine's view) or, in tests, a recorder.
// Sizes and positions are outer rectangles in screen pixels for a top-level window, client
// coordinates of the parent for a child. A CWnd without a peer ignores every call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

class CMenu;
struct IconResource;

// Window commands of the system menu (WM_SYSCOMMAND), and the further show command they need.
inline constexpr UINT SC_MINIMIZE = 0xF020;
inline constexpr UINT SC_MAXIMIZE = 0xF030;
inline constexpr UINT SC_RESTORE = 0xF120;
inline constexpr int SW_MAXIMIZE = 3;
// WM_SIZE types, WM_ACTIVATE states and the button notification of WM_COMMAND.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;
inline constexpr UINT WA_INACTIVE = 0;
inline constexpr UINT WA_ACTIVE = 1;
inline constexpr UINT BN_CLICKED = 0;

// The toolkit side of one window. Each method's default is what a window without a peer does
// (no handle, never visible, empty rectangles and text, every change ignored), so a peer
// overrides only what its toolkit, or its test, does differently.
class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  virtual HWND Handle() const { return 0; }
  virtual BOOL Show(int /*nCmdShow*/) { return FALSE; }  // returns whether it was visible before
  virtual BOOL IsVisible() const { return FALSE; }
  virtual BOOL IsIconic() const { return FALSE; }
  virtual RECT GetWindowRect() const { return {}; }  // outer rectangle, screen coordinates
  virtual RECT GetClientRect() const { return {}; }  // (0, 0, width, height)
  // The frame follows WS_THICKFRAME and the boxes.
  virtual void SetStyle(DWORD /*dwStyle*/) {}
  virtual void SetBounds(int /*x*/, int /*y*/, int /*cx*/, int /*cy*/) {}
  virtual void SetTopMost(BOOL /*bTopMost*/) {}
  virtual void SetText(const std::string& /*text*/) {}
  virtual std::string GetText() const { return {}; }
  // The toolkit container that child windows (the browser control) are put into, or nullptr.
  virtual void* NativeContainer() const { return nullptr; }
  virtual BOOL IsZoomed() const { return FALSE; }
  // The window's icon for the frame and the task bar (ICON_BIG) or for small places.
  virtual void SetIcon(const IconResource* /*pIcon*/, BOOL /*bBig*/) {}
  // Raises the window and gives it the keyboard focus.
  virtual void Activate() {}
  // Pops up the menu at the pointer; a chosen item reaches the window as WM_SYSCOMMAND.
  virtual void PopupSystemMenu(const CMenu& /*menu*/) {}
};

using DISPID = LONG;
using VARTYPE = WORD;
inline constexpr WORD DISPATCH_METHOD = 1;
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr BYTE VTS_BSTR[] = {0x08, 0};      // one string argument: const char*
inline constexpr BYTE VTS_PVARIANT[] = {0x4C, 0};  // one VARIANT* argument
struct VARIANT;  // never dereferenced: the program passes null VARIANT pointers only

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = 0;

  HWND GetSafeHwnd() const { return m_hWnd; }
  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;
  void GetWindowRect(RECT* lpRect) const;
  void GetClientRect(RECT* lpRect) const;
  DWORD GetStyle() const { return m_dwStyle; }
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
  // pWndInsertAfter == &wndTopMost keeps the window above others; SWP_NOZORDER leaves it be.
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  void SetWindowText(const std::string& text);
  std::string GetWindowText() const;
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // The window's own system menu (the window commands, then what the program appended), or
  // nullptr for a window without WS_SYSMENU. bRevert TRUE drops what was appended.
  CMenu* GetSystemMenu(BOOL bRevert);
  // Opens the system menu at the pointer, as a right click on the button row and Alt+Space do;
  // the page's context menu calls it too.
  void OpenSystemMenu();
  BOOL IsZoomed() const;
  void SetActiveWindow();

  // Hosts the control registered for the class id ("{...}") as this window, a child of
  // pParentWnd: the registry names its library, which is loaded once. Non-zero on success.
  BOOL CreateControl(const char* pszClsid, const char* lpszWindowName, DWORD dwStyle,
                     const RECT& rect, CWnd* pParentWnd, UINT nID, void* pPersist = nullptr,
                     BOOL bStorage = FALSE, void* bstrLicKey = nullptr);
  // Calls the control's method dwDispID with the arguments that pbParamInfo describes
  // (VTS_BSTR: const char*, VTS_PVARIANT: VARIANT*). An error the control reports is thrown as a
  // CException; on a window without a control it does nothing.
  void InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                    const BYTE* pbParamInfo, ...);

  // The control with id nCtlID fired event dispid; args hold its string arguments. Returns
  // TRUE when the event sink map of this window handled it.
  virtual BOOL OnControlEvent(UINT nCtlID, DISPID dispid, const std::string* args, int nArgs);

  static const CWnd wndTopMost;

  // The runtime's side: the peer behind this window and the message being handled.
  void AttachPeer(std::unique_ptr<WindowPeer> pPeer);
  WindowPeer* GetPeer() const { return m_pPeer.get(); }
  // Dispatches one message through the window's message map; returns its result.
  LRESULT SendToHandlers(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  // The message map: the derived window's handlers for the message; returns TRUE when handled,
  // with the result in *pResult.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // The default processing of the message being handled (window commands of the system menu,
  // and nothing for the messages that need none).
  LRESULT Default();
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  DWORD m_dwStyle = 0;
  std::unique_ptr<WindowPeer> m_pPeer;

 private:
  struct CurrentMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };
  CurrentMessage m_current;
  std::unique_ptr<CMenu> m_pSystemMenu;
};

class CButton : public CWnd {};

// A menu: here only the dialog's system menu, whose items the runtime shows in its popup.
class CMenu {
 public:
  struct Item {
    UINT nFlags = 0;
    UINT nID = 0;
    std::string text;
  };
  // Adds an item (MF_STRING: an "&" marks the mnemonic, "\t" starts the shortcut text) or a
  // separator (MF_SEPARATOR) at the end.
  BOOL AppendMenu(UINT nFlags, UINT nIDNewItem = 0, const char* lpszNewItem = nullptr);
  const std::vector<Item>& Items() const { return m_items; }

 private:
  std::vector<Item> m_items;
};

// The error a control reports for an operation (Back with no history, ...).
class CException {
 public:
  explicit CException(std::string what) : m_what(std::move(what)) {}
  virtual ~CException() = default;
  const std::string& What() const { return m_what; }

 private:
  std::string m_what;
};
