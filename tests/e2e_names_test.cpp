// One name, one file, for all three programs: the converter, COMMAND.COM and sapfs.exe resolve
// a typed name the same way, so the dump the interpreter writes is the one the converter reads,
// and a name that leaves drive C:, or that stands for two host files, reaches none.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "conversion/flow_places.h"
#include "services/base/program_stop.h"
#include "tests/support/process_run.h"
#include "tests/support/run_texts.h"

namespace fs = std::filesystem;

namespace {

uint8_t right_byte(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track * 3 + sector * 5 + static_cast<int>(index));
}
uint8_t wrong_byte(int, int, size_t index) { return static_cast<uint8_t>(0xA5 ^ index); }

// Every file under a folder, by its path from there, with a digest of its bytes (a failure
// then shows which files differ, not their bytes).
std::string digest(const std::string &bytes) {
  return std::to_string(bytes.size()) + " bytes #" +
         std::to_string(std::hash<std::string>{}(bytes) % 1000000);
}
// Each name is taken from the entry's path as written: resolving it would follow a link such as
// /proc/self/fd/0, whose target is whatever the test's own standard input is.
std::map<std::string, std::string> files_under(const fs::path &folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink())
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      files[name] = digest(read_host_file(entry.path()));
  }
  return files;
}

// The tool dumps whole disk sides only without complaint.
constexpr size_t whole_side_sectors = 1280;

// Drive C: is top/drive, beside top/drive2 and a tempting top/game.sap; sapfs.exe is in the
// drive, with the right archive wherever a name should lead and a wrong one where it should not.
class names : public ::testing::Test {
protected:
  void SetUp() override {
    top = fresh_test_folder("names");
    drive = top / "drive";
    for (const char *folder : {"drive/sub", "drive/longdire.ctor", "drive/longdirectory", "drive2"})
      fs::create_directories(top / folder);
    fs::copy_file(built_program("sapfs.exe"), drive / "sapfs.exe");
    right = first_sectors_archive(whole_side_sectors, right_byte);
    wrong = first_sectors_archive(whole_side_sectors, wrong_byte);
    write_host_file(drive / "right.sap", right.bytes);
    right_dump = sapfs({"--dump", "right.sap"}).output;
    write_host_file(drive / "wrong.sap", wrong.bytes);
    wrong_dump = sapfs({"--dump", "wrong.sap"}).output;
    ASSERT_FALSE(right_dump.empty());
    for (const char *place : {"game.sap", "sub/game.sap", "longdire.ctor/game.sap"})
      write_host_file(drive / place, right.bytes);
    for (const char *place : {"../game.sap", "../drive2/game.sap", "longdirectory/game.sap"})
      write_host_file(drive / place, wrong.bytes);
  }
  void TearDown() override { fs::remove_all(top); }

  process_outcome run(const std::string &program, std::vector<std::string> arguments,
                      const std::string &input = "") {
    process_request request;
    request.program = program;
    request.arguments = std::move(arguments);
    request.folder = drive.string();
    request.input = input;
    request.timeout_seconds = 20;
    return run_process(request);
  }
  process_outcome sapfs(std::vector<std::string> arguments) {
    return run((drive / "sapfs.exe").string(), std::move(arguments));
  }
  process_outcome command(const std::string &line) {
    return run(built_program("COMMAND.COM"), {"/C", line});
  }
  process_outcome convert(const std::string &name) {
    return run(built_program("koveltra"), {}, name + "\rx");
  }

  fs::path top;
  fs::path drive;
  test_archive right;
  test_archive wrong;
  std::string right_dump;
  std::string wrong_dump;
};

const std::string good_end = "Fin de traitement OK\r\nAppuyez sur une touche...\r\n";

TEST_F(names, every_program_reaches_the_same_file_for_a_name) {
  struct row {
    std::string typed;
    std::string host; // where NAME.sap, NAME.tmp and NAME.fd lie, from the drive; "" for none
  } rows[] = {
      {"NOSUB\\..\\game", "game"}, // ".." by the text, over a folder that is not there
      {"LONGDIRECTORY\\game", "longdire.ctor/game"}, // cut to 8.3 by every program
      {".\\game", "game"},
      {"sub\\.\\GAME", "sub/game"},
      {"NUL", ""},      // the null device: no host file at all
      {"..\\game", ""}, // leaves C:
      {"sub\\..\\..\\drive2\\game", ""},
  };
  for (const row &r : rows) {
    const fs::path host = drive / r.host;
    const std::string host_name = "drive/" + r.host;
    const std::map<std::string, std::string> before = files_under(top);

    const process_outcome dumped = sapfs({"--dump", r.typed + ".sap"});
    EXPECT_EQ(r.host.empty() ? "" : right_dump, dumped.output) << "sapfs " << r.typed;
    EXPECT_EQ(r.host.empty() ? 1 : 0, dumped.exit_code) << "sapfs " << r.typed;

    command("sapfs --dump right.sap>" + r.typed + ".tmp");
    std::map<std::string, std::string> expected = before;
    if (!r.host.empty()) expected[host_name + ".tmp"] = digest(right_dump);
    EXPECT_EQ(expected, files_under(top)) << "COMMAND.COM " << r.typed;

    // A stale dump of another disk where the converter reads: OK only with the right image.
    if (!r.host.empty()) write_host_file(host.string() + ".tmp", wrong_dump);
    const process_outcome converted = convert(r.typed);
    expected = before;
    if (!r.host.empty()) expected[host_name + ".fd"] = digest(right.image);
    EXPECT_EQ(expected, files_under(top)) << "koveltra " << r.typed;
    EXPECT_EQ(!r.host.empty(), converted.output.ends_with(good_end))
        << "koveltra " << r.typed << "\n"
        << converted.output;
    if (!r.host.empty()) fs::remove(host.string() + ".fd");
  }
}

// TENNIS.sap and tennis.sap are one DOS name: no program picks one of them.
TEST_F(names, a_name_of_two_host_files_ends_with_a_report_and_no_image) {
  write_host_file(drive / "TENNIS.sap", right.bytes);
  write_host_file(drive / "tennis.sap", wrong.bytes);
  const std::map<std::string, std::string> before = files_under(top);
  const process_outcome converted = convert("tennis");
  EXPECT_TRUE(converted.output.ends_with(
      "tennis\r\n" + fatal_report_text("Path/File access error", place::archive_open)))
      << converted.output;
  EXPECT_EQ(before, files_under(top));
  const process_outcome dumped = sapfs({"--dump", "tennis.sap"});
  EXPECT_EQ(1, dumped.exit_code);
  EXPECT_EQ("", dumped.output);
}

TEST_F(names, the_com_program_comes_before_the_exe) {
  write_host_file(drive / "SAPFS.COM", "#!/bin/sh\necho com\n");
  fs::permissions(drive / "SAPFS.COM", fs::perms::owner_all);
  const process_outcome ran = command("sapfs --dump right.sap");
  EXPECT_EQ("com\n", ran.output);
  EXPECT_EQ(0, ran.exit_code);
}

// A link that stays in the drive is followed; one to a sibling folder whose name begins with
// the drive's, to the root or into /proc is refused, and nothing outside is read or written.
TEST_F(names, links_lead_only_inside_the_drive) {
  struct row {
    std::string target;
    bool followed;
  } rows[] = {
      {"sub/game.sap", true},
      {(drive / "sub/game.sap").string(), true},
      {"../drive2/game.sap", false},
      {(top / "drive2/game.sap").string(), false},
      {"/", false},
      {"/proc/self/fd/0", false},
      {"../drive/sub/game.sap", true},
  };
  for (const row &r : rows) {
    fs::create_symlink(r.target, drive / "linked.sap");
    const std::map<std::string, std::string> before = files_under(top);
    const process_outcome converted = convert("linked");
    std::map<std::string, std::string> expected = before;
    if (r.followed) expected["drive/linked.fd"] = digest(right.image);
    EXPECT_EQ(expected, files_under(top)) << r.target;
    const std::string refused =
        "linked\r\n" + fatal_report_text("Path/File access error", place::archive_open);
    EXPECT_TRUE(converted.output.ends_with(r.followed ? good_end : refused)) << r.target << "\n"
                                                                             << converted.output;
    fs::remove(drive / "linked.sap");
    fs::remove(drive / "linked.fd");
  }
}

} // namespace
