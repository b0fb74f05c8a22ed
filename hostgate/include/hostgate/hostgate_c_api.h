#ifndef HOSTGATE_INCLUDE_HOSTGATE_HOSTGATE_C_API_H_
#define HOSTGATE_INCLUDE_HOSTGATE_HOSTGATE_C_API_H_

// The entry point of hostgate.dll, the Flutter Windows plugin that switches
// the system proxy. Call it once while the application registers its plugins.

#include <flutter_plugin_registrar.h>

// Only the plugin's own build exports the entry point; everything else
// imports it.
#if defined(_WIN32)
#if defined(FLUTTER_PLUGIN_IMPL)
#define HOSTGATE_PLUGIN_EXPORT __declspec(dllexport)
#else
#define HOSTGATE_PLUGIN_EXPORT __declspec(dllimport)
#endif
#else
#define HOSTGATE_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
extern "C" {
#endif

// Registers the plugin with the registrar: answers "StartProxy" and
// "StopProxy" on the method channel "proxy" from now on.
HOSTGATE_PLUGIN_EXPORT void HostgateCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // HOSTGATE_INCLUDE_HOSTGATE_HOSTGATE_C_API_H_
