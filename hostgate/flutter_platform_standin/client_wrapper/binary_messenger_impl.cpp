#include "binary_messenger_impl.h"

#include <utility>

namespace flutter {

namespace {

// The C callback of every channel handler: wraps the message's response handle
// in a BinaryReply and runs the handler.
void ForwardToHandler(FlutterDesktopMessengerRef messenger,
                      const FlutterDesktopMessage* message,
                      void* user_data) {
  // A copy, so the handler may replace or remove itself while it runs.
  const BinaryMessageHandler handler =
      *static_cast<const BinaryMessageHandler*>(user_data);
  const FlutterDesktopMessageResponseHandle* response_handle =
      message->response_handle;
  BinaryReply reply = [messenger, response_handle](const uint8_t* data,
                                                   size_t data_size) {
    FlutterDesktopMessengerSendResponse(messenger, response_handle, data,
                                        data_size);
  };
  handler(message->message, message->message_size, std::move(reply));
}

}  // namespace

BinaryMessengerImpl::BinaryMessengerImpl(
    FlutterDesktopMessengerRef core_messenger)
    : messenger_(core_messenger) {}

BinaryMessengerImpl::~BinaryMessengerImpl() {
  for (const auto& [channel, handler] : handlers_) {
    FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), nullptr,
                                       nullptr);
  }
}

void BinaryMessengerImpl::SetMessageHandler(const std::string& channel,
                                            BinaryMessageHandler handler) {
  if (!handler) {
    FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(), nullptr,
                                       nullptr);
    handlers_.erase(channel);
    return;
  }
  BinaryMessageHandler& stored = handlers_[channel];
  stored = std::move(handler);
  FlutterDesktopMessengerSetCallback(messenger_, channel.c_str(),
                                     ForwardToHandler, &stored);
}

}  // namespace flutter
