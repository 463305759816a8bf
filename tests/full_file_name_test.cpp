// The file-name rules, one table: typed name in, full name and wildcard mark (or the error) out.
// Drive C: has its root as current directory, as in every run.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/dos.h"
#include "platform/dos/test_switch.h"
#include "services/files/full_file_name.h"
#include "tests/support/expect_fail.h"
#include "tests/support/temp_drive.h"

namespace {
struct name_case {
  std::string typed;
  std::string full; // empty when the rules refuse the name
  bool wildcard = false;
  int error = -1;
};

const std::string twelve_components = [] {
  std::string path;
  for (int i = 0; i < 13; ++i)
    path += "ABCDEFGH\\";
  return path;
}();

const name_case name_cases[] = {
    // drive and current directory
    {"game", "C:\\GAME"},
    {"c:game.fd", "C:\\GAME.FD"},
    {"", "C:\\"},
    {"C:", "C:\\"},
    {"Q:GAME", "", false, error::device_unavailable},
    {"q:game", "", false, error::device_unavailable},
    {"1:GAME", "", false, error::device_unavailable},
    {"Q:\\GAME", "Q:\\GAME"}, // an absolute path asks DOS nothing about the drive
    // separators stay as typed, only a-z change
    {"\\dir\\x.y", "C:\\DIR\\X.Y"},
    {"/dir/x", "C:/DIR/X"},
    {"d\xe9j\x82", "C:\\D\xe9J\x82"},
    {"a b", "C:\\A B"},
    // "." and ".."
    {"SUB\\..\\GAME", "C:\\GAME"},
    {".\\GAME", "C:\\GAME"},
    {"A\\.\\B\\.\\C", "C:\\A\\B\\C"},
    {"A/B/../../C", "C:\\C"},
    {"..\\GAME", "", false, error::bad_file_name},
    {"..\\..\\GAME", "", false, error::bad_file_name},
    {"A\\..\\..\\B", "", false, error::bad_file_name},
    {".X", "", false, error::bad_file_name},
    {"...", "", false, error::bad_file_name},
    {"A\\.B\\C", "", false, error::bad_file_name},
    // 8.3: a dot goes in at the 9th base character, which then starts a 4-character extension
    {"GAMEDISK", "C:\\GAMEDISK"},
    {"GAMEDISK1", "C:\\GAMEDISK.1"},
    {"ABCDEFGHIJKLMNOP", "C:\\ABCDEFGH.IJKL"},
    {"NAME.EXTRA", "C:\\NAME.EXT"},
    {"NAME.", "C:\\NAME."},
    {"A.B.C", "", false, error::bad_file_name},
    {"GAMEDISK1.FD", "", false, error::bad_file_name},
    {"LONGDIRECTORY\\X", "C:\\LONGDIRE.CTOR\\X"},
    // a typed dot after 8 base characters opens 4 too, so that a full name reads the same again
    {"ABCDEFGH.IJKLM", "C:\\ABCDEFGH.IJKL"},
    {"C:\\LONGDIRE.CTOR\\X", "C:\\LONGDIRE.CTOR\\X"},
    // wildcards: only the last component counts
    {"GAME*", "C:\\GAME*", true},
    {"G?ME.F*", "C:\\G?ME.F*", true},
    {"*\\GAME", "C:\\*\\GAME", false},
    {"NAME.EXT*", "C:\\NAME.EXT", true}, // dropped, yet seen
    // forbidden bytes
    {"GA\"ME", "", false, error::bad_file_name},
    {"A+B", "", false, error::bad_file_name},
    {"A,B", "", false, error::bad_file_name},
    {"GA:ME", "", false, error::bad_file_name},
    {"A;B", "", false, error::bad_file_name},
    {"A<B", "", false, error::bad_file_name},
    {"A=B", "", false, error::bad_file_name},
    {"A>B", "", false, error::bad_file_name},
    {"A[B", "", false, error::bad_file_name},
    {"A]B", "", false, error::bad_file_name},
    {"A|B", "", false, error::bad_file_name},
    {"A\x01", "", false, error::bad_file_name},
    {"A\x1f", "", false, error::bad_file_name},
    {"A\tB", "", false, error::bad_file_name},
    // a zero byte ends the name, whatever follows
    {std::string("GAME\0|X", 7), "C:\\GAME"},
    // 128 characters at most
    {"\\" + twelve_components + "ABCDEF.X", "C:\\" + twelve_components + "ABCDEF.X"},
    {"\\" + twelve_components + "ABCDEFG.X", "", false, error::bad_file_name},
};

void PrintTo(const name_case &c, std::ostream *os) { *os << '"' << c.typed << '"'; }

class full_file_name_rules : public testing::TestWithParam<name_case> {
protected:
  temp_drive drive;
};

TEST_P(full_file_name_rules, gives_the_full_name_or_refuses) {
  const name_case &c = GetParam();
  if (c.error >= 0) {
    EXPECT_FAILS_WITH(c.error, full_file_name(c.typed));
    return;
  }
  const full_name_result result = full_file_name(c.typed);
  EXPECT_EQ(c.full, result.name);
  EXPECT_EQ(c.wildcard, result.wildcard);
  // DOS resolves the full name it is handed by the same rules: it must stay what it is.
  EXPECT_EQ(c.full, full_file_name(result.name).name);
}

INSTANTIATE_TEST_SUITE_P(table, full_file_name_rules, testing::ValuesIn(name_cases));

TEST(full_file_name_drive, a_drive_that_dos_refuses_is_unavailable) {
  temp_drive drive;
  plan_fault({.service = dos_service::current_directory, .dos_error = dos_error::invalid_drive});
  EXPECT_FAILS_WITH(error::device_unavailable, full_file_name("GAME"));
  reset_test_switch();
}
} // namespace
