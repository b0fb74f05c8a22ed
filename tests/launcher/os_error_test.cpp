#include "service/hub/os_error.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace hub {
namespace {

#ifdef _WIN32
TEST(SystemErrorMessage, IsTheSystemTextWithoutTrailingWhiteSpace) {
  for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT}) {
    const std::string message = system_error_message(code);
    ASSERT_FALSE(message.empty()) << code;
    EXPECT_FALSE(message.starts_with("OS Error")) << message;
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(message.back()))) << message;
    EXPECT_EQ(os_error_text(code), message + " (os error " + std::to_string(code) + ")");
  }
}

TEST(SystemErrorMessage, FallsBackWhenTheSystemHasNoText) {
  // No such message: FormatMessageW fails with ERROR_MR_MID_NOT_FOUND (317).
  EXPECT_EQ(system_error_message(0x2000FFFF), "OS Error 536936447 (FormatMessageW() returned error 317)");
  EXPECT_EQ(os_error_text(0x2000FFFF), "OS Error 536936447 (FormatMessageW() returned error 317) (os error 536936447)");
}

// A code with bit 28 set is an NTSTATUS: its text comes from NTDLL's table under
// the status without that bit, never from the system table under the code itself.
TEST(SystemErrorMessage, LooksUpNtStatusCodesInNtdll) {
  const DWORD status = 0xC0000034;  // STATUS_OBJECT_NAME_NOT_FOUND
  const DWORD code = status | 0x10000000;
  wchar_t buffer[2048];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      GetModuleHandleW(L"NTDLL.DLL"), status, 0, buffer, 2048, nullptr);
  const std::string message = system_error_message(code);
  if (length == 0) {
    // Wine's NTDLL has no message table; the fallback names NTDLL's failure.
    EXPECT_EQ(message, "OS Error 3489660980 (FormatMessageW() returned error " + std::to_string(GetLastError()) + ")");
  } else {
    std::wstring text(buffer, length);
    while (!text.empty() && iswspace(text.back())) text.pop_back();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    EXPECT_EQ(message, utf8);
  }
}
#else
TEST(SystemErrorMessage, IsTheCLibraryText) {
  EXPECT_EQ(system_error_message(ENOENT), "No such file or directory");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(ENOEXEC), "Exec format error (os error 8)");
}
#endif

}  // namespace
}  // namespace hub
