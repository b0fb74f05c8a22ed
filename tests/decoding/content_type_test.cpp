#include "service/hub/content_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ContentTypeCase {
  const char* label;
  std::string value;
  bool json;
};

void PrintTo(const ContentTypeCase& c, std::ostream* os) { *os << c.label << ": \"" << c.value << '"'; }

class ContentTypeRule : public ::testing::TestWithParam<ContentTypeCase> {};

TEST_P(ContentTypeRule, NamesJsonOrNot) {
  EXPECT_EQ(hub::names_json(GetParam().value), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentTypeRule,
    ::testing::Values(
        // accepted
        ContentTypeCase{"plain", "application/json", true},
        ContentTypeCase{"charset", "application/json; charset=utf-8", true},
        ContentTypeCase{"capitals", "APPLICATION/JSON; CHARSET=UTF-8", true},
        ContentTypeCase{"mixed_case", "Application/Json", true},
        ContentTypeCase{"spaces_around_parameters", "application/json ;  charset=utf-8 ;\tq=1 ", true},
        ContentTypeCase{"no_space", "application/json;charset=utf-8", true},
        ContentTypeCase{"quoted_value", "application/json; charset=\"utf-8\"", true},
        ContentTypeCase{"quoted_value_with_separators", "application/json; x=\"a b;c=d\\\"e\"", true},
        ContentTypeCase{"unknown_parameter", "application/json; foo=bar", true},
        ContentTypeCase{"suffix_on_json", "application/json+x", true},
        ContentTypeCase{"empty_parameter", "application/json;", true},
        // refused
        ContentTypeCase{"text_plain", "text/plain", false},
        ContentTypeCase{"any", "*/*", false},
        ContentTypeCase{"application_any", "application/*", false},
        ContentTypeCase{"json_as_suffix", "application/problem+json", false},
        ContentTypeCase{"other_subtype", "application/jsonx", false},
        ContentTypeCase{"text_json", "text/json", false},
        ContentTypeCase{"empty", "", false},
        ContentTypeCase{"no_subtype", "application/", false},
        ContentTypeCase{"no_slash", "application", false},
        ContentTypeCase{"non_ascii_byte", "application/json; charset=\xC3\xA9", false},
        ContentTypeCase{"non_ascii_in_type", "application/js\xF6n", false},
        ContentTypeCase{"control_character", "application/json;\x01", false},
        ContentTypeCase{"delete_character", "application/json\x7F", false},
        ContentTypeCase{"parameter_without_value", "application/json; charset", false},
        ContentTypeCase{"parameter_without_name", "application/json; =utf-8", false},
        ContentTypeCase{"parameter_empty_value", "application/json; charset=", false},
        ContentTypeCase{"space_around_equals", "application/json; charset = utf-8", false},
        ContentTypeCase{"unterminated_quote", "application/json; charset=\"utf-8", false},
        ContentTypeCase{"text_after_quote", "application/json; charset=\"utf-8\"x", false},
        ContentTypeCase{"two_media_types", "application/json, text/plain", false},
        ContentTypeCase{"space_inside_type", "application /json", false}),
    [](const ::testing::TestParamInfo<ContentTypeCase>& param_info) { return std::string(param_info.param.label); });

}  // namespace
