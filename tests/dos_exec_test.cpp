// Programs: 29h file-name parsing, 4Ah memory resizing and 4Bh exec on the host.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/dos/test_switch.h"
#include "tests/support/temp_drive.h"

namespace {

std::string name_of(const dos_fcb &fcb) { return std::string(fcb.name, 8); }
std::string extension_of(const dos_fcb &fcb) { return std::string(fcb.extension, 3); }

dos_fcb preset_fcb() {
  dos_fcb fcb;
  fcb.drive = 4;
  std::memcpy(fcb.name, "OLDNAME ", 8);
  std::memcpy(fcb.extension, "OLD", 3);
  return fcb;
}

} // namespace

TEST(dos_parse_file_name, table) {
  temp_drive drive; // C: exists, A: does not
  struct row {
    const char *text;
    size_t start;
    uint8_t control;
    uint8_t drive;
    const char *name;
    const char *extension;
    uint8_t result;
    size_t end;
  };
  const row rows[] = {
      // The dump command's words, as the program parses them before exec.
      {"sapfs --dump GAME.sap>GAME.tmp", 0, 0x01, 0, "SAPFS   ", "   ", 0x00, 5},
      {"sapfs --dump GAME.sap>GAME.tmp", 5, 0x00, 0, "--DUMP  ", "   ", 0x00, 12},
      {"sapfs --dump GAME.sap>GAME.tmp", 12, 0x00, 0, "GAME    ", "SAP", 0x00, 21},
      // Blanks are always skipped; one of : . ; , = + only with bit 0.
      {"  ;game.txt", 0, 0x01, 0, "GAME    ", "TXT", 0x00, 11},
      {"  ;game.txt", 0, 0x00, 0, "        ", "   ", 0x00, 2},
      {" ;;x", 0, 0x01, 0, "        ", "   ", 0x00, 2},
      // Wildcards: "*" fills its field with "?".
      {"*.*", 0, 0x00, 0, "????????", "???", 0x01, 3},
      {"ab*cd.e?", 0, 0x00, 0, "AB??????", "E? ", 0x01, 8},
      {"abcdefgh*.x", 0, 0x00, 0, "ABCDEFGH", "X  ", 0x00, 11},
      // Drives: stored even when it does not exist.
      {"c:file", 0, 0x00, 3, "FILE    ", "   ", 0x00, 6},
      {"a:file", 0, 0x00, 1, "FILE    ", "   ", 0xFF, 6},
      {"a:*.x", 0, 0x00, 1, "????????", "X  ", 0xFF, 5},
      // Fields are cut at 8 and 3; the rest up to a terminator is passed over.
      {"verylongname.extension rest", 0, 0x00, 0, "VERYLONG", "EXT", 0x00, 22},
      // Terminators end a name; the end of the text is one too.
      {"na\"me", 0, 0x00, 0, "NA      ", "   ", 0x00, 2},
      {"x\ty", 0, 0x00, 0, "X       ", "   ", 0x00, 1},
      {"a\\b", 0, 0x00, 0, "A       ", "   ", 0x00, 1},
      {"a|b", 0, 0x00, 0, "A       ", "   ", 0x00, 1},
      {"\x82t\x82.\x82", 0, 0x00, 0, "\x82T\x82     ", "\x82  ", 0x00, 5},
      {"", 0, 0x01, 0, "        ", "   ", 0x00, 0},
      // Bits 1-3 keep what the text does not give; a given field is always blank-padded.
      {"", 0, 0x0E, 4, "OLDNAME ", "OLD", 0x00, 0},
      {".txt", 0, 0x0E, 4, "OLDNAME ", "TXT", 0x00, 4},
      {"new.", 0, 0x0E, 4, "NEW     ", "   ", 0x00, 4},
      {"new", 0, 0x0E, 4, "NEW     ", "OLD", 0x00, 3},
      {"new", 0, 0x00, 0, "NEW     ", "   ", 0x00, 3},
  };
  for (const row &r : rows) {
    dos_fcb fcb = preset_fcb();
    size_t position = r.start;
    const uint8_t result = dos_parse_file_name(r.text, position, r.control, fcb);
    EXPECT_EQ(r.result, result) << r.text;
    EXPECT_EQ(r.drive, fcb.drive) << r.text;
    EXPECT_EQ(r.name, name_of(fcb)) << r.text;
    EXPECT_EQ(r.extension, extension_of(fcb)) << r.text;
    EXPECT_EQ(r.end, position) << r.text;
  }
}

class programs : public ::testing::Test {
protected:
  temp_drive drive;
  void SetUp() override { ASSERT_TRUE(dos_resize_memory(0x1000).ok()); }

  void write_script(const std::string &name, const std::string &body, mode_t mode = 0755) {
    drive.write_file(name, body);
    ::chmod(drive.host_path(name).c_str(), mode);
  }
  dos_result exec(std::string_view program, std::string_view tail) {
    return dos_exec(program, tail, dos_fcb{}, dos_fcb{});
  }
};

TEST_F(programs, exec_hands_over_tail_handles_folder_and_exit_code) {
  write_script("tool.exe", "#!/bin/sh\n"
                           "printf '%s\\n' \"$0\" \"$#\" \"$@\" > args.txt\n"
                           "pwd -P > cwd.txt\n"
                           "grep SigIgn /proc/$$/status > ignored.txt\n"
                           "cat\n"
                           "exit 7\n");
  // Ignored in every program of this little world, and not passed on to a host program.
  std::signal(SIGPIPE, SIG_IGN);
  drive.write_file("in.txt", "from standard input\r\n");
  const int input = ::open(drive.host_path("in.txt").c_str(), O_RDONLY);
  const int output = ::open(drive.host_path("out.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  set_standard_descriptor(stdin_handle, input);
  set_standard_descriptor(stdout_handle, output);

  const dos_result ran = exec("C:\\TOOL.EXE", " --dump  GAME.sap\tx>y ");
  ::close(input);
  ::close(output);

  ASSERT_TRUE(ran.ok()) << ran.error;
  EXPECT_EQ(7u, dos_return_code());
  EXPECT_EQ(0u, dos_return_code()) << "DOS hands the return code out once";
  const std::string real_folder = std::filesystem::canonical(drive.folder).string();
  // A script is started from its descriptor, so its interpreter reads it through that.
  EXPECT_EQ("/dev/fd/3\n3\n--dump\nGAME.sap\nx>y\n", drive.read_file("args.txt"));
  EXPECT_EQ(real_folder + "\n", drive.read_file("cwd.txt"));
  EXPECT_EQ("from standard input\r\n", drive.read_file("out.txt"));
  const std::string ignored = drive.read_file("ignored.txt");
  ASSERT_TRUE(ignored.starts_with("SigIgn:")) << ignored;
  EXPECT_EQ(0u, std::stoull(ignored.substr(7), nullptr, 16) & (1ull << (SIGPIPE - 1))) << ignored;
}

// A file read ahead and then given to a child as its standard input: the child goes on from
// where DOS's position is, not from where the host read up to.
TEST_F(programs, a_child_reads_on_from_the_dos_position) {
  write_script("tool.exe", "#!/bin/sh\n/usr/bin/head -c 6 > out.txt\n");
  std::string content;
  for (int i = 0; i < 5000; ++i)
    content += std::to_string(i) + ",";
  drive.write_file("in.txt", content);
  const dos_result opened = dos_open("C:\\IN.TXT", access_read);
  ASSERT_TRUE(opened.ok());
  const auto input = static_cast<dos_handle>(opened.value);
  uint8_t first[1000];
  ASSERT_EQ(1000u, dos_read(input, first).value);
  ASSERT_TRUE(dos_force_duplicate_handle(input, stdin_handle).ok());
  ASSERT_TRUE(exec("C:\\TOOL.EXE", "").ok());
  EXPECT_EQ(content.substr(1000, 6), drive.read_file("out.txt"));
  EXPECT_TRUE(dos_close(stdin_handle).ok());
  EXPECT_TRUE(dos_close(input).ok());
}

TEST_F(programs, exec_never_leaves_a_standard_descriptor_closed) {
  // Otherwise the child's first open would become its standard output.
  write_script("where.com", "#!/bin/sh\n"
                            "link=$(readlink /proc/$$/fd/1)\n"
                            "echo \"$link\" > where.txt\n");
  ASSERT_TRUE(dos_close(stdout_handle).ok());
  ASSERT_TRUE(exec("C:\\WHERE.COM", "").ok());
  EXPECT_EQ("/dev/null\n", drive.read_file("where.txt"));
}

TEST_F(programs, exec_gives_the_environment_block_exactly) {
  std::filesystem::copy_file("/usr/bin/env", drive.host_path("env.exe"));
  const int output = ::open(drive.host_path("env.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  set_standard_descriptor(stdout_handle, output);
  const dos_result ran = exec("C:\\ENV.EXE", "-0");
  ::close(output);
  ASSERT_TRUE(ran.ok()) << ran.error;

  // The block, with the host's own PATH in place of the default DOS one, which a host program
  // could not use.
  const char *host_path = std::getenv("PATH");
  std::string expected;
  bool has_comspec = false;
  for (const std::string &entry : dos_environment()) {
    has_comspec |= entry.starts_with("COMSPEC=");
    if (entry == "PATH=Z:\\" && host_path != nullptr) {
      expected += "PATH=" + std::string(host_path) + '\0';
    } else if (entry != "PATH=Z:\\") {
      expected += entry + '\0';
    }
  }
  EXPECT_EQ(expected, drive.read_file("env.txt"));
  EXPECT_TRUE(has_comspec);
}

TEST_F(programs, exec_refusals) {
  write_script("plain.txt", "#!/bin/sh\n", 0644);
  drive.make_folder("sub");
  write_script("ok.com", "#!/bin/sh\nexit 0\n");
  struct row {
    const char *program;
    uint16_t error;
  };
  const row rows[] = {
      {"C:\\MISSING.EXE", dos_error::file_not_found},
      {"C:\\NODIR\\TOOL.EXE", dos_error::path_not_found},
      {"C:\\PLAIN.TXT", dos_error::access_denied},
      {"C:\\SUB", dos_error::access_denied},
      {"A:\\OK.COM", dos_error::invalid_drive},
  };
  for (const row &r : rows)
    EXPECT_EQ(r.error, exec(r.program, "").error) << r.program;

  plan_fault({.service = dos_service::exec, .dos_error = dos_error::not_enough_memory});
  EXPECT_EQ(dos_error::not_enough_memory, exec("C:\\OK.COM", "").error);
  EXPECT_TRUE(exec("C:\\OK.COM", "").ok()) << "the planned fault is used up";
}

TEST_F(programs, memory_must_be_given_back_before_a_child_and_grows_again) {
  write_script("ok.com", "#!/bin/sh\nexit 0\n");
  reset_dos_world(drive.folder);
  const uint16_t everything = dos_memory_block_paragraphs();
  EXPECT_EQ(dos_error::not_enough_memory, exec("C:\\OK.COM", "").error)
      << "a program holding all memory leaves none for a child";

  ASSERT_TRUE(dos_resize_memory(0x1000).ok());
  EXPECT_EQ(0x1000, dos_memory_block_paragraphs());
  EXPECT_TRUE(exec("C:\\OK.COM", "").ok());
  EXPECT_TRUE(dos_resize_memory(everything).ok());
  EXPECT_EQ(everything, dos_memory_block_paragraphs());

  const dos_result too_much = dos_resize_memory(static_cast<uint16_t>(everything + 1));
  EXPECT_EQ(dos_error::not_enough_memory, too_much.error);
  EXPECT_EQ(everything, too_much.value);
  EXPECT_EQ(everything, dos_memory_block_paragraphs());
}

TEST_F(programs, memory_faults_from_the_test_switch) {
  for (uint16_t error : {dos_error::arena_trashed, dos_error::invalid_block}) {
    plan_fault({.service = dos_service::resize_memory, .dos_error = error});
    EXPECT_EQ(error, dos_resize_memory(0x9000).error);
    EXPECT_EQ(0x1000, dos_memory_block_paragraphs());
    EXPECT_EQ(error, dos_extended_error());
  }

  // Error 8 stands for a resident program left behind: the largest block offered is less
  // than asked, taking it works, and the rest stays out of reach.
  plan_fault({.service = dos_service::resize_memory, .dos_error = dos_error::not_enough_memory});
  const dos_result refused = dos_resize_memory(0x9000);
  EXPECT_EQ(dos_error::not_enough_memory, refused.error);
  EXPECT_GT(refused.value, 0x1000u);
  EXPECT_LT(refused.value, 0x9000u);
  EXPECT_TRUE(dos_resize_memory(static_cast<uint16_t>(refused.value)).ok());
  EXPECT_EQ(dos_error::not_enough_memory, dos_resize_memory(0x9000).error);
}
