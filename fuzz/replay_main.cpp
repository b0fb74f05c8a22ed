// Runs the fuzz target over kept inputs without libFuzzer: every file in the
// directories (or the files) named on the command line, one call each. Lets the
// ordinary test run replay the corpus and past crashes under the sanitizers.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::filesystem::path native_path(std::string path) {
#ifdef _WIN32
  // A Linux absolute path under Wine: drive Z: maps "/".
  if (!path.empty() && path.front() == '/') path = "Z:" + path;
#endif
  return std::filesystem::path(path);
}

bool replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path target = native_path(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(target, error)) {
      for (const auto& entry : std::filesystem::directory_iterator(target)) {
        if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
        ok = replay(entry.path()) && ok;
        ++count;
      }
    } else if (std::filesystem::is_regular_file(target, error)) {
      ok = replay(target) && ok;
      ++count;
    } else {
      std::fprintf(stderr, "no such input: %s\n", argv[i]);
      ok = false;
    }
  }
  std::printf("replayed %zu inputs\n", count);
  if (count == 0) {
    std::fprintf(stderr, "nothing replayed\n");
    return 1;
  }
  return ok ? 0 : 1;
}
