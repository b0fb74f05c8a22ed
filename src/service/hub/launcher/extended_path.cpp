#include "service/hub/launcher/extended_path.h"

namespace hub {
namespace {

// Below this length an absolute path is short enough for the classic Win32 form.
constexpr std::size_t SHORT_PATH_LIMIT = 247;

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool is_extended(std::u16string_view path) {
  return path.starts_with(u"\\\\?\\") || path.starts_with(u"\\??\\");
}

}  // namespace

std::optional<std::u16string> path_for_open(std::u16string_view path, const FullPathResolver& full_path) {
  if (is_extended(path)) return std::u16string(path);
  if (path.size() < SHORT_PATH_LIMIT) {
    const bool drive_absolute =
        path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == u':' && is_separator(path[2]);
    const bool two_separators = path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
    if (drive_absolute || two_separators) return std::u16string(path);
  }
  std::optional<std::u16string> full = full_path(path);
  if (!full || full->empty()) return std::nullopt;
  // Device paths (\\.\) and paths that are extended already keep their form.
  if (is_extended(*full) || full->starts_with(u"\\\\.\\")) return full;
  if (full->starts_with(u"\\\\")) return u"\\\\?\\UNC\\" + full->substr(2);
  return u"\\\\?\\" + *full;
}

}  // namespace hub
