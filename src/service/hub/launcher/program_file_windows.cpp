/*
 * Windows side of program files. The UTF-8 path becomes UTF-16 and then its extended-length open
 * form, with GetFullPathNameW as the resolver, and is opened for reading with sharing limited to
 * readers. A read is one ReadFile call, and a broken pipe counts as end of file.
 */
#include <vector>

#include "service/hub/launcher/extended_path.h"
#include "service/hub/launcher/program_file.h"
#include "service/hub/launcher/utf16.h"

namespace hub {
namespace {

std::optional<std::u16string> full_path_name(std::u16string_view path) {
  const std::wstring relative(path.begin(), path.end());
  std::vector<wchar_t> buffer(MAX_PATH);
  // The needed size can grow between calls if the current directory changes.
  for (;;) {
    const DWORD length = GetFullPathNameW(relative.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return std::nullopt;
    // GetFullPathNameW returns the length without the terminator when the result fits, else the
    // size needed including it, so length below the buffer size means success; e.g. a 300-unit
    // result in a 260-unit buffer returns 301, the buffer grows to 301, and the next call returns
    // 300.
    if (length < buffer.size()) return std::u16string(buffer.begin(), buffer.begin() + length);
    buffer.resize(length);
  }
}

}  // namespace

std::optional<ProgramFile> open_program_file(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  const std::optional<std::u16string> open_path = path_for_open(utf8_to_utf16(path), full_path_name);
  if (!open_path) return std::nullopt;
  const std::wstring name(open_path->begin(), open_path->end());
  UniqueHandle handle(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!handle.valid()) return std::nullopt;
  return ProgramFile(std::move(handle));
}

FileRead ProgramFile::read(std::span<unsigned char> buffer) {
  DWORD delivered = 0;
  if (!ReadFile(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &delivered, nullptr)) {
    // A pipe whose writer has gone is at its end, not broken.
    if (GetLastError() == ERROR_BROKEN_PIPE) return {FileRead::Status::end_of_file};
    return {FileRead::Status::failed};
  }
  if (delivered == 0) return {FileRead::Status::end_of_file};
  return {FileRead::Status::data, delivered};
}

}  // namespace hub
