// Bodies of tens of megabytes: skipped members nested millions of levels deep
// (which recursion would turn into a stack overflow) and long strings.

#include "service/hub/start_params_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using hub::StartParams;

std::string deep_arrays(std::size_t depth) {
  std::string body = R"({"x":)";
  body.append(depth, '[');
  body.append(depth, ']');
  body += R"(,"path":"a","arg":"b"})";
  return body;
}

TEST(LargeBody, UnknownMemberNestedTenMillionArraysDeepIsSkipped) {
  const std::string body = deep_arrays(10'000'000);  // 20 MB
  const auto outcome = hub::decode_start_params(body);
  ASSERT_TRUE(std::holds_alternative<StartParams>(outcome)) << std::get<std::string>(outcome).substr(0, 200);
  EXPECT_EQ(std::get<StartParams>(outcome), (StartParams{"a", "b"}));
}

TEST(LargeBody, UnknownMemberNestedMillionsOfObjectsDeepIsSkipped) {
  constexpr std::size_t kDepth = 3'000'000;  // 21 MB
  std::string body = R"({"path":"a","x":)";
  for (std::size_t i = 0; i < kDepth; ++i) body += R"({"k":)";
  body += "[1,true,null]";
  body.append(kDepth, '}');
  body += R"(,"arg":"b"})";
  const auto outcome = hub::decode_start_params(body);
  ASSERT_TRUE(std::holds_alternative<StartParams>(outcome)) << std::get<std::string>(outcome).substr(0, 200);
  EXPECT_EQ(std::get<StartParams>(outcome), (StartParams{"a", "b"}));
}

TEST(LargeBody, DeepNestingCutShortReportsWhereTheBodyEnded) {
  constexpr std::size_t kDepth = 10'000'000;
  std::string body = R"({"x":)";
  body.append(kDepth, '[');
  body.append(kDepth - 1, ']');  // one bracket short
  const auto outcome = hub::decode_start_params(body);
  ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
  EXPECT_EQ(std::get<std::string>(outcome),
            "EOF while parsing a list at line 1 column " + std::to_string(body.size()));
}

TEST(LargeBody, DeeplyNestedPathIsRefusedWithoutReadingIt) {
  std::string body = R"({"path":)";
  body.append(10'000'000, '[');
  const auto outcome = hub::decode_start_params(body);
  ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
  EXPECT_EQ(std::get<std::string>(outcome), "invalid type: sequence, expected a string at line 1 column 8");
}

TEST(LargeBody, LongStringsAreDecodedWhole) {
  const std::string path(32u << 20, 'p');  // 32 MiB
  std::string arg;
  for (int i = 0; i < 1'000'000; ++i) arg += "\\u00e9\\n";  // 12 MB of escapes
  const std::string body = R"({"path":")" + path + R"(","arg":")" + arg + R"("})";
  const auto outcome = hub::decode_start_params(body);
  ASSERT_TRUE(std::holds_alternative<StartParams>(outcome)) << std::get<std::string>(outcome).substr(0, 200);
  const auto& params = std::get<StartParams>(outcome);
  EXPECT_EQ(params.path, path);
  ASSERT_EQ(params.arg.size(), 3'000'000u);
  EXPECT_EQ(params.arg.substr(0, 6), "\xC3\xA9\n\xC3\xA9\n");
}

TEST(LargeBody, ManyUnknownMembersAndLinesAreSkipped) {
  std::string body = "{\n";
  for (int i = 0; i < 1'000'000; ++i) body += "  \"m" + std::to_string(i) + "\": [1.5e3, \"v\", {}],\n";
  body += "  \"path\": \"a\",\n  \"arg\": 7\n}";
  const auto outcome = hub::decode_start_params(body);
  ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
  // The position counts the million lines before the offending value.
  EXPECT_EQ(std::get<std::string>(outcome), "invalid type: integer `7`, expected a string at line 1000003 column 10");
}

}  // namespace
