// DOS names on the host: drives, matching, lower-case creation, code page 437, confinement.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "platform/dos.h"
#include "platform/host_names.h"
#include "platform/test_switch.h"
#include "tests/support/temp_drive.h"

namespace {

TEST(host_names, exact_match_first_then_any_case_then_lower_case) {
  temp_drive drive;
  drive.write_file("GAME.FD", "upper");
  drive.write_file("game.fd", "lower");
  drive.write_file("Demo.Sap", "");
  drive.make_folder("Sub");
  drive.write_file("Sub/x.txt", "");
  struct case_ {
    const char *dos;
    const char *host;
  } cases[] = {
      // DOS folds a-z first, so both spellings find the same file.
      {"C:\\GAME.FD", "GAME.FD"},           {"C:\\game.fd", "GAME.FD"},
      {"C:\\DEMO.SAP", "Demo.Sap"},         {"C:\\SUB\\X.TXT", "Sub/x.txt"},
      {"C:/sub/X.txt", "Sub/x.txt"},        {"C:\\NEW.FD", "new.fd"},
      {"C:\\SUB\\NEW.TMP", "Sub/new.tmp"},  {"GAME.FD", "GAME.FD"},
      {"C:\\.\\SUB\\\\X.TXT", "Sub/x.txt"}, {"C:\\", ""},
  };
  for (const case_ &c : cases) {
    host_name name = host_path_of(c.dos);
    EXPECT_EQ(0, name.error) << c.dos;
    EXPECT_EQ(std::string(c.host).empty() ? drive.folder : drive.host_path(c.host), name.path)
        << c.dos;
  }
}

TEST(host_names, created_files_get_lower_case_names) {
  temp_drive drive;
  dos_result created = dos_create("C:\\GAME.FD", 0);
  ASSERT_TRUE(created.ok());
  dos_close(static_cast<dos_handle>(created.value));
  EXPECT_TRUE(drive.exists("game.fd"));
  EXPECT_FALSE(drive.exists("GAME.FD"));
}

TEST(host_names, missing_directories_and_other_drives_are_refused) {
  temp_drive drive;
  drive.write_file("file", "");
  struct case_ {
    const char *dos;
    uint16_t error;
  } cases[] = {
      {"C:\\NODIR\\GAME.FD", dos_error::path_not_found},
      {"C:\\FILE\\GAME.FD", dos_error::path_not_found},
      {"A:\\GAME.FD", dos_error::invalid_drive},
      {"Q:GAME.FD", dos_error::invalid_drive},
  };
  for (const case_ &c : cases) {
    host_name name = host_path_of(c.dos);
    EXPECT_EQ(c.error, name.error) << c.dos;
    EXPECT_TRUE(name.path.empty()) << c.dos;
  }
  std::string directory = "x";
  EXPECT_EQ(dos_error::invalid_drive, dos_current_directory(1, directory).error);
  EXPECT_EQ(dos_error::invalid_drive, dos_current_directory(17, directory).error);
  ASSERT_TRUE(dos_current_directory(0, directory).ok());
  EXPECT_EQ("", directory);
  EXPECT_EQ(2, dos_current_drive());
}

TEST(host_names, code_page_437_bytes_are_utf8_on_the_host) {
  temp_drive drive;
  // 82h is "é", 90h "É"; only A-Z change case when a name is made.
  EXPECT_EQ(drive.host_path("caf\xC3\xA9.txt"), host_path_of("C:\\CAF\x82.TXT").path);
  EXPECT_EQ(drive.host_path("\xC3\x89t\xC3\xA9.fd"), host_path_of("C:\\\x90T\x82.FD").path);
  drive.write_file("\xC3\xA9t\xC3\xA9.sap", "");
  dos_transfer_area area{};
  dos_set_transfer_area(&area);
  ASSERT_TRUE(dos_find_first("C:\\*.SAP", 0).ok());
  EXPECT_STREQ("\x82T\x82.SAP", area.name);
}

TEST(host_names, a_name_never_leaves_the_drive_folder) {
  temp_drive outside;
  outside.write_file("secret", "outside");
  temp_drive drive;
  std::filesystem::create_directory_symlink(outside.folder, drive.host_path("out"));
  std::filesystem::create_symlink(outside.host_path("secret"), drive.host_path("secret"));
  std::filesystem::create_symlink(outside.host_path("new"), drive.host_path("dangling"));
  drive.make_folder("in");
  drive.write_file("in/inside", "inside");
  std::filesystem::create_directory_symlink(drive.host_path("in"), drive.host_path("link"));

  EXPECT_EQ(dos_error::path_not_found, host_path_of("C:\\..\\SECRET").error);
  EXPECT_EQ(dos_error::path_not_found, host_path_of("C:\\IN\\..\\..\\SECRET").error);
  // ".." steps back over a directory that exists, as DOS resolves it.
  EXPECT_EQ(drive.host_path("in/inside"), host_path_of("C:\\IN\\..\\IN\\INSIDE").path);
  EXPECT_EQ(drive.host_path("x.tmp"), host_path_of("IN\\..\\X.TMP").path);
  EXPECT_EQ(dos_error::path_not_found, host_path_of("C:\\NOPE\\..\\X").error);
  EXPECT_EQ(dos_error::access_denied, host_path_of("C:\\OUT\\SECRET").error);
  EXPECT_EQ(dos_error::access_denied, host_path_of("C:\\SECRET").error);
  EXPECT_EQ(dos_error::access_denied, dos_open("C:\\SECRET", access_read).error);
  EXPECT_EQ(dos_error::access_denied, dos_create("C:\\DANGLING", 0).error);
  EXPECT_FALSE(outside.exists("new"));
  EXPECT_EQ(drive.host_path("link/inside"), host_path_of("C:\\LINK\\INSIDE").path);
}

TEST(host_names, drive_z_is_the_program_folder_and_read_only) {
  char argv0[] = "test";
  char *argv[] = {argv0, nullptr};
  dos_start_program(1, argv);
  temp_drive drive;
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  std::filesystem::path program(std::string(self, static_cast<size_t>(length)));
  EXPECT_EQ(program.parent_path().string(), host_folder_of_drive('Z'));

  std::string dos_name = "Z:\\" + program.filename().string();
  host_name name = host_path_of(dos_name);
  EXPECT_TRUE(name.read_only_drive);
  EXPECT_FALSE(host_path_of("C:\\X").read_only_drive);
  dos_result opened = dos_open(dos_name, access_read);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(dos_close(static_cast<dos_handle>(opened.value)).ok());
  for (dos_result refused :
       {dos_open(dos_name, access_write), dos_create("Z:\\NEW.FD", 0), dos_delete(dos_name)}) {
    EXPECT_TRUE(refused.critical);
    EXPECT_EQ(critical_error::write_protect, refused.critical_code);
    EXPECT_FALSE(refused.critical_on_device);
  }
  EXPECT_TRUE(std::filesystem::exists(program));
}

} // namespace
