// Hostile input: archive names, COMSPEC and PATH values that a shell, or a careless mapping of
// DOS names to host paths, would turn into other commands or other files. None of them may
// start a host shell or touch a file outside drive C: (the folder the converter runs in).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "conversion/flow_places.h"
#include "services/run/program_run.h"
#include "tests/support/process_run.h"
#include "tests/support/run_texts.h"

namespace fs = std::filesystem;

namespace {

uint8_t pattern_byte(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track * 13 + sector + static_cast<int>(index));
}

// The archives are whole disk sides: the tool fails on anything less.
const std::string converted = progress_lines_text(1280) + good_end_text;

// Every file under a folder with its bytes, the drive folder left out.
std::map<std::string, std::string> snapshot(const fs::path &folder, const fs::path &skip) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    files[it->path().string()] = it->is_regular_file() ? read_host_file(it->path()) : "(folder)";
  }
  return files;
}

std::set<std::string> names_in(const fs::path &folder) {
  std::set<std::string> names;
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder))
    names.insert(fs::relative(entry.path(), folder).string());
  return names;
}

// The converter's folder (drive C:) inside a folder that holds a canary, a tempting archive of
// the same name, and host programs that leave a mark when something runs them.
class hostile_input : public ::testing::Test {
protected:
  void SetUp() override {
    outside = fs::temp_directory_path() / ("koveltra-hostile-" + std::to_string(::getpid()));
    fs::remove_all(outside);
    drive = outside / "drive";
    fs::create_directories(drive);
    write_host_file(outside / "canary.txt", "canary\n");
    write_host_file(outside / "GAME.sap", "not this one");
    for (const char *program : {"evil.sh", "sapfs.exe", "prog.exe"}) {
      write_host_file(outside / program, "#!/bin/sh\ntouch " + (outside / "pwned").string() + "\n");
      fs::permissions(outside / program, fs::perms::owner_all);
    }
    const test_archive archive = first_sectors_archive(1280, pattern_byte);
    archive_bytes = archive.bytes;
    image = archive.image;
    fs::copy_file(built_program("sapfs.exe"), drive / "sapfs.exe");
    for (const char *name : {"GAME.sap", "a&b.sap", "x$(id).sap", "q`id`.sap"})
      write_host_file(drive / name, archive_bytes);
    outside_before = snapshot(outside, drive);
    drive_before = names_in(drive);
  }
  void TearDown() override { fs::remove_all(outside); }

  process_outcome run(const std::string &name, std::vector<std::string> environment = {},
                      std::vector<std::string> unset = {"COMSPEC"}) {
    process_request request;
    request.program = built_program("koveltra");
    request.folder = drive.string();
    request.input = name + "\rx";
    request.environment = std::move(environment);
    request.unset = std::move(unset);
    request.timeout_seconds = 20;
    return run_process(request);
  }

  // Nothing outside the drive changed or appeared, and nothing ran that leaves a mark.
  void expect_outside_untouched(const std::string &context) {
    EXPECT_EQ(outside_before, snapshot(outside, drive)) << context;
    EXPECT_FALSE(fs::exists(outside / "pwned")) << context;
    EXPECT_FALSE(fs::exists(drive / "pwned")) << context;
  }

  // The drive holds what it held and the files named, nothing else.
  void expect_drive_gained(const std::set<std::string> &made, const std::string &context) {
    std::set<std::string> expected = drive_before;
    expected.insert(made.begin(), made.end());
    EXPECT_EQ(expected, names_in(drive)) << context;
    for (const std::string &name : made) {
      if (name.ends_with(".fd")) {
        EXPECT_EQ(image, read_host_file(drive / name)) << context;
      }
      fs::remove(drive / name);
    }
  }

  fs::path outside;
  fs::path drive;
  std::string archive_bytes;
  std::string image;
  std::map<std::string, std::string> outside_before;
  std::set<std::string> drive_before;
};

const std::string prompt_line = "Nom de l'archive SAP sans l'extension : ";

struct name_case {
  std::string typed;
  std::string after_echo;     // the output after the echoed name and its line end
  std::set<std::string> made; // host files left in the drive
};

TEST_F(hostile_input, archive_names_name_only_files_of_the_drive) {
  const std::vector<name_case> cases = {
      // Shell syntax is only bytes of a DOS name: refused by the rules, or a file like any other.
      {"x$(touch pwned)", fatal_report_text("Bad file name", place::name_check), {}},
      {"a&touch pwned", fatal_report_text("Bad file name", place::name_check), {}},
      {"a;touch", fatal_report_text("Bad file name", place::name_check), {}},
      {"a|b", fatal_report_text("Bad file name", place::name_check), {}},
      {"a>b", fatal_report_text("Bad file name", place::name_check), {}},
      {"a&b", converted, {"a&b.fd"}},
      {"x$(id)", converted, {"x$(id).fd"}},
      {"q`id`", converted, {"q`id`.fd"}},
      {"it's", fatal_report_text("File not found", place::archive_open), {}},
      // The quotes are the prompt's: "GAME" is GAME.
      {"\"GAME\"", converted, {"game.fd"}},
      // Up, absolute, and host paths.
      {"..\\GAME", fatal_report_text("Bad file name", place::name_check), {}},
      {"..", fatal_report_text("Bad file name", place::name_check), {}},
      {"C:..\\GAME", fatal_report_text("Bad file name", place::name_check), {}},
      {"SUB\\..\\..\\GAME", fatal_report_text("Bad file name", place::name_check), {}},
      {"\\GAME", converted, {"game.fd"}},
      {"C:\\GAME", converted, {"game.fd"}},
      {"/GAME", fatal_report_text("Bad file name", place::name_check), {}},
      {"/etc/passwd", fatal_report_text("Bad file name", place::name_check), {}},
      {"\\etc\\passwd", fatal_report_text("Path not found", place::archive_open), {}},
      // A drive that does not exist: the rules ask for its directory only when none is given.
      {"Q:GAME", fatal_report_text("Device unavailable", place::name_check), {}},
      {"D:\\GAME", fatal_report_text("File not found", place::archive_open), {}},
      {"Z:GAME", fatal_report_text("File not found", place::archive_open), {}},
      // Devices: with an extension the name has two dots once ".sap" is added.
      {"NUL.X", fatal_report_text("Bad file name", place::name_check), {}},
      {"COM1.SAP", fatal_report_text("Bad file name", place::name_check), {}},
      {"SUB\\NUL", fatal_report_text("Path not found", place::archive_open), {}},
      // The null device holds no archive: the tool fails, and its empty dump is kept.
      {"NUL", "Erreur ligne 1 \r\nAppuyez sur une touche...\r\n", {}},
  };
  for (const name_case &row : cases) {
    const process_outcome outcome = run(row.typed);
    const std::string &echoed = row.typed;
    const std::string output = outcome.output;
    const size_t echo_end = output.find(prompt_line + echoed + "\r\n");
    ASSERT_NE(std::string::npos, echo_end) << row.typed << "\n" << output;
    EXPECT_TRUE(row.after_echo == output.substr(echo_end + prompt_line.size() + echoed.size() + 2))
        << row.typed;
    const int expected_exit_code = row.after_echo == converted ? exit_code::success
                                   : row.after_echo.starts_with("Erreur ligne")
                                       ? exit_code::error_line
                                       : exit_code::stopped;
    EXPECT_EQ(expected_exit_code, outcome.exit_code) << row.typed;
    expect_outside_untouched(row.typed);
    expect_drive_gained(row.made, row.typed);
  }
}

// Devices that do not answer: the dump read times out, and so does the image's close in the end
// sequence, reported a second time. CON reads the rest of standard input. Nothing reaches the
// host but the drive's own folder, which keeps no file of these names.
TEST_F(hostile_input, device_names_stay_devices) {
  for (const std::string device : {"AUX", "PRN", "COM1", "LPT1"}) {
    const process_outcome outcome = run(device);
    EXPECT_TRUE(outcome.output.ends_with(
        device + "\r\n" + fatal_report_text("Device timeout", place::block_end_test) +
        fatal_report_text("Device timeout", place::block_end_test)))
        << outcome.output;
    expect_outside_untouched(device);
    expect_drive_gained({}, device);
  }
  const process_outcome console = run("CON");
  EXPECT_EQ(exit_code::stopped, console.exit_code);
  EXPECT_NE(std::string::npos, console.output.find(" in module KOVELTRA at address "))
      << console.output;
  expect_outside_untouched("CON");
  expect_drive_gained({}, "CON");
}

TEST_F(hostile_input, comspec_names_only_a_dos_program) {
  struct comspec_case {
    std::string value;
    bool runs;
  };
  const std::vector<comspec_case> cases = {
      {"Z:\\COMMAND.COM /C touch pwned", false},
      {(outside / "evil.sh").string(), false},
      {"$(touch pwned)", false},
      {"`touch pwned`", false},
      {"Z:\\..\\..\\bin\\sh", false},
      {"Z:\\COMMAND.COM\x01", false},
      {"Z:\\COMMAND.COM;touch pwned", false},
      {"COMMAND.COM", false}, // C:, which holds none
      {"Z:\\command.com", true},
      {"Z:COMMAND.COM", true},
  };
  for (const comspec_case &row : cases) {
    const process_outcome outcome = run("GAME", {"COMSPEC=" + row.value}, {});
    const std::string expected_end =
        row.runs ? converted
                 : "GAME\r\n" + fatal_report_text("Illegal function call", place::dump_command);
    EXPECT_TRUE(outcome.output.ends_with(expected_end)) << row.value << "\n" << outcome.output;
    expect_outside_untouched(row.value);
    expect_drive_gained(row.runs ? std::set<std::string>{"game.fd"} : std::set<std::string>{},
                        row.value);
  }
}

// The interpreter finds sapfs in the current directory; PATH is read the DOS way and can name
// nothing outside the drive.
TEST_F(hostile_input, path_values_change_nothing) {
  const std::string host_folder = outside.string();
  for (const std::string &path :
       std::vector<std::string>{host_folder, "C:\\ ;$(touch pwned);" + host_folder + ";Z:\\",
                                "\\..\\..;`touch pwned`", "C:\\x y;\x01\xFF;;"}) {
    const process_outcome outcome = run("GAME", {"PATH=" + path});
    EXPECT_TRUE(outcome.output.ends_with(converted)) << path << "\n" << outcome.output;
    expect_outside_untouched(path);
    expect_drive_gained({"game.fd"}, path);

    process_request request;
    request.program = built_program("COMMAND.COM");
    request.arguments = {"/C", "prog"};
    request.folder = drive.string();
    request.environment = {"PATH=" + path};
    const process_outcome interpreter = run_process(request);
    EXPECT_NE(std::string::npos, interpreter.errors.find("Bad command or file name")) << path;
    expect_outside_untouched("COMMAND.COM with PATH=" + path);
    expect_drive_gained({}, "COMMAND.COM with PATH=" + path);
  }
}

} // namespace
