/*
 * Checks how path_for_open chooses what to hand to CreateFileW. Some paths go through exactly as
 * given. Others are resolved through the injected full-path function and then prefixed with the
 * extended-length form, which becomes the UNC variant for server shares. FakeFullPath stands in
 * for the resolver and records every call, so each case checks both the result and whether
 * resolution happened at all.
 */
#include "service/hub/launcher/extended_path.h"

#include <gtest/gtest.h>

#include <vector>

namespace hub {
namespace {

// Stands in for GetFullPathNameW with C:\cwd as the current directory.
struct FakeFullPath {
  // Each path passed in is recorded here, so the test can count resolver calls.
  std::vector<std::u16string>* calls;
  std::optional<std::u16string> operator()(std::u16string_view path) const {
    calls->emplace_back(path);
    // An empty path resolves to nothing, which path_for_open must pass on as nullopt.
    if (path.empty()) return std::nullopt;
    std::u16string full(path);
    for (auto& c : full) {
      if (c == u'/') c = u'\\';
    }
    // Slashes are turned into backslashes first. UNC and drive-absolute paths are then returned as
    // they are, and a rooted path gets drive C. A drive-relative path such as C:p.exe becomes
    // C:\cwd\p.exe, and anything else goes under C:\cwd.
    if (full.starts_with(u"\\\\") || (full.size() > 2 && full[1] == u':' && full[2] == u'\\')) return full;
    if (full.starts_with(u"\\")) return u"C:" + full;
    if (full.size() > 1 && full[1] == u':') return u"C:\\cwd\\" + full.substr(2);
    return u"C:\\cwd\\" + full;
  }
};

TEST(PathForOpen, ChoosesTheFormCreateFileWGets) {
  const std::u16string long_name(300, u'n');
  // The 246-unit path is opened as it is, while one unit more is resolved and prefixed, which
  // marks the boundary between the two forms. Short absolute paths, including forward-slash and
  // mixed-slash ones, are never resolved.
  const std::u16string drive_246 = u"C:\\" + std::u16string(243, u'x');  // 246 units
  const std::u16string drive_247 = drive_246 + u"y";
  const struct {
    std::u16string path;
    std::optional<std::u16string> opened;
    bool resolves;
  } cases[] = {
      {u"C:\\apps\\p.exe", u"C:\\apps\\p.exe", false},
      {u"c:/apps/p.exe", u"c:/apps/p.exe", false},
      {u"\\\\server\\share\\p.exe", u"\\\\server\\share\\p.exe", false},
      {u"//server/share/p.exe", u"//server/share/p.exe", false},
      {u"\\/mixed\\p.exe", u"\\/mixed\\p.exe", false},
      {u"\\\\?\\C:\\apps\\p.exe", u"\\\\?\\C:\\apps\\p.exe", false},
      {u"\\??\\C:\\apps\\p.exe", u"\\??\\C:\\apps\\p.exe", false},
      {u"\\\\?\\C:\\" + long_name, u"\\\\?\\C:\\" + long_name, false},
      {drive_246, drive_246, false},
      {u"p.exe", u"\\\\?\\C:\\cwd\\p.exe", true},
      {u"sub/p.exe", u"\\\\?\\C:\\cwd\\sub\\p.exe", true},
      {u"C:p.exe", u"\\\\?\\C:\\cwd\\p.exe", true},
      {u"\\rooted\\p.exe", u"\\\\?\\C:\\rooted\\p.exe", true},
      {drive_247, u"\\\\?\\" + drive_247, true},
      {u"C:\\" + long_name, u"\\\\?\\C:\\" + long_name, true},
      {u"\\\\server\\share\\" + long_name, u"\\\\?\\UNC\\server\\share\\" + long_name, true},
      {u"", std::nullopt, true},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> calls;
    // The resolver must be called exactly once when the case resolves and never otherwise.
    EXPECT_EQ(path_for_open(c.path, FakeFullPath{&calls}), c.opened) << "path of " << c.path.size() << " units";
    EXPECT_EQ(calls.size(), c.resolves ? 1u : 0u) << "path of " << c.path.size() << " units";
  }
}

}  // namespace
}  // namespace hub
