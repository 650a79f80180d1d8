#include "platform/control/control.h"

#include <glib.h>

#include <set>

#include "platform/control/engine_library.h"
#include "platform/control/engine_settings.h"
#include "platform/control/webkit_control.h"

namespace {

// Finds the class id's library in the registry, as a control container finds its server.
class WebKitControlFactory : public ControlFactory {
 public:
  std::unique_ptr<Control> Create(const ControlRequest& request) override {
    GtkWidget* container = WebKitControl::ContainerOf(request.pParent);
    if (!container) return nullptr;
    std::string library = ControlLibraryName(request.clsid);
    if (library.empty()) {
      WarnOnce(request.clsid, "no library is registered for it");
      return nullptr;
    }
    std::string error;
    const EngineLibrary* engine = OpenEngineLibrary(library, &error);
    if (!engine) {
      WarnOnce(request.clsid, "its library " + library + " could not be loaded: " + error);
      return nullptr;
    }
    return std::make_unique<WebKitControl>(*engine, container, request);
  }

 private:
  // The viewer asks again at each resize while it has no control; the reason is said once for
  // each class id.
  void WarnOnce(const std::string& clsid, const std::string& why) {
    if (!m_warned.insert(clsid).second) return;
    g_warning("control: the browser control %s is not available: %s", clsid.c_str(), why.c_str());
  }

  std::set<std::string> m_warned;
};

ControlFactory* g_pInstalledFactory = nullptr;

}  // namespace

ControlFactory& GetControlFactory() {
  static WebKitControlFactory webkit;
  return g_pInstalledFactory ? *g_pInstalledFactory : webkit;
}

void SetControlFactory(ControlFactory* pFactory) {
  g_pInstalledFactory = pFactory;
}
