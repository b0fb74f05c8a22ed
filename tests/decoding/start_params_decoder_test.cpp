// Decoding rules beyond the reference vectors: positions after shape failures,
// what skipped members are checked for, UTF-8 and escape order, number values.

#include "service/hub/start_params_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using hub::StartParams;

struct DecoderCase {
  const char* label;
  std::string body;
  std::variant<StartParams, std::string> expected;
};

void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.label; }

class StartParamsDecoderCase : public ::testing::TestWithParam<DecoderCase> {};

TEST_P(StartParamsDecoderCase, GivesTheExpectedOutcome) {
  const auto outcome = hub::decode_start_params(GetParam().body);
  if (const auto* expected = std::get_if<StartParams>(&GetParam().expected)) {
    ASSERT_TRUE(std::holds_alternative<StartParams>(outcome)) << std::get<std::string>(outcome);
    EXPECT_EQ(std::get<StartParams>(outcome), *expected);
  } else {
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_EQ(std::get<std::string>(outcome), std::get<std::string>(GetParam().expected));
  }
}

std::string expected_string_at(const std::string& found, int column) {
  return "invalid type: " + found + ", expected a string at line 1 column " + std::to_string(column);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StartParamsDecoderCase,
    ::testing::Values(
        // Accepted forms and white space.
        DecoderCase{"spaced_object", R"({ "path" : "a" , "arg" : "b" })", StartParams{"a", "b"}},
        DecoderCase{"spaced_array", " [ \"a\" ,\r\n\t\"b\" ] \n", StartParams{"a", "b"}},
        DecoderCase{"escapes_in_both_fields", R"({"path":"\u0041\\","arg":"\/"})", StartParams{"A\\", "/"}},
        DecoderCase{"form_feed_is_not_white_space", "\f{}", std::string("expected value at line 1 column 1")},

        // Shape failures are placed after the object's end has been looked at.
        DecoderCase{"duplicate_then_space", R"({"path":"a","path" :"b"})",
                    std::string("duplicate field `path` at line 1 column 19")},
        DecoderCase{"duplicate_then_brace", R"({"path":"a","path"})",
                    std::string("duplicate field `path` at line 1 column 19")},
        DecoderCase{"duplicate_by_escaped_name", R"({"path":"a","p\u0061th":"b"})",
                    std::string("duplicate field `path` at line 1 column 23")},
        DecoderCase{"duplicate_arg_after_path", R"({"arg":"b","path":"a","arg":"c"})",
                    std::string("duplicate field `arg` at line 1 column 27")},

        // Array form.
        DecoderCase{"array_trailing_comma", R"(["a","b",])", std::string("trailing comma at line 1 column 10")},
        DecoderCase{"array_unclosed", R"(["a","b")", std::string("EOF while parsing a list at line 1 column 8")},
        DecoderCase{"array_leading_comma", R"([,"a"])", std::string("expected value at line 1 column 2")},
        DecoderCase{"object_leading_comma", "{,}", std::string("key must be a string at line 1 column 2")},

        // Skipped members: well-formed, but neither decoded nor range-checked.
        DecoderCase{"skipped_lone_surrogate", R"({"x":"\ud800\u0041","path":"a","arg":"b"})", StartParams{"a", "b"}},
        DecoderCase{"skipped_huge_number", R"({"x":1e999,"path":"a","arg":"b"})", StartParams{"a", "b"}},
        DecoderCase{"skipped_bad_hex", R"({"x":"\u12G4"})", std::string("invalid escape at line 1 column 11")},
        DecoderCase{"skipped_minus_at_end", R"({"x":-)", std::string("invalid number at line 1 column 6")},
        DecoderCase{"skipped_point_at_end", R"({"x":1.)", std::string("invalid number at line 1 column 7")},
        DecoderCase{"skipped_exponent_without_digit", R"({"x":1e+})", std::string("invalid number at line 1 column 9")},
        DecoderCase{"path_point_at_end", R"({"path":1.)", std::string("EOF while parsing a value at line 1 column 10")},
        DecoderCase{"path_literal_cut", R"({"path":nul)", std::string("EOF while parsing a value at line 1 column 11")},

        // Member names are decoded strictly.
        DecoderCase{"name_lone_surrogate", R"({"\ud800":1})",
                    std::string("unexpected end of hex escape at line 1 column 9")},

        // UTF-8: refused at the closing quote, after any escape failure.
        DecoderCase{"overlong_nul", "{\"path\":\"\xC0\x80\",\"arg\":\"b\"}",
                    std::string("invalid unicode code point at line 1 column 12")},
        DecoderCase{"encoded_surrogate", "{\"path\":\"\xED\xA0\x80\",\"arg\":\"b\"}",
                    std::string("invalid unicode code point at line 1 column 13")},
        DecoderCase{"beyond_u10ffff", "{\"path\":\"\xF4\x90\x80\x80\",\"arg\":\"b\"}",
                    std::string("invalid unicode code point at line 1 column 14")},
        DecoderCase{"bad_byte_then_escape", "{\"path\":\"\xFF\\u0041\"}",
                    std::string("invalid unicode code point at line 1 column 17")},
        DecoderCase{"bad_byte_then_bad_escape", "{\"path\":\"\xFF\\x\"}",
                    std::string("invalid escape at line 1 column 12")},

        // Numbers where path is due, named by the value they read as.
        DecoderCase{"largest_power", R"({"path":1e308})",
                    expected_string_at("floating point `1" + std::string(308, '0') + "`", 13)},
        DecoderCase{"small_fraction", R"({"path":2.5e-3})", expected_string_at("floating point `0.0025`", 14)},
        DecoderCase{"negative_fraction", R"({"path":-1.5})", expected_string_at("floating point `-1.5`", 12)},
        DecoderCase{"negative_underflow", R"({"path":-1e-400})", expected_string_at("floating point `-0`", 15)},
        DecoderCase{"digits_beyond_64_bits_with_fraction", R"({"path":123456789012345678901.5})",
                    expected_string_at("floating point `123456789012345670000`", 31)},
        DecoderCase{"zero_with_huge_exponent", R"({"path":0e999999999999})",
                    expected_string_at("floating point `0`", 22)},
        DecoderCase{"huge_negative_exponent", R"({"path":1e-99999999999})",
                    expected_string_at("floating point `0`", 22)},
        DecoderCase{"huge_positive_exponent", R"({"path":1e99999999999})",
                    std::string("number out of range at line 1 column 20")},

        // Whole body of another kind.
        DecoderCase{"nul_string", R"("\u0000")",
                    std::string(R"(invalid type: string "\0", expected struct StartParams at line 1 column 8)")},
        DecoderCase{"literal_then_more", "true x",
                    std::string("invalid type: boolean `true`, expected struct StartParams at line 1 column 4")}),
    [](const ::testing::TestParamInfo<DecoderCase>& param_info) { return std::string(param_info.param.label); });

}  // namespace
