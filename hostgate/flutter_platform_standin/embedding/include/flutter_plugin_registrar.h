#ifndef FLUTTER_PLATFORM_STANDIN_FLUTTER_PLUGIN_REGISTRAR_H_
#define FLUTTER_PLATFORM_STANDIN_FLUTTER_PLUGIN_REGISTRAR_H_

// The embedding's plugin registrar: one per registered plugin.

#include "flutter_export.h"
#include "flutter_messenger.h"

#if defined(__cplusplus)
extern "C" {
#endif

// Opaque handle of a plugin registrar.
typedef struct FlutterDesktopPluginRegistrar* FlutterDesktopPluginRegistrarRef;

// Called when the embedding destroys a registrar, before the handle goes away.
typedef void (*FlutterDesktopOnPluginRegistrarDestroyed)(
    FlutterDesktopPluginRegistrarRef);

// The messenger through which the registrar's plugin talks to the application.
FLUTTER_EXPORT FlutterDesktopMessengerRef
FlutterDesktopPluginRegistrarGetMessenger(
    FlutterDesktopPluginRegistrarRef registrar);

// Sets the function called when the registrar is destroyed.
FLUTTER_EXPORT void FlutterDesktopPluginRegistrarSetDestructionHandler(
    FlutterDesktopPluginRegistrarRef registrar,
    FlutterDesktopOnPluginRegistrarDestroyed callback);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // FLUTTER_PLATFORM_STANDIN_FLUTTER_PLUGIN_REGISTRAR_H_
