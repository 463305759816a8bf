// DOS names on the host: drives, matching, lower-case creation, one file per name, code page
// 437, and confinement to the drive's folder, with and without openat2.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "platform/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_beneath.h"
#include "platform/dos/host_descriptors.h"
#include "platform/dos/test_switch.h"
#include "tests/support/temp_drive.h"

namespace fs = std::filesystem;

namespace {

std::string host_file_of(const host_place &place) {
  const std::string folder = host_folder_of_drive(place.drive);
  return place.path == "." ? folder : folder + "/" + place.path;
}

dos_handle handle_of(const dos_result &result) { return static_cast<dos_handle>(result.value); }

// The whole of a DOS file, or "(error N)" when it cannot be opened.
std::string dos_file_text(const std::string &name) {
  const dos_result opened = dos_open(name, access_read);
  if (!opened.ok()) return "(error " + std::to_string(opened.error) + ")";
  std::string text(256, '\0');
  const dos_result got =
      dos_read(handle_of(opened), {reinterpret_cast<uint8_t *>(text.data()), 256});
  EXPECT_TRUE(dos_close(handle_of(opened)).ok());
  text.resize(got.value);
  return text;
}

TEST(host_names, exact_match_first_then_the_one_of_any_case_then_lower_case) {
  temp_drive drive;
  drive.write_file("GAME.FD", "upper");
  drive.write_file("game.fd", "lower");
  drive.write_file("Demo.Sap", "");
  drive.make_folder("Sub");
  drive.write_file("Sub/x.txt", "");
  drive.make_folder("longdire.ctor");
  struct case_ {
    const char *dos;
    const char *host;
  } cases[] = {
      // DOS folds a-z first, so both spellings find the same file.
      {"C:\\GAME.FD", "GAME.FD"},
      {"C:\\game.fd", "GAME.FD"},
      {"C:\\DEMO.SAP", "Demo.Sap"},
      {"C:\\SUB\\X.TXT", "Sub/x.txt"},
      {"C:/sub/X.txt", "Sub/x.txt"},
      {"C:\\NEW.FD", "new.fd"},
      {"C:\\SUB\\NEW.TMP", "Sub/new.tmp"},
      {"GAME.FD", "GAME.FD"},
      {"C:\\.\\SUB\\\\X.TXT", "Sub/x.txt"},
      {"C:\\", ""},
      // The name is made full by its text alone: ".." needs no folder, long names are cut.
      {"C:\\NOPE\\..\\DEMO.SAP", "Demo.Sap"},
      {"LONGDIRECTORY\\GAME.TMP", "longdire.ctor/game.tmp"},
      {"C:\\LONGDIRE.CTOR\\GAME.TMP", "longdire.ctor/game.tmp"},
      {"C:\\GAMEDISK1", "gamedisk.1"},
  };
  for (const case_ &c : cases) {
    const host_place place = host_place_of(c.dos);
    EXPECT_EQ(0, place.error) << c.dos;
    EXPECT_EQ(std::string(c.host).empty() ? drive.folder : drive.host_path(c.host),
              host_file_of(place))
        << c.dos;
  }
}

TEST(host_names, created_files_get_lower_case_names) {
  temp_drive drive;
  dos_result created = dos_create("C:\\GAME.FD", 0);
  ASSERT_TRUE(created.ok());
  EXPECT_TRUE(dos_close(handle_of(created)).ok());
  EXPECT_TRUE(drive.exists("game.fd"));
  EXPECT_FALSE(drive.exists("GAME.FD"));
}

// demo.tmp and Demo.Tmp are one DOS name for two files: every service refuses it rather than
// pick one, and find lists it once. An exact host name is no guess and is taken.
TEST(host_names, a_name_of_two_host_files_is_refused) {
  temp_drive drive;
  drive.write_file("demo.tmp", "one");
  drive.write_file("Demo.Tmp", "two");
  drive.make_folder("sub");
  drive.make_folder("Sub");
  drive.write_file("sub/x", "");
  for (const char *name : {"C:\\DEMO.TMP", "C:\\demo.tmp", "C:\\SUB\\X"}) {
    EXPECT_EQ(dos_error::access_denied, dos_open(name, access_read).error) << name;
    EXPECT_EQ(dos_error::access_denied, dos_create(name, 0).error) << name;
    EXPECT_EQ(dos_error::access_denied, dos_delete(name).error) << name;
    EXPECT_EQ(dos_error::access_denied, dos_exec(name, "", {}, {}).error) << name;
  }
  EXPECT_EQ("one", drive.read_file("demo.tmp"));
  EXPECT_EQ("two", drive.read_file("Demo.Tmp"));

  dos_transfer_area area{};
  dos_set_transfer_area(&area);
  ASSERT_TRUE(dos_find_first("C:\\*.TMP", 0).ok());
  EXPECT_STREQ("DEMO.TMP", area.name);
  EXPECT_EQ(dos_error::no_more_files, dos_find_next().error);

  // A hidden dot file is no second spelling of a name that find shows.
  drive.write_file(".shown.tmp", "hidden");
  drive.write_file("shown.tmp", "shown");
  ASSERT_TRUE(dos_find_first("C:\\SHOWN.TMP", 0).ok());
  EXPECT_EQ(attribute_archive, area.attribute);
  EXPECT_EQ("shown", dos_file_text("C:\\SHOWN.TMP"));

  drive.write_file("DEMO.TMP", "exact");
  EXPECT_EQ("exact", dos_file_text("C:\\demo.tmp"));
  ASSERT_TRUE(dos_find_first("C:\\DEMO.*", 0).ok());
  EXPECT_EQ(5u, area.size) << "the exact name's file";
  EXPECT_EQ(dos_error::no_more_files, dos_find_next().error);
  EXPECT_TRUE(dos_delete("C:\\DEMO.TMP").ok());
  EXPECT_FALSE(drive.exists("DEMO.TMP"));
  EXPECT_EQ("one", drive.read_file("demo.tmp"));
  EXPECT_EQ("two", drive.read_file("Demo.Tmp"));
}

TEST(host_names, missing_directories_bad_names_and_other_drives_are_refused) {
  temp_drive drive;
  drive.write_file("file", "");
  struct case_ {
    const char *dos;
    uint16_t error;
  } cases[] = {
      {"C:\\NODIR\\GAME.FD", dos_error::path_not_found},
      {"C:\\FILE\\GAME.FD", dos_error::path_not_found},
      {"C:\\..\\GAME.FD", dos_error::path_not_found},
      {"C:\\GA+ME.FD", dos_error::path_not_found},
      {"A:\\GAME.FD", dos_error::invalid_drive},
      {"Q:GAME.FD", dos_error::invalid_drive},
  };
  for (const case_ &c : cases) {
    host_place place = host_place_of(c.dos);
    EXPECT_EQ(c.error, place.error) << c.dos;
    EXPECT_TRUE(place.path.empty()) << c.dos;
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
  EXPECT_EQ(drive.host_path("caf\xC3\xA9.txt"), host_file_of(host_place_of("C:\\CAF\x82.TXT")));
  EXPECT_EQ(drive.host_path("\xC3\x89t\xC3\xA9.fd"),
            host_file_of(host_place_of("C:\\\x90T\x82.FD")));
  drive.write_file("\xC3\xA9t\xC3\xA9.sap", "");
  dos_transfer_area area{};
  dos_set_transfer_area(&area);
  ASSERT_TRUE(dos_find_first("C:\\*.SAP", 0).ok());
  EXPECT_STREQ("\x82T\x82.SAP", area.name);
}

// Drive C: is parent/drive, beside parent/drive2 (a name that begins like the drive's) and
// parent/outside; links of every kind lead from the drive to them and within it.
class confinement : public testing::TestWithParam<bool> {
protected:
  temp_drive parent;
  std::string drive_folder = parent.host_path("drive");

  void SetUp() override {
    for (const char *folder : {"drive", "drive2", "outside", "drive/sub", "drive/sub/inner"})
      parent.make_folder(folder);
    for (const char *file :
         {"drive2/x.sap", "outside/secret", "drive/sub/x.sap", "drive/top.sap", "drive/x.sap"})
      parent.write_file(file, file);
    link("sib.sap", "../drive2/x.sap");
    link("sibabs.sap", parent.host_path("drive2/x.sap"));
    link("out", "../outside");
    link("root", "/");
    link("self", "/proc/self/cwd");
    link("fd.sap", "/proc/self/fd/0");
    link("loop", "loop");
    link("in.sap", "sub/x.sap");
    link("inabs.sap", drive_folder + "/sub/x.sap");
    link("sub/up.sap", "../top.sap");
    link("subl", "sub");
    link("chain.sap", "in.sap");
    link("back", "../drive/sub");
    link("dangle.fd", "../outside/new.fd");
    link("dangin.fd", "made.fd");
    // The host takes ".." from where deep leads (sub/inner), the text from the drive's folder.
    link("deep", "sub/inner");
    link("gold.sap", "deep/../x.sap");
    reset_dos_world(drive_folder);
    pretend_no_openat2(GetParam());
  }
  void TearDown() override { pretend_no_openat2(false); }

  void link(const std::string &name, const std::string &target) {
    fs::create_symlink(target, drive_folder + "/" + name);
  }
};

TEST_P(confinement, links_are_followed_only_inside_the_drive) {
  struct row {
    const char *dos;
    std::string reached; // the text of the file reached, or "(error N)"
  } rows[] = {
      {"C:\\SIB.SAP", "(error 5)"},
      {"C:\\SIBABS.SAP", "(error 5)"},
      {"C:\\OUT\\SECRET", "(error 5)"},
      {"C:\\ROOT\\ETC\\PASSWD", "(error 5)"},
      {"C:\\SELF\\TOP.SAP", "(error 5)"},
      {"C:\\FD.SAP", "(error 5)"},
      {"C:\\LOOP", "(error 3)"},
      {"C:\\IN.SAP", "drive/sub/x.sap"},
      {"C:\\INABS.SAP", "drive/sub/x.sap"},
      {"C:\\SUB\\UP.SAP", "drive/top.sap"},
      {"C:\\SUBL\\X.SAP", "drive/sub/x.sap"},
      {"C:\\CHAIN.SAP", "drive/sub/x.sap"},
      {"C:\\BACK\\X.SAP", "drive/sub/x.sap"},
      {"C:\\GOLD.SAP", "(error 5)"},
  };
  for (const row &r : rows)
    EXPECT_EQ(r.reached, dos_file_text(r.dos)) << r.dos;

  EXPECT_EQ(dos_error::access_denied, dos_create("C:\\DANGLE.FD", 0).error);
  EXPECT_FALSE(parent.exists("outside/new.fd"));
  const dos_result made = dos_create("C:\\DANGIN.FD", 0);
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE(dos_close(handle_of(made)).ok());
  EXPECT_TRUE(parent.exists("drive/made.fd"));

  // find lists what open reaches, and delete removes the link, never what it names.
  dos_transfer_area area{};
  dos_set_transfer_area(&area);
  std::vector<std::string> found;
  for (dos_result r = dos_find_first("C:\\*.SAP", 0); r.ok(); r = dos_find_next())
    found.emplace_back(area.name);
  EXPECT_EQ((std::vector<std::string>{"CHAIN.SAP", "IN.SAP", "INABS.SAP", "TOP.SAP", "X.SAP"}),
            found);
  EXPECT_TRUE(dos_delete("C:\\IN.SAP").ok());
  EXPECT_FALSE(parent.exists("drive/in.sap"));
  EXPECT_EQ("drive/sub/x.sap", parent.read_file("drive/sub/x.sap"));
  EXPECT_EQ(dos_error::access_denied, dos_delete("C:\\SIB.SAP").error);
  EXPECT_EQ("outside/secret", parent.read_file("outside/secret"));
  EXPECT_EQ("drive2/x.sap", parent.read_file("drive2/x.sap"));
}

// The kernel's part: a path that a link swapped in after the walk would take out of the folder
// is refused by the open itself.
TEST_P(confinement, the_open_itself_never_leaves_the_folder) {
  const int drive = drive_descriptor('C');
  for (const char *path : {"sib.sap", "out/secret", "root/etc/passwd", "fd.sap", "dangle.fd",
                           "self/top.sap", "../drive2/x.sap"}) {
    errno = 0;
    EXPECT_EQ(-1, open_beneath(drive, path, O_RDWR | O_CREAT, 0644)) << path;
    EXPECT_TRUE(errno == EXDEV || errno == ELOOP || errno == ENOTDIR) << path << ": " << errno;
  }
  EXPECT_FALSE(parent.exists("outside/new.fd"));
  EXPECT_EQ("outside/secret", parent.read_file("outside/secret"));
  const held_descriptor inside(open_beneath(drive, "sub/x.sap", O_RDONLY));
  EXPECT_TRUE(inside.open());
}

INSTANTIATE_TEST_SUITE_P(kernels, confinement, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &kernel) {
                           return kernel.param ? "without_openat2" : "with_openat2";
                         });

TEST(host_names, drive_z_is_the_program_folder_and_read_only) {
  char argv0[] = "test";
  char *argv[] = {argv0, nullptr};
  dos_start_program(1, argv);
  temp_drive drive;
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  fs::path program(std::string(self, static_cast<size_t>(length)));
  EXPECT_EQ(program.parent_path().string(), host_folder_of_drive('Z'));

  // The programs' folder is the tests' too; their own names are longer than 8.3.
  const std::string dos_name = "Z:\\COMMAND.COM";
  program = program.parent_path() / "COMMAND.COM";
  EXPECT_TRUE(host_place_of(dos_name).read_only_drive);
  EXPECT_FALSE(host_place_of("C:\\X").read_only_drive);
  // A link into the programs' folder reaches it read only, as drive Z: does.
  fs::create_symlink(program, drive.host_path("tool.exe"));
  for (const std::string &name : {dos_name, std::string("C:\\TOOL.EXE")}) {
    const host_place place = host_place_of(name);
    EXPECT_EQ('Z', place.drive) << name;
    EXPECT_TRUE(place.read_only_drive) << name;
    dos_result opened = dos_open(name, access_read);
    ASSERT_TRUE(opened.ok()) << name;
    EXPECT_TRUE(dos_close(handle_of(opened)).ok());
    for (dos_result refused : {dos_open(name, access_write), dos_delete(name)}) {
      EXPECT_TRUE(refused.critical) << name;
      EXPECT_EQ(critical_error::write_protect, refused.critical_code);
      EXPECT_FALSE(refused.critical_on_device);
    }
  }
  EXPECT_TRUE(dos_create("Z:\\NEW.FD", 0).critical);
  EXPECT_TRUE(fs::exists(program));
}

} // namespace
