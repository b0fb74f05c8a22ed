/*
 * Wraps the C registrar handle in the manager's PluginRegistrarWindows and registers the Hostgate
 * plugin on it.
 */
#include "hostgate/hostgate_c_api.h"

#include <flutter/plugin_registrar_windows.h>

#include "hostgate_plugin.h"

void HostgateCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  proxy::Hostgate::RegisterWithRegistrar(
      flutter::PluginRegistrarManager::GetInstance()
          ->GetRegistrar<flutter::PluginRegistrarWindows>(registrar));
}
