// The stand-in client wrapper's standard codec against the published binary
// format: exact bytes for every kind of value, alignment, the size encoding at
// its boundaries, method calls and answers, and messages it must refuse.

#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/standard_message_codec.h>
#include <flutter/standard_method_codec.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "codec_test_support.h"

namespace hostgate_test {
namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;

const flutter::StandardMessageCodec& MessageCodec() {
  return flutter::StandardMessageCodec::GetInstance();
}
const flutter::StandardMethodCodec& MethodCodec() {
  return flutter::StandardMethodCodec::GetInstance();
}

// A failed encode is recorded as a test failure, and empty bytes are returned so the caller can
// still compare; empty bytes match no golden case.
Bytes Encode(const EncodableValue& value) {
  std::unique_ptr<Bytes> bytes = MessageCodec().EncodeMessage(value);
  EXPECT_NE(bytes, nullptr);
  return bytes ? *bytes : Bytes{};
}

struct GoldenCase {
  const char* name;
  EncodableValue value;
  Bytes bytes;
};

// Test output names the case rather than dumping its bytes.
void PrintTo(const GoldenCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

class GoldenEncodingTest : public ::testing::TestWithParam<GoldenCase> {};

// Checks both directions: the value must encode to exactly these bytes, and these bytes must
// decode back to an equal value.
TEST_P(GoldenEncodingTest, EncodesToAndDecodesFromTheFormat) {
  EXPECT_EQ(Encode(GetParam().value), GetParam().bytes);
  std::unique_ptr<EncodableValue> decoded =
      MessageCodec().DecodeMessage(GetParam().bytes);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(*decoded, GetParam().value);
}

// Numbers are little-endian: 7890 is 0x1ED2, so it is written as D2 1E 00 00. 1.5 as a double is
// 0x3FF8000000000000, so its last two bytes are F8 3F. Typed lists pad to their element size:
// int32_list has type and count (two bytes) and then two zeros to reach offset 4. int64_list has
// six zeros to reach offset 8.
INSTANTIATE_TEST_SUITE_P(
    EveryKind,
    GoldenEncodingTest,
    ::testing::Values(
        GoldenCase{"null", EncodableValue(), {0}},
        GoldenCase{"true", EncodableValue(true), {1}},
        GoldenCase{"false", EncodableValue(false), {2}},
        GoldenCase{"int32", EncodableValue(int32_t{7890}),
                   MessageBytes().Of({3, 0xD2, 0x1E, 0, 0})},
        GoldenCase{"int32_negative", EncodableValue(int32_t{-1}),
                   MessageBytes().Of({3, 0xFF, 0xFF, 0xFF, 0xFF})},
        GoldenCase{"int64", EncodableValue(int64_t{0x100000000}),
                   MessageBytes().Of({4, 0, 0, 0, 0, 1, 0, 0, 0})},
        GoldenCase{"int64_negative", EncodableValue(int64_t{-2}),
                   MessageBytes().Of({4, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF})},
        // Type byte, then padding to offset 8, then the number.
        GoldenCase{"float64", EncodableValue(1.5),
                   MessageBytes().Byte(6).Zeros(7).Of(
                       {0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
        GoldenCase{"string", EncodableValue("hi"), MessageBytes().String("hi")},
        GoldenCase{"string_empty", EncodableValue(""), {7, 0}},
        GoldenCase{"string_utf8", EncodableValue("\xC3\xA9"),
                   {7, 2, 0xC3, 0xA9}},
        GoldenCase{"uint8_list", EncodableValue(std::vector<uint8_t>{1, 2}),
                   {8, 2, 1, 2}},
        GoldenCase{"int32_list", EncodableValue(std::vector<int32_t>{1}),
                   MessageBytes().Of({9, 1}).Zeros(2).Of({1, 0, 0, 0})},
        GoldenCase{"int32_list_empty", EncodableValue(std::vector<int32_t>{}),
                   MessageBytes().Of({9, 0}).Zeros(2)},
        GoldenCase{"int64_list", EncodableValue(std::vector<int64_t>{1}),
                   MessageBytes().Of({10, 1}).Zeros(6).Of({1}).Zeros(7)},
        GoldenCase{"float64_list", EncodableValue(std::vector<double>{0.5}),
                   MessageBytes().Of({11, 1}).Zeros(6).Of(
                       {0, 0, 0, 0, 0, 0, 0xE0, 0x3F})},
        GoldenCase{"float32_list", EncodableValue(std::vector<float>{1.0f}),
                   MessageBytes().Of({14, 1}).Zeros(2).Of({0, 0, 0x80, 0x3F})},
        GoldenCase{"list", EncodableValue(EncodableList{EncodableValue(),
                                                        EncodableValue("a")}),
                   MessageBytes().Of({12, 2, 0}).String("a")},
        GoldenCase{"map",
                   EncodableValue(EncodableMap{
                       {EncodableValue("a"), EncodableValue(int32_t{1})}}),
                   MessageBytes().Of({13, 1}).String("a").Of({3, 1, 0, 0, 0})},
        // Alignment counts from the message start, not from the value.
        GoldenCase{"float64_inside_list",
                   EncodableValue(EncodableList{EncodableValue("ab"),
                                                EncodableValue(2.0)}),
                   MessageBytes()
                       .Of({12, 2})
                       .String("ab")
                       .Byte(6)
                       .Zeros(1)
                       .Of({0, 0, 0, 0, 0, 0, 0, 0x40})}),
    [](const ::testing::TestParamInfo<GoldenCase>& case_info) {
      // The case names become gtest test names, so each must be unique and contain only letters,
      // digits and underscores.
      return std::string(case_info.param.name);
    });

// A value of each sized kind with `size` elements (or bytes).
std::vector<EncodableValue> ValuesOfSize(std::size_t size) {
  std::vector<int32_t> int32s(size);
  std::vector<int64_t> int64s(size);
  std::vector<double> doubles(size);
  std::vector<float> floats(size);
  std::vector<uint8_t> bytes(size);
  EncodableList list;
  EncodableMap map;
  // Elements differ by index, so a misplaced or dropped element changes the value. The int64
  // entries are shifted past 32 bits so that they need all eight bytes. The int32 map keys are
  // distinct, so the map holds exactly size entries.
  for (std::size_t index = 0; index < size; ++index) {
    const auto number = static_cast<int32_t>(index);
    int32s[index] = number - 7;
    int64s[index] = (int64_t{number} << 33) + 1;
    doubles[index] = number + 0.25;
    floats[index] = static_cast<float>(number) + 0.5f;
    bytes[index] = static_cast<uint8_t>(index * 7);
    list.emplace_back(number);
    map.emplace(EncodableValue(number), EncodableValue(number % 2 == 0));
  }
  return {EncodableValue(std::string(size, 'x')),
          EncodableValue(bytes),
          EncodableValue(int32s),
          EncodableValue(int64s),
          EncodableValue(doubles),
          EncodableValue(floats),
          EncodableValue(list),
          EncodableValue(map)};
}

struct SizeCase {
  std::size_t size;
  // The expected size field, which sits directly after the type byte.
  Bytes size_bytes;
};

class SizeBoundaryTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeBoundaryTest, EverySizedKindRoundTrips) {
  for (const EncodableValue& value : ValuesOfSize(GetParam().size)) {
    SCOPED_TRACE("kind index " + std::to_string(value.index()));
    const Bytes encoded = Encode(value);
    // Guarantees that the slice taken next stays inside the encoding.
    ASSERT_GT(encoded.size(), GetParam().size_bytes.size());
    const Bytes size_field(encoded.begin() + 1,
                           encoded.begin() + 1 +
                               static_cast<std::ptrdiff_t>(GetParam().size_bytes.size()));
    EXPECT_EQ(size_field, GetParam().size_bytes);
    std::unique_ptr<EncodableValue> decoded = MessageCodec().DecodeMessage(encoded);
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(*decoded == value);
  }
}

// Sizes up to 253 fit in one byte. At 254 the marker 254 is followed by a little-endian uint16, so
// 254 becomes 254, 254, 0. 0xFFFF is the largest size that form can hold. 0x10000 switches to
// marker 255 and a uint32, written 00 00 01 00.
INSTANTIATE_TEST_SUITE_P(
    Sizes,
    SizeBoundaryTest,
    ::testing::Values(SizeCase{0, {0}},
                      SizeCase{1, {1}},
                      SizeCase{253, {253}},
                      SizeCase{254, {254, 254, 0}},
                      SizeCase{0xFFFF, {254, 0xFF, 0xFF}},
                      SizeCase{0x10000, {255, 0, 0, 1, 0}}));

TEST(StandardCodecTest, SizeFieldIsReadInAllThreeForms) {
  // A non-minimal size field is still a size: 3 written as 254 + uint16.
  const Bytes wide = MessageBytes().Of({7, 254, 3, 0}).Text("abc");
  // The same size 3, this time after marker 255 as a four-byte little-endian number.
  const Bytes widest = MessageBytes().Of({7, 255, 3, 0, 0, 0}).Text("abc");
  for (const Bytes& message : {wide, widest}) {
    std::unique_ptr<EncodableValue> decoded = MessageCodec().DecodeMessage(message);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(*decoded, EncodableValue("abc"));
  }
}

TEST(StandardCodecTest, DecodesMethodCallAsTheApplicationSendsIt) {
  // "StartProxy" with {"port": 7890, "bypassDomain": ["localhost"]}, keys in
  // the application's insertion order.
  const Bytes message = MessageBytes()
                            .Of({7, 10})
                            .Text("StartProxy")
                            .Of({13, 2})
                            .String("port")
                            .Of({3, 0xD2, 0x1E, 0, 0})
                            .String("bypassDomain")
                            .Of({12, 1})
                            .String("localhost");
  std::unique_ptr<flutter::MethodCall<EncodableValue>> call =
      MethodCodec().DecodeMethodCall(message);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->method_name(), "StartProxy");
  ASSERT_NE(call->arguments(), nullptr);
  // EncodableMap orders its entries by key comparison, so this equality does not depend on the
  // order in which the keys arrived in the message.
  const EncodableValue expected(EncodableMap{
      {EncodableValue("port"), EncodableValue(int32_t{7890})},
      {EncodableValue("bypassDomain"),
       EncodableValue(EncodableList{EncodableValue("localhost")})}});
  EXPECT_EQ(*call->arguments(), expected);
}

TEST(StandardCodecTest, EncodesMethodCallAsNameThenArguments) {
  // A call without arguments is the encoded name followed by a single null byte.
  const flutter::MethodCall<EncodableValue> without_arguments("StopProxy",
                                                              nullptr);
  EXPECT_EQ(*MethodCodec().EncodeMethodCall(without_arguments),
            MessageBytes().String("StopProxy").Byte(0).bytes());

  // The argument's alignment counts the name's bytes too.
  const flutter::MethodCall<EncodableValue> with_number(
      "f", std::make_unique<EncodableValue>(0.5));
  // The name "f" encodes as 7, 1, 'f', which is three bytes. The float type byte therefore lands
  // at offset 3, and four zeros bring the number to offset 8.
  EXPECT_EQ(*MethodCodec().EncodeMethodCall(with_number),
            MessageBytes().String("f").Byte(6).Zeros(4).Of(
                {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}).bytes());
}

TEST(StandardCodecTest, EncodesAnswerEnvelopes) {
  const EncodableValue yes(true);
  // A success envelope is a leading 0 and then the value; with no value, the null byte 0 follows.
  EXPECT_EQ(*MethodCodec().EncodeSuccessEnvelope(&yes), (Bytes{0, 1}));
  EXPECT_EQ(*MethodCodec().EncodeSuccessEnvelope(), (Bytes{0, 0}));

  const EncodableValue number(0.5);
  // The leading 0 sits at offset 0 and the float type at offset 1, so six zeros of padding bring
  // the number to offset 8.
  EXPECT_EQ(*MethodCodec().EncodeSuccessEnvelope(&number),
            MessageBytes().Of({0, 6}).Zeros(6).Of(
                {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}).bytes());

  // An error envelope is a leading 1, then the code, the message and the details; missing details
  // are encoded as null.
  EXPECT_EQ(*MethodCodec().EncodeErrorEnvelope("bad-arguments", "why"),
            MessageBytes().Byte(1).String("bad-arguments").String("why").Byte(0).bytes());
  // An empty message travels as null.
  const EncodableValue details(int32_t{5});
  // The empty message is written as a null byte rather than as the empty string 7, 0.
  EXPECT_EQ(*MethodCodec().EncodeErrorEnvelope("code", "", &details),
            MessageBytes().Byte(1).String("code").Byte(0).Of({3, 5, 0, 0, 0}).bytes());
}

TEST(StandardCodecTest, DecodesAnswerEnvelopes) {
  const Answer success = DecodeAnswer({0, 1});
  EXPECT_EQ(success.kind, Answer::Kind::kSuccess);
  EXPECT_EQ(success.value, EncodableValue(true));

  const Answer error = DecodeAnswer(
      MessageBytes().Byte(1).String("c").String("m").Of({3, 5, 0, 0, 0}));
  EXPECT_EQ(error.kind, Answer::Kind::kError);
  EXPECT_EQ(error.code, "c");
  EXPECT_EQ(error.message, "m");
  EXPECT_EQ(error.value, EncodableValue(int32_t{5}));

  // As expected here, an empty reply means the method was not implemented, and a leading byte
  // other than 0 or 1 is undecodable.
  EXPECT_EQ(DecodeAnswer({}).kind, Answer::Kind::kNotImplemented);
  EXPECT_EQ(DecodeAnswer({2, 0}).kind, Answer::Kind::kUndecodable);
  // A valid success followed by one extra byte is also expected to be refused.
  EXPECT_EQ(DecodeAnswer({0, 1, 1}).kind, Answer::Kind::kUndecodable);
  // An error whose code is an int32 instead of a string is expected to be undecodable.
  EXPECT_EQ(DecodeAnswer(MessageBytes().Byte(1).Of({3, 5, 0, 0, 0}).Of({0, 0}))
                .kind,
            Answer::Kind::kUndecodable);
}

// Builds a call named "m" whose argument is depth nested one-element lists, with null at the
// bottom. Nested(2), for example, is the name followed by 12, 1, 12, 1, 0.
Bytes Nested(std::size_t depth) {
  MessageBytes bytes;
  bytes.String("m");
  for (std::size_t level = 0; level < depth; ++level) {
    bytes.Of({12, 1});
  }
  bytes.Byte(0);
  return bytes;
}

struct RefusedCase {
  const char* name;
  Bytes message;
};

// Test output names the case rather than dumping its bytes.
void PrintTo(const RefusedCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

class RefusedMethodCallTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedMethodCallTest, IsNoMethodCall) {
  EXPECT_EQ(MethodCodec().DecodeMethodCall(GetParam().message), nullptr);
}

// Types 5 and 15 fall outside the kinds in the golden table above. The oversized cases claim far
// more elements than the bytes that follow can hold: 0x1FFFFFFF int64 elements would need nearly 4
// GiB, yet only 16 bytes remain.
INSTANTIATE_TEST_SUITE_P(
    Malformed,
    RefusedMethodCallTest,
    ::testing::Values(
        RefusedCase{"empty", {}},
        RefusedCase{"unknown_type", {0xFF}},
        RefusedCase{"retired_type_5", MessageBytes().String("m").Byte(5)},
        RefusedCase{"type_after_last", MessageBytes().String("m").Byte(15)},
        RefusedCase{"name_not_string", {3, 1, 0, 0, 0, 0}},
        RefusedCase{"name_only", MessageBytes().String("m")},
        RefusedCase{"trailing_byte", MessageBytes().String("m").Of({0, 0})},
        RefusedCase{"string_cut_short", {7, 3, 'a', 'b'}},
        RefusedCase{"int32_cut_short", MessageBytes().String("m").Of({3, 1, 0})},
        RefusedCase{"float64_padding_cut", MessageBytes().String("m").Of({6, 0})},
        RefusedCase{"size_field_cut", MessageBytes().String("m").Of({7, 254, 1})},
        RefusedCase{"list_longer_than_message",
                    MessageBytes().String("m").Of({12, 255, 0xFF, 0xFF, 0xFF, 0xFF})},
        RefusedCase{"map_longer_than_message",
                    MessageBytes().String("m").Of({13, 255, 0, 0, 0, 1, 0, 0})},
        RefusedCase{"int64_list_longer_than_message",
                    MessageBytes().String("m").Of({10, 255, 0xFF, 0xFF, 0xFF, 0x1F}).Zeros(16)},
        RefusedCase{"map_missing_value",
                    MessageBytes().String("m").Of({13, 1}).String("k")},
        RefusedCase{"nesting_too_deep", Nested(100000)}),
    [](const ::testing::TestParamInfo<RefusedCase>& case_info) {
      return std::string(case_info.param.name);
    });

// 200 levels must still decode, so these tests require the decoder's nesting limit to lie above
// 200 and below the 100000 used by nesting_too_deep.
TEST(StandardCodecTest, ReasonableNestingIsDecoded) {
  std::unique_ptr<flutter::MethodCall<EncodableValue>> call =
      MethodCodec().DecodeMethodCall(Nested(200));
  ASSERT_NE(call, nullptr);
  const EncodableValue* level = call->arguments();
  // Walks down one list per level and expects exactly one element each time, then null at the
  // bottom.
  for (int depth = 0; depth < 200; ++depth) {
    const auto& list = std::get<EncodableList>(*level);
    ASSERT_EQ(list.size(), 1u);
    level = &list[0];
  }
  EXPECT_TRUE(level->IsNull());
}

// Any decoded message re-encodes canonically, and the canonical form decodes
// back to exactly the same bytes.
void ExpectCanonicalRoundTrip(const Bytes& message) {
  std::unique_ptr<EncodableValue> decoded = MessageCodec().DecodeMessage(message);
  // Refusing a damaged message is an acceptable outcome; only a value that does decode must
  // behave.
  if (decoded == nullptr) {
    return;
  }
  // The input may use a non-minimal form, such as a size of 3 written after marker 254. That is
  // why the second encoding is compared with the first encoding and not with the input.
  const Bytes canonical = Encode(*decoded);
  std::unique_ptr<EncodableValue> again = MessageCodec().DecodeMessage(canonical);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Encode(*again), canonical);
}

TEST(StandardCodecTest, DamagedMessagesAreRefusedOrDecodedSoundly) {
  const std::vector<Bytes> samples = {
      Encode(EncodableValue(EncodableMap{
          {EncodableValue("port"), EncodableValue(int32_t{7890})},
          {EncodableValue("bypassDomain"),
           EncodableValue(EncodableList{EncodableValue("localhost"),
                                        EncodableValue("127.0.0.1")})}})),
      Encode(EncodableValue(EncodableList{
          EncodableValue(1.5), EncodableValue(std::vector<float>{1, 2}),
          EncodableValue(std::vector<int64_t>{3}), EncodableValue(int64_t{4}),
          EncodableValue(std::vector<double>{5}),
          EncodableValue(std::vector<uint8_t>{6}),
          EncodableValue(std::vector<int32_t>{7, 8}), EncodableValue(false)})),
  };
  for (const Bytes& sample : samples) {
    // Every proper prefix of one value is incomplete.
    for (std::size_t length = 0; length < sample.size(); ++length) {
      const Bytes prefix(sample.begin(),
                         sample.begin() + static_cast<std::ptrdiff_t>(length));
      // Every nonempty proper prefix must be refused, while the empty prefix is expected to decode
      // to a value.
      EXPECT_EQ(MessageCodec().DecodeMessage(prefix.data(), prefix.size()) ==
                    nullptr,
                length != 0)
          << "prefix of length " << length;
    }
    // Every single damaged byte either makes the message undecodable or
    // leaves a value that survives a round trip.
    for (std::size_t position = 0; position < sample.size(); ++position) {
      // The replacements are the type bytes for null, true, list and map, the two size markers,
      // and the original byte with its top bit flipped.
      for (const int replacement :
           {0x00, 0x01, 0x0C, 0x0D, 0xFE, 0xFF, sample[position] ^ 0x80}) {
        Bytes damaged = sample;
        damaged[position] = static_cast<uint8_t>(replacement);
        ExpectCanonicalRoundTrip(damaged);
      }
    }
  }
}

TEST(EncodableValueTest, MapKeysMatchByKindAndValue) {
  EncodableMap map{
      {EncodableValue("port"), EncodableValue("string key")},
      {EncodableValue(int32_t{1}), EncodableValue("int32 key")},
      {EncodableValue(int64_t{1}), EncodableValue("int64 key")},
      {EncodableValue(EncodableList{EncodableValue("a")}), EncodableValue("list key")},
  };
  // int32 1 and int64 1 are different keys, so all four entries remain distinct.
  ASSERT_EQ(map.size(), 4u);
  EXPECT_EQ(map.at(EncodableValue("port")), EncodableValue("string key"));
  EXPECT_EQ(map.at(EncodableValue(int64_t{1})), EncodableValue("int64 key"));
  EXPECT_EQ(map.at(EncodableValue(EncodableList{EncodableValue("a")})),
            EncodableValue("list key"));
  // String keys match case-sensitively.
  EXPECT_EQ(map.count(EncodableValue("Port")), 0u);

  // LongValue widens an int32 and keeps its sign.
  EXPECT_EQ(EncodableValue(int32_t{-3}).LongValue(), -3);
  EXPECT_EQ(EncodableValue(int64_t{1} << 40).LongValue(), int64_t{1} << 40);
  // NaN is never equal to itself, so two NaN values do not compare equal.
  EXPECT_FALSE(EncodableValue(std::nan("")) == EncodableValue(std::nan("")));
}

}  // namespace
}  // namespace hostgate_test
