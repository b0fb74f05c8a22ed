/*
 * Keeps at most one managed process under a mutex. stop and replace both end the current entry
 * first; replace then creates the new process and stores it before the lock is released.
 * launch_managed_program runs the digest check and hands the opened program file on to replace.
 * The slot itself is a heap object built once by a function-local static and never freed.
 */
#include "service/hub/launcher/process_slot.h"

#include "service/hub/launcher/digest_check.h"

namespace hub {

void ProcessSlot::end_entry_locked() {
  if (!entry_) return;
  // The process is moved out and entry_ emptied before the wait, so the slot never holds a process
  // that is being ended.
  ManagedProcess ending = std::move(*entry_);
  entry_.reset();
  ending.terminate_and_wait();
}  // `ending` releases its handles here, still under the lock

std::string ProcessSlot::stop() {
  const std::lock_guard lock(mutex_);
  end_entry_locked();
  return {};
}

std::string ProcessSlot::replace(const ProgramFile& program, std::string_view path, std::string_view arg) {
  const std::lock_guard lock(mutex_);
  end_entry_locked();
  auto created = create_managed_process(program, path, arg);
  if (auto* process = std::get_if<ManagedProcess>(&created)) {
    entry_.emplace(std::move(*process));
    return {};
  }
  return std::move(std::get<std::string>(created));
}

std::optional<ProcessId> ProcessSlot::process_id() const {
  const std::lock_guard lock(mutex_);
  if (!entry_) return std::nullopt;
  return entry_->id();
}

ProcessSlot& ProcessSlotAccess::operator*() const {
  static ProcessSlot* const slot = new ProcessSlot;  // deliberately never destroyed
  return *slot;
}

std::string launch_managed_program(ProcessSlot& slot, std::string_view path, std::string_view arg,
                                   std::string_view expected_digest) {
  LaunchDecision decision = authorise_launch(path, expected_digest);
  if (auto* refusal = std::get_if<LaunchRefusal>(&decision)) return std::move(refusal->message);
  // The program file stays open until its process has been created.
  return slot.replace(std::get<LaunchPass>(decision).program_file, path, arg);
}

}  // namespace hub
