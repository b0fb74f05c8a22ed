#ifndef TESTS_HOSTGATE_CODEC_TEST_SUPPORT_H_
#define TESTS_HOSTGATE_CODEC_TEST_SUPPORT_H_

// Building expected message bytes by hand, and reading method answers.

#include <flutter/encodable_value.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace hostgate_test {

using Bytes = std::vector<uint8_t>;

// Concatenates pieces of a message: numbers are single bytes, text adds its
// bytes.
class MessageBytes {
 public:
  MessageBytes& Byte(int value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    return *this;
  }
  MessageBytes& Of(std::initializer_list<int> values) {
    for (int value : values) {
      Byte(value);
    }
    return *this;
  }
  MessageBytes& Text(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  // A string value: type 7, one-byte size, the bytes.
  MessageBytes& String(const std::string& text) {
    return Byte(7).Byte(static_cast<int>(text.size())).Text(text);
  }
  MessageBytes& Zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, uint8_t{0});
    return *this;
  }
  Bytes bytes() const { return bytes_; }
  operator Bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The outcome a method answer carries.
struct Answer {
  enum class Kind { kSuccess, kError, kNotImplemented, kUndecodable };
  Kind kind = Kind::kUndecodable;
  flutter::EncodableValue value;  // success value, or error details
  std::string code;
  std::string message;
};

// Decodes an answer; the empty answer is "not implemented".
Answer DecodeAnswer(const Bytes& reply);

}  // namespace hostgate_test

#endif  // TESTS_HOSTGATE_CODEC_TEST_SUPPORT_H_
