#ifndef FLUTTER_PLATFORM_STANDIN_BINARY_MESSENGER_IMPL_H_
#define FLUTTER_PLATFORM_STANDIN_BINARY_MESSENGER_IMPL_H_

#include <flutter_messenger.h>

#include <map>
#include <string>

#include "flutter/binary_messenger.h"

namespace flutter {

// The BinaryMessenger over the embedding's C messenger. It owns the handlers
// it installs and removes their C callbacks when it is destroyed, so the
// embedding never calls into a handler that is gone.
class BinaryMessengerImpl : public BinaryMessenger {
 public:
  explicit BinaryMessengerImpl(FlutterDesktopMessengerRef core_messenger);
  ~BinaryMessengerImpl() override;

  BinaryMessengerImpl(const BinaryMessengerImpl&) = delete;
  BinaryMessengerImpl& operator=(const BinaryMessengerImpl&) = delete;

  void SetMessageHandler(const std::string& channel,
                         BinaryMessageHandler handler) override;

 private:
  FlutterDesktopMessengerRef messenger_;
  // One handler per channel. Map nodes do not move, so the address of a
  // handler is the stable user data of its C callback.
  std::map<std::string, BinaryMessageHandler> handlers_;
};

}  // namespace flutter

#endif  // FLUTTER_PLATFORM_STANDIN_BINARY_MESSENGER_IMPL_H_
