#pragma once

// The report a probe child writes about what it received: its process id, its
// arguments as its own runtime splits them, its standard handles and its current
// directory. Each line is "key=value", the value hex-encoded UTF-8 so that any
// argument survives the trip.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher_test {

inline constexpr const char* PROBE_DIR_VARIABLE = "LAUNCHER_PROBE_DIR";      // where to write the report
inline constexpr const char* PROBE_STDIN_VARIABLE = "LAUNCHER_PROBE_STDIN";  // set: read one line of stdin
inline constexpr const char* PROBE_EXIT_VARIABLE = "LAUNCHER_PROBE_EXIT";    // set: exit after the report

// What a standard handle or descriptor of the probe refers to.
inline constexpr std::string_view NULL_DEVICE = "null device";
inline constexpr std::string_view NO_HANDLE = "none";

struct ProbeReport {
  unsigned long pid = 0;
  std::vector<std::string> argv;
  std::string stdout_kind;
  std::string stderr_kind;
  std::string stdin_line;  // the line read, NO_HANDLE, or empty when not asked
  std::string current_directory;
};

// Paths as the UTF-8 text the launcher takes, and back.
inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path path_of(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string hex_encode(std::string_view text) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : text) {
    out.push_back(DIGITS[c >> 4]);
    out.push_back(DIGITS[c & 15]);
  }
  return out;
}

inline std::optional<std::string> hex_decode(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = nibble(hex[i]);
    const int low = nibble(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

inline std::string format_report(const ProbeReport& report) {
  std::string text = "pid=" + hex_encode(std::to_string(report.pid)) + "\n";
  text += "argc=" + hex_encode(std::to_string(report.argv.size())) + "\n";
  for (std::size_t i = 0; i < report.argv.size(); ++i) {
    text += "arg" + std::to_string(i) + "=" + hex_encode(report.argv[i]) + "\n";
  }
  text += "stdout=" + hex_encode(report.stdout_kind) + "\n";
  text += "stderr=" + hex_encode(report.stderr_kind) + "\n";
  text += "stdin=" + hex_encode(report.stdin_line) + "\n";
  text += "cwd=" + hex_encode(report.current_directory) + "\n";
  text += "end=\n";  // a report without it was cut short
  return text;
}

inline std::optional<ProbeReport> parse_report(std::string_view text) {
  std::map<std::string, std::string, std::less<>> fields;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    auto value = hex_decode(line.substr(equals + 1));
    if (!value) return std::nullopt;
    fields[std::string(line.substr(0, equals))] = *value;
  }
  if (!fields.contains("end")) return std::nullopt;
  try {
    ProbeReport report;
    report.pid = std::stoul(fields.at("pid"));
    const unsigned long argc = std::stoul(fields.at("argc"));
    for (unsigned long i = 0; i < argc; ++i) report.argv.push_back(fields.at("arg" + std::to_string(i)));
    report.stdout_kind = fields.at("stdout");
    report.stderr_kind = fields.at("stderr");
    report.stdin_line = fields.at("stdin");
    report.current_directory = fields.at("cwd");
    return report;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace launcher_test
