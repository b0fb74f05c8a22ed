#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace hub {

// Makes a path absolute (GetFullPathNameW on Windows); nullopt when it cannot.
using FullPathResolver = std::function<std::optional<std::u16string>(std::u16string_view)>;

// The form in which a program path is handed to CreateFileW. Paths that are
// already in \\?\ or \??\ form go through unchanged, and so do short absolute ones
// (fewer than 247 units, "X:\..." or two leading separators). Everything else,
// relative or long, is made absolute and given the extended-length prefix
// (\\?\C:\..., or \\?\UNC\server\share\... for a network path) so that long paths
// open too. nullopt when the path cannot be made absolute.
std::optional<std::u16string> path_for_open(std::u16string_view path, const FullPathResolver& full_path);

}  // namespace hub
