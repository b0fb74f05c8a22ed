#pragma once

#include <string>

namespace hub {

// The decoded body of a start request: the managed program's path and its one
// argument, both UTF-8 exactly as the client sent them.
struct StartParams {
  std::string path;
  std::string arg;

  friend bool operator==(const StartParams&, const StartParams&) = default;
};

}  // namespace hub
