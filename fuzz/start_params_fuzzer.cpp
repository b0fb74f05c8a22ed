// Fuzz target for the start request body reader and the content-type check.
//
// Besides "never crash, hang, leak or touch memory it does not own" it checks what
// must hold for every input:
//  - a failure message ends in " at line L column C" with a position inside the body;
//  - a success holds valid UTF-8 and re-encodes to a body that decodes to the
//    same StartParams;
//  - the input taken as a Content-Type value is judged without crashing.

#include "service/hub/content_type.h"
#include "service/hub/start_params_decoder.h"
#include "service/hub/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

namespace {

[[noreturn]] void violated(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

std::string encode_json_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      out += "\\u00";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

// " at line L column C" at the end of `message`, with L and C inside `body`.
void check_position(std::string_view message, std::string_view body) {
  const std::size_t at = message.rfind(" at line ");
  if (at == std::string_view::npos) violated("message without position");
  unsigned long long line = 0;
  unsigned long long column = 0;
  char tail = 0;
  const std::string position(message.substr(at));
  if (std::sscanf(position.c_str(), " at line %llu column %llu%c", &line, &column, &tail) != 2) {
    violated("malformed position");
  }
  // The length of line `line` (lines are separated by line feeds).
  std::size_t current_line = 1;
  std::size_t length = 0;
  for (const char c : body) {
    if (c == '\n') {
      if (current_line == line) break;
      ++current_line;
      length = 0;
    } else {
      ++length;
    }
  }
  if (line < 1 || line != current_line) violated("line outside the body");
  if (column > length) violated("column outside the line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  (void)hub::names_json(body);

  const auto outcome = hub::decode_start_params(body);
  if (const auto* message = std::get_if<std::string>(&outcome)) {
    check_position(*message, body);
    return 0;
  }
  const auto& params = std::get<hub::StartParams>(outcome);
  if (!hub::utf8::is_valid(params.path) || !hub::utf8::is_valid(params.arg)) violated("decoded text is not UTF-8");
  const std::string again =
      "{\"arg\":" + encode_json_string(params.arg) + ",\"path\":" + encode_json_string(params.path) + "}";
  const auto reread = hub::decode_start_params(again);
  const auto* same = std::get_if<hub::StartParams>(&reread);
  if (same == nullptr || !(*same == params)) violated("decoded params do not survive re-encoding");
  return 0;
}
