#include "platform/control/control.h"

#include <glib.h>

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
      g_debug("control %s: no library registered", request.clsid.c_str());
      return nullptr;
    }
    std::string error;
    const EngineLibrary* engine = OpenEngineLibrary(library, &error);
    if (!engine) {
      g_debug("control %s: %s", request.clsid.c_str(), error.c_str());
      return nullptr;
    }
    return std::make_unique<WebKitControl>(*engine, container, request);
  }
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
