#pragma once

#include <string_view>

namespace hub {

// The path of a request target, without the query: "/ping?x=1" gives "/ping". An
// absolute-form target ("http://host/ping") gives its path ("/ping").
std::string_view request_path(std::string_view target);

// Walks a request path segment by segment. It starts after the leading "/" (at the very
// start when the path has none).
class PathCursor {
 public:
  explicit PathCursor(std::string_view path);

  // When the next segment equals `segment` byte for byte (no decoding, case-sensitive),
  // moves past it and the "/" after it and returns true; otherwise stays and returns false.
  bool consume_segment(std::string_view segment);

 private:
  std::string_view rest_;
};

}  // namespace hub
