// libFuzzer entry for the standard codec's decoders: no input may crash them,
// and whatever decodes must re-encode into a form that decodes back to the
// same bytes.

#include <flutter/encodable_value.h>
#include <flutter/method_result_functions.h>
#include <flutter/standard_message_codec.h>
#include <flutter/standard_method_codec.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void CheckCanonical(const flutter::EncodableValue& value) {
  const auto& codec = flutter::StandardMessageCodec::GetInstance();
  const std::unique_ptr<std::vector<uint8_t>> canonical = codec.EncodeMessage(value);
  if (canonical == nullptr) {
    std::abort();
  }
  const std::unique_ptr<flutter::EncodableValue> again = codec.DecodeMessage(*canonical);
  if (again == nullptr || *codec.EncodeMessage(*again) != *canonical) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto value = flutter::StandardMessageCodec::GetInstance().DecodeMessage(data, size)) {
    CheckCanonical(*value);
  }
  if (auto call = flutter::StandardMethodCodec::GetInstance().DecodeMethodCall(data, size)) {
    CheckCanonical(*call->arguments());
  }
  flutter::MethodResultFunctions<flutter::EncodableValue> ignore(nullptr, nullptr, nullptr);
  flutter::StandardMethodCodec::GetInstance().DecodeAndProcessResponseEnvelope(data, size,
                                                                               &ignore);
  return 0;
}
