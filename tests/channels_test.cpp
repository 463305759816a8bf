// Channels against a real temporary drive C:, and the failure and critical-error rows that only
// the test switch can bring about.

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/test_switch.h"
#include "services/files/channels.h"
#include "services/files/delete_files.h"
#include "tests/support/expect_fail.h"
#include "tests/support/temp_drive.h"

namespace {
namespace fs = std::filesystem;

// Runs the channel procedures and file deletion on real files in a temporary folder that serves as
// drive C:, and checks both the error codes raised and the bytes left on disk. Faults planned
// through the test switch make a chosen DOS call refuse, fall short or fail critically; their
// count starts at the planning, so a test plans them just before the step they are meant for. Open
// channels, planned faults and the reported DOS version are shared state that outlives a test, so
// the teardown closes and resets them while the folder still exists.
class channels : public testing::Test {
protected:
  temp_drive drive;
  fs::path folder{drive.folder};

  void TearDown() override {
    // A failing close releases its channel, so this ends.
    for (int tries = 0; tries <= highest_channel; ++tries) {
      // The code -1 means that nothing failed, so all channels are closed and the loop can stop
      // early.
      if (failure_code_of([] { close_all_channels(); }) == -1) break;
    }
    // The reset comes last, so a fault that a test planned but did not meet can still hit one of
    // the closes above; the loop absorbs that failure.
    reset_test_switch();
  }

  void make_file(const std::string &name, const std::string &contents) {
    drive.write_file(name, contents);
  }
  std::string file_contents(const std::string &name) { return drive.read_file(name); }

  // The channel must be open, as the result of find_channel is used unchecked. Bytes go in one at
  // a time, so a failing block write stops the loop at the byte that set it off.
  static void put_text(int channel, const std::string &text) {
    for (char c : text)
      put_bytes(*find_channel(channel), std::span(reinterpret_cast<const uint8_t *>(&c), 1));
  }

  // Bytes are kept as int because take_byte returns no_byte in the same type as the byte values.
  // That end value is consumed here and not stored.
  static std::vector<int> take_all(int channel) {
    std::vector<int> bytes;
    for (int b; (b = take_byte(*find_channel(channel))) != no_byte;)
      bytes.push_back(b);
    return bytes;
  }
};

TEST_F(channels, a_longer_image_file_ends_up_holding_exactly_the_new_bytes) {
  make_file("game.fd", std::string(2000, 'o'));
  open_channel("GAME.FD", 2, channel_mode::writing);
  // Opening for writing does not shorten an existing file. The cut waits for the first write-out,
  // which is what lets a failed opening leave the old image whole.
  EXPECT_EQ(2000u, fs::file_size(folder / "game.fd")) << "the old contents stay until a write";

  // Of the 600 bytes, 512 fill the buffer and go out; the other 88 stay in memory until the
  // channel is closed.
  put_text(2, std::string(600, 'n'));
  EXPECT_EQ(std::string(512, 'n'), file_contents("game.fd")) << "cut, then one 512-byte block";

  close_all_channels();
  EXPECT_EQ(std::string(600, 'n'), file_contents("game.fd"));
  EXPECT_EQ(nullptr, find_channel(2));
}

TEST_F(channels, with_nothing_written_an_old_file_ends_up_empty_and_a_missing_one_is_made) {
  make_file("game.fd", "old contents");
  open_channel("game.fd", 2, channel_mode::writing);
  open_channel("new.fd", 3, channel_mode::writing);
  // Closing makes the cut even when no byte was put, so the 12 old bytes of game.fd disappear
  // here.
  close_all_channels();
  EXPECT_EQ("", file_contents("game.fd"));
  ASSERT_TRUE(fs::exists(folder / "new.fd"));
  EXPECT_EQ(0u, fs::file_size(folder / "new.fd"));
}

TEST_F(channels, files_that_dos_refuses_or_cannot_find) {
  make_file("game.fd", "old");
  fs::permissions(folder / "game.fd", fs::perms::owner_read | fs::perms::group_read);
  // A directory bearing the expected file name: DOS refuses to open it as a file, which must read
  // as an access error and not as a missing file.
  fs::create_directory(folder / "sapfs.exe");

  EXPECT_FAILS_WITH(error::path_file_access_error,
                    open_channel("GAME.FD", 2, channel_mode::writing));
  EXPECT_EQ("old", file_contents("game.fd"));
  EXPECT_FAILS_WITH(error::path_file_access_error,
                    open_channel("sapfs.exe", 1, channel_mode::reading));
  EXPECT_FAILS_WITH(error::file_not_found, open_channel("GAME.TMP", 1, channel_mode::reading));
  // A missing folder has its own code, different from a missing file in a folder that exists, and
  // it is the same for reading and writing.
  EXPECT_FAILS_WITH(error::path_not_found,
                    open_channel("NODIR\\GAME.TMP", 1, channel_mode::reading));
  EXPECT_FAILS_WITH(error::path_not_found,
                    open_channel("NODIR\\GAME.FD", 2, channel_mode::writing));
  // A refused opening must not leave a half-made record behind, or the channel number would count
  // as taken at the next try.
  for (int channel = 1; channel <= 2; ++channel)
    EXPECT_EQ(nullptr, find_channel(channel));
}

TEST_F(channels, names_and_channel_numbers_that_cannot_be_opened) {
  make_file("game.tmp", "");
  open_channel("game.fd", 2, channel_mode::writing);
  // Channel 3 is free, so the refusal comes from the file: the full path in capitals and the bare
  // name must be recognised as the same file.
  EXPECT_FAILS_WITH(error::file_already_open,
                    open_channel("C:\\GAME.FD", 3, channel_mode::writing));
  // Here it is the other way round: game.tmp is not open, but channel 2 is already in use. Both
  // cases share one code.
  EXPECT_FAILS_WITH(error::file_already_open, open_channel("game.tmp", 2, channel_mode::reading));
  EXPECT_FAILS_WITH(error::bad_file_name_or_number, open_channel("", 1, channel_mode::reading));
  // The name is good in this call and the next, so the numbers 0 and 256, just outside a byte's
  // nonzero values, are what is refused.
  EXPECT_FAILS_WITH(error::bad_file_name_or_number,
                    open_channel("game.tmp", 0, channel_mode::reading));
  EXPECT_FAILS_WITH(error::bad_file_name_or_number,
                    open_channel("game.tmp", 256, channel_mode::reading));
  // A pattern gets a different code from an empty name, although neither can name a file to open.
  EXPECT_FAILS_WITH(error::bad_file_name, open_channel("game.*", 1, channel_mode::reading));

  // One file may be read on two channels at once; only writing needs it to itself.
  open_channel("game.tmp", 1, channel_mode::reading);
  open_channel("GAME.TMP", 4, channel_mode::reading);
  // Channel 5 is free and both earlier channels only read, yet writing is still refused while they
  // hold the file.
  EXPECT_FAILS_WITH(error::file_already_open, open_channel("game.tmp", 5, channel_mode::writing));
}

TEST_F(channels, nul_and_con_are_character_devices_with_a_one_byte_buffer) {
  make_file("game.tmp", "");
  open_channel("NUL", 2, channel_mode::writing);
  open_channel("con", 3, channel_mode::reading);
  open_channel("game.tmp", 1, channel_mode::reading);
  EXPECT_TRUE(find_channel(2)->character_device);
  // With room for one byte, output to a device is not held back until 512 bytes have gathered, as
  // it is for a disk file.
  EXPECT_EQ(1, find_channel(2)->buffer_size);
  EXPECT_TRUE(find_channel(3)->character_device);
  EXPECT_FALSE(find_channel(1)->character_device);
  EXPECT_EQ(512, find_channel(1)->buffer_size);
  put_text(2, "into nothing");
  close_all_channels();
}

TEST_F(channels, a_device_that_refuses_raw_mode_is_given_up) {
  // Raw mode is set after DOS has opened the device, so a refusal at this point finds a handle and
  // a record that must both be given up.
  plan_fault({.service = dos_service::set_device_info, .dos_error = dos_error::invalid_function});
  EXPECT_FAILS_WITH(error::device_io_error, open_channel("NUL", 2, channel_mode::writing));
  EXPECT_EQ(nullptr, find_channel(2));
}

TEST_F(channels, reading_stops_for_good_at_ctrl_z_or_the_end) {
  // The literal is split because C and D are hexadecimal digits: written in one piece, they would
  // be read as part of the \x escape.
  make_file("dump.tmp", "AB\x1a"
                        "CD");
  make_file("empty.tmp", "");
  open_channel("dump.tmp", 1, channel_mode::reading);
  open_channel("empty.tmp", 2, channel_mode::reading);

  channel_record &dump = *find_channel(1);
  EXPECT_EQ('A', take_byte(dump));
  // The byte goes back to the front of the channel, so the next read gives A a second time and
  // take_all starts with it.
  give_back_byte(dump);
  EXPECT_EQ((std::vector<int>{'A', 'B'}), take_all(1));
  // C and D lie behind the Ctrl-Z and are already in the buffer, but asking again must not step
  // past the mark to reach them.
  EXPECT_EQ(no_byte, take_byte(dump));
  EXPECT_FALSE(dump.data_remains);
  EXPECT_EQ(no_byte, take_byte(*find_channel(2)));
  // Asking twice shows that the end of an empty file is lasting too, and is not an error.
  EXPECT_EQ(no_byte, take_byte(*find_channel(2)));
}

TEST_F(channels, on_a_character_device_ctrl_z_is_an_ordinary_byte) {
  make_file("dump.tmp", "\x1a"
                        "A");
  open_channel("dump.tmp", 1, channel_mode::reading);
  // The flag is set by hand after the opening, so the channel still has a disk file's 512-byte
  // buffer; the flag alone must decide how 1Ah is treated.
  find_channel(1)->character_device = true; // as DOS would report a device
  EXPECT_EQ((std::vector<int>{0x1A, 'A'}), take_all(1));
}

TEST_F(channels, a_disk_file_is_read_512_bytes_per_dos_read) {
  make_file("dump.tmp", std::string(1000, 'x'));
  open_channel("dump.tmp", 1, channel_mode::reading);
  // The first DOS read serves bytes 1 to 512. Asking for byte 513 needs the second read, which is
  // refused; the file's 1,000 bytes make sure that one is really wanted.
  plan_fault({.service = dos_service::read, .nth = 2, .dos_error = dos_error::access_denied});
  channel_record &dump = *find_channel(1);
  for (int i = 0; i < 512; ++i)
    ASSERT_EQ('x', take_byte(dump)) << "byte " << i;
  EXPECT_FAILS_WITH(error::path_file_access_error, take_byte(dump));
}

struct refused_read {
  uint16_t dos_error;
  uint16_t extended_error;
  uint8_t dos_minor_version_of_2; // 0: DOS 5.0
  error_code expected;
};

// The extended error decides, not the plain one: a sharing or lock violation means permission
// denied whether DOS returned access denied or invalid handle. Extended errors came with DOS 3.0,
// so under 2.10 the first row's pair of errors ends as an access error.
TEST_F(channels, a_refused_read_is_a_sharing_violation_or_an_access_error) {
  const refused_read rows[] = {
      {dos_error::access_denied, dos_error::sharing_violation, 0, error::permission_denied},
      {dos_error::access_denied, dos_error::lock_violation, 0, error::permission_denied},
      {dos_error::invalid_handle, dos_error::lock_violation, 0, error::permission_denied},
      {dos_error::access_denied, dos_error::access_denied, 0, error::path_file_access_error},
      {dos_error::invalid_handle, dos_error::invalid_handle, 0, error::path_file_access_error},
      {dos_error::access_denied, dos_error::sharing_violation, 10, error::path_file_access_error},
  };
  make_file("dump.tmp", "data");
  for (const refused_read &row : rows) {
    open_channel("dump.tmp", 1, channel_mode::reading);
    // The version changes after the opening, so that only the read below runs under it.
    if (row.dos_minor_version_of_2 != 0) set_reported_dos_version(2, row.dos_minor_version_of_2);
    plan_fault({.service = dos_service::read,
                .dos_error = row.dos_error,
                .extended_error = row.extended_error});
    EXPECT_FAILS_WITH(row.expected, take_byte(*find_channel(1)))
        << "DOS error " << row.dos_error << ", extended " << row.extended_error;
    // The switch is reset before closing, so the close runs under the normal version. A refused
    // read leaves the channel open, and without the close the next row's opening would fail as
    // already open.
    reset_test_switch();
    close_all_channels();
  }
}

TEST_F(channels, a_short_write_closes_the_channel_at_once_and_is_disk_full) {
  make_file("game.fd", "old contents");
  open_channel("game.fd", 2, channel_mode::writing);
  // Write 1 is the cut, a write of no bytes, and write 2 is the first 512-byte block, of which DOS
  // takes 100. Fewer bytes taken than asked, without an error, is how DOS reports a full disk.
  plan_fault({.service = dos_service::write, .nth = 2, .short_write_bytes = 100});
  // With 513 bytes the block goes out whether a full buffer is written at once or when the next
  // byte needs room.
  EXPECT_FAILS_WITH(error::disk_full, put_text(2, std::string(513, 'n')));
  EXPECT_EQ(nullptr, find_channel(2));
  EXPECT_EQ(std::string(100, 'n'), file_contents("game.fd"));
}

TEST_F(channels, a_refused_write_drops_its_bytes_and_the_channel_stays_open) {
  make_file("game.fd", "old contents");
  open_channel("game.fd", 2, channel_mode::writing);
  plan_fault({.service = dos_service::write,
              .nth = 2,
              .dos_error = dos_error::access_denied,
              .extended_error = dos_error::lock_violation});
  EXPECT_FAILS_WITH(error::permission_denied, put_text(2, std::string(513, 'n')));
  ASSERT_NE(nullptr, find_channel(2));
  // If the refused 512 bytes were still in the buffer, this close would try them again and the
  // file would not end up empty.
  close_all_channels();
  EXPECT_EQ("", file_contents("game.fd")) << "the cut was made; the refused block is gone";
}

TEST_F(channels, a_refused_cut_writes_nothing_onto_the_old_contents) {
  make_file("game.fd", "old contents");
  open_channel("game.fd", 2, channel_mode::writing);
  // Three bytes do not fill the buffer, so no DOS write has happened yet and the first one, at the
  // close, is the cut.
  put_text(2, "new");
  plan_fault({.service = dos_service::write, .dos_error = dos_error::access_denied});
  EXPECT_FAILS_WITH(error::path_file_access_error, close_all_channels());
  // The failed close must have dropped the three buffered bytes. Otherwise this one could write
  // them over the start of the uncut file, giving "new contents".
  close_all_channels();
  EXPECT_EQ(nullptr, find_channel(2));
  EXPECT_EQ("old contents", file_contents("game.fd"));
}

// Each row: the DOS version, the faults planned for the open (in call order), whether the file
// exists, and the message.
struct open_row {
  const char *what;
  channel_mode mode;
  bool file_exists;
  std::vector<planned_fault> faults;
  error_code expected;
  uint8_t dos_major = 5;
  uint8_t dos_minor = 0;
};

// The number nth counts calls of the given service alone, so a fault on the second open is not
// shifted by a create between the two. With extended left at 0, the row gives no extended error.
planned_fault fault(dos_service service, int nth, uint16_t dos_error, uint16_t extended = 0) {
  return {.service = service, .nth = nth, .dos_error = dos_error, .extended_error = extended};
}

constexpr auto reading = channel_mode::reading;
constexpr auto writing = channel_mode::writing;
constexpr auto open_call = dos_service::open;
constexpr auto create_call = dos_service::create;

// Writing to a missing file calls open, create and open again, so those rows can aim at the second
// open or the create. The same DOS error reads differently by step: 4, no free handle, is
// file_not_found when reading but too_many_files when writing. A denied create is too_many_files
// with extended error 52h and an access error with 5; DOS 2 cannot tell these apart and gives
// too_many_files.
const open_row open_rows[] = {
    {"read, sharing violation",
     reading,
     true,
     {fault(open_call, 1, 5, 0x20)},
     error::permission_denied},
    {"read, lock violation",
     reading,
     true,
     {fault(open_call, 1, 5, 0x21)},
     error::permission_denied},
    {"read, denied", reading, true, {fault(open_call, 1, 5, 5)}, error::path_file_access_error},
    {"read, denied under DOS 2",
     reading,
     true,
     {fault(open_call, 1, 5, 0x20)},
     error::path_file_access_error,
     2,
     10},
    {"read, no free handle", reading, true, {fault(open_call, 1, 4)}, error::file_not_found},
    {"read, invalid access", reading, true, {fault(open_call, 1, 0x0C)}, error::file_not_found},
    {"write, sharing violation",
     writing,
     true,
     {fault(open_call, 1, 5, 0x20)},
     error::permission_denied},
    {"write, no free handle", writing, true, {fault(open_call, 1, 4)}, error::too_many_files},
    {"write, second open: no file",
     writing,
     false,
     {fault(open_call, 2, 2)},
     error::file_not_found},
    {"write, second open: no path",
     writing,
     false,
     {fault(open_call, 2, 3)},
     error::too_many_files},
    {"write, second open: denied",
     writing,
     false,
     {fault(open_call, 2, 5, 5)},
     error::path_file_access_error},
    {"write, second open: no handle",
     writing,
     false,
     {fault(open_call, 2, 4)},
     error::too_many_files},
    {"create, denied under DOS 2",
     writing,
     false,
     {fault(create_call, 1, 5, 5)},
     error::too_many_files,
     2,
     10},
    {"create, directory full",
     writing,
     false,
     {fault(create_call, 1, 5, 0x52)},
     error::too_many_files},
    {"create, denied",
     writing,
     false,
     {fault(create_call, 1, 5, 5)},
     error::path_file_access_error},
    {"create, no file", writing, false, {fault(create_call, 1, 2)}, error::file_not_found},
    {"create, no path", writing, false, {fault(create_call, 1, 3)}, error::too_many_files},
};

TEST_F(channels, every_refused_open_has_its_message) {
  for (const open_row &row : open_rows) {
    SCOPED_TRACE(row.what);
    // A row that got past its create may have left the file behind. A later row that needs it
    // missing would then succeed at the first open and never reach its fault.
    fs::remove(folder / "game.fd");
    if (row.file_exists) make_file("game.fd", "old");
    for (const planned_fault &planned : row.faults)
      plan_fault(planned);
    set_reported_dos_version(row.dos_major, row.dos_minor);
    EXPECT_FAILS_WITH(row.expected, open_channel("game.fd", 2, row.mode));
    EXPECT_EQ(nullptr, find_channel(2));
    // Clears this row's faults and DOS version, so that they cannot reach the file handling of the
    // next row.
    reset_test_switch();
  }
}

struct critical_row {
  uint8_t code;
  bool on_device;
  uint16_t extended_error;
  error_code expected;
};

// The extended error is normally the critical code plus 13h, as 02h with 15h. The last two rows
// break that pairing: code 0Ch alone is a device I/O error, but with 20h or 21h the sharing or
// lock violation wins. Codes 02h and 07h also depend on whether a disk or a device failed.
TEST_F(channels, every_critical_error_has_its_message) {
  const critical_row rows[] = {
      {0x00, false, 0x13, error::permission_denied}, {0x01, false, 0x14, error::device_unavailable},
      {0x02, false, 0x15, error::disk_not_ready},    {0x02, true, 0x15, error::device_timeout},
      {0x07, false, 0x1A, error::disk_media_error},  {0x07, true, 0x1A, error::device_io_error},
      {0x09, true, 0x1C, error::out_of_paper},       {0x0A, false, 0x1D, error::device_fault},
      {0x04, false, 0x17, error::device_io_error},   {0x0C, false, 0x1F, error::device_io_error},
      {0x0C, false, 0x20, error::permission_denied}, {0x0C, false, 0x21, error::permission_denied},
  };
  make_file("game.tmp", "");
  for (const critical_row &row : rows) {
    plan_fault({.service = dos_service::open,
                .extended_error = row.extended_error,
                .critical_code = row.code,
                .critical_on_device = row.on_device});
    // The braces turn the code into an int for the message, since a uint8_t would be printed as a
    // character.
    EXPECT_FAILS_WITH(row.expected, open_channel("game.tmp", 1, channel_mode::reading))
        << "critical error " << int{row.code} << (row.on_device ? " on a device" : " on a disk");
    reset_test_switch();
  }
}

TEST_F(channels, critical_errors_reach_every_file_step) {
  make_file("dump.tmp", "data");
  const planned_fault not_ready = {.service = dos_service::read, .critical_code = 2};
  open_channel("dump.tmp", 1, channel_mode::reading);
  plan_fault(not_ready);
  EXPECT_FAILS_WITH(error::disk_not_ready, take_byte(*find_channel(1)));

  open_channel("game.fd", 2, channel_mode::writing);
  plan_fault({.service = dos_service::write, .critical_code = 0});
  // No byte was put, yet the write-out still meets the fault, because the pending cut is itself a
  // DOS write.
  EXPECT_FAILS_WITH(error::permission_denied, write_out_buffer(*find_channel(2)));

  // The file dump.tmp is still open on channel 1, and deleting an open file is refused before DOS
  // is asked, so the critical error would not be reached without this close.
  close_all_channels();
  plan_fault({.service = dos_service::delete_file, .critical_code = 2});
  EXPECT_FAILS_WITH(error::disk_not_ready, delete_files("dump.tmp"));
}

TEST_F(channels, a_close_that_fails_critically_releases_its_channel_first) {
  make_file("dump.tmp", "");
  open_channel("dump.tmp", 1, channel_mode::reading);
  open_channel("game.fd", 2, channel_mode::writing);
  plan_fault({.service = dos_service::close, .critical_code = 0x0A});
  // Channel 1 is closed first and fails, and the failure leaves the procedure at once. A caller
  // that wants the rest closed has to call again, as the end sequence does in its loop.
  EXPECT_FAILS_WITH(error::device_fault, close_all_channels());
  EXPECT_EQ(nullptr, find_channel(1));
  ASSERT_NE(nullptr, find_channel(2)) << "the closing stops at the failing channel";

  // Channel 2 has not been cut yet, and closing it includes a seek. A failure at this earlier step
  // must release the channel just as a failing close call does.
  plan_fault({.service = dos_service::seek, .critical_code = 0x02});
  EXPECT_FAILS_WITH(error::disk_not_ready, close_all_channels());
  EXPECT_EQ(nullptr, find_channel(2));
  // With both channels released, a further call finds nothing to close and must not fail.
  close_all_channels();
}

TEST_F(channels, delete_files_removes_every_match_and_nothing_else) {
  make_file("a.tmp", "1");
  make_file("b.tmp", "2");
  make_file("c.fd", "3");
  delete_files("*.TMP");
  EXPECT_FALSE(fs::exists(folder / "a.tmp"));
  EXPECT_FALSE(fs::exists(folder / "b.tmp"));
  EXPECT_TRUE(fs::exists(folder / "c.fd"));
  // A name that matches nothing is a failure, so a caller cannot delete the same file twice
  // without an error.
  EXPECT_FAILS_WITH(error::file_not_found, delete_files("a.tmp"));
}

TEST_F(channels, delete_files_refusals) {
  make_file("open.tmp", "");
  make_file("locked.tmp", "");
  make_file("plain.tmp", "");
  fs::permissions(folder / "locked.tmp", fs::perms::owner_read);
  open_channel("open.tmp", 1, channel_mode::reading);

  // The file is open for reading only, and that is enough to protect it from deletion.
  EXPECT_FAILS_WITH(error::file_already_open, delete_files("OPEN.TMP"));
  EXPECT_FAILS_WITH(error::path_file_access_error, delete_files("LOCKED.TMP"));
  // DOS reports a missing path here, but deletion turns it into file_not_found, whether it comes
  // from the delete call or, below, from the search. Opening keeps the two apart.
  plan_fault({.service = dos_service::delete_file, .dos_error = dos_error::path_not_found});
  EXPECT_FAILS_WITH(error::file_not_found, delete_files("PLAIN.TMP"));
  plan_fault({.service = dos_service::find_first, .dos_error = dos_error::path_not_found});
  EXPECT_FAILS_WITH(error::file_not_found, delete_files("PLAIN.TMP"));
  EXPECT_TRUE(fs::exists(folder / "open.tmp"));
  // This file went through two failed deletions; neither may have removed it before reporting.
  EXPECT_TRUE(fs::exists(folder / "plain.tmp"));
}
} // namespace

namespace {

// A critical error while a channel is being closed closes it first, so the end sequence's own
// closing does not meet it again.
TEST_F(channels, a_critical_error_in_the_last_write_out_releases_the_channel) {
  make_file("old.fd", "old");
  open_channel("OLD.FD", 2, channel_mode::writing);
  put_text(2, std::string(600, 'n'));
  // The cut and the 512-byte block went out during put_text. Counted from here, write 1 is
  // therefore the remaining 88 bytes, sent by the close.
  plan_fault({.service = dos_service::write, .nth = 1, .critical_code = 2});
  EXPECT_FAILS_WITH(error::disk_not_ready, close_all_channels());
  EXPECT_EQ(nullptr, find_channel(2));
  EXPECT_EQ(-1, failure_code_of([] { close_all_channels(); }));
  // The 88 bytes are lost with the released channel, while the block already on disk stays.
  EXPECT_EQ(std::string(512, 'n'), file_contents("old.fd"));
}

// An image whose opening fails keeps its old contents: the record that would cut it is gone.
TEST_F(channels, a_critical_error_while_opening_leaves_the_old_image) {
  make_file("old.fd", "old image");
  // The device query needs a handle, so the fault strikes when DOS has already opened the file but
  // the channel is not ready for use.
  plan_fault({.service = dos_service::device_info, .nth = 1, .critical_code = 0x0C});
  EXPECT_FAILS_WITH(error::device_io_error, open_channel("OLD.FD", 2, channel_mode::writing));
  EXPECT_EQ(nullptr, find_channel(2));
  // Closing a channel with nothing written empties its file, so a record left over from the failed
  // opening would destroy the old image at this call.
  close_all_channels();
  EXPECT_EQ("old image", file_contents("old.fd"));
}

} // namespace
