// The process slot with real processes: the probe program, whose digest this test
// program was built to accept.
#include "service/hub/launcher/process_slot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "service/hub/expected_digest.h"
#include "service/hub/launcher/digest_check.h"
#include "service/hub/os_error.h"
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace hub {
namespace {

using launcher_test::child_processes;
using launcher_test::NO_HANDLE;
using launcher_test::NULL_DEVICE;
using launcher_test::ProbeReport;
using launcher_test::process_gone;
using launcher_test::ScopedEnvironment;
using launcher_test::ScratchDir;
using launcher_test::utf8_of;

// Each test gets its own scratch folder, with LAUNCHER_PROBE_DIR pointed at it for the test's
// lifetime, and its own ProcessSlot. TearDown stops whatever is still running, so no probe
// outlives its test.
class ProcessSlotTest : public ::testing::Test {
 protected:
  void TearDown() override { slot.stop(); }

  // Returns "" on a successful start; otherwise it returns the launcher's message. The digest the
  // probe is checked against is always EXPECTED_DIGEST.
  std::string start(std::string_view arg) { return start_program(probe, arg); }
  std::string start_program(std::string_view path, std::string_view arg) {
    return launch_managed_program(slot, path, arg, EXPECTED_DIGEST);
  }

  // Throws instead of asserting so that it can be used inside expressions; the exception fails the
  // test.
  unsigned long running_id() {
    const auto id = slot.process_id();
    if (!id) throw std::runtime_error("the slot is empty");
    return static_cast<unsigned long>(*id);
  }

  // Waits for the report file named after the pid the slot holds now. Each start has a new pid, so
  // reports from earlier instances in the same folder never match.
  ProbeReport report_of_running() {
    const unsigned long id = running_id();
    auto report = launcher_test::wait_for_report(reports.path(), id);
    if (!report) throw std::runtime_error("no report from process " + std::to_string(id));
    return *report;
  }

  ScratchDir reports;
  // Relies on declaration order: `reports` is built first, so its path exists before the variable
  // is set.
  ScopedEnvironment report_here{launcher_test::PROBE_DIR_VARIABLE, utf8_of(reports.path())};
  const std::string probe = utf8_of(launcher_test::probe_program());
  ProcessSlot slot;
};

TEST_F(ProcessSlotTest, StartsTheProgramWithPathArgumentAndNullOutput) {
  ASSERT_EQ(start("first argument"), "");
  const ProbeReport report = report_of_running();
  EXPECT_EQ(report.argv, (std::vector<std::string>{probe, "first argument"}));
  EXPECT_EQ(report.stdout_kind, NULL_DEVICE);
  EXPECT_EQ(report.stderr_kind, NULL_DEVICE);
  EXPECT_EQ(launcher_test::path_of(report.current_directory), std::filesystem::current_path());
  // Exactly one child means the launcher left no other process behind.
  EXPECT_EQ(child_processes(), std::vector<unsigned long>{report.pid});
}

TEST_F(ProcessSlotTest, EveryArgumentArrivesAsOneUnchanged) {
  // These cases cover command-line quoting on Windows: backslashes before quotes and at the end,
  // runs of quotes, empty and blank arguments, shell metacharacters, and UTF-8 sequences of two,
  // three and four bytes. Each must arrive as exactly one argument.
  const std::string args[] = {
      "",
      "plain",
      "two words",
      "tab\there",
      "   ",
      "say\"hi\"",
      "\"quoted with spaces\"",
      "back\\slash",
      "ends\\",
      "has space\\",
      "has space\\\\",
      "run\\\\\"quote",
      "a \\\\\" b",
      "\\\\server\\share\\",
      "%PATH% & | < > ^",
      "h\xc3\xa9llo w\xc3\xb6rld \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
  };
  // Each start replaces the previous probe; `report_of_running` reads the report of the new pid.
  for (const auto& arg : args) {
    ASSERT_EQ(start(arg), "") << arg;
    const ProbeReport report = report_of_running();
    EXPECT_EQ(report.argv, (std::vector<std::string>{probe, arg})) << "[" << arg << "]";
  }
}

TEST_F(ProcessSlotTest, StartReplacesTheRunningInstance) {
  ASSERT_EQ(start("old"), "");
  const unsigned long old_id = report_of_running().pid;
#ifdef _WIN32
  // The handle is opened before the replacement so that the exit code can still be read after the
  // process ends, even if its pid is reused.
  const HANDLE old_process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, old_id);
  ASSERT_NE(old_process, nullptr);
#endif
  ASSERT_EQ(start("new"), "");
  const unsigned long new_id = running_id();
  EXPECT_NE(new_id, old_id);
#ifdef _WIN32
  // The stop step waited for the old process: it has ended, with exit code 1.
  EXPECT_EQ(WaitForSingleObject(old_process, 0), WAIT_OBJECT_0);
  DWORD exit_code = 0;
  EXPECT_TRUE(GetExitCodeProcess(old_process, &exit_code));
  EXPECT_EQ(exit_code, 1u);
  CloseHandle(old_process);
#else
  // kill(pid, 0) reports ESRCH only once the process has been reaped, so this also shows that the
  // launcher collected it.
  EXPECT_TRUE(process_gone(old_id));
#endif
  EXPECT_EQ(report_of_running().argv.at(1), "new");
  EXPECT_EQ(child_processes(), std::vector<unsigned long>{new_id});
}

TEST_F(ProcessSlotTest, TwoStopsInARow) {
  ASSERT_EQ(start("x"), "");
  const unsigned long id = report_of_running().pid;
  // The second stop, on an empty slot, must also return "".
  EXPECT_EQ(slot.stop(), "");
  EXPECT_TRUE(process_gone(id));
  EXPECT_FALSE(slot.process_id().has_value());
  EXPECT_EQ(slot.stop(), "");
  EXPECT_TRUE(child_processes().empty());
}

TEST_F(ProcessSlotTest, StopAfterTheProgramExitedOnItsOwn) {
  const ScopedEnvironment exit_early(launcher_test::PROBE_EXIT_VARIABLE, "1");
  ASSERT_EQ(start("x"), "");
  const unsigned long id = report_of_running().pid;
  ASSERT_TRUE(launcher_test::wait_until_exited(id));
  EXPECT_EQ(slot.process_id(), std::optional<ProcessId>(static_cast<ProcessId>(id)));  // nothing noticed
  EXPECT_EQ(slot.stop(), "");
  EXPECT_FALSE(slot.process_id().has_value());
  // On POSIX an unreaped zombie still lists its parent in /proc, so an empty list shows that stop
  // reaped it.
  EXPECT_TRUE(child_processes().empty());  // released (POSIX: reaped)
}

TEST_F(ProcessSlotTest, ArgumentWithNulEndsTheRunningInstanceAndStartsNothing) {
  ASSERT_EQ(start("x"), "");
  const unsigned long id = report_of_running().pid;
  // The running instance is ended before the argument is rejected; afterwards the slot is empty.
  EXPECT_EQ(start(std::string("a\0b", 3)), "nul byte found in provided data");
  EXPECT_TRUE(process_gone(id));
  EXPECT_FALSE(slot.process_id().has_value());
  EXPECT_TRUE(child_processes().empty());
}

// Unlike the NUL case, a digest mismatch or a missing file is refused before anything is stopped.
TEST_F(ProcessSlotTest, RefusedStartLeavesTheRunningInstanceAlone) {
  ASSERT_EQ(start("x"), "");
  const unsigned long id = report_of_running().pid;
  ScratchDir dir;
  const auto altered = dir.path() / "altered.exe";
  std::filesystem::copy_file(launcher_test::probe_program(), altered);
  {
    std::fstream patch(altered, std::ios::in | std::ios::out | std::ios::binary);
    patch.seekp(-1, std::ios::end);
    // Changing one byte changes the digest. The probe itself is untouched because this is a copy.
    patch.put('\x5a');  // a different last byte
  }
  const std::string altered_digest = file_digest_hex(utf8_of(altered)).hex;
  // 64 hex digits are the 32 bytes of a SHA-256 digest.
  ASSERT_EQ(altered_digest.size(), 64u);
  const std::string refusals[] = {start_program(utf8_of(altered), "y"),
                                  start_program(utf8_of(dir.path() / "missing.exe"), "y")};
  EXPECT_EQ(refusals[0], refusal_message(altered_digest, EXPECTED_DIGEST));
  // The two messages differ only in the digest shown: 266 - 202 = 64. The missing file contributes
  // an empty digest.
  EXPECT_EQ(refusals[0].size(), 266u);
  EXPECT_EQ(refusals[1], refusal_message("", EXPECTED_DIGEST));
  EXPECT_EQ(refusals[1].size(), 202u);
  EXPECT_EQ(slot.process_id(), std::optional<ProcessId>(static_cast<ProcessId>(id)));
  EXPECT_EQ(child_processes(), std::vector<unsigned long>{id});
}

TEST_F(ProcessSlotTest, AnyNameOrFolderWithTheRightContentStarts) {
  ScratchDir dir;
  // path_of decodes the UTF-8 text, so on Windows the folder name holds the real "ü".
  const auto folder = dir.path() / launcher_test::path_of("folder with spaces \xc3\xbc");
  std::filesystem::create_directories(folder);
  const auto copy = folder / "probe copy.bin";
  std::filesystem::copy_file(launcher_test::probe_program(), copy);
  // The check is on content alone: the copy's bytes match EXPECTED_DIGEST whatever its name or
  // folder.
  ASSERT_EQ(start_program(utf8_of(copy), "arg"), "");
  EXPECT_EQ(report_of_running().argv, (std::vector<std::string>{utf8_of(copy), "arg"}));
  slot.stop();
}

TEST_F(ProcessSlotTest, FailedCreationLeavesTheSlotEmptyAndNamesTheSystemError) {
  ScratchDir dir;
  const auto text_file = dir.path() / "not-a-program.exe";
  launcher_test::write_file(text_file, "not a program\n");
  // The digest is passed as the expected one for the text file, so the system's refusal to run it
  // is what gets reported.
  const std::string text_digest = "43dc96148b4a3b135709d39d6bd7a624a8bec6eb695a7adca1430bd7e12c3252";
  ASSERT_EQ(start("x"), "");
  const unsigned long id = report_of_running().pid;

  const std::string reply = launch_managed_program(slot, utf8_of(text_file), "x", text_digest);
#ifdef _WIN32
  EXPECT_EQ(reply, system_error_message(ERROR_BAD_EXE_FORMAT) + " (os error 193)");
#else
  // The file was written without the execute bit, giving EACCES (13). After owner_exec is added,
  // the same file fails with ENOEXEC (8).
  EXPECT_EQ(reply, "Permission denied (os error 13)");
  std::filesystem::permissions(text_file, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  EXPECT_EQ(launch_managed_program(slot, utf8_of(text_file), "x", text_digest), "Exec format error (os error 8)");
#endif
  // A start that passed the digest check but failed creation still ended the previous instance.
  EXPECT_TRUE(process_gone(id));
  EXPECT_FALSE(slot.process_id().has_value());
  EXPECT_TRUE(child_processes().empty());
}

// The child's standard input is the service's own, whatever it is, and absent when
// the service has none.
#ifdef _WIN32
TEST_F(ProcessSlotTest, StandardInputIsTheServicesOwn) {
  const ScopedEnvironment read_input(launcher_test::PROBE_STDIN_VARIABLE, "1");
  const HANDLE own_input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // Neither end is inheritable, so the child can only have received a copy that the launcher made
  // itself.
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));  // neither end inheritable
  SetStdHandle(STD_INPUT_HANDLE, read_end);
  const std::string reply = start("x");
  SetStdHandle(STD_INPUT_HANDLE, own_input);
  CloseHandle(read_end);  // the child has its own copy now
  ASSERT_EQ(reply, "");
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(write_end, "token from the service\n", 23, &written, nullptr));
  // The probe writes its report only after the line arrives, so this waits for the write above.
  EXPECT_EQ(report_of_running().stdin_line, "token from the service");
  CloseHandle(write_end);

  // Both a null handle and INVALID_HANDLE_VALUE count as no standard input.
  for (const HANDLE none : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    SetStdHandle(STD_INPUT_HANDLE, none);
    const std::string no_input_reply = start("x");
    SetStdHandle(STD_INPUT_HANDLE, own_input);
    ASSERT_EQ(no_input_reply, "");
    const ProbeReport report = report_of_running();
    EXPECT_EQ(report.stdin_line, NO_HANDLE);
    EXPECT_EQ(report.stdout_kind, NULL_DEVICE);
  }
}
#else
TEST_F(ProcessSlotTest, StandardInputIsTheServicesOwn) {
  const ScopedEnvironment read_input(launcher_test::PROBE_STDIN_VARIABLE, "1");
  // The saved copy is placed at 3 or above with close-on-exec, so no child inherits it. A negative
  // result means there was no stdin, and restoring then closes descriptor 0.
  const int saved_input = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  auto restore_input = [&] {
    if (saved_input >= 0) {
      dup2(saved_input, STDIN_FILENO);
    } else {
      close(STDIN_FILENO);
    }
  };
  int pipe_ends[2];
  // Both ends are close-on-exec. dup2 onto 0 gives a copy without that flag, so only descriptor 0
  // reaches the child and the write end stays here.
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  dup2(pipe_ends[0], STDIN_FILENO);
  close(pipe_ends[0]);
  const std::string reply = start("x");
  restore_input();
  ASSERT_EQ(reply, "");
  // "token from the service\n" is 5+1+4+1+3+1+7+1 = 23 bytes.
  ASSERT_EQ(write(pipe_ends[1], "token from the service\n", 23), 23);
  EXPECT_EQ(report_of_running().stdin_line, "token from the service");
  close(pipe_ends[1]);

  // No standard input at all: descriptor 0 is free, and whatever the launcher opens
  // meanwhile must not turn up there in the child.
  close(STDIN_FILENO);
  const std::string no_input_reply = start("x");
  restore_input();
  ASSERT_EQ(no_input_reply, "");
  const ProbeReport report = report_of_running();
  EXPECT_EQ(report.stdin_line, NO_HANDLE);
  EXPECT_EQ(report.stdout_kind, NULL_DEVICE);
  EXPECT_EQ(report.stderr_kind, NULL_DEVICE);
  // The saved copy is released only after its last use in restore_input.
  if (saved_input >= 0) close(saved_input);
}

// Nothing but the three standard descriptors reaches the program, even descriptors
// that someone opened without close-on-exec.
TEST_F(ProcessSlotTest, NoOtherDescriptorReachesTheProgram) {
  const int leaky = open("/dev/null", O_RDONLY);  // deliberately inheritable
  ASSERT_GE(leaky, 3);
  ASSERT_EQ(start("x"), "");
  const unsigned long id = report_of_running().pid;
  std::vector<std::string> open_fds;
  // Reads the Linux /proc listing of the probe's open descriptors. By then the probe has closed
  // its report file and is only sleeping.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(id) + "/fd")) {
    open_fds.push_back(entry.path().filename().string());
  }
  close(leaky);
  // As strings, "0", "1" and "2" sort in numeric order.
  std::sort(open_fds.begin(), open_fds.end());
  EXPECT_EQ(open_fds, (std::vector<std::string>{"0", "1", "2"}));
}
#endif

}  // namespace
}  // namespace hub
