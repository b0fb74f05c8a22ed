/*
 * Checks file_digest_hex, which returns a lowercase hex text together with an optional held file,
 * and authorise_launch, which returns a variant of LaunchPass or LaunchRefusal. The expected hex
 * texts are fixed values, each compared exactly. On Windows further cases cover long,
 * forward-slash and relative paths and files another handle has open for writing. Other cases
 * check that a pass keeps the program file from being changed, and that a pipe's content ends when
 * its writer closes.
 */
#include "service/hub/launcher/digest_check.h"

#include <gtest/gtest.h>

#include <thread>

#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace hub {
namespace {

using launcher_test::pattern_bytes;
using launcher_test::ScratchDir;
using launcher_test::utf8_of;
using launcher_test::write_file;

// A well-formed 64-character hex digest, used where only the refusal and the text of its message
// matter.
constexpr std::string_view SOME_DIGEST = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Files of pattern_bytes(size), digests from sha256sum.
TEST(FileDigest, EqualsSha256sumAcrossReadBoundaries) {
  // The sizes sit at and around multiples of 4096. Zero covers an empty file, and the 1 MiB + 3
  // case covers a long run of reads that ends in a short one.
  const struct {
    std::size_t size;
    std::string_view sha256sum;
  } cases[] = {
      {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {1, "ca358758f6d27e6cf45272937977a748fd88391db679ceda7dc7bf1f005ee879"},
      {4095, "527f32e5e68707824c3dea169d77caad4ae6bdc04c257b345b1223c36948e0e9"},
      {4096, "67b0fa68baf258208cd0f5b6108908b74652bf5e28f709bddd3d4a02c4a61b44"},
      {4097, "b0e3f47762711ba8a870b146bb5ab6ef1283cd8c9c6cd5ce367f79a332f0bc60"},
      {8192, "edd0a72a7e08ebb1ced021f1ccdc984c2d50fdef9b797369229076d17cb08ae2"},
      {3 * 4096 + 1000, "b5b5cfcb1555d349d8ff40d3a80aa28780708a759d3fc4202c41c8a7d1f00def"},
      {(1 << 20) + 3, "846ae7ec036e1f280c449c049c676e2eb0f04f6f77a9a9aea274a7356445a32e"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const auto file = dir.path() / ("data-" + std::to_string(c.size));
    write_file(file, pattern_bytes(c.size));
    FileDigest digest = file_digest_hex(utf8_of(file));
    EXPECT_EQ(digest.hex, c.sha256sum) << c.size << " bytes";
    // A successful digest keeps the opened file, so has_value tells success apart from failure
    // along with a non-empty hex text.
    EXPECT_TRUE(digest.file.has_value()) << c.size << " bytes";
  }
}

TEST(FileDigest, UnreadableFilesGiveEmptyTextAndNoFile) {
  ScratchDir dir;
  // The cases are a missing file, a folder, an empty path, and the name of a real file followed by
  // a NUL. File x is written after the array but before the loop, so the last case must fail
  // rather than be cut at the NUL and hash x.
  const std::string cases[] = {
      utf8_of(dir.path() / "missing.exe"),
      utf8_of(dir.path()),  // a folder
      "",
      utf8_of(dir.path() / "x") + std::string(1, '\0'),
  };
  write_file(dir.path() / "x", "content");
  for (const auto& path : cases) {
    FileDigest digest = file_digest_hex(path);
    EXPECT_EQ(digest.hex, "") << path;
    EXPECT_FALSE(digest.file.has_value()) << path;
  }
}

// Writing new content to the same path must give the new digest, so no result may be kept by path.
TEST(FileDigest, HashesAReplacedFileAnew) {
  ScratchDir dir;
  const auto file = dir.path() / "program.exe";
  write_file(file, "abc");
  EXPECT_EQ(file_digest_hex(utf8_of(file)).hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  write_file(file, "");
  EXPECT_EQ(file_digest_hex(utf8_of(file)).hex, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// A pass depends only on content, never on the file name, its extension or its folder.
TEST(AuthoriseLaunch, PassesOnlyTheExactDigestWhateverTheFileIsCalled) {
  ScratchDir dir;
  const std::string abc_digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  std::filesystem::create_directories(dir.path() / "other folder");
  for (const auto& name : {"program.exe", "no extension", "other folder/renamed.txt"}) {
    write_file(dir.path() / name, "abc");
    EXPECT_TRUE(std::holds_alternative<LaunchPass>(authorise_launch(utf8_of(dir.path() / name), abc_digest))) << name;
  }
  std::string upper = abc_digest;
  // Casting to unsigned char keeps std::toupper defined for bytes above 0x7F. The uppercased,
  // 63-character and 65-character forms are all refused, so the comparison is exact.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto path = utf8_of(dir.path() / "program.exe");
  EXPECT_TRUE(std::holds_alternative<LaunchRefusal>(authorise_launch(path, upper)));
  EXPECT_TRUE(std::holds_alternative<LaunchRefusal>(authorise_launch(path, abc_digest.substr(0, 63))));
  EXPECT_TRUE(std::holds_alternative<LaunchRefusal>(authorise_launch(path, abc_digest + "0")));
}

TEST(AuthoriseLaunch, RefusalMessageCarriesBothDigests) {
  ScratchDir dir;
  const auto file = dir.path() / "abd.exe";  // one byte off "abc"
  write_file(file, "abd");
  const auto decision = authorise_launch(utf8_of(file), SOME_DIGEST);
  ASSERT_TRUE(std::holds_alternative<LaunchRefusal>(decision));
  const std::string& message = std::get<LaunchRefusal>(decision).message;
  // The message puts the digest of the file's actual content first and the required digest second,
  // both as lowercase hex.
  EXPECT_EQ(message,
            "The SHA256 hash of the program requesting execution is: "
            "a52d159f262b2c6ddb724a61840befc36eb30c88877a4030b65cbe86298449c9. The helper program only allows "
            "execution of applications with the SHA256 hash: "
            "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.");
  EXPECT_EQ(message.size(), 266u);
}

// An unreadable file gives an empty hex text, so the first sentence ends directly in ". ". This is
// 202 characters, the 266 of a full refusal less the 64 of a digest.
TEST(AuthoriseLaunch, UnreadableFileRefusalRunsStraightIntoTheSecondPart) {
  ScratchDir dir;
  const std::string expected =
      "The SHA256 hash of the program requesting execution is: . The helper program only allows execution of "
      "applications with the SHA256 hash: 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.";
  ASSERT_EQ(expected.size(), 202u);
  for (const auto& path : {utf8_of(dir.path() / "missing.exe"), utf8_of(dir.path()), std::string()}) {
    const auto decision = authorise_launch(path, SOME_DIGEST);
    ASSERT_TRUE(std::holds_alternative<LaunchRefusal>(decision)) << path;
    EXPECT_EQ(std::get<LaunchRefusal>(decision).message, expected) << path;
  }
}

#ifdef _WIN32
// Gives the path's native wide form for the Win32 calls below.
std::wstring wide(const std::filesystem::path& path) { return path.wstring(); }

// What the long-path test made, removed again through the \\?\ form (the
// classic file functions cannot reach it).
struct LongTree {
  std::vector<std::wstring> folders;
  std::wstring file;
  // Deletes the file first and then the folders from the deepest up, since a folder can only be
  // removed once it is empty. Each folder is recorded as soon as it is made, so cleanup also
  // happens when an ASSERT ends the test partway.
  ~LongTree() {
    if (!file.empty()) DeleteFileW(file.c_str());
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) RemoveDirectoryW(folder->c_str());
  }
};

TEST(FileDigestWindows, OpensRelativeForwardSlashAndLongPaths) {
  ScratchDir dir;
  // A nested path far beyond MAX_PATH, made through the extended-length form.
  std::filesystem::path deep = dir.path();
  // Eight nested folders of 40 characters each, which puts the full path well past 300 units.
  for (int i = 0; i < 8; ++i) deep /= std::string(40, static_cast<char>('a' + i));
  LongTree tree;
  std::wstring made = L"\\\\?\\" + dir.path().wstring();
  // Each step adds one component to the extended-length form and creates that folder, because a
  // path this long cannot be made through the ordinary form.
  for (const auto& part : std::filesystem::relative(deep, dir.path())) {
    made += L"\\" + part.wstring();
    ASSERT_TRUE(CreateDirectoryW(made.c_str(), nullptr)) << GetLastError();
    tree.folders.push_back(made);
  }
  const std::wstring long_file = made + L"\\program.exe";
  const HANDLE out = CreateFileW(long_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  tree.file = long_file;
  DWORD written = 0;
  WriteFile(out, "abc", 3, &written, nullptr);
  CloseHandle(out);
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

  const std::filesystem::path long_path = deep / "program.exe";
  ASSERT_GT(long_path.wstring().size(), 300u);
  // The plain long path is passed without any prefix, so file_digest_hex itself must reach the
  // file.
  EXPECT_EQ(file_digest_hex(utf8_of(long_path)).hex, abc);

  write_file(dir.path() / "short.exe", "abc");
  std::string forward = utf8_of(dir.path() / "short.exe");
  for (auto& c : forward) c = c == '\\' ? '/' : c;
  EXPECT_EQ(file_digest_hex(forward).hex, abc);

  const auto old_directory = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(file_digest_hex("short.exe").hex, abc);
  // The relative path goes up out of the scratch folder and back in by its own name. The working
  // directory is restored afterwards, and since EXPECT does not return, this happens even when a
  // check fails.
  EXPECT_EQ(file_digest_hex(".\\..\\" + utf8_of(dir.path().filename()) + "\\short.exe").hex, abc);
  std::filesystem::current_path(old_directory);
}

TEST(FileDigestWindows, FileOpenForWritingElsewhereIsRefused) {
  ScratchDir dir;
  const auto file = dir.path() / "busy.exe";
  write_file(file, "abc");
  // Another handle has the file open for writing while allowing shared reading and writing. The
  // digest must then fail, and it succeeds again once that handle is closed.
  const HANDLE writer = CreateFileW(wide(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(file_digest_hex(utf8_of(file)).hex, "");
  CloseHandle(writer);
  EXPECT_NE(file_digest_hex(utf8_of(file)).hex, "");
}

TEST(FileDigestWindows, PassHoldsTheProgramFileAgainstChange) {
  ScratchDir dir;
  const auto file = dir.path() / "program.exe";
  const auto moved = dir.path() / "moved.exe";
  write_file(file, "abc");
  auto decision = authorise_launch(utf8_of(file), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  ASSERT_TRUE(std::holds_alternative<LaunchPass>(decision));

  // While the pass is held, opening for writing fails with a sharing violation even with every
  // share flag set. Moving and deleting the file also fail.
  const HANDLE writer = CreateFileW(wide(file).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileExW(wide(file).c_str(), wide(moved).c_str(), 0));
  EXPECT_FALSE(DeleteFileW(wide(file).c_str()));
  // Readers are welcome, among them a second check of the same file.
  EXPECT_NE(file_digest_hex(utf8_of(file)).hex, "");

  // Assigning a refusal destroys the LaunchPass held in the variant, which releases the file so
  // that the move and the delete succeed.
  decision = LaunchRefusal{};  // closes the program file
  EXPECT_TRUE(MoveFileExW(wide(file).c_str(), wide(moved).c_str(), 0)) << GetLastError();
  EXPECT_TRUE(DeleteFileW(wide(moved).c_str())) << GetLastError();
}

// A pipe whose writer has gone reads as ERROR_BROKEN_PIPE: that is its end.
TEST(FileDigestWindows, BrokenPipeEndsTheContent) {
  // The process id keeps the pipe name unique to this run. There is one instance, and the pipe
  // only sends from this end.
  const std::wstring name = L"\\\\.\\pipe\\launcher-test-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536,
                                         65536, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const std::string content = pattern_bytes(10000);
  // ConnectNamedPipe blocks until file_digest_hex opens the pipe on the main thread. The writer
  // then sends 10000 bytes, waits for them to be read and closes its end.
  std::thread writer([&] {
    ConnectNamedPipe(server, nullptr);
    DWORD written = 0;
    WriteFile(server, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    FlushFileBuffers(server);  // until the reader has everything
    CloseHandle(server);
  });
  const FileDigest digest = file_digest_hex(utf8_of(std::filesystem::path(name)));
  writer.join();
  EXPECT_EQ(digest.hex, "557803a12f34dcbd6e2b5124bb5155bc937ce8d8b434800cb91b739bfd5c437e");
}
#endif

}  // namespace
}  // namespace hub
