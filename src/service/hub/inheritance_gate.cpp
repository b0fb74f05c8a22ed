/*
 * Holds the single process-wide gate as a function-local static, created on first use.
 */
#include "service/hub/inheritance_gate.h"

namespace hub {

std::shared_mutex& inheritance_gate() {
  static std::shared_mutex gate;
  return gate;
}

}  // namespace hub
