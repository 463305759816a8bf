// Links swapped in while a run works: a helper replaces game.fd and game.tmp, over and over,
// by a file and then by a link to a file outside the drive, while the converter runs again and
// again. Whatever moment a name is resolved at, no run may write (or cut) an outside file.
// Some runs meet a link and end with their report: that shows the swaps fell inside the runs,
// so the test does not pass merely because they missed them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/process_run.h"
#include "tests/support/run_texts.h"

namespace fs = std::filesystem;

namespace {

constexpr int run_count = 300;

uint8_t sector_byte(int, int sector, size_t index) {
  return static_cast<uint8_t>(sector + static_cast<int>(index));
}

// The name and its spare hold a plain file and a link to an outside file; each flip exchanges
// them in one atomic call, so the name never goes missing and changes as often as it can.
// When a run has deleted the name, what is missing is made again.
void flip(const fs::path &name, const fs::path &spare, const fs::path &outside) {
  if (renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) == 0) return;
  std::error_code ignored;
  const auto there = [&](const fs::path &path) {
    return fs::exists(fs::symlink_status(path, ignored));
  };
  if (there(name) && there(spare)) return;
  if (!there(name) && !there(spare)) write_host_file(spare, "inside");
  const fs::path &missing = there(name) ? spare : name;
  const fs::path &kept = there(name) ? name : spare;
  if (fs::is_symlink(fs::symlink_status(kept, ignored)))
    write_host_file(missing, "inside");
  else
    fs::create_symlink(outside, missing, ignored);
}

TEST(e2e_race, links_swapped_in_during_runs_never_reach_outside) {
  const fs::path top = fs::temp_directory_path() / ("koveltra-race-" + std::to_string(::getpid()));
  fs::remove_all(top);
  const fs::path drive = top / "drive";
  fs::create_directories(drive);
  fs::copy_file(built_program("sapfs.exe"), drive / "sapfs.exe");
  write_host_file(drive / "GAME.sap", first_sectors_archive(2, sector_byte).bytes);
  const std::string kept = "outside, never to change";
  write_host_file(top / "outside.fd", kept);
  write_host_file(top / "outside.tmp", kept);

  std::atomic<bool> running = true;
  std::thread swapper([&] {
    while (running) {
      flip(drive / "game.fd", drive / ".swap.fd", top / "outside.fd");
      flip(drive / "game.tmp", drive / ".swap.tmp", "../outside.tmp");
    }
  });
  int converted = 0;
  int refused = 0;
  for (int run = 0; run < run_count; ++run) {
    process_request request;
    request.program = built_program("koveltra");
    request.folder = drive.string();
    request.input = "GAME\rx";
    request.timeout_seconds = 20;
    const process_outcome outcome = run_process(request);
    if (outcome.output.find("Fin de traitement OK") != std::string::npos) ++converted;
    if (outcome.output.find(" in module KOVELTRA at address ") != std::string::npos) ++refused;
  }
  running = false;
  swapper.join();

  EXPECT_EQ(kept, read_host_file(top / "outside.fd"));
  EXPECT_EQ(kept, read_host_file(top / "outside.tmp"));
  EXPECT_GT(refused, 0) << "no run met a link: the swaps never fell inside a run";
  RecordProperty("converted", converted);
  RecordProperty("refused", refused);
  fs::remove_all(top);
}

} // namespace
