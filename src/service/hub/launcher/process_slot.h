#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "service/hub/launcher/managed_process.h"
#include "service/hub/launcher/program_file.h"

namespace hub {

// Holds the one managed process. Every change happens under the slot's lock, and
// a start keeps the lock from ending the old process until the new one is stored,
// so overlapping starts can never leave a process running outside the slot.
class ProcessSlot {
 public:
  ProcessSlot() = default;
  ProcessSlot(const ProcessSlot&) = delete;
  ProcessSlot& operator=(const ProcessSlot&) = delete;

  // Ends the managed process, if any, waits for it and empties the slot. Always
  // returns the empty text.
  std::string stop();

  // Ends the managed process, if any, then starts `path` (open as `program`) with
  // `arg` and keeps it. Returns the empty text, or the reason nothing was started
  // (the slot is then empty).
  std::string replace(const ProgramFile& program, std::string_view path, std::string_view arg);

  // The id of the process in the slot, which may have ended on its own.
  std::optional<ProcessId> process_id() const;

 private:
  void end_entry_locked();

  mutable std::mutex mutex_;
  std::optional<ManagedProcess> entry_;
};

// Access to the service's one process slot, created on first use (also when the
// first requests arrive together) and never destroyed, so it outlives every
// thread that might still use it while the process ends.
struct ProcessSlotAccess {
  ProcessSlot& operator*() const;
  ProcessSlot* operator->() const { return &**this; }
};

inline constexpr ProcessSlotAccess PROCESS_SLOT{};

// A start request against `slot`: the digest check, then the replacement.
// Returns the reply text: empty on success, else the refusal message or the error.
std::string launch_managed_program(ProcessSlot& slot, std::string_view path, std::string_view arg,
                                   std::string_view expected_digest);

}  // namespace hub
