/*
 * Records what the pane asks of its browser engine as lines of text and plays the engine's side.
 * Create logs each request together with the script setting found at that moment, then either
 * refuses or returns a control that writes its calls into the same log. The control holds a
 * reference to the engine, so the engine must outlive it. The event callback of the last control
 * made is kept, and Fire sends events through it.
 */
#include "fake_engine.h"

#include <sstream>

#include "platform/registry/registry.h"

namespace {

std::string Rect(int x, int y, int cx, int cy) {
  std::ostringstream s;
  s << x << "," << y << " " << cx << "x" << cy;
  return s.str();
}

// The script setting as the engine would find it at creation: its bytes, or "none".
std::string ScriptSetting() {
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER,
                    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0, KEY_READ,
                    &hKey) != ERROR_SUCCESS) {
    return "none";
  }
  BYTE data[16] = {};
  DWORD cb = sizeof data;
  // cb goes in as the buffer's size and comes back as the value's length. A value longer than 16
  // bytes fails here and reads as "none".
  LONG rc = RegQueryValueExA(hKey, "Security_RunScripts", nullptr, nullptr, data, &cb);
  RegCloseKey(hKey);
  if (rc != ERROR_SUCCESS) return "none";
  std::ostringstream s;
  // The bytes are written in decimal with spaces between them: 01 00 00 00 becomes "1 0 0 0".
  for (DWORD i = 0; i < cb; ++i) s << (i ? " " : "") << static_cast<int>(data[i]);
  return s.str();
}

class FakeControl : public Control {
 public:
  FakeControl(FakeEngine& engine, std::string name, HWND hWnd)
      : m_engine(engine), m_name(std::move(name)), m_hWnd(hWnd) {}
  HWND Handle() const override { return m_hWnd; }
  BOOL Show(int) override { return TRUE; }
  BOOL IsVisible() const override { return TRUE; }
  void SetBounds(int x, int y, int cx, int cy) override {
    m_engine.log.push_back(m_name + ".SetBounds(" + Rect(x, y, cx, cy) + ")");
  }

  void Invoke(DISPID dispid, const std::vector<std::string>& args) override {
    switch (dispid) {
      case 104:
        // A question mark shows a call without an argument, which an empty address, logged as
        // "Navigate()", must not be confused with.
        m_engine.log.push_back(m_name + ".Navigate(" + (args.empty() ? "?" : args[0]) + ")");
        return;
      case 100:
      case 101:
        if (m_engine.bNoHistory) {
          // Logged before the throw, so that a test can see the attempt even when the pane
          // swallows the error.
          m_engine.log.push_back(m_name + (dispid == 100 ? ".GoBack" : ".GoForward") + " refused");
          throw CException("no page to go to");
        }
        m_engine.log.push_back(m_name + (dispid == 100 ? ".GoBack" : ".GoForward"));
        return;
      case 102:
        m_engine.log.push_back(m_name + ".GoHome");
        return;
      case -550:
        m_engine.log.push_back(m_name + ".Refresh");
        return;
      default:
        m_engine.log.push_back(m_name + ".Invoke(" + std::to_string(dispid) + ")");
    }
  }

 private:
  FakeEngine& m_engine;
  std::string m_name;
  HWND m_hWnd;
};

}  // namespace

std::unique_ptr<Control> FakeEngine::Create(const ControlRequest& request) {
  std::string name = request.clsid == kVersion2 ? "v2" : request.clsid == kVersion1 ? "v1" : "?";
  const RECT& r = request.rect;
  std::ostringstream style;
  style << std::hex << request.dwStyle;
  // The entry is written before the refusal takes effect, so refused attempts and their order show
  // up too.
  log.push_back(name + ".Create(" + Rect(r.left, r.top, r.right - r.left, r.bottom - r.top) +
                " style " + style.str() + " scripts " + ScriptSetting() + ")" +
                (refused.count(request.clsid) ? " refused" : ""));
  if (refused.count(request.clsid)) return nullptr;
  // Reached only when a control is made; a refused request leaves the earlier callback in place.
  m_events = request.events;
  return std::make_unique<FakeControl>(*this, name, name == "v2" ? 0x5002 : 0x5001);
}

bool FakeEngine::Fire(DISPID dispid, const std::vector<std::string>& args) {
  if (!m_events) return false;
  m_events(dispid, args);
  return true;
}

std::vector<std::string> FakeEngine::Entries(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& e : log) {
    if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
  }
  return out;
}
