#ifndef FLUTTER_PLATFORM_STANDIN_ENCODABLE_VALUE_H_
#define FLUTTER_PLATFORM_STANDIN_ENCODABLE_VALUE_H_

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace flutter {

class EncodableValue;

// A list of values, and a map from value to value, as the standard codec
// carries them.
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

namespace internal {
// The kinds of value, in the order of the standard codec's type bytes (with
// the retired big-integer kind left out).
using EncodableValueVariant = std::variant<std::monostate,
                                           bool,
                                           int32_t,
                                           int64_t,
                                           double,
                                           std::string,
                                           std::vector<uint8_t>,
                                           std::vector<int32_t>,
                                           std::vector<int64_t>,
                                           std::vector<double>,
                                           EncodableList,
                                           EncodableMap,
                                           std::vector<float>>;
}  // namespace internal

// One value of a platform channel message. It is a std::variant, so the usual
// std::get, std::get_if and std::holds_alternative work on it.
class EncodableValue : public internal::EncodableValueVariant {
 public:
  using super = internal::EncodableValueVariant;
  using super::super;
  using super::operator=;

  EncodableValue() = default;

  // A string literal makes a string value, not a boolean one.
  explicit EncodableValue(const char* string) : super(std::string(string)) {}
  EncodableValue& operator=(const char* other) {
    *this = std::string(other);
    return *this;
  }

  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }

  // The integer held, whichever of the two integer widths carries it. Throws
  // std::bad_variant_access for any other kind.
  int64_t LongValue() const {
    if (const auto* narrow = std::get_if<int32_t>(this)) {
      return *narrow;
    }
    return std::get<int64_t>(*this);
  }

  // Orders first by kind, then by value (containers element by element);
  // maps are keyed by this order. Floating-point values compare as the
  // language compares them, so NaN is unordered.
  friend std::partial_ordering operator<=>(const EncodableValue& lhs,
                                           const EncodableValue& rhs);
  friend bool operator<(const EncodableValue& lhs, const EncodableValue& rhs) {
    return (lhs <=> rhs) < 0;
  }
  friend bool operator==(const EncodableValue& lhs, const EncodableValue& rhs) {
    return (lhs <=> rhs) == 0;
  }
};

namespace internal {

// The order of two values of the same kind. Written out rather than taken
// from std::variant: the variant's own three-way comparison cannot be
// instantiated for kinds that contain the value type itself (EncodableList,
// EncodableMap).
template <typename Iterator, typename Compare>
std::partial_ordering CompareSequences(Iterator lhs,
                                       Iterator lhs_end,
                                       Iterator rhs,
                                       Iterator rhs_end,
                                       Compare compare) {
  for (; lhs != lhs_end && rhs != rhs_end; ++lhs, ++rhs) {
    const std::partial_ordering order = compare(*lhs, *rhs);
    if (order != 0) {
      return order;
    }
  }
  if (lhs != lhs_end) {
    return std::partial_ordering::greater;
  }
  if (rhs != rhs_end) {
    return std::partial_ordering::less;
  }
  return std::partial_ordering::equivalent;
}

inline std::partial_ordering CompareSameKind(const std::monostate&,
                                             const std::monostate&) {
  return std::partial_ordering::equivalent;
}

template <typename Scalar>
std::partial_ordering CompareSameKind(const Scalar& lhs, const Scalar& rhs) {
  return lhs <=> rhs;
}

template <typename Element>
std::partial_ordering CompareSameKind(const std::vector<Element>& lhs,
                                      const std::vector<Element>& rhs) {
  return CompareSequences(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(),
                          [](const Element& a, const Element& b) {
                            return std::partial_ordering(a <=> b);
                          });
}

inline std::partial_ordering CompareSameKind(const EncodableList& lhs,
                                             const EncodableList& rhs) {
  return CompareSequences(
      lhs.begin(), lhs.end(), rhs.begin(), rhs.end(),
      [](const EncodableValue& a, const EncodableValue& b) { return a <=> b; });
}

inline std::partial_ordering CompareSameKind(const EncodableMap& lhs,
                                             const EncodableMap& rhs) {
  return CompareSequences(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(),
                          [](const auto& a, const auto& b) {
                            const std::partial_ordering keys = a.first <=> b.first;
                            return keys != 0 ? keys : a.second <=> b.second;
                          });
}

}  // namespace internal

inline std::partial_ordering operator<=>(const EncodableValue& lhs,
                                         const EncodableValue& rhs) {
  if (lhs.index() != rhs.index()) {
    return lhs.index() <=> rhs.index();
  }
  return std::visit(
      [&rhs](const auto& left) -> std::partial_ordering {
        using Kind = std::decay_t<decltype(left)>;
        return internal::CompareSameKind(left, std::get<Kind>(rhs));
      },
      static_cast<const EncodableValue::super&>(lhs));
}

}  // namespace flutter

#endif  // FLUTTER_PLATFORM_STANDIN_ENCODABLE_VALUE_H_
