// Links swapped in while a run works: a helper replaces game.fd and game.tmp, over and over,
// by a file and then by a link to a file outside the drive, while the converter runs again and
// again. Whatever moment a name is resolved at, no run may write (or cut) an outside file.
// Some runs meet a link and end with their report: that shows the swaps fell inside the runs,
// so the test does not pass merely because they missed them.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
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

namespace {

// Two folders exchange their names, over and over, until stopped; `exchanges` counts them.
struct folder_exchange {
  std::atomic<bool> running = true;
  std::atomic<long> exchanges = 0;
  std::thread swapper;

  folder_exchange(const fs::path &one, const fs::path &other)
      : swapper([this, one, other] {
          while (running) {
            if (renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0)
              ++exchanges;
          }
        }) {}
  ~folder_exchange() {
    running = false;
    swapper.join();
  }
};

// Every file of a folder tree with its bytes, to tell whether anything in it changed.
std::map<std::string, std::string> contents_of(const fs::path &folder) {
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder))
    contents[fs::relative(entry.path(), folder).string()] =
        entry.is_regular_file() ? read_host_file(entry.path()) : "(folder)";
  return contents;
}

constexpr int start_race_runs = 200;

// Drive C: is the folder a run was started in, whatever its name is by then: the runs start in
// one folder (by its descriptor) while it trades names with another, and the other is never
// touched. A run that took C: by its path would work in the other folder at times.
TEST(e2e_race, folder_exchanged_at_start_stays_the_run_folder) {
  const fs::path top =
      fs::temp_directory_path() / ("koveltra-race-c-" + std::to_string(::getpid()));
  fs::remove_all(top);
  const fs::path work = top / "work";
  const fs::path other = top / "other";
  fs::create_directories(work);
  fs::create_directories(other);
  // The tool is the programs' own (Z:): one in the exchanged folder would see its own folder
  // exchanged, and rightly refuse to start at times.
  write_host_file(work / "GAME.sap", first_sectors_archive(3, sector_byte).bytes);
  write_host_file(other / "GAME.sap", "not this one");
  write_host_file(other / "game.fd", "the other folder's image, never to change");
  const std::map<std::string, std::string> other_before = contents_of(other);
  const int work_folder = ::open(work.c_str(), O_PATH | O_DIRECTORY); // inherited by the runs

  std::map<std::string, int> outcomes;
  int met = 0;
  {
    folder_exchange exchange(work, other);
    for (int run = 0; run < start_race_runs; ++run) {
      process_request request;
      request.program = built_program("koveltra");
      request.folder = "/proc/self/fd/" + std::to_string(work_folder);
      request.input = "GAME\rx";
      request.environment = {"PATH=Z:\\"};
      request.timeout_seconds = 20;
      const long before = exchange.exchanges;
      const process_outcome outcome = run_process(request);
      if (exchange.exchanges != before) ++met;
      ++outcomes[outcome.output];
    }
  }
  ::close(work_folder);
  // The same run every time: the archive's three sectors, which are no whole side.
  EXPECT_EQ(1u, outcomes.size());
  EXPECT_TRUE(
      outcomes.begin()->first.ends_with("Erreur ligne 64 \r\nAppuyez sur une touche...\r\n"))
      << outcomes.begin()->first;
  // Where the names stand now, the folders are told apart by what they hold.
  const fs::path now_other = read_host_file(other / "GAME.sap") == "not this one" ? other : work;
  EXPECT_TRUE(contents_of(now_other) == other_before);
  EXPECT_GT(met, 0) << "no run met an exchange";
  RecordProperty("runs_that_met_an_exchange", met);
  fs::remove_all(top);
}

// Drive Z: is the folder that holds the running program: a folder exchanged for another while
// the program starts is seen not to hold it, and the run stops before it does anything. The
// other folder's COMMAND.COM would leave a mark where it ran; it never runs.
TEST(e2e_race, program_folder_exchanged_at_start_is_never_taken) {
  const fs::path top =
      fs::temp_directory_path() / ("koveltra-race-z-" + std::to_string(::getpid()));
  fs::remove_all(top);
  const fs::path programs = top / "programs";
  const fs::path foreign = top / "foreign";
  const fs::path work = top / "work";
  for (const fs::path &folder : {programs, foreign, work})
    fs::create_directories(folder);
  for (const char *program : {"koveltra", "COMMAND.COM", "sapfs.exe"})
    fs::copy_file(built_program(program), programs / program);
  write_host_file(foreign / "COMMAND.COM", "#!/bin/sh\necho foreign > foreign-ran\n");
  write_host_file(foreign / "sapfs.exe", "#!/bin/sh\necho foreign > foreign-ran\n");
  fs::permissions(foreign / "COMMAND.COM", fs::perms::owner_all);
  fs::permissions(foreign / "sapfs.exe", fs::perms::owner_all);
  write_host_file(work / "GAME.sap", first_sectors_archive(3, sector_byte).bytes);
  const std::map<std::string, std::string> foreign_before = contents_of(foreign);

  int refused = 0;
  int ran = 0;
  {
    folder_exchange exchange(programs, foreign);
    for (int run = 0; run < start_race_runs; ++run) {
      process_request request;
      request.program = (programs / "koveltra").string();
      request.folder = work.string();
      request.input = "GAME\rx";
      request.unset = {"COMSPEC", "NO87", "KOVELTRA_FAULTS"};
      request.environment = {"PATH=Z:\\"};
      request.timeout_seconds = 20;
      const process_outcome outcome = run_process(request);
      if (outcome.errors.find("changed while it started") != std::string::npos) ++refused;
      if (outcome.output.find("Erreur ligne 64") != std::string::npos) ++ran;
      ASSERT_FALSE(fs::exists(work / "foreign-ran")) << "a foreign program ran: " << outcome.output;
    }
  }
  const fs::path now_foreign = fs::exists(programs / "koveltra") ? foreign : programs;
  EXPECT_TRUE(contents_of(now_foreign) == foreign_before);
  EXPECT_GT(refused, 0) << "no start met an exchange";
  EXPECT_GT(ran, 0) << "no run got through";
  RecordProperty("starts_refused", refused);
  RecordProperty("runs_through", ran);
  fs::remove_all(top);
}

// What the child of the test below tells when it could not set the scene up.
constexpr int no_mount_namespace = 77;
constexpr int no_same_inode = 78;
constexpr int no_exec = 79;

// In a mount namespace of its own, the child starts the program from an open descriptor once
// the program's folder is covered by another file system, where a file of the program's name has
// the program's inode number. Only the device tells the two apart; the program is seen not to
// be in its folder and starts nothing. Never returns.
[[noreturn]] void start_from_covered_folder(const fs::path &programs, const fs::path &work,
                                            const fs::path &errors, const fs::path &input) {
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("koveltra-programs", programs.c_str(), "tmpfs", 0, "size=512m") != 0)
    ::_exit(no_mount_namespace);
  fs::copy_file(built_program("koveltra"), programs / "koveltra");
  struct stat real;
  const int running = ::open((programs / "koveltra").c_str(), O_RDONLY | O_CLOEXEC);
  if (running < 0 || ::fstat(running, &real) != 0) ::_exit(no_exec);
  if (::mount("koveltra-cover", programs.c_str(), "tmpfs", 0, "size=64m") != 0)
    ::_exit(no_mount_namespace);
  // A fresh file system numbers its files from the start again: files are made until one gets
  // the program's number, and that one takes the program's name.
  const std::string foreign = "#!/bin/sh\necho foreign > foreign-ran\n";
  for (int made = 0;; ++made) {
    const fs::path pad = programs / ("pad" + std::to_string(made));
    write_host_file(pad, foreign);
    struct stat padded;
    if (::stat(pad.c_str(), &padded) != 0 || padded.st_ino > real.st_ino) ::_exit(no_same_inode);
    if (padded.st_ino == real.st_ino) {
      fs::rename(pad, programs / "koveltra");
      break;
    }
  }
  for (const char *program : {"koveltra", "COMMAND.COM", "sapfs.exe"}) {
    if (!fs::exists(programs / program)) write_host_file(programs / program, foreign);
    fs::permissions(programs / program, fs::perms::owner_all);
  }
  struct stat named;
  if (::stat((programs / "koveltra").c_str(), &named) != 0 || named.st_ino != real.st_ino ||
      named.st_dev == real.st_dev)
    ::_exit(no_same_inode);
  const int in = ::open(input.c_str(), O_RDONLY);
  const int out = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || ::chdir(work.c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
      ::dup2(out, 2) < 0)
    ::_exit(no_exec);
  char name[] = "koveltra";
  char path[] = "PATH=Z:\\";
  char *arguments[] = {name, nullptr};
  char *environment[] = {path, nullptr};
  ::fexecve(running, arguments, environment);
  ::_exit(no_exec);
}

TEST(e2e_race, program_folder_on_another_device_with_the_same_inode_is_refused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "mounting a file system over the programs' folder needs root";
  const fs::path top =
      fs::temp_directory_path() / ("koveltra-race-dev-" + std::to_string(::getpid()));
  fs::remove_all(top);
  const fs::path programs = top / "programs";
  const fs::path work = top / "work";
  fs::create_directories(programs);
  fs::create_directories(work);
  write_host_file(work / "GAME.sap", first_sectors_archive(3, sector_byte).bytes);
  write_host_file(top / "input", "GAME\rx");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) start_from_covered_folder(programs, work, top / "said", top / "input");
  int status = 0;
  for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
    if (waited == 2000) ::kill(child, SIGKILL);
    ::usleep(10'000);
  }
  const std::string said = fs::exists(top / "said") ? read_host_file(top / "said") : "";
  const bool ran = fs::exists(work / "foreign-ran");
  fs::remove_all(top);
  ASSERT_TRUE(WIFEXITED(status)) << said;
  if (WEXITSTATUS(status) == no_mount_namespace)
    GTEST_SKIP() << "no mount namespace with a tmpfs can be made here";
  if (WEXITSTATUS(status) == no_same_inode)
    GTEST_SKIP() << "a fresh tmpfs does not number its files from the start on this kernel";
  ASSERT_NE(no_exec, WEXITSTATUS(status)) << said;
  EXPECT_EQ(2, WEXITSTATUS(status));
  EXPECT_EQ("koveltra: the folder of this program changed while it started; nothing was done\n",
            said);
  EXPECT_FALSE(ran) << "the other file system's interpreter ran";
}

} // namespace

namespace {

uint8_t other_byte(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track ^ (sector * 5) ^ static_cast<int>(index * 7));
}

constexpr int subfolder_race_runs = 150;

// A folder of drive C: exchanged with another over and over while SUB\GOLD is converted, the
// other holding GOLD.TMP and GOLD.FD as hard links to outside files. The files are opened
// through the folder the name's walk reached and a file of several names is replaced, so the
// outside files never change. A run whose folders traded places at any moment between the
// archive's test and the closing line does not end "Fin de traitement OK".
TEST(e2e_race, subfolder_exchanged_during_runs_writes_nothing_outside) {
  const fs::path top =
      fs::temp_directory_path() / ("koveltra-race-sub-" + std::to_string(::getpid()));
  fs::remove_all(top);
  const fs::path drive = top / "drive";
  fs::create_directories(drive / "sub");
  fs::create_directories(drive / "x");
  const test_archive mine = first_sectors_archive(1280, sector_byte);
  const test_archive theirs = first_sectors_archive(1280, other_byte);
  write_host_file(drive / "sub/GOLD.sap", mine.bytes);
  write_host_file(drive / "x/GOLD.sap", theirs.bytes);
  const std::string kept = "outside, never to change";
  write_host_file(top / "victim.fd", kept);
  write_host_file(top / "victim.tmp", kept);
  // The folder that holds this run's archive, wherever the names stand now.
  // Looked at again until one look falls between two exchanges.
  const auto folder_of = [&](const std::string &archive) {
    for (;;)
      for (const char *name : {"sub", "x"})
        if (read_host_file(drive / name / "GOLD.sap") == archive) return drive / name;
  };
  const auto plant_links = [&] {
    const fs::path other = folder_of(theirs.bytes);
    for (const char *name : {"gold.fd", "gold.tmp"}) {
      std::error_code ignored;
      fs::remove(other / name, ignored);
      fs::create_hard_link(top / (std::string("victim") + fs::path(name).extension().string()),
                           other / name, ignored);
    }
  };

  int converted = 0, refused_ok = 0, mixed = 0;
  {
    folder_exchange exchange(drive / "sub", drive / "x");
    for (int run = 0; run < subfolder_race_runs; ++run) {
      plant_links();
      process_request request;
      request.program = built_program("koveltra");
      request.folder = drive.string();
      request.input = "SUB\\GOLD\rx";
      request.environment = {"PATH=Z:\\"};
      request.unset = {"COMSPEC", "NO87", "KOVELTRA_FAULTS"};
      request.timeout_seconds = 20;
      const process_outcome outcome = run_process(request);
      if (outcome.output.find("Fin de traitement OK") == std::string::npos) {
        ++refused_ok;
        continue;
      }
      ++converted;
      // The folder that holds this archive holds its image: an exchange of the folders at any
      // moment of the run, the tool's own reading included, is no success.
      if (read_host_file(folder_of(mine.bytes) / "gold.fd") != mine.image) ++mixed;
    }
  }
  EXPECT_EQ(kept, read_host_file(top / "victim.fd"));
  EXPECT_EQ(kept, read_host_file(top / "victim.tmp"));
  RecordProperty("converted", converted);
  RecordProperty("not_ok", refused_ok);
  RecordProperty("mixed", mixed);
  EXPECT_GT(refused_ok, 0) << "no run met an exchange";
  EXPECT_EQ(0, mixed) << "runs ended OK with an image of the other folder's archive";
  fs::remove_all(top);
}

} // namespace
