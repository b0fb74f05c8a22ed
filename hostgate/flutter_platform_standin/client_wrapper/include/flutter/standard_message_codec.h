#ifndef FLUTTER_PLATFORM_STANDIN_STANDARD_MESSAGE_CODEC_H_
#define FLUTTER_PLATFORM_STANDIN_STANDARD_MESSAGE_CODEC_H_

#include "encodable_value.h"
#include "message_codec.h"

namespace flutter {

// The standard message codec: one EncodableValue per message, in the
// standard binary format.
class StandardMessageCodec : public MessageCodec<EncodableValue> {
 public:
  static const StandardMessageCodec& GetInstance();

 protected:
  StandardMessageCodec() = default;

  std::unique_ptr<EncodableValue> DecodeMessageInternal(
      const uint8_t* binary_message,
      size_t message_size) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeMessageInternal(
      const EncodableValue& message) const override;
};

}  // namespace flutter

#endif  // FLUTTER_PLATFORM_STANDIN_STANDARD_MESSAGE_CODEC_H_
