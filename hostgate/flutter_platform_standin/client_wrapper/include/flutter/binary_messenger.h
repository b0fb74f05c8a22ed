#ifndef FLUTTER_PLATFORM_STANDIN_BINARY_MESSENGER_H_
#define FLUTTER_PLATFORM_STANDIN_BINARY_MESSENGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace flutter {

// Sends the reply to one message; call it exactly once.
typedef std::function<void(const uint8_t* reply, size_t reply_size)>
    BinaryReply;

// Receives the messages of one channel.
typedef std::function<
    void(const uint8_t* message, size_t message_size, BinaryReply reply)>
    BinaryMessageHandler;

// The raw message transport between the application and the plugins.
class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;

  // Sets the handler of a channel, replacing any earlier one; a null handler
  // removes it.
  virtual void SetMessageHandler(const std::string& channel,
                                 BinaryMessageHandler handler) = 0;
};

}  // namespace flutter

#endif  // FLUTTER_PLATFORM_STANDIN_BINARY_MESSENGER_H_
