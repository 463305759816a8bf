// The built COMMAND.COM and sapfs.exe, run in a temporary folder as the program runs them.

#include <cstdio>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/process_run.h"
#include "tests/support/pty_run.h"
#include "tests/support/sap_archive_maker.h"

namespace {

// The range constructor copies each byte to one char, so zero bytes and values above 0x7F survive
// and the length stays the same.
std::string as_text(const std::vector<uint8_t> &bytes) { return {bytes.begin(), bytes.end()}; }

// Binary mode keeps each "\r\n" as it is on disk. A file that can't be opened reads as an empty
// string, so a comparison with expected text fails without a separate error.
std::string host_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A whole format-2 side whose 640 sectors are one and the same, so that its dump can be written
// out by hand.
// A side of 640 sectors, each in its place, all holding the same bytes.
std::string small_archive() {
  std::vector<sap_sector> sectors(640);
  for (size_t i = 0; i < sectors.size(); ++i) {
    sectors[i].track = static_cast<uint8_t>(i / 16);
    sectors[i].sector = static_cast<uint8_t>(i % 16 + 1);
    sectors[i].data.assign(128, 'A');
    sectors[i].data[0] = 0x00;
    sectors[i].data[127] = 0x7E;
  }
  return as_text(make_sap_archive(2, sectors));
}

std::string small_archive_dump() {
  const std::string middle = "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 AAAAAAAAAAAAAAAA\r\n";
  std::string data = "00 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 .AAAAAAAAAAAAAAA\r\n";
  for (int i = 0; i < 6; ++i)
    data += middle;
  data += "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 7E AAAAAAAAAAAAAAA.\r\n";
  std::string side;
  char ids[64];
  for (int i = 0; i < 640; ++i) {
    std::snprintf(ids, sizeof ids, "track id: %02d\r\nsector id: %02d\r\n", i / 16, i % 16 + 1);
    side += ids;
    side += "format: 0\r\nprotection: 0\r\ndata:\r\n" + data;
  }
  return side;
}

// The sector bytes that a dump lists, read back from its hexadecimal columns.
std::string bytes_of_dump(const std::string &dump, size_t data_lines_per_block) {
  // The dump must consist of whole blocks with exactly data_lines_per_block data lines each: 8 for
  // 128-byte sectors, 16 for 256-byte ones. Positions are found by counting line ends, so another
  // count would read heading text as hexadecimal.
  std::string bytes;
  size_t at = 0;
  while (at < dump.size()) {
    // Steps over the five heading lines, from "track id" to "data:", without looking at their
    // contents.
    for (int i = 0; i < 5; ++i)
      at = dump.find("\r\n", at) + 2;
    for (size_t line = 0; line < data_lines_per_block; ++line) {
      for (size_t i = 0; i < 16; ++i) {
        // Each byte takes three columns, two digits and a space, so byte i starts at at + i * 3;
        // byte 15 is at column 45. The text column from 48 on is never read.
        bytes.push_back(static_cast<char>(std::stoi(dump.substr(at + i * 3, 2), nullptr, 16)));
      }
      at = dump.find("\r\n", at) + 2;
    }
  }
  return bytes;
}

// A temporary host folder; the programs run in it, so it is their drive C:.
struct host_folder {
  std::string folder;
  host_folder() {
    // mkdtemp replaces the six X characters in this buffer, so the string has to be writable and
    // is copied to folder only after the call succeeds.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "koveltra-tools-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder = pattern;
  }
  ~host_folder() {
    // Most tests have no locked.tmp, and a destructor must not throw, so errors from both calls go
    // into this variable and are dropped.
    std::error_code ignored;
    std::filesystem::permissions(folder + "/locked.tmp", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder, ignored);
  }
  // The destructor deletes the folder, so a copy would remove it while the other object still uses
  // it.
  host_folder(const host_folder &) = delete;
  host_folder &operator=(const host_folder &) = delete;
  std::string host_path(const std::string &relative) const { return folder + "/" + relative; }
  void write_file(const std::string &relative, const std::string &contents) const {
    // The temporary stream is closed at the end of the statement, so the contents are on disk
    // before a program is started. An existing file is replaced.
    std::ofstream(host_path(relative), std::ios::binary) << contents;
  }
  std::string read_file(const std::string &relative) const {
    return host_file(host_path(relative));
  }
  bool exists(const std::string &relative) const {
    return std::filesystem::exists(host_path(relative));
  }
  void make_folder(const std::string &relative) const {
    std::filesystem::create_directory(host_path(relative));
  }
};

struct tool_folder {
  host_folder drive;
  tool_folder() {
    // The copy in the current folder is what lets a bare "sapfs" be found by the interpreter.
    // COMMAND.COM itself is run from where it was built and doesn't appear in the folder.
    std::filesystem::copy_file(built_program("sapfs.exe"), drive.host_path("sapfs.exe"));
  }
  process_outcome command(const std::string &line,
                          const std::vector<std::string> &environment = {}) {
    process_request request;
    request.program = built_program("COMMAND.COM");
    // The line is passed as one argument after /C, so '>', '>>' and '<' reach COMMAND.COM
    // untouched and no host shell acts on them.
    request.arguments = {"/C", line};
    request.folder = drive.folder;
    request.environment = environment;
    return run_process(request);
  }
  // Starts the tool directly, without the interpreter, so the exit code, output and errors are the
  // tool's own.
  process_outcome sapfs(const std::vector<std::string> &arguments) {
    process_request request;
    request.program = drive.host_path("sapfs.exe");
    request.arguments = arguments;
    request.folder = drive.folder;
    return run_process(request);
  }
};

} // namespace

TEST(e2e_tools, dump_command_makes_the_exact_dump_file) {
  tool_folder folder;
  folder.drive.write_file("GAME.sap", small_archive());
  const process_outcome run = folder.command("sapfs --dump GAME.sap>GAME.tmp");
  EXPECT_EQ(0, run.exit_code);
  // The dump went to the file, so nothing may be left over on the interpreter's own output.
  EXPECT_EQ("", run.output);
  EXPECT_EQ("", run.errors);
  EXPECT_EQ(small_archive_dump(), folder.drive.read_file("game.tmp"))
      << "created under its lower-case name";

  // ">>" appends; ">" truncates again.
  EXPECT_EQ(0, folder.command("sapfs --dump GAME.sap >> GAME.tmp").exit_code);
  EXPECT_EQ(small_archive_dump() + small_archive_dump(), folder.drive.read_file("game.tmp"));
  EXPECT_EQ(0, folder.command("sapfs --dump GAME.sap >GAME.tmp").exit_code);
  EXPECT_EQ(small_archive_dump(), folder.drive.read_file("game.tmp"));
}

TEST(e2e_tools, real_disk_dump_lists_its_image) {
  const std::string disks = real_disks_folder();
  if (disks.empty()) GTEST_SKIP() << no_real_disks;
  tool_folder folder;
  // The base name vscroll_0 has nine characters, one more than a DOS name allows, so the copy gets
  // a shorter one.
  std::filesystem::copy_file(disks + "/vscroll_0.sap", folder.drive.host_path("vscroll.sap"));
  const process_outcome run = folder.command("sapfs --dump vscroll.sap>VSCROLL.TMP");
  ASSERT_EQ(0, run.exit_code) << run.errors;
  const std::string dump = folder.drive.read_file("vscroll.tmp");
  // The headings of a block take 62 bytes, and each of its 16 data lines takes 66: 48 for the
  // hexadecimal columns, 16 for the text and 2 for the line end. 62 + 16 * 66 = 1118.
  EXPECT_EQ(1280u * 1118u, dump.size()) << "1,280 blocks of 21 lines";
  EXPECT_EQ(0u,
            dump.find("track id: 00\r\nsector id: 01\r\nformat: 0\r\nprotection: 0\r\ndata:\r\n"));
  // 327680 is 1280 sectors of 256 bytes, so only that much of the image is compared with the bytes
  // read back from the dump.
  EXPECT_EQ(host_file(disks + "/vscroll.fd").substr(0, 327680), bytes_of_dump(dump, 16));
}

TEST(e2e_tools, sapfs_selects_warns_and_refuses) {
  tool_folder folder;
  std::vector<sap_sector> sectors =
      make_disk_sectors(2, [](int, int, size_t) -> uint8_t { return 0xE5; });
  std::vector<uint8_t> archive = make_sap_archive(2, sectors);
  // After the 66-byte header each record takes 134 bytes. Record 19, counted from 0, is 16 sectors
  // of track 0 plus 3, hence track 1 sector 4. Offset 133 is the last byte of the record, so the
  // data stays intact and only the check fails.
  archive[66 + 134 * 19 + 133] ^= 0xFF; // track 1 sector 4
  folder.drive.write_file("DISK.SAP", as_text(archive));

  const process_outcome track = folder.sapfs({"--dump", "disk.sap", "1"});
  EXPECT_EQ(0, track.exit_code);
  // A track has 16 sectors, each dumped as 5 heading and 8 data lines. The full count shows that
  // the sector with the bad CRC is still dumped, with a warning and exit code 0.
  EXPECT_EQ(16u * 13u, std::count(track.output.begin(), track.output.end(), '\n'));
  EXPECT_EQ(0u, track.output.find("track id: 01\r\nsector id: 01\r\n"));
  EXPECT_EQ("Warning: track 1 sector 4: bad CRC.\r\n", track.errors);

  // The last sector of the side. Its ids are given and printed in decimal: 16 does not become 10.
  const process_outcome sector = folder.sapfs({"--dump", "disk.sap", "39", "16"});
  EXPECT_EQ(0, sector.exit_code);
  EXPECT_EQ(0u, sector.output.find("track id: 39\r\nsector id: 16\r\n"));
  EXPECT_EQ(13, std::count(sector.output.begin(), sector.output.end(), '\n'));

  std::string bad = as_text(archive);
  bad[1] = 's'; // the signature
  folder.drive.write_file("BAD.sap", bad);
  struct refusal {
    std::vector<std::string> arguments;
    const char *message;
  };
  // GAME.sap is never written in this test. Track 40 is one past the last, as tracks count from 0.
  // After --dump, the word --help is taken as a file name.
  const refusal refusals[] = {
      {{"--dump", "GAME.sap"}, "Error: file GAME.sap not found.\r\n"},
      {{"--dump", "BAD.sap"}, "Error: the file BAD.sap is not a valid SAP archive.\r\n"},
      {{"--dump", "disk.sap", "40"}, "Error: no such sector on the disk.\r\n"},
      {{}, "usage: sapfs --dump ARCHIVE [TRACK [SECTOR]]\r\n"},
      {{"--dump", "--help"}, "Error: file --help not found.\r\n"},
  };
  for (const refusal &r : refusals) {
    const process_outcome run = folder.sapfs(r.arguments);
    EXPECT_EQ(1, run.exit_code) << r.message;
    EXPECT_EQ(r.message, run.errors);
    EXPECT_EQ("", run.output) << r.message;
  }

  // An archive cut short is dumped as far as its whole records go, and still fails.
  folder.drive.write_file("CUT.sap", as_text(archive).substr(0, 66 + 6 * 134 + 130));
  // The file is 1000 bytes long: 66 of header, 6 * 134 = 804 of whole records, and 130 of a
  // seventh record that lacks its last 4.
  const process_outcome cut = folder.sapfs({"--dump", "CUT.sap"});
  EXPECT_EQ(1, cut.exit_code);
  EXPECT_EQ("Error: the file CUT.sap is not whole disk sides: 6 sector records and 130 bytes "
            "found, 640 records expected.\r\n",
            cut.errors);
  // The expected text is the sound archive's track 0 up to the heading of sector 7, that is, the
  // blocks of sectors 1 to 6. The damaged CRC is on track 1 and plays no part here.
  const std::string track_0 = folder.sapfs({"--dump", "disk.sap", "0"}).output;
  EXPECT_EQ(track_0.substr(0, track_0.find("track id: 00\r\nsector id: 07\r\n")), cut.output);
}

// A closed output pipe is a write that fails, not the death of the tool.
TEST(e2e_tools, sapfs_says_when_its_output_is_gone) {
  tool_folder folder;
  folder.drive.write_file("GAME.sap", small_archive());
  process_request request;
  request.program = folder.drive.host_path("sapfs.exe");
  request.arguments = {"--dump", "GAME.sap"};
  request.folder = folder.drive.folder;
  request.output_limit_bytes = 10;
  const process_outcome run = run_process(request);
  // A nonzero signal would mean that the broken pipe had killed the process before it could report
  // the error and return 1.
  EXPECT_EQ(0, run.signal);
  EXPECT_EQ(1, run.exit_code);
  EXPECT_EQ("Error: cannot write the dump.\r\n", run.errors);
  // The ten bytes are "track id: ", the start of the first heading.
  EXPECT_EQ(small_archive_dump().substr(0, 10), run.output);
}

// Printers and serial ports are not attached: output sent there would be lost, so the
// redirection fails before the program runs. NUL takes what it is given, CON shows it.
TEST(e2e_tools, redirection_to_a_device_that_is_not_attached_fails) {
  tool_folder folder;
  folder.drive.write_file("GAME.sap", small_archive());
  struct row {
    std::string target;
    std::string device; // "" when the run succeeds
    bool shown = false; // the dump reaches the interpreter's own standard output
  };
  // A device is recognised in lower case, with an extension, after a drive and directory, and when
  // appending. The message gives its plain upper-case name, so "lpt1.txt" is reported as LPT1.
  const std::vector<row> rows = {
      {">AUX", "AUX"},   {">PRN", "PRN"},       {">LPT1", "LPT1"},   {">LPT2", "LPT2"},
      {">LPT3", "LPT3"}, {">COM1", "COM1"},     {">COM2", "COM2"},   {">COM3", "COM3"},
      {">COM4", "COM4"}, {">lpt1.txt", "LPT1"}, {">C:\\prn", "PRN"}, {">>aux", "AUX"},
      {">NUL", ""},      {">>NUL", ""},         {">CON", "", true},
  };
  for (const row &r : rows) {
    const process_outcome run = folder.command("sapfs --dump GAME.sap" + r.target);
    const bool fails = !r.device.empty();
    EXPECT_EQ(fails ? 1 : 0, run.exit_code) << r.target;
    EXPECT_EQ(fails ? "Not ready error writing device " + r.device + "\r\n" : "", run.errors)
        << r.target;
    // Comparing inside EXPECT_TRUE keeps a failure message down to the target instead of printing
    // a dump of 377,600 bytes.
    EXPECT_TRUE(run.output == (r.shown ? small_archive_dump() : "")) << r.target;
    // The two entries are sapfs.exe and GAME.sap. The check runs after each row, so a stray file
    // is reported with the target that made it.
    EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(folder.drive.folder),
                               std::filesystem::directory_iterator()))
        << r.target << ": no host file of a device's name";
  }
}

// The host's own option, answered before the DOS world starts.
TEST(e2e_tools, sapfs_help_on_standard_output) {
  tool_folder folder;
  const process_outcome run = folder.sapfs({"--help", "--dump"});
  EXPECT_EQ(0, run.exit_code);
  // This text begins with a capital and ends its line with "\n" alone, unlike the "usage:" line
  // with "\r\n" that a run without arguments writes to its errors.
  EXPECT_TRUE(run.output.starts_with("Usage: sapfs --dump ARCHIVE [TRACK [SECTOR]]\n"))
      << run.output;
  EXPECT_EQ("", run.errors);
}

TEST(e2e_tools, command_interpreter_failures) {
  tool_folder folder;
  folder.drive.write_file("GAME.sap", small_archive());
  folder.drive.write_file("locked.tmp", "kept");
  ::chmod(folder.drive.host_path("locked.tmp").c_str(), 0444);
  struct row {
    const char *line;
    const char *errors;
  };
  // The first three rows fail in finding the program, the next three in creating the output file,
  // then one in opening the input and one in parsing the line. In each case the tool does not run,
  // so output stays empty.
  const row rows[] = {
      {"nothere --dump GAME.sap>GAME.tmp", "Bad command or file name\r\n"},
      {"sapfs.com --dump GAME.sap", "Bad command or file name\r\n"},
      {"sap*fs --dump GAME.sap", "Bad command or file name\r\n"},
      {"sapfs --dump GAME.sap>NODIR\\GAME.tmp", "File creation error\r\n"},
      {"sapfs --dump GAME.sap>locked.tmp", "File creation error\r\n"},
      {"sapfs --dump GAME.sap>Q:GAME.tmp", "File creation error\r\n"},
      {"sapfs --dump GAME.sap <NOINPUT", "File not found\r\n"},
      {"sapfs --dump GAME.sap >", "Syntax error\r\n"},
  };
  for (const row &r : rows) {
    const process_outcome run = folder.command(r.line);
    EXPECT_EQ(1, run.exit_code) << r.line;
    EXPECT_EQ(r.errors, run.errors) << r.line;
    EXPECT_EQ("", run.output) << r.line;
  }
  // The first row names GAME.tmp as its target, so this holds only if the program is looked up
  // before the output file is created.
  EXPECT_FALSE(folder.drive.exists("game.tmp")) << "nothing is created for a missing program";
  // The refused redirection must not have truncated the file either.
  EXPECT_EQ("kept", folder.drive.read_file("locked.tmp"));

  process_request no_switch;
  no_switch.program = built_program("COMMAND.COM");
  no_switch.folder = folder.drive.folder;
  // Run without any arguments, the interpreter must fail and say something; the wording is left
  // open.
  const process_outcome bare = run_process(no_switch);
  EXPECT_EQ(1, bare.exit_code);
  EXPECT_NE("", bare.errors);
}

TEST(e2e_tools, program_found_through_the_dos_path) {
  tool_folder folder;
  folder.drive.make_folder("tools");
  // Moving the tool, not copying it, leaves none in the current folder, so a bare "sapfs" can be
  // found only through a search path.
  std::filesystem::rename(folder.drive.host_path("sapfs.exe"),
                          folder.drive.host_path("tools/sapfs.exe"));
  folder.drive.write_file("GAME.sap", small_archive());

  EXPECT_EQ("Bad command or file name\r\n",
            folder.command("sapfs --dump GAME.sap>GAME.tmp", {"PATH=C:\\NOWHERE"}).errors);
  // A directory that does not exist does not end the search, and C:\TOOLS matches the host folder
  // "tools" despite the case.
  const process_outcome found =
      folder.command("sapfs --dump GAME.sap>GAME.tmp", {"PATH=C:\\NOWHERE;C:\\TOOLS"});
  EXPECT_EQ(0, found.exit_code) << found.errors;
  EXPECT_EQ(small_archive_dump(), folder.drive.read_file("game.tmp"));

  // With the host's PATH only, the environment block's PATH is Z:\, the programs' folder.
  folder.drive.write_file("game.tmp", "");
  const process_outcome in_programs_folder =
      folder.command("sapfs --dump GAME.sap>GAME.tmp", {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(0, in_programs_folder.exit_code) << in_programs_folder.errors;
  // The file was emptied before this run, so the dump of the previous run can't satisfy the check.
  EXPECT_EQ(small_archive_dump(), folder.drive.read_file("game.tmp"));

  // A word with a directory is looked for there alone, and standard output is the pipe.
  const process_outcome direct = folder.command("TOOLS\\SAPFS --dump GAME.sap");
  EXPECT_EQ(0, direct.exit_code) << direct.errors;
  EXPECT_EQ(small_archive_dump(), direct.output);
}

// Started from a shell on a terminal, the tools' messages reach the terminal itself.
TEST(e2e_tools, messages_reach_a_real_terminal) {
  // The folder must outlive both programs, since its destructor deletes the directory they run in.
  tool_folder tools;
  pty_options options;
  options.folder = tools.drive.folder;
  auto sapfs_run =
      start_pty_program(tools.drive.host_path("sapfs.exe"), {"--dump", "nope.sap"}, options);
  // The text is awaited before the exit code is collected, so the message has to show up on the
  // terminal as well as the program failing.
  EXPECT_TRUE(pty_wait_for_text(*sapfs_run, "Error: file nope.sap not found."));
  EXPECT_EQ(1, pty_wait_exit(*sapfs_run));
  auto interpreter = start_pty_program("COMMAND.COM", {"/C", "nothing --at all"}, options);
  EXPECT_TRUE(pty_wait_for_text(*interpreter, "Bad command or file name"));
  EXPECT_EQ(1, pty_wait_exit(*interpreter));
}
