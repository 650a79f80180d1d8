// A push button of a dialog template: a GtkButton in an event box whose X window is its handle.
#include "platform/dialog/gtk_button_peer.h"

namespace {
// Keeps bare widget pointers without taking a reference, so the widgets must outlive its use.
// Position and size are answered from m_rect, not asked of GTK. The box is what is shown, hidden
// and moved; the button carries the size and the label.
class GtkButtonPeer : public WindowPeer {
 public:
  GtkButtonPeer(GtkWidget* pBox, GtkWidget* pButton, HWND hWnd, RECT rect)
      : m_pBox(pBox), m_pButton(pButton), m_hWnd(hWnd), m_rect(rect) {}

  HWND Handle() const override { return m_hWnd; }
  BOOL Show(int nCmdShow) override {
    // Read before the change, since the caller gets the earlier state.
    BOOL bWasVisible = IsVisible();
    if (nCmdShow == SW_HIDE) {
      gtk_widget_hide(m_pBox);
    } else {
      gtk_widget_show(m_pBox);
    }
    return bWasVisible;
  }
  BOOL IsVisible() const override { return gtk_widget_get_visible(m_pBox) ? TRUE : FALSE; }
  // The rectangle the template gives it, which the button is held to.
  RECT GetWindowRect() const override { return m_rect; }
  RECT GetClientRect() const override {
    return {0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top};
  }
  void SetBounds(int x, int y, int cx, int cy) override {
    // SetBounds(10, 20, 75, 23) stores {10, 20, 85, 43}, from which GetClientRect gives {0, 0, 75,
    // 23}.
    m_rect = {x, y, x + cx, y + cy};
    GtkWidget* pFixed = gtk_widget_get_parent(m_pBox);
    if (pFixed != nullptr && GTK_IS_FIXED(pFixed)) gtk_fixed_move(GTK_FIXED(pFixed), m_pBox, x, y);
    // GTK reads -1 as the natural size, so the request is at least 1 by 1, while m_rect keeps the
    // size asked for.
    gtk_widget_set_size_request(m_pButton, cx > 0 ? cx : 1, cy > 0 ? cy : 1);
  }
  void SetText(const std::string& text) override {
    gtk_button_set_label(GTK_BUTTON(m_pButton), text.c_str());
  }
  std::string GetText() const override {
    const char* pLabel = gtk_button_get_label(GTK_BUTTON(m_pButton));
    return pLabel != nullptr ? pLabel : "";
  }

 private:
  GtkWidget* m_pBox;
  GtkWidget* m_pButton;
  HWND m_hWnd;
  RECT m_rect;
};
}  // namespace

std::unique_ptr<WindowPeer> MakeButtonPeer(GtkWidget* pBox, GtkWidget* pButton, HWND hWnd,
                                           RECT rect) {
  return std::make_unique<GtkButtonPeer>(pBox, pButton, hWnd, rect);
}
