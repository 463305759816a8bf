// The whole conversion, run as a user runs it from a script: the built converter in a fresh
// folder holding sapfs.exe and an archive, standard input holding the name, a CR and the key.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "conversion/flow_places.h"
#include "services/run/program_run.h"
#include "tests/support/process_run.h"
#include "tests/support/run_texts.h"
#include "tests/support/sap_archive_maker.h"

namespace fs = std::filesystem;

namespace {

const std::string banner = banner_text();
const std::string prompt = "\r\nNom de l'archive SAP sans l'extension : ";
// Bound by reference, so the closing text is not copied and the tests compare with the support
// code's own string.
const std::string &good_end = good_end_text;

// The sum is cut to its low 8 bits: track 79, sector 16, index 255 gives 2449 + 112 + 255 = 2816,
// which is 11 * 256, so the byte is 0. Neighbouring sectors start 7 apart and neighbouring tracks
// 31 apart, so a sector written twice or two neighbours swapped would change the image.
uint8_t pattern_byte(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track * 31 + sector * 7 + static_cast<int>(index));
}

class conversion : public ::testing::Test {
protected:
  void SetUp() override { folder = fresh_test_folder("e2e"); }
  void TearDown() override {
    // Deleting an entry needs write permission on the folder that holds it, so the owner's rights
    // are put back before remove_all, whatever a test did to the folder.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder);
  }

  // copy_file throws when the target exists, so a test calls this once, or removes sapfs.exe
  // before putting another in its place.
  void install_tool() { fs::copy_file(built_program("sapfs.exe"), folder / "sapfs.exe"); }

  // Writes the archive under the given name, whose subfolders must already exist, and returns the
  // image the converter should produce. That image is joined from the sectors themselves, in their
  // order, and not read back from the archive, so it does not depend on the code under test.
  std::vector<uint8_t> install_archive(const std::string &name, int format = 1) {
    const std::vector<sap_sector> sectors = make_disk_sectors(format, pattern_byte);
    const std::vector<uint8_t> archive = make_sap_archive(format, sectors);
    write_host_file(folder / name, std::string(archive.begin(), archive.end()));
    std::vector<uint8_t> image;
    for (const sap_sector &sector : sectors)
      image.insert(image.end(), sector.data.begin(), sector.data.end());
    return image;
  }

  // The input is all the converter will ever read: what follows the CR answers the key wait, and
  // leaving it out makes the input end there. Environment entries have the form NAME=value; with
  // none, the run keeps the host's PATH.
  process_outcome run(const std::string &input, std::vector<std::string> environment = {}) {
    process_request request;
    request.program = built_program("koveltra");
    request.folder = folder.string();
    request.input = input;
    request.environment = std::move(environment);
    return run_process(request);
  }

  fs::path folder;
};

TEST_F(conversion, whole_disk_gives_its_image_and_the_exact_dialogue) {
  install_tool();
  const std::vector<uint8_t> image = install_archive("GAME.sap");

  const process_outcome outcome = run("GAME\rx");

  std::string expected = banner + prompt + "GAME\r\n";
  // Tracks count from 0 and sectors from 1, so a whole side gives 80 * 16 = 1280 progress lines,
  // each for 256 bytes of the image.
  for (int track = 0; track < 80; ++track)
    for (int sector = 1; sector <= 16; ++sector)
      expected += progress_line_text(track, sector);
  expected += good_end;
  EXPECT_EQ(expected, outcome.output);
  EXPECT_EQ(0, outcome.exit_code);
  EXPECT_EQ("", outcome.errors);
  // The name was typed in upper case, but the image is looked for in lower case: the converter's
  // own files are game.fd and game.tmp, while GAME.sap keeps its name.
  EXPECT_EQ(std::string(image.begin(), image.end()), read_host_file(folder / "game.fd"));
  EXPECT_FALSE(fs::exists(folder / "game.tmp"));
  EXPECT_TRUE(fs::exists(folder / "GAME.sap"));
}

// A format-2 dump has blocks of 8 data lines: the second block's start falls on a data line.
TEST_F(conversion, format_two_archive_stops_at_its_second_block) {
  install_tool();
  install_archive("small.sap", 2);
  const process_outcome outcome = run("small\rx");
  EXPECT_TRUE(outcome.output.ends_with(progress_line_text(0, 1) +
                                       "Erreur ligne 22 \r\nAppuyez sur une touche...\r\n"))
      << outcome.output;
  // One sector was made from the first 21 lines before the stop, and it stays in the image.
  EXPECT_EQ(256u, fs::file_size(folder / "small.fd"));
}

TEST_F(conversion, real_archives_give_their_published_images) {
  const std::string disks = real_disks_folder();
  // The disks are not needed to build or run the other tests, so without their folder this one is
  // skipped and does not fail.
  if (disks.empty()) GTEST_SKIP() << no_real_disks;
  install_tool();
  // The archives' own names have more than 8 characters, which DOS refuses.
  for (const std::string name : {"vscroll", "goldorak"}) {
    fs::copy_file(fs::path(disks) / (name + "_0.sap"), folder / (name + ".sap"));
    const process_outcome outcome = run(name + "\rx");
    ASSERT_NE(std::string::npos, outcome.output.find(good_end)) << outcome.output;
    const std::string published = read_host_file(fs::path(disks) / (name + ".fd"));
    // One side is 80 * 16 * 256 = 327680 bytes. Only that much of the published image is compared,
    // as it may go on after the first side.
    EXPECT_EQ(published.substr(0, 327680), read_host_file(folder / (name + ".fd"))) << name;
  }
}

// A user may link the tool into a working folder rather than copy it: a link into the
// programs' own folder is followed (read only), any other link out of the folder is not.
TEST_F(conversion, tool_linked_from_the_programs_folder_works) {
  fs::create_symlink(built_program("sapfs.exe"), folder / "sapfs.exe");
  const std::vector<uint8_t> image = install_archive("GAME.sap");
  const process_outcome outcome = run("GAME\rx");
  EXPECT_TRUE(outcome.output.ends_with(good_end)) << outcome.output;
  EXPECT_EQ(std::string(image.begin(), image.end()), read_host_file(folder / "game.fd"));

  // create_symlink fails on a name that exists, so the first link goes before the second is made.
  fs::remove(folder / "sapfs.exe");
  // The target exists and can be run, so the refusal comes from where the link leads. It is
  // reported as an access error and not as a missing file, and before the prompt.
  fs::create_symlink("/bin/true", folder / "sapfs.exe");
  EXPECT_EQ(banner + fatal_report_text("Path/File access error", place::presence_open),
            run("GAME\rx").output);
}

// As `echo GAME | koveltra` or a here-document give it: the LF ends the name and is the key.
TEST_F(conversion, lone_line_feeds_read_as_line_ends) {
  install_tool();
  const std::vector<uint8_t> image = install_archive("GAME.sap");
  const process_outcome outcome = run("GAME\n");
  EXPECT_TRUE(outcome.output.starts_with(banner + prompt + "GAME\r\n")) << outcome.output;
  EXPECT_TRUE(outcome.output.ends_with(good_end));
  EXPECT_EQ(0, outcome.exit_code);
  EXPECT_EQ(std::string(image.begin(), image.end()), read_host_file(folder / "game.fd"));
  // The dump is deleted only once a key has come. Its absence shows that the single LF served as
  // the key too; the same name ended by a lone CR leaves game.tmp behind.
  EXPECT_FALSE(fs::exists(folder / "game.tmp"));
}

// --help and --version are the host's: on standard output, exit code 0, no dialogue; --help
// anywhere on a line of the collection form is answered too.
TEST_F(conversion, help_and_version_answer_at_once) {
  struct option_case {
    std::vector<std::string> arguments;
    std::string output_start;
  };
  const std::string version = std::string("koveltra ") + KOVELTRA_VERSION + "\n";
  const std::vector<option_case> cases = {
      {{"--help"}, "Usage: koveltra "},
      {{"-h", "GAME"}, "Usage: koveltra "},
      {{"--version"}, version},
      {{"-V"}, version},
      {{"GAME", "--help"}, "Usage: koveltra "},
  };
  install_tool();
  install_archive("GAME.sap");
  for (const option_case &c : cases) {
    SCOPED_TRACE(c.arguments.front());
    process_request request;
    request.program = built_program("koveltra");
    request.arguments = c.arguments;
    request.folder = folder.string();
    // A lone CR is an empty name, so a run that wrongly went on to the dialogue would have an
    // answer to its prompt and end.
    request.input = "\r";
    const process_outcome outcome = run_process(request);
    EXPECT_TRUE(outcome.output.starts_with(c.output_start)) << outcome.output;
    // The version line must be the whole output, while the help text is checked by its beginning
    // only.
    if (c.output_start == version) {
      EXPECT_EQ(version, outcome.output);
    }
    EXPECT_EQ(0, outcome.exit_code);
    EXPECT_EQ("", outcome.errors);
    // The two entries are the tool and the archive: even with GAME among the arguments, nothing
    // was converted.
    EXPECT_EQ(2, std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
}

TEST_F(conversion, empty_name_ends_at_once) {
  install_tool();
  const process_outcome outcome = run("\r");
  EXPECT_EQ(banner + prompt + "\r\n", outcome.output);
  EXPECT_EQ(0, outcome.exit_code);
  // The one entry is the tool, so no dump or image was started for an empty name.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Found nowhere: not in the current folder, and a DOS PATH that leads to no tool.
TEST_F(conversion, missing_tool_stops_before_the_prompt) {
  // The archive is there, so the only file that can be missing is the tool.
  install_archive("GAME.sap");
  for (const std::string path : {"PATH=", "PATH=C:\\NOWHERE;C:\\"}) {
    const process_outcome outcome = run("GAME\rx", {path});
    EXPECT_EQ(banner + fatal_report_text("File not found", place::presence_open), outcome.output)
        << path;
    EXPECT_EQ(exit_code::stopped, outcome.exit_code);
  }
}

// No descriptor left beside the standard ones and the two drives (ulimit -n 5): the presence
// test's open fails as DOS's does with no free handle (error 4), which the program's table for
// an open to read says as "File not found", not as an access refused.
TEST_F(conversion, no_free_descriptor_is_no_free_handle) {
  install_tool();
  install_archive("GAME.sap");
  process_request request;
  request.program = "/bin/sh";
  // Descriptors 3 and 4 that a test runner may have left open are closed for the two drives.
  request.arguments = {"-c", "exec 3>&- 4>&- && ulimit -n 5 && exec \"$0\"",
                       built_program("koveltra")};
  request.folder = folder.string();
  request.input = "GAME\rx";
  // The leak check at exit needs descriptors of its own.
  request.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  const process_outcome outcome = run_process(request);
  EXPECT_EQ(banner + fatal_report_text("File not found", place::presence_open), outcome.output)
      << outcome.errors;
  EXPECT_EQ(exit_code::stopped, outcome.exit_code);
}

// The tool is taken where the interpreter finds it: the current folder, then each folder of a
// DOS PATH; with only the host's PATH, the programs' own folder. The stand-in's dump is a whole
// side of one sector over and over, the real tool's the archive's own sectors.
TEST_F(conversion, tool_is_taken_where_the_interpreter_finds_it) {
  std::string block = "track id: 01\r\nsector id: 02\r\nformat: 0\r\nprotection: 0\r\ndata:\r\n";
  std::string sector;
  for (int line = 0; line < 16; ++line) {
    block += "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \r\n";
    sector += "ABCDEFGHIJKLMNOP";
  }
  std::string side_dump;
  std::string stand_in_image;
  // A side is 1280 sectors. Every block names the same track and sector, yet the expected image
  // holds 1280 copies one after another: sectors are appended as they come, and the header does
  // not choose their position.
  for (int copy = 0; copy < 1280; ++copy) {
    side_dump += block;
    stand_in_image += sector;
  }
  struct place_case {
    std::string stand_in; // where the stand-in lies, "" for none
    std::string path;     // the PATH given, "" for the host's own
    bool stand_in_runs;
  };
  const std::vector<place_case> cases = {
      {"", "", false},
      {"sapfs.exe", "", true},
      {"tools/sapfs.exe", "PATH=C:\\TOOLS;Z:\\", true},
      {"tools/sapfs.exe", "PATH=C:\\NOWHERE;Z:\\;C:\\TOOLS", false},
      {"sapfs.exe", "PATH=Z:\\", true},
      {"", "PATH=Z:", false},
  };
  const std::vector<uint8_t> image = install_archive("GAME.sap");
  fs::create_directories(folder / "tools");
  write_host_file(folder / "dump.txt", side_dump);
  for (const place_case &c : cases) {
    SCOPED_TRACE(c.stand_in + " " + c.path);
    if (!c.stand_in.empty()) {
      // A DOS PATH is the PATH a host program gets too: the stand-in names cat in full.
      write_host_file(folder / c.stand_in, "#!/bin/sh\nexec /bin/cat dump.txt\n");
      // A new file has no execute permission, and the script could not be started without it.
      fs::permissions(folder / c.stand_in, fs::perms::owner_all);
    }
    const process_outcome outcome =
        run("GAME\rx", c.path.empty() ? std::vector<std::string>{} : std::vector{c.path});
    EXPECT_TRUE(outcome.output.ends_with(good_end)) << outcome.output;
    EXPECT_EQ(c.stand_in_runs ? stand_in_image : std::string(image.begin(), image.end()),
              read_host_file(folder / "game.fd"));
    fs::remove(folder / "sapfs.exe");
    fs::remove(folder / "tools/sapfs.exe");
  }
}

TEST_F(conversion, refused_names_run_nothing) {
  install_tool();
  struct refused {
    std::string name;
    std::string message;
  };
  // In order: a space, a forward slash, 9 characters where 8 are allowed, an extension typed by
  // the user, a wildcard, and a drive that does not exist. The last has a message of its own.
  for (const refused &row : std::vector<refused>{{"MY GAME", "Bad file name"},
                                                 {"A/B", "Bad file name"},
                                                 {"GAMEDISK1", "Bad file name"},
                                                 {"GA.ME", "Bad file name"},
                                                 {"GA*", "Bad file name"},
                                                 {"Q:GAME", "Device unavailable"}}) {
    const process_outcome outcome = run(row.name + "\rx");
    // The name is echoed as typed before it is checked, so the report follows a complete prompt
    // line.
    EXPECT_EQ(banner + prompt + row.name + "\r\n" +
                  fatal_report_text(row.message, place::name_check),
              outcome.output)
        << row.name;
    EXPECT_EQ(1, std::distance(fs::directory_iterator(folder), fs::directory_iterator()))
        << row.name;
  }
}

TEST_F(conversion, missing_archive_runs_nothing) {
  install_tool();
  const process_outcome outcome = run("GAME\rx");
  EXPECT_EQ(banner + prompt + "GAME\r\n" + fatal_report_text("File not found", place::archive_open),
            outcome.output);
  // The archive is looked for before the dump command runs, so neither the dump nor the image is
  // created.
  EXPECT_FALSE(fs::exists(folder / "game.tmp"));
  EXPECT_FALSE(fs::exists(folder / "game.fd"));
}

TEST_F(conversion, read_only_image_leaves_the_dump_file) {
  install_tool();
  install_archive("GAME.sap");
  write_host_file(folder / "game.fd", "old");
  fs::permissions(folder / "game.fd", fs::perms::owner_read | fs::perms::group_read);
  const process_outcome outcome = run("GAME\rx");
  EXPECT_EQ(banner + prompt + "GAME\r\n" +
                fatal_report_text("Path/File access error", place::open_image),
            outcome.output);
  EXPECT_EQ("old", read_host_file(folder / "game.fd"));
  // The image is opened after the tool has written its dump, so a refusal at that point leaves
  // game.tmp on disk.
  EXPECT_TRUE(fs::exists(folder / "game.tmp"));
}

TEST_F(conversion, dump_cut_inside_a_block_keeps_the_complete_sectors) {
  std::string block = "track id: 00\r\nsector id: 01\r\nformat: 0\r\nprotection: 0\r\ndata:\r\n";
  for (int line = 0; line < 16; ++line)
    block += "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 \r\n";
  // The second block stops after its first two lines. The read of its third line finds the end of
  // the file, and the report names the step that reads header lines.
  install_dump_tool(folder, block + "track id: 00\r\nsector id: 02\r\n");
  write_host_file(folder / "GAME.sap", "");
  const process_outcome outcome = run("GAME\rx");
  EXPECT_EQ(banner + prompt + "GAME\r\n" + progress_line_text(0, 1) +
                fatal_report_text("Input past end of file", place::read_header_line),
            outcome.output);
  std::string sector;
  for (int line = 0; line < 16; ++line)
    sector += "ABCDEFGHIJKLMNOP";
  // The first sector reaches the disk although the run stops on an error: 16 lines of 16 bytes,
  // 256 in all.
  EXPECT_EQ(sector, read_host_file(folder / "game.fd"));
  EXPECT_TRUE(fs::exists(folder / "game.tmp"));
}

TEST_F(conversion, closing_line_follows_the_end_test) {
  // The format and protection lines are blank, and the data lines below lack the trailing space of
  // the real dumps: both are accepted. The progress lines do show the track and sector given here.
  std::string block = "track id: 07\r\nsector id: 03\r\n\r\n\r\ndata:\r\n";
  for (int line = 0; line < 16; ++line)
    block += "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\r\n";
  std::string side;
  std::string side_progress;
  for (int copy = 0; copy < 1280; ++copy) {
    side += block;
    side_progress += progress_line_text(7, 3);
  }
  const std::string key_prompt = "Appuyez sur une touche...\r\n";
  struct row {
    std::string dump;
    std::string closing;
  };
  // Only "Fin de traitement OK" deletes the dump: any other end keeps it, to be looked at.
  const std::vector<row> rows = {
      {side, side_progress + good_end},
      {side + "Bye\r\n", side_progress + good_end},
      {side + "Bye\r\nBye\r\n", side_progress + "Erreur ligne 26881 \r\n" + key_prompt},
      // Nothing converted is no success.
      {"", "Erreur ligne 0 \r\n" + key_prompt},
      {"Error: no such archive\r\n", "Erreur ligne 1 \r\n" + key_prompt},
  };
  for (const row &r : rows) {
    install_dump_tool(folder, r.dump);
    write_host_file(folder / "GAME.sap", "");
    const process_outcome outcome = run("GAME\rx");
    // Compared as a plain condition because the texts run to more than 1280 lines, which a failed
    // EXPECT_EQ would print. The message shows the start of the dump and the last 200 characters
    // of the output; the size test keeps the unsigned subtraction from wrapping on a shorter
    // output.
    EXPECT_TRUE(banner + prompt + "GAME\r\n" + r.closing == outcome.output)
        << r.dump.substr(0, 100) << "\n...\n"
        << outcome.output.substr(outcome.output.size() > 200 ? outcome.output.size() - 200 : 0);
    EXPECT_EQ(r.closing.ends_with(good_end), !fs::exists(folder / "game.tmp"));
    fs::remove(folder / "sapfs.exe");
  }
}

TEST_F(conversion, exhausted_input_at_the_key_wait_leaves_the_dump_file) {
  install_tool();
  install_archive("GAME.sap");
  // Nothing follows the CR, so the key wait meets the end of the input.
  const process_outcome outcome = run("GAME\r");
  EXPECT_TRUE(outcome.output.ends_with(good_end));
  EXPECT_EQ(0, outcome.exit_code);
  // Without a key the run ends before its clean-up, still with exit code 0 and a complete image.
  EXPECT_TRUE(fs::exists(folder / "game.tmp"));
  EXPECT_EQ(327680u, fs::file_size(folder / "game.fd"));
}

TEST_F(conversion, interpreter_that_does_not_exist) {
  install_tool();
  install_archive("GAME.sap");
  // The dump command is started through the program COMSPEC names. The tool and the archive are
  // both there, so the failure is reported at the command itself.
  const process_outcome outcome = run("GAME\rx", {"COMSPEC=C:\\NOPE.COM"});
  EXPECT_EQ(banner + prompt + "GAME\r\n" +
                fatal_report_text("Illegal function call", place::dump_command),
            outcome.output);
}

TEST_F(conversion, longest_name_runs_and_one_more_is_refused) {
  install_tool();
  const std::string directories = "SUBDIR01/SUBDIR02/SUBDIR03/SUBDIR04/SUBDIR05";
  fs::create_directories(folder / directories);
  const std::string name = "SUBDIR01\\SUBDIR02\\SUBDIR03\\SUBDIR04\\SUBDIR05\\GAME01";
  // Five folders of 8 letters with their backslashes make 45 characters, and GAME01 adds 6.
  ASSERT_EQ(51u, name.size());
  install_archive(directories + "/GAME01.sap");
  const process_outcome outcome = run(name + "\rx");
  EXPECT_TRUE(outcome.output.ends_with(good_end)) << outcome.output;
  EXPECT_EQ(327680u, fs::file_size(folder / directories / "game01.fd"));

  // GAME012 has 7 characters and its archive exists, so the name check and the archive test both
  // pass. It is the 52nd character of the whole name that makes the dump command fail.
  install_archive(directories + "/GAME012.sap");
  const process_outcome longer = run(name + "2\rx");
  EXPECT_EQ(banner + prompt + name + "2\r\n" +
                fatal_report_text("Illegal function call", place::dump_command),
            longer.output);
}

} // namespace
