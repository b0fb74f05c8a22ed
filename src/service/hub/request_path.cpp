/*
 * Extracts the path of a request target and walks it segment by segment for routing; both return
 * views into the caller's string, which must outlive them.
 */
#include "service/hub/request_path.h"

namespace hub {

std::string_view request_path(std::string_view target) {
  std::string_view path = target.substr(0, target.find('?'));
  if (!path.empty() && path.front() != '/') {
    // Absolute form: skip "scheme://authority".
    if (auto scheme_end = path.find("://"); scheme_end != std::string_view::npos) {
      auto path_start = path.find('/', scheme_end + 3);
      return path_start == std::string_view::npos ? std::string_view("/") : path.substr(path_start);
    }
  }
  return path;
}

PathCursor::PathCursor(std::string_view path) : rest_(path) {
  // Only one leading "/" is dropped, so "//ping" starts with an empty segment.
  if (!rest_.empty() && rest_.front() == '/') rest_.remove_prefix(1);
}

bool PathCursor::consume_segment(std::string_view segment) {
  const std::string_view next = rest_.substr(0, rest_.find('/'));
  if (next != segment) return false;
  rest_.remove_prefix(next.size());
  // "ping/x" consuming "ping" leaves "x"; "ping" leaves "".
  if (!rest_.empty()) rest_.remove_prefix(1);  // the "/" after the segment
  return true;
}

}  // namespace hub
