// The launcher's entry points end to end: the service's own process slot and the
// digest this program was built to accept (the probe's).
#include "service/hub/launcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "service/hub/expected_digest.h"
#include "service/hub/launcher/process_slot.h"
#include "test_support.h"

namespace hub {
namespace {

using launcher_test::child_processes;
using launcher_test::utf8_of;

// A function-local static is initialised once, even when the storm threads first call it together.
const std::string& probe() {
  static const std::string path = utf8_of(launcher_test::probe_program());
  return path;
}

// Declared first so that the threads meet the slot before anything created it.
TEST(Launcher, ConcurrentStartsAndStopsLeaveAtMostOneProcessAndNoOrphan) {
  constexpr int THREADS = 4;
  constexpr int ROUNDS = 12;
  // The latch holds all four threads until each has arrived, so their calls overlap as much as
  // possible.
  std::latch ready(THREADS);
  std::atomic<int> unexpected_replies{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      ready.arrive_and_wait();
      for (int round = 0; round < ROUNDS; ++round) {
        // Thread 0 stops on rounds 2, 5, 8 and 11, and thread 1 on rounds 1, 4, 7 and 10; the
        // other rounds start the probe.
        const bool stop = (t + round) % 3 == 2;
        const std::string reply = stop ? stop_managed_process() : start_managed_program(probe(), "storm");
        if (!reply.empty()) ++unexpected_replies;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(unexpected_replies.load(), 0);

  // After the storm, the process the shared slot holds must be the only child; if the slot is
  // empty, there must be none.
  const auto in_slot = PROCESS_SLOT->process_id();
  const auto children = child_processes();
  if (in_slot) {
    EXPECT_EQ(children, std::vector<unsigned long>{static_cast<unsigned long>(*in_slot)});
  } else {
    EXPECT_TRUE(children.empty());
  }
  EXPECT_EQ(stop_managed_process(), "");
  EXPECT_TRUE(child_processes().empty());
}

TEST(Launcher, StartsAndStopsTheManagedProgram) {
  launcher_test::ScratchDir reports;
  const launcher_test::ScopedEnvironment report_here(launcher_test::PROBE_DIR_VARIABLE, utf8_of(reports.path()));
  // "--port 7890" must arrive as a single argument, space included.
  ASSERT_EQ(start_managed_program(probe(), "--port 7890"), "");
  const auto id = PROCESS_SLOT->process_id();
  ASSERT_TRUE(id.has_value());
  const auto report = launcher_test::wait_for_report(reports.path(), static_cast<unsigned long>(*id));
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->argv, (std::vector<std::string>{probe(), "--port 7890"}));
  EXPECT_EQ(stop_managed_process(), "");
  EXPECT_EQ(stop_managed_process(), "");
  EXPECT_TRUE(child_processes().empty());
}

TEST(Launcher, RefusesOtherFilesAgainstTheBuiltInDigest) {
  launcher_test::ScratchDir dir;
  const auto other = dir.path() / "other.exe";
  launcher_test::write_file(other, "abc");
  // The digest of "abc" is the known SHA-256 answer. The message gives the file's digest first and
  // then the accepted one.
  EXPECT_EQ(start_managed_program(utf8_of(other), ""),
            "The SHA256 hash of the program requesting execution is: "
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad. The helper program only allows "
            "execution of applications with the SHA256 hash: " +
                std::string(EXPECTED_DIGEST) + ".");
  // An empty path has no content, so the message carries an empty digest, giving the same 202
  // characters seen for a missing file.
  EXPECT_EQ(start_managed_program("", "").size(), 202u);
  EXPECT_EQ(start_managed_program(probe(), std::string(1, '\0')), "nul byte found in provided data");
  // None of the three calls left a process in the slot.
  EXPECT_FALSE(PROCESS_SLOT->process_id().has_value());
}

}  // namespace
}  // namespace hub
