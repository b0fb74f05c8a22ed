/*
 * Encodes EncodableValue trees into the standard codec's byte format and decodes them back.
 * MessageWriter::WriteValue picks a handler for the held alternative, writes its type byte and
 * then its payload through WriteSize, WriteAlignment and WriteRaw, and recurses for lists and
 * maps. MessageReader::ReadValue mirrors each case. Every read goes through ReadRaw, which checks
 * the bytes left and sets failed_, so once one read fails every later read fails too. Both sides
 * measure alignment from offset 0 of their buffer, so a message must start there.
 */
#include "standard_codec_format.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace flutter::standard_codec {

// The format is little-endian and so is every platform the wrapper serves;
// numbers are copied as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

// Merges several lambdas into one visitor, so std::visit calls the lambda whose parameter matches
// the held alternative.
template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
// Lets Overloaded{...} deduce its base classes from the lambdas it is given.
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace

void MessageWriter::WriteRaw(const void* data, size_t size) {
  // An empty write appends nothing, and returning early also covers a null data pointer, such as
  // an empty vector's data().
  if (size == 0) {
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), bytes, bytes + size);
}

void MessageWriter::WriteSize(size_t size) {
  // 254 and 255 are markers, so a size of 254 already needs the long form. For example, 253 takes
  // one byte; 300 takes 254 followed by 2C 01; 70000 takes 255 followed by four bytes.
  if (size < 254) {
    WriteByte(static_cast<uint8_t>(size));
  } else if (size <= 0xFFFF) {
    WriteByte(254);
    const auto narrow = static_cast<uint16_t>(size);
    WriteRaw(&narrow, sizeof narrow);
  } else {
    // Only the low 32 bits are written here; ok_ records that the message is no longer valid, and
    // the writer keeps appending.
    if (size > std::numeric_limits<uint32_t>::max()) {
      ok_ = false;
    }
    WriteByte(255);
    const auto wide = static_cast<uint32_t>(size);
    WriteRaw(&wide, sizeof wide);
  }
}

void MessageWriter::WriteAlignment(size_t alignment) {
  // Pads with zero bytes up to the next multiple of alignment, counted from the start of out_. For
  // example, size 5 with alignment 8 adds 3 bytes.
  const size_t misalignment = out_.size() % alignment;
  if (misalignment != 0) {
    out_.insert(out_.end(), alignment - misalignment, uint8_t{0});
  }
}

// Writes the element count rather than the byte count, then the element bytes as they lie in
// memory. For an int32 list written at offset 0, the type byte is at 0, the count at 1, 2 padding
// bytes follow, and the data starts at offset 4.
template <typename Element>
void MessageWriter::WriteTypedList(Type type,
                                   const std::vector<Element>& elements) {
  WriteType(type);
  WriteSize(elements.size());
  // Padding comes after the count because the reader reads the count before it aligns.
  if constexpr (sizeof(Element) > 1) {
    WriteAlignment(sizeof(Element));
  }
  WriteRaw(elements.data(), elements.size() * sizeof(Element));
}

void MessageWriter::WriteValue(const EncodableValue& value) {
  // The cast exposes the underlying std::variant, so std::visit dispatches on it.
  std::visit(
      Overloaded{
          [&](const std::monostate&) { WriteType(Type::kNull); },
          [&](bool flag) { WriteType(flag ? Type::kTrue : Type::kFalse); },
          [&](int32_t number) {
            // Integers are written unaligned; only float64 values and typed lists are padded.
            WriteType(Type::kInt32);
            WriteRaw(&number, sizeof number);
          },
          [&](int64_t number) {
            WriteType(Type::kInt64);
            WriteRaw(&number, sizeof number);
          },
          [&](double number) {
            WriteType(Type::kFloat64);
            // Padding sits between the type byte and the double.
            WriteAlignment(sizeof number);
            WriteRaw(&number, sizeof number);
          },
          [&](const std::string& text) {
            WriteType(Type::kString);
            // The length is in bytes, and no terminator is written.
            WriteSize(text.size());
            WriteRaw(text.data(), text.size());
          },
          [&](const std::vector<uint8_t>& list) {
            WriteTypedList(Type::kUInt8List, list);
          },
          [&](const std::vector<int32_t>& list) {
            WriteTypedList(Type::kInt32List, list);
          },
          [&](const std::vector<int64_t>& list) {
            WriteTypedList(Type::kInt64List, list);
          },
          [&](const std::vector<double>& list) {
            WriteTypedList(Type::kFloat64List, list);
          },
          [&](const std::vector<float>& list) {
            WriteTypedList(Type::kFloat32List, list);
          },
          [&](const EncodableList& list) {
            // Each element carries its own type byte, and the list itself is not aligned.
            WriteType(Type::kList);
            WriteSize(list.size());
            for (const EncodableValue& element : list) {
              WriteValue(element);
            }
          },
          [&](const EncodableMap& map) {
            // Each key is followed by its value, in the map's iteration order.
            WriteType(Type::kMap);
            WriteSize(map.size());
            for (const auto& [key, element] : map) {
              WriteValue(key);
              WriteValue(element);
            }
          },
      },
      static_cast<const EncodableValue::super&>(value));
}

// Returns false so that callers can write return Fail(); in one step.
bool MessageReader::Fail() {
  failed_ = true;
  return false;
}

bool MessageReader::ReadRaw(void* data, size_t size) {
  // A short read fails without moving position_. A zero-size read succeeds unless the reader has
  // already failed, and it skips the memcpy, so data may be null.
  if (failed_ || Remaining() < size) {
    return Fail();
  }
  if (size != 0) {
    std::memcpy(data, data_ + position_, size);
    position_ += size;
  }
  return true;
}

bool MessageReader::ReadByte(uint8_t& byte) {
  return ReadRaw(&byte, 1);
}

bool MessageReader::ReadSize(size_t& size) {
  uint8_t first = 0;
  if (!ReadByte(first)) {
    return false;
  }
  if (first < 254) {
    size = first;
    return true;
  }
  if (first == 254) {
    uint16_t narrow = 0;
    if (!ReadRaw(&narrow, sizeof narrow)) {
      return false;
    }
    size = narrow;
    return true;
  }
  // Any first byte other than those above is 255, which is followed by four bytes.
  uint32_t wide = 0;
  if (!ReadRaw(&wide, sizeof wide)) {
    return false;
  }
  size = wide;
  return true;
}

bool MessageReader::ReadAlignment(size_t alignment) {
  // Padding bytes are skipped and are not checked to be zero. For example, position 5 with
  // alignment 8 skips 3 bytes.
  const size_t misalignment = position_ % alignment;
  if (misalignment == 0) {
    return !failed_;
  }
  const size_t padding = alignment - misalignment;
  if (failed_ || Remaining() < padding) {
    return Fail();
  }
  position_ += padding;
  return true;
}

// The count check after alignment divides Remaining() instead of multiplying count, so it cannot
// overflow. With 10 bytes left, an int32 list may hold at most 2 elements.
template <typename Element>
bool MessageReader::ReadTypedList(EncodableValue& value) {
  size_t count = 0;
  if (!ReadSize(count)) {
    return false;
  }
  if constexpr (sizeof(Element) > 1) {
    if (!ReadAlignment(sizeof(Element))) {
      return false;
    }
  }
  // Check before allocating: a size field alone must not make us reserve
  // gigabytes.
  if (count > Remaining() / sizeof(Element)) {
    return Fail();
  }
  std::vector<Element> elements(count);
  if (!ReadRaw(elements.data(), count * sizeof(Element))) {
    return false;
  }
  // value is assigned only on success; on any failure it keeps its previous content.
  value = std::move(elements);
  return true;
}

bool MessageReader::ReadValue(EncodableValue& value) {
  return ReadValue(value, 0);
}

bool MessageReader::ReadValue(EncodableValue& value, int depth) {
  // The public overload starts at depth 0 and each nested element adds 1, so depths 0 through
  // kMaxNesting are accepted.
  if (depth > kMaxNesting) {
    return Fail();
  }
  uint8_t type_byte = 0;
  if (!ReadByte(type_byte)) {
    return false;
  }
  // Any byte converts to Type. Values that match no case, such as 5 or anything above 14, reach
  // the Fail() after the switch.
  switch (static_cast<Type>(type_byte)) {
    case Type::kNull:
      value = std::monostate{};
      return true;
    case Type::kTrue:
      value = true;
      return true;
    case Type::kFalse:
      value = false;
      return true;
    case Type::kInt32: {
      int32_t number = 0;
      if (!ReadRaw(&number, sizeof number)) {
        return false;
      }
      value = number;
      return true;
    }
    case Type::kInt64: {
      int64_t number = 0;
      if (!ReadRaw(&number, sizeof number)) {
        return false;
      }
      value = number;
      return true;
    }
    case Type::kFloat64: {
      double number = 0;
      if (!ReadAlignment(sizeof number) || !ReadRaw(&number, sizeof number)) {
        return false;
      }
      value = number;
      return true;
    }
    case Type::kString: {
      size_t length = 0;
      if (!ReadSize(length)) {
        return false;
      }
      // The length is checked before the string is allocated.
      if (length > Remaining()) {
        return Fail();
      }
      std::string text(length, '\0');
      if (!ReadRaw(text.data(), length)) {
        return false;
      }
      value = std::move(text);
      return true;
    }
    case Type::kUInt8List:
      return ReadTypedList<uint8_t>(value);
    case Type::kInt32List:
      return ReadTypedList<int32_t>(value);
    case Type::kInt64List:
      return ReadTypedList<int64_t>(value);
    case Type::kFloat64List:
      return ReadTypedList<double>(value);
    case Type::kFloat32List:
      return ReadTypedList<float>(value);
    case Type::kList: {
      size_t count = 0;
      if (!ReadSize(count)) {
        return false;
      }
      // Every element takes at least its type byte.
      if (count > Remaining()) {
        return Fail();
      }
      EncodableList list;
      // Reserving is bounded because count is at most Remaining().
      list.reserve(count);
      for (size_t index = 0; index < count; ++index) {
        EncodableValue element;
        if (!ReadValue(element, depth + 1)) {
          return false;
        }
        list.push_back(std::move(element));
      }
      value = std::move(list);
      return true;
    }
    case Type::kMap: {
      size_t count = 0;
      if (!ReadSize(count)) {
        return false;
      }
      // Each pair takes at least two type bytes. With 7 bytes left, at most 3 pairs can fit.
      if (count > Remaining() / 2) {
        return Fail();
      }
      EncodableMap map;
      for (size_t index = 0; index < count; ++index) {
        EncodableValue key;
        EncodableValue element;
        if (!ReadValue(key, depth + 1) || !ReadValue(element, depth + 1)) {
          return false;
        }
        // A repeated key keeps its first value.
        map.emplace(std::move(key), std::move(element));
      }
      value = std::move(map);
      return true;
    }
  }
  return Fail();
}

}  // namespace flutter::standard_codec
