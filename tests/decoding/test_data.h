#pragma once

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace hub::testing {

// A file of tests/decoding/data, found through the source path the build compiled
// in. Under Wine a Linux absolute path is opened through drive Z:, which maps "/".
inline std::string data_path(const std::string& name) {
  std::string path = std::string(DECODING_TEST_DATA_DIR) + "/" + name;
#ifdef _WIN32
  if (!path.empty() && path.front() == '/') path = "Z:" + path;
#endif
  return path;
}

inline std::optional<std::string> read_data_file(const std::string& name) {
  std::ifstream in(data_path(name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace hub::testing
