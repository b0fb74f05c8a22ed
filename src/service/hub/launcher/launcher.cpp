// The launcher's entry points, bound to the digest this helper was built to accept.
#include "service/hub/launcher.h"

#include <new>

#include "service/hub/expected_digest.h"
#include "service/hub/launcher/digest_check.h"
#include "service/hub/launcher/process_slot.h"

namespace hub {

LaunchDecision authorise_launch(std::string_view path) { return authorise_launch(path, EXPECTED_DIGEST); }

// Failures are reply texts; not even running out of memory escapes as an
// exception (the texts below fit the string's inline buffer).
std::string start_managed_program(std::string_view path, std::string_view arg) {
  try {
    return launch_managed_program(*PROCESS_SLOT, path, arg, EXPECTED_DIGEST);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (...) {
    return "start failed";
  }
}

std::string stop_managed_process() {
  try {
    return PROCESS_SLOT->stop();
  } catch (...) {
    return {};
  }
}

}  // namespace hub
