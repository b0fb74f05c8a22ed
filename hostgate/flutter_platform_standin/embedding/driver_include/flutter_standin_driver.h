#ifndef FLUTTER_PLATFORM_STANDIN_FLUTTER_STANDIN_DRIVER_H_
#define FLUTTER_PLATFORM_STANDIN_FLUTTER_STANDIN_DRIVER_H_

// Test-driver entries of the stand-in embedding. They play the engine's part:
// create a plugin registrar, deliver a message from the application's side on a
// channel and collect the reply, and destroy the registrar. The real embedding
// has no such functions; only tests call them.
//
// Like the real embedding, the stand-in is single-threaded: every entry, and
// every callback it makes, runs on the caller's thread.

#include <stddef.h>
#include <stdint.h>

#include "flutter_export.h"
#include "flutter_messenger.h"
#include "flutter_plugin_registrar.h"

#if defined(__cplusplus)
extern "C" {
#endif

// A new registrar with its own messenger. Destroy it with
// FlutterStandinDestroyRegistrar.
FLUTTER_EXPORT FlutterDesktopPluginRegistrarRef FlutterStandinCreateRegistrar(
    void);

// Delivers one message on `channel` of the registrar's messenger. Every
// response the receiver sends while the message is being delivered is counted;
// the first one is passed to `on_reply` (data may be null for the empty reply).
// Returns that count (1 for a receiver that answers once, as it must), or -1
// when the registrar is unknown or no callback is set for the channel.
FLUTTER_EXPORT int FlutterStandinDeliverMessage(
    FlutterDesktopPluginRegistrarRef registrar,
    const char* channel,
    const uint8_t* message,
    size_t message_size,
    FlutterDesktopBinaryReply on_reply,
    void* user_data);

// Runs the registrar's destruction handler, if one is set, then frees the
// registrar and its messenger. Returns the number of channel callbacks that were
// still set when the destruction handler had run (0 when the plugin side
// cleaned up after itself), or -1 for an unknown registrar.
FLUTTER_EXPORT int FlutterStandinDestroyRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // FLUTTER_PLATFORM_STANDIN_FLUTTER_STANDIN_DRIVER_H_
