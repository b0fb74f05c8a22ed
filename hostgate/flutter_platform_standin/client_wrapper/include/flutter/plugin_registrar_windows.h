#ifndef FLUTTER_PLATFORM_STANDIN_PLUGIN_REGISTRAR_WINDOWS_H_
#define FLUTTER_PLATFORM_STANDIN_PLUGIN_REGISTRAR_WINDOWS_H_

#include <flutter_windows.h>

#include "plugin_registrar.h"

namespace flutter {

// The registrar wrapper of the Windows embedding. The stand-in offers what
// plugins without a view need: the messenger and plugin ownership.
class PluginRegistrarWindows : public PluginRegistrar {
 public:
  explicit PluginRegistrarWindows(
      FlutterDesktopPluginRegistrarRef core_registrar)
      : PluginRegistrar(core_registrar) {}
};

}  // namespace flutter

#endif  // FLUTTER_PLATFORM_STANDIN_PLUGIN_REGISTRAR_WINDOWS_H_
