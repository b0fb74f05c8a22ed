// The service-control error as the program entry prints it after "Error: ".
#include <gtest/gtest.h>

#include <regex>

#include "service/hub/os_error.h"
#include "service/windows/service_control_error.h"
#ifdef _WIN32
#include "service/windows/wide_text.h"
#endif

namespace service {
namespace {

// Each case pairs an input with its expected quoted form, covering quotes, backslashes, embedded
// NUL, other control bytes and bytes above 0x7f.
TEST(ServiceControlError, QuotedEscapesQuotesBackslashesAndControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text.", R"("plain text.")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\path\\", R"("C:\\path\\")"},
      {"line\r\nnext\tcol", R"("line\r\nnext\tcol")"},
      {std::string("nul\0here", 8), R"("nul\0here")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(quoted_text(text), expected);
}

TEST(ServiceControlError, ArgumentHasNulByteNamesTheArgument) {
  // The argument's label is printed inside the variant's parentheses, quoted by quoted_text's
  // rules.
  EXPECT_EQ(printed_form(ArgumentHasNulByte{"service name"}), R"(ArgumentHasNulByte("service name"))");
}

TEST(ServiceControlError, WinapiShowsCodeKindAndTheSystemMessage) {
  // The expectation is built from the same system message, escaped by quoted_text, so it follows
  // whatever text the OS returns.
  const std::string printed = printed_form(Winapi{1063});
  EXPECT_EQ(printed, "Winapi(Os { code: 1063, kind: Uncategorized, message: " +
                         quoted_text(hub::system_error_message(1063)) + " })");
  // The message is the system's own text, not empty and without the line end Windows adds.
  const std::string message = hub::system_error_message(1063);
  EXPECT_FALSE(message.empty());
  // The cast keeps std::isspace defined for bytes above 0x7f, which are negative as plain char.
  EXPECT_FALSE(std::isspace(static_cast<unsigned char>(message.back())));
}

TEST(ServiceControlError, KindNames) {
  const std::pair<std::uint32_t, std::string_view> cases[] = {
      {1063, "Uncategorized"}, {2, "NotFound"},    {5, "PermissionDenied"},
      {10048, "AddrInUse"},    {120, "Unsupported"}, {0xDEADBEEF, "Uncategorized"},
  };
  // Unknown codes such as 0xDEADBEEF fall back to Uncategorized; streaming the code names the
  // failing case.
  for (const auto& [code, kind] : cases) EXPECT_EQ(error_kind_name(code), kind) << code;
}

#ifdef _WIN32
TEST(ServiceControlError, ServiceNameBecomesANulTerminatedWideString) {
  auto wide = to_wide_nul(SERVICE_NAME, "service name");
  ASSERT_TRUE(std::holds_alternative<std::wstring>(wide));
  EXPECT_EQ(std::get<std::wstring>(wide), L"MorvaneHelperService");

  // The explicit length 14 keeps the embedded NUL in the view, which a bare literal would cut off.
  auto refused = to_wide_nul(std::string_view("Morvane\0Helper", 14), "service name");
  ASSERT_TRUE(std::holds_alternative<ServiceControlError>(refused));
  EXPECT_EQ(printed_form(std::get<ServiceControlError>(refused)), R"(ArgumentHasNulByte("service name"))");
}
#endif

}  // namespace
}  // namespace service
