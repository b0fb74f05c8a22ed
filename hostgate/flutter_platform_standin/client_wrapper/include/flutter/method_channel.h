#ifndef FLUTTER_PLATFORM_STANDIN_METHOD_CHANNEL_H_
#define FLUTTER_PLATFORM_STANDIN_METHOD_CHANNEL_H_

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "binary_messenger.h"
#include "engine_method_result.h"
#include "method_call.h"
#include "method_codec.h"
#include "method_result.h"

namespace flutter {

class EncodableValue;

// Handles one decoded method call; answers through `result`.
template <typename T>
using MethodCallHandler =
    std::function<void(const MethodCall<T>& call,
                       std::unique_ptr<MethodResult<T>> result)>;

// A named channel that carries method calls in the given codec. The channel
// object only installs handlers: once set, a handler stays with the messenger
// after the channel object is gone.
template <typename T = EncodableValue>
class MethodChannel {
 public:
  // The messenger and the codec must outlive every handler set through this
  // channel.
  MethodChannel(BinaryMessenger* messenger,
                const std::string& name,
                const MethodCodec<T>* codec)
      : messenger_(messenger), name_(name), codec_(codec) {}

  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  // Sets the channel's handler, replacing any earlier one; null removes it.
  void SetMethodCallHandler(MethodCallHandler<T> handler) const {
    if (!handler) {
      messenger_->SetMessageHandler(name_, nullptr);
      return;
    }
    BinaryMessageHandler binary_handler =
        [handler = std::move(handler), codec = codec_, channel_name = name_](
            const uint8_t* message, size_t message_size, BinaryReply reply) {
          auto result = std::make_unique<EngineMethodResult<T>>(
              std::move(reply), codec);
          std::unique_ptr<MethodCall<T>> method_call =
              codec->DecodeMethodCall(message, message_size);
          if (!method_call) {
            std::cerr << "Unable to construct method call from message on "
                         "channel "
                      << channel_name << std::endl;
            result->NotImplemented();
            return;
          }
          handler(*method_call, std::move(result));
        };
    messenger_->SetMessageHandler(name_, std::move(binary_handler));
  }

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const MethodCodec<T>* codec_;
};

}  // namespace flutter

#endif  // FLUTTER_PLATFORM_STANDIN_METHOD_CHANNEL_H_
