#ifndef FLUTTER_PLATFORM_STANDIN_STANDARD_CODEC_FORMAT_H_
#define FLUTTER_PLATFORM_STANDIN_STANDARD_CODEC_FORMAT_H_

// The standard codec's binary format: one type byte per value, then its data.
// Sizes below 254 take one byte, sizes up to 0xFFFF take 254 and a uint16,
// larger ones 255 and a uint32; every number is little-endian. float64 values
// and the lists of 8-byte elements are aligned to 8, lists of 4-byte elements
// to 4, counted from the start of the message.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "flutter/encodable_value.h"

namespace flutter::standard_codec {

enum class Type : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUInt8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// Deeper nesting than this is refused when reading, so a hostile message
// cannot exhaust the stack.
inline constexpr int kMaxNesting = 512;

// Appends values to a message that starts at the beginning of `out`.
class MessageWriter {
 public:
  explicit MessageWriter(std::vector<uint8_t>& out) : out_(out) {}

  void WriteByte(uint8_t byte) { out_.push_back(byte); }
  void WriteValue(const EncodableValue& value);

  // False once a size did not fit the format (above 0xFFFFFFFF); the bytes
  // written are then no valid message.
  bool ok() const { return ok_; }

 private:
  void WriteType(Type type) { WriteByte(static_cast<uint8_t>(type)); }
  void WriteSize(size_t size);
  void WriteAlignment(size_t alignment);
  void WriteRaw(const void* data, size_t size);
  template <typename Element>
  void WriteTypedList(Type type, const std::vector<Element>& elements);

  std::vector<uint8_t>& out_;
  bool ok_ = true;
};

// Reads values from a message. Every read checks the bytes that are left; the
// first failure leaves the reader failed and every later read fails too.
class MessageReader {
 public:
  MessageReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ReadByte(uint8_t& byte);
  bool ReadValue(EncodableValue& value);

  // True when every byte was read and nothing failed.
  bool AtEnd() const { return !failed_ && position_ == size_; }

 private:
  bool ReadValue(EncodableValue& value, int depth);
  bool ReadSize(size_t& size);
  bool ReadAlignment(size_t alignment);
  bool ReadRaw(void* data, size_t size);
  template <typename Element>
  bool ReadTypedList(EncodableValue& value);
  bool Fail();
  size_t Remaining() const { return size_ - position_; }

  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace flutter::standard_codec

#endif  // FLUTTER_PLATFORM_STANDIN_STANDARD_CODEC_FORMAT_H_
