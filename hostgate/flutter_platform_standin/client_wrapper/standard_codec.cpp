// The standard message and method codecs over the format of
// standard_codec_format.h.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "flutter/standard_message_codec.h"
#include "flutter/standard_method_codec.h"
#include "standard_codec_format.h"

namespace flutter {

namespace {

using standard_codec::MessageReader;
using standard_codec::MessageWriter;

// The first byte of every response envelope; DecodeAndProcessResponseEnvelopeInternal accepts only
// these two values and returns false for any other first byte.
constexpr uint8_t kSuccessEnvelope = 0;
constexpr uint8_t kErrorEnvelope = 1;

// Runs `write` on a fresh message; null when a size did not fit the format.
template <typename Write>
std::unique_ptr<std::vector<uint8_t>> Encode(Write&& write) {
  auto message = std::make_unique<std::vector<uint8_t>>();
  MessageWriter writer(*message);
  write(writer);
  if (!writer.ok()) {
    return nullptr;
  }
  return message;
}

// Lets an absent arguments, result or details pointer be written as the null value. The
// function-local static lives until program exit, so the returned reference never dangles.
const EncodableValue& ValueOrNull(const EncodableValue* value) {
  static const EncodableValue null_value;
  return value != nullptr ? *value : null_value;
}

}  // namespace

// One shared codec per process, made on the first call; C++ makes this initialization thread-safe.
const StandardMessageCodec& StandardMessageCodec::GetInstance() {
  static const StandardMessageCodec instance;
  return instance;
}

std::unique_ptr<EncodableValue> StandardMessageCodec::DecodeMessageInternal(
    const uint8_t* binary_message,
    size_t message_size) const {
  // The empty message carries no value.
  if (message_size == 0) {
    return std::make_unique<EncodableValue>();
  }
  MessageReader reader(binary_message, message_size);
  auto value = std::make_unique<EncodableValue>();
  // Bytes left after the one value make the message invalid, so a message holding two values
  // decodes to null rather than to its first value.
  if (!reader.ReadValue(*value) || !reader.AtEnd()) {
    return nullptr;
  }
  return value;
}

std::unique_ptr<std::vector<uint8_t>>
StandardMessageCodec::EncodeMessageInternal(const EncodableValue& message) const {
  return Encode([&](MessageWriter& writer) { writer.WriteValue(message); });
}

const StandardMethodCodec& StandardMethodCodec::GetInstance() {
  static const StandardMethodCodec instance;
  return instance;
}

std::unique_ptr<MethodCall<EncodableValue>>
StandardMethodCodec::DecodeMethodCallInternal(const uint8_t* message,
                                              size_t message_size) const {
  // A call is two values back to back. The first must be a string, so a call whose first value is
  // an integer yields null.
  MessageReader reader(message, message_size);
  EncodableValue name;
  if (!reader.ReadValue(name)) {
    return nullptr;
  }
  auto* method_name = std::get_if<std::string>(&name);
  if (method_name == nullptr) {
    return nullptr;
  }
  // The arguments object is always allocated, so a decoded call never has null arguments: a call
  // sent without arguments decodes to a null value.
  auto arguments = std::make_unique<EncodableValue>();
  if (!reader.ReadValue(*arguments) || !reader.AtEnd()) {
    return nullptr;
  }
  return std::make_unique<MethodCall<EncodableValue>>(std::move(*method_name),
                                                      std::move(arguments));
}

std::unique_ptr<std::vector<uint8_t>>
StandardMethodCodec::EncodeMethodCallInternal(
    const MethodCall<EncodableValue>& method_call) const {
  return Encode([&](MessageWriter& writer) {
    // Writes the same two-value layout that DecodeMethodCallInternal reads back.
    writer.WriteValue(EncodableValue(method_call.method_name()));
    writer.WriteValue(ValueOrNull(method_call.arguments()));
  });
}

std::unique_ptr<std::vector<uint8_t>>
StandardMethodCodec::EncodeSuccessEnvelopeInternal(
    const EncodableValue* result) const {
  return Encode([&](MessageWriter& writer) {
    writer.WriteByte(kSuccessEnvelope);
    // A null result pointer and a held null value produce identical bytes.
    writer.WriteValue(ValueOrNull(result));
  });
}

std::unique_ptr<std::vector<uint8_t>>
StandardMethodCodec::EncodeErrorEnvelopeInternal(
    const std::string& error_code,
    const std::string& error_message,
    const EncodableValue* error_details) const {
  return Encode([&](MessageWriter& writer) {
    writer.WriteByte(kErrorEnvelope);
    writer.WriteValue(EncodableValue(error_code));
    // An empty message travels as null, which the application reads as "no
    // message".
    writer.WriteValue(error_message.empty() ? EncodableValue()
                                            : EncodableValue(error_message));
    // Null details pointer and null details value encode the same, and the decoder below treats
    // both alike.
    writer.WriteValue(ValueOrNull(error_details));
  });
}

bool StandardMethodCodec::DecodeAndProcessResponseEnvelopeInternal(
    const uint8_t* response,
    size_t response_size,
    MethodResult<EncodableValue>* result) const {
  MessageReader reader(response, response_size);
  uint8_t kind = 0;
  // An empty response has no kind byte and is rejected.
  if (!reader.ReadByte(kind)) {
    return false;
  }
  if (kind == kSuccessEnvelope) {
    EncodableValue value;
    if (!reader.ReadValue(value) || !reader.AtEnd()) {
      return false;
    }
    // A null success value is passed on through the argument-free Success overload.
    if (value.IsNull()) {
      result->Success();
    } else {
      result->Success(value);
    }
    return true;
  }
  if (kind == kErrorEnvelope) {
    EncodableValue code;
    EncodableValue message;
    EncodableValue details;
    if (!reader.ReadValue(code) || !reader.ReadValue(message) ||
        !reader.ReadValue(details) || !reader.AtEnd()) {
      return false;
    }
    const auto* code_text = std::get_if<std::string>(&code);
    const auto* message_text = std::get_if<std::string>(&message);
    // The code must be a string. The message may be a string or null: an integer message rejects
    // the envelope, while null becomes the empty string, mirroring how the encoder sends an empty
    // message.
    if (code_text == nullptr || (message_text == nullptr && !message.IsNull())) {
      return false;
    }
    const std::string message_or_empty =
        message_text != nullptr ? *message_text : std::string();
    // Null details pick the two-argument Error overload, matching the argument-free Success choice
    // above.
    if (details.IsNull()) {
      result->Error(*code_text, message_or_empty);
    } else {
      result->Error(*code_text, message_or_empty, details);
    }
    return true;
  }
  // A kind byte other than 0 or 1 is a malformed envelope.
  return false;
}

}  // namespace flutter
