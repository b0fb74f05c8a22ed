#ifndef FLUTTER_PLATFORM_STANDIN_STANDARD_METHOD_CODEC_H_
#define FLUTTER_PLATFORM_STANDIN_STANDARD_METHOD_CODEC_H_

#include "encodable_value.h"
#include "method_codec.h"

namespace flutter {

// The standard method codec: a call is the method name (a string value)
// followed by the arguments value; a success answer is byte 0 and the value;
// an error answer is byte 1, the code, the message and the details.
class StandardMethodCodec : public MethodCodec<EncodableValue> {
 public:
  static const StandardMethodCodec& GetInstance();

 protected:
  StandardMethodCodec() = default;

  std::unique_ptr<MethodCall<EncodableValue>> DecodeMethodCallInternal(
      const uint8_t* message,
      size_t message_size) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeMethodCallInternal(
      const MethodCall<EncodableValue>& method_call) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeSuccessEnvelopeInternal(
      const EncodableValue* result) const override;
  std::unique_ptr<std::vector<uint8_t>> EncodeErrorEnvelopeInternal(
      const std::string& error_code,
      const std::string& error_message,
      const EncodableValue* error_details) const override;
  bool DecodeAndProcessResponseEnvelopeInternal(
      const uint8_t* response,
      size_t response_size,
      MethodResult<EncodableValue>* result) const override;
};

}  // namespace flutter

#endif  // FLUTTER_PLATFORM_STANDIN_STANDARD_METHOD_CODEC_H_
