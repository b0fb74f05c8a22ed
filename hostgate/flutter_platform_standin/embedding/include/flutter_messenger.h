#ifndef FLUTTER_PLATFORM_STANDIN_FLUTTER_MESSENGER_H_
#define FLUTTER_PLATFORM_STANDIN_FLUTTER_MESSENGER_H_

// The embedding's binary messenger: channel callbacks and responses to messages.

#include <stddef.h>
#include <stdint.h>

#include "flutter_export.h"

#if defined(__cplusplus)
extern "C" {
#endif

// Opaque handle of the messenger that carries platform channel messages.
typedef struct FlutterDesktopMessenger* FlutterDesktopMessengerRef;

// Opaque token that identifies the message a response belongs to.
typedef struct FlutterDesktopMessageResponseHandle
    FlutterDesktopMessageResponseHandle;

// A message delivered on a channel.
typedef struct {
  // Size of this structure, for versioning.
  size_t struct_size;
  // Name of the channel the message arrived on.
  const char* channel;
  // The message bytes (may be null when message_size is 0).
  const uint8_t* message;
  size_t message_size;
  // Pass this to FlutterDesktopMessengerSendResponse exactly once.
  const FlutterDesktopMessageResponseHandle* response_handle;
} FlutterDesktopMessage;

// Called for each message on a channel that has a callback.
typedef void (*FlutterDesktopMessageCallback)(
    FlutterDesktopMessengerRef /* messenger */,
    const FlutterDesktopMessage* /* message */,
    void* /* user data */);

// Called with the reply to a message sent with a reply handler.
typedef void (*FlutterDesktopBinaryReply)(const uint8_t* data,
                                          size_t data_size,
                                          void* user_data);

// Answers a delivered message. data may be null (with data_length 0): the
// empty reply, which the other side reads as "not implemented".
FLUTTER_EXPORT void FlutterDesktopMessengerSendResponse(
    FlutterDesktopMessengerRef messenger,
    const FlutterDesktopMessageResponseHandle* handle,
    const uint8_t* data,
    size_t data_length);

// Sets (or, with a null callback, removes) the callback for a channel. One
// callback per channel; a new one replaces the old.
FLUTTER_EXPORT void FlutterDesktopMessengerSetCallback(
    FlutterDesktopMessengerRef messenger,
    const char* channel,
    FlutterDesktopMessageCallback callback,
    void* user_data);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // FLUTTER_PLATFORM_STANDIN_FLUTTER_MESSENGER_H_
