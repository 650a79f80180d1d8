// throwing_viewer: the viewer program with a browser control that fails its first navigation.
//
//   throwing_viewer ARGS...     (the viewer's own arguments)
//
// It runs as build/tarnview does, on the real WebKitGTK control, but the control's first
// Navigate or GoHome throws the CException that the control raises for an error the engine
// reports; every later call goes to the engine.
#include <gtk/gtk.h>

#include "app/browser_app.h"
#include "config/raw_text.h"
#include "platform/control/control.h"
#include "platform/dialog/end_signals.h"
#include "platform/x11/display_loss.h"

namespace {
constexpr DISPID kNavigate = 104;
constexpr DISPID kGoHome = 102;

class FirstNavigationFails : public Control {
 public:
  explicit FirstNavigationFails(std::unique_ptr<Control> pEngine) : m_pEngine(std::move(pEngine)) {}

  void Invoke(DISPID dispid, const std::vector<std::string>& args) override {
    if (!m_bFailed && (dispid == kNavigate || dispid == kGoHome)) {
      m_bFailed = true;
      throw CException(dispid == kNavigate ? "Navigate failed in the engine."
                                           : "GoHome failed in the engine.");
    }
    m_pEngine->Invoke(dispid, args);
  }

  HWND Handle() const override { return m_pEngine->Handle(); }
  BOOL Show(int nCmdShow) override { return m_pEngine->Show(nCmdShow); }
  BOOL IsVisible() const override { return m_pEngine->IsVisible(); }
  BOOL IsIconic() const override { return m_pEngine->IsIconic(); }
  RECT GetWindowRect() const override { return m_pEngine->GetWindowRect(); }
  RECT GetClientRect() const override { return m_pEngine->GetClientRect(); }
  void SetStyle(DWORD dwStyle) override { m_pEngine->SetStyle(dwStyle); }
  void SetBounds(int x, int y, int cx, int cy) override { m_pEngine->SetBounds(x, y, cx, cy); }
  void SetTopMost(BOOL bTopMost) override { m_pEngine->SetTopMost(bTopMost); }
  void SetText(const std::string& text) override { m_pEngine->SetText(text); }
  std::string GetText() const override { return m_pEngine->GetText(); }
  void* NativeContainer() const override { return m_pEngine->NativeContainer(); }

 private:
  std::unique_ptr<Control> m_pEngine;
  bool m_bFailed = false;
};

class FailingFactory : public ControlFactory {
 public:
  explicit FailingFactory(ControlFactory& engine) : m_engine(engine) {}
  std::unique_ptr<Control> Create(const ControlRequest& request) override {
    std::unique_ptr<Control> pControl = m_engine.Create(request);
    if (!pControl) return nullptr;
    return std::make_unique<FirstNavigationFails>(std::move(pControl));
  }

 private:
  ControlFactory& m_engine;
};
}  // namespace

CBrowserApp theApp;

int main(int argc, char* argv[]) {
  theApp.SetCommandLine(BuildRawText(argc, argv));
  InstallEndSignals();
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  WatchDisplayConnection(&CBrowserApp::OnDisplayLost);
  static FailingFactory factory(GetControlFactory());
  SetControlFactory(&factory);
  theApp.InitInstance();
  return 0;
}
