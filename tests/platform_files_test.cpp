// DOS file, device and search services on a temporary drive C:, and the test switch.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos/console_bytes.h"
#include "platform/dos/dos_devices.h"
#include "platform/dos/dos_host_errors.h"
#include "platform/dos/handle_table.h"
#include "platform/dos/test_switch.h"
#include "tests/support/temp_drive.h"

namespace {

// Runs the DOS services against a temporary drive C: and compares their results with what the host
// folder then holds. The file tests make a temp_drive, get handles through handle_of, move bytes
// with dos_write and read_all, and look at the outcome through the drive's host-side helpers. Open
// handles, the last extended error, the search's transfer area and planned faults outlast a single
// call, so the order of calls inside a test matters. Tests that touch host variables such as PATH
// put them back at the end, since the whole process shares them.
std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

// A failed result is recorded but does not stop the test: the value is cast and returned all the
// same, and later checks then run on a handle that was never opened.
dos_handle handle_of(const dos_result &result) {
  EXPECT_TRUE(result.ok()) << "error " << result.error;
  return static_cast<dos_handle>(result.value);
}

// Makes one dos_read call and keeps just the bytes it counted. A short count gives a shorter
// string and the end of the file an empty one; a file longer than size needs a larger size or more
// calls.
std::string read_all(dos_handle handle, size_t size = 64) {
  std::vector<uint8_t> buffer(size);
  dos_result got = dos_read(handle, buffer);
  EXPECT_TRUE(got.ok());
  return {buffer.begin(), buffer.begin() + got.value};
}

TEST(dos_files, create_write_seek_read_cut_close_delete) {
  temp_drive drive;
  dos_handle file = handle_of(dos_create("C:\\GAME.FD", 0));
  // Handles 0 to 4 are the standard ones in DOS, so the first file opened gets 5.
  EXPECT_EQ(5, file);
  EXPECT_EQ(6u, dos_write(file, bytes_of("abcdef")).value);
  EXPECT_EQ(2u, dos_seek(file, seek_from_start, 2).value);
  EXPECT_EQ("cdef", read_all(file));
  EXPECT_EQ(6u, dos_seek(file, seek_from_end, 0).value);
  EXPECT_EQ(4u, dos_seek(file, seek_from_current, -2).value);
  // In DOS a write of no bytes sets the file's length to the current position. The seek back by 2
  // from the end left it at 6 - 2 = 4, so "abcd" remains.
  dos_result cut = dos_write(file, {});
  EXPECT_TRUE(cut.ok());
  EXPECT_EQ(0u, cut.value);
  EXPECT_EQ(dos_error::invalid_function, dos_seek(file, seek_from_start, -1).error);
  EXPECT_TRUE(dos_close(file).ok());
  EXPECT_EQ("abcd", drive.read_file("game.fd"));
  // The number was given up by the first close, so a second close has nothing to act on.
  EXPECT_EQ(dos_error::invalid_handle, dos_close(file).error);

  // Create cuts an existing file; open keeps it until written.
  drive.write_file("game.fd", "old contents");
  file = handle_of(dos_open("C:\\GAME.FD", access_write));
  EXPECT_TRUE(dos_close(file).ok());
  EXPECT_EQ("old contents", drive.read_file("game.fd"));
  EXPECT_TRUE(dos_close(handle_of(dos_create("C:\\GAME.FD", 0))).ok());
  EXPECT_EQ("", drive.read_file("game.fd"));

  EXPECT_TRUE(dos_delete("C:\\GAME.FD").ok());
  EXPECT_FALSE(drive.exists("game.fd"));
  EXPECT_EQ(dos_error::file_not_found, dos_delete("C:\\GAME.FD").error);
  // The failed delete also leaves its code here, where it can be asked for after the call.
  EXPECT_EQ(dos_error::file_not_found, dos_extended_error());
}

TEST(dos_files, access_codes_are_kept) {
  temp_drive drive;
  drive.write_file("data", "xyz");
  dos_handle reading = handle_of(dos_open("C:\\DATA", access_read));
  dos_handle writing = handle_of(dos_open("C:\\DATA", access_write));
  dos_handle both = handle_of(dos_open("C:\\DATA", access_read_write));
  uint8_t byte;
  EXPECT_EQ(dos_error::access_denied, dos_write(reading, bytes_of("a")).error);
  EXPECT_EQ(dos_error::access_denied, dos_read(writing, {&byte, 1}).error);
  // Each open has a position of its own. This write puts "X" at byte 0, and the reading handle,
  // still at 0, then sees "Xyz".
  EXPECT_EQ(1u, dos_write(both, bytes_of("X")).value);
  EXPECT_EQ("Xyz", read_all(reading));
  EXPECT_EQ(dos_error::invalid_access, dos_open("C:\\DATA", 3).error);
}

// A file that has another name too (a hard link to a file elsewhere) is never written through
// when it is made or cut: the DOS name gets a new file, the other name keeps its bytes.
TEST(dos_files, a_file_of_two_names_is_replaced_when_made_or_cut) {
  temp_drive drive;
  // Each row pairs a way of making or cutting the file with the bytes that should stand before
  // "image" afterwards. The handle comes back still open, at the position where the next write
  // belongs.
  struct row {
    const char *what;
    dos_result (*make)(); // makes or cuts C:\\GAME.FD, giving the handle written through
    const char *kept;     // what the file holds before the write, under its DOS name
  } rows[] = {
      {"create", [] { return dos_create("C:\\GAME.FD", 0); }, ""},
      {"cut after an open for writing",
       [] {
         const dos_result opened = dos_open("C:\\GAME.FD", access_write);
         if (opened.ok()) {
           EXPECT_TRUE(dos_write(handle_of(opened), {}).ok());
         }
         return opened;
       },
       ""},
      {"cut at byte 3",
       [] {
         // The first three bytes have to reach the new file, and the position has to stay at 3.
         // The later write of "image" then gives "outimage".
         const dos_result opened = dos_open("C:\\GAME.FD", access_read_write);
         if (opened.ok()) {
           EXPECT_EQ(3u, dos_seek(handle_of(opened), seek_from_start, 3).value);
           EXPECT_TRUE(dos_write(handle_of(opened), {}).ok());
         }
         return opened;
       },
       "out"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    drive.write_file("elsewhere.fd", "outside, never to change");
    ::unlink(drive.host_path("game.fd").c_str());
    // The link is made anew for each row, after the name left by the row before is removed,
    // because link fails on a name that exists. Without two names for one file the remaining
    // checks would prove nothing, hence the assertion that stops the test.
    ASSERT_EQ(0,
              ::link(drive.host_path("elsewhere.fd").c_str(), drive.host_path("game.fd").c_str()));
    const dos_handle file = handle_of(r.make());
    EXPECT_EQ(5u, dos_write(file, bytes_of("image")).value);
    EXPECT_TRUE(dos_close(file).ok());
    EXPECT_EQ(std::string(r.kept) + "image", drive.read_file("game.fd"));
    // Had the write gone through the shared file, its bytes would show up under this name too.
    EXPECT_EQ("outside, never to change", drive.read_file("elsewhere.fd"));
  }
}

// Root passes the host's own permission check even on a file of mode 0444, so under root the
// refusal has to come from the file's mode and not from a failed host open.
TEST(dos_files, read_only_files_and_directories_are_refused_even_to_root) {
  temp_drive drive;
  drive.write_file("locked.fd", "keep");
  chmod(drive.host_path("locked.fd").c_str(), 0444);
  drive.make_folder("sapfs.exe");
  // A named pipe under a working file's name would wait for a peer for ever.
  ASSERT_EQ(0, mkfifo(drive.host_path("game.tmp").c_str(), 0666));
  EXPECT_TRUE(dos_close(handle_of(dos_open("C:\\LOCKED.FD", access_read))).ok());
  // The calls run while the array is being filled, in row order; the loop below only compares the
  // stored results. A new row therefore acts on the drive as the rows above it left it.
  struct case_ {
    const char *what;
    dos_result result;
  } cases[] = {
      {"open locked for writing", dos_open("C:\\LOCKED.FD", access_write)},
      {"open locked read-write", dos_open("C:\\LOCKED.FD", access_read_write)},
      {"create over locked", dos_create("C:\\LOCKED.FD", 0)},
      {"delete locked", dos_delete("C:\\LOCKED.FD")},
      {"open directory", dos_open("C:\\SAPFS.EXE", access_read)},
      {"create over directory", dos_create("C:\\SAPFS.EXE", 0)},
      {"delete directory", dos_delete("C:\\SAPFS.EXE")},
      {"create a directory", dos_create("C:\\NEW", attribute_directory)},
      {"open a pipe for reading", dos_open("C:\\GAME.TMP", access_read)},
      {"open a pipe for writing", dos_open("C:\\GAME.TMP", access_write)},
      {"create over a pipe", dos_create("C:\\GAME.TMP", 0)},
  };
  for (const case_ &c : cases)
    EXPECT_EQ(dos_error::access_denied, c.result.error) << c.what;
  // Neither the refused create nor the refused delete may have touched the contents.
  EXPECT_EQ("keep", drive.read_file("locked.fd"));

  // A file created read-only is still written through the handle that created it.
  dos_handle created = handle_of(dos_create("C:\\NEWRO", attribute_read_only));
  EXPECT_EQ(2u, dos_write(created, bytes_of("ok")).value);
  EXPECT_TRUE(dos_close(created).ok());
  // The attribute takes effect for the next open, once the creating handle is closed.
  EXPECT_EQ(dos_error::access_denied, dos_open("C:\\NEWRO", access_write).error);
}

TEST(dos_files, handles_from_five_up_duplicates_share_the_position) {
  temp_drive drive;
  drive.write_file("data", "0123456789");
  dos_handle first = handle_of(dos_open("C:\\DATA", access_read));
  EXPECT_EQ(5, first);
  dos_handle copy = handle_of(dos_duplicate_handle(first));
  EXPECT_EQ(6, copy);
  uint8_t two[2];
  EXPECT_EQ(2u, dos_read(first, two).value);
  // Moving by 0 from the current position changes nothing and returns where the handle stands. The
  // two bytes were read through the other handle, yet the copy is at 2 as well.
  EXPECT_EQ(2u, dos_seek(copy, seek_from_current, 0).value);
  // Closing one duplicate must leave the other open, with the shared position kept.
  EXPECT_TRUE(dos_close(first).ok());
  EXPECT_EQ("23456789", read_all(copy));

  std::vector<dos_handle> opened;
  // Opens until the table is full, so the loop ends by a failure, and only too_many_open_files is
  // the expected one. The freed number 5 is handed out again.
  while (true) {
    dos_result result = dos_open("C:\\DATA", access_read);
    if (!result.ok()) {
      EXPECT_EQ(dos_error::too_many_open_files, result.error);
      break;
    }
    opened.push_back(static_cast<dos_handle>(result.value));
  }
  EXPECT_EQ(14u, opened.size()); // 5 and 7..19, with 6 still open
  EXPECT_EQ(dos_error::too_many_open_files, dos_duplicate_handle(copy).error);
  // Handle 3 is not open here, yet the loop above was not given it: new files get numbers from 5
  // up.
  EXPECT_EQ(dos_error::invalid_handle, dos_duplicate_handle(3).error);
  EXPECT_EQ(-1, host_descriptor_of(3));
  EXPECT_GE(host_descriptor_of(copy), 0);
}

// A file opened for reading only is read from the host in blocks; DOS still sees its own
// counts and its own position, across block ends, seeks and the end of the file.
TEST(dos_files, reading_ahead_keeps_the_dos_position) {
  temp_drive drive;
  // The letters step by 7, and i / 251 shifts them once more every 251 bytes. The text thus does
  // not simply repeat every 26 bytes, and a read from a wrong position shows up.
  std::string content;
  for (size_t i = 0; i < 100'000; ++i)
    content += static_cast<char>('A' + (i * 7 + i / 251) % 26);
  drive.write_file("big", content);
  const dos_handle file = handle_of(dos_open("C:\\BIG", access_read));
  size_t at = 0;
  // The sizes are chosen to start and stop at uneven places. After 1 + 511 + 512 = 1,024 bytes,
  // the read of 33,000 runs to 34,024 and so passes byte 32,768; the last one ends at 74,031.
  for (size_t count : {1u, 511u, 512u, 33'000u, 7u, 40'000u}) {
    EXPECT_EQ(content.substr(at, count), read_all(file, count)) << "at " << at;
    at += count;
    // The host file may already have been read further, but the position reported has to count
    // only the bytes handed out.
    EXPECT_EQ(at, dos_seek(file, seek_from_current, 0).value);
  }
  EXPECT_EQ(at - 10, dos_seek(file, seek_from_current, -10).value);
  // Ten of these bytes were delivered before the seek back and ten are new, so the read spans old
  // and fresh data.
  EXPECT_EQ(content.substr(at - 10, 20), read_all(file, 20));
  EXPECT_EQ(32'768u, dos_seek(file, seek_from_start, 32'768).value);
  // Asks for more than is left: 100,000 - 32,768 = 67,232 bytes come back, and the next read gives
  // none.
  EXPECT_EQ(content.substr(32'768), read_all(file, 100'000));
  EXPECT_EQ("", read_all(file, 512));
  EXPECT_TRUE(dos_close(file).ok());
}

// Bytes read ahead never hide the file from its other users: a write through another handle,
// a truncation, and the key read of 0Ch on the same file all see the file as it is.
TEST(dos_files, what_is_read_ahead_gives_way_to_the_file) {
  temp_drive drive;
  drive.write_file("data", std::string(100, 'a'));
  const dos_handle reader = handle_of(dos_open("C:\\DATA", access_read));
  const dos_handle writer = handle_of(dos_open("C:\\DATA", access_write));
  EXPECT_EQ("aaaaaaaaaa", read_all(reader, 10));
  // The temporary string lives until the full expression ends, so the view that bytes_of takes of
  // it holds for the whole write.
  ASSERT_TRUE(dos_write(writer, bytes_of(std::string(100, 'b'))).ok());
  // The reader stands at byte 10. Bytes kept from before the write would still be "a", so "b"
  // shows that they were dropped.
  EXPECT_EQ("bbbbb", read_all(reader, 5));
  EXPECT_TRUE(dos_close(writer).ok());
  const dos_handle cutter = handle_of(dos_create("C:\\DATA", 0));
  // The create cut the file to nothing while the reader stood at 15, which is now past the end.
  EXPECT_EQ("", read_all(reader, 5));
  ASSERT_TRUE(dos_write(cutter, bytes_of("0123456789")).ok());
  EXPECT_TRUE(dos_close(cutter).ok());
  // Ten new bytes still end before position 15, so the reader has to go back before it can see
  // them.
  ASSERT_TRUE(dos_seek(reader, seek_from_start, 0).ok());
  EXPECT_EQ("0", read_all(reader, 1));
  // Standard input now shares the reader's position, which is 1 after the "0" was read.
  ASSERT_TRUE(dos_force_duplicate_handle(reader, stdin_handle).ok());
  // The key read takes "1" from the shared position, and the flush must not discard the file's
  // bytes: the reader goes on with "23".
  EXPECT_EQ(uint32_t{'1'}, dos_flush_and_read(0x07).value);
  EXPECT_EQ("23", read_all(reader, 2));
  EXPECT_TRUE(dos_close(stdin_handle).ok());
  EXPECT_TRUE(dos_close(reader).ok());
}

TEST(dos_files, force_duplicate_redirects_a_standard_handle) {
  temp_drive drive;
  dos_handle out = handle_of(dos_create("C:\\OUT.TMP", 0));
  EXPECT_TRUE(dos_force_duplicate_handle(out, stdout_handle).ok());
  // Standard output holds the file open by itself, so the original handle can go before anything
  // is written.
  EXPECT_TRUE(dos_close(out).ok());
  EXPECT_EQ(4u, dos_write(stdout_handle, bytes_of("dump")).value);
  // For a disk file the low bits give the drive, counted from A: as 0, so 2 means C:.
  EXPECT_EQ(2u, dos_device_info(stdout_handle).value); // a disk file on C:
  EXPECT_TRUE(dos_close(stdout_handle).ok());
  EXPECT_EQ("dump", drive.read_file("out.tmp"));
  // The source handle was closed above and can no longer be duplicated.
  EXPECT_EQ(dos_error::invalid_handle, dos_force_duplicate_handle(out, 1).error);
}

TEST(dos_files, standard_handles_follow_the_test_descriptors) {
  temp_drive drive;
  drive.write_file("in", "k");
  int input = open(drive.host_path("in").c_str(), O_RDONLY);
  // On Linux this device fails every write with ENOSPC, which stands in for a full disk.
  int full = open("/dev/full", O_WRONLY);
  set_standard_descriptor(stdin_handle, input);
  set_standard_descriptor(stdout_handle, full);
  EXPECT_EQ("k", read_all(stdin_handle));
  EXPECT_EQ("", read_all(stdin_handle));
  // A full disk is a short count, not an error.
  dos_result written = dos_write(stdout_handle, bytes_of("abc"));
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(0u, written.value);
  EXPECT_FALSE(handle_is_console(stdin_handle));
  EXPECT_EQ(2u, dos_device_info(stdin_handle).value);
  // The descriptor under handle 0 is still the file; the pretence overrides it for both the
  // console question and the device word.
  pretend_console(true, true);
  EXPECT_TRUE(handle_is_console(stdin_handle));
  EXPECT_EQ(device_is_character | device_is_console_input | device_is_console_output,
            dos_device_info(stdout_handle).value);
  close(input);
  close(full);

  // Standard output on the host's null device is DOS's NUL: every byte taken, nothing read.
  int null_device = open("/dev/null", O_RDWR);
  set_standard_descriptor(stdin_handle, null_device);
  set_standard_descriptor(stdout_handle, null_device);
  // The pretence is dropped so that the null device itself decides the answers below.
  pretend_console(false, false);
  EXPECT_EQ(3u, dos_write(stdout_handle, bytes_of("abc")).value);
  EXPECT_EQ("", read_all(stdin_handle));
  EXPECT_EQ(device_is_character | device_is_null, dos_device_info(stdout_handle).value);
  close(null_device);
}

// A lone LF of a redirected standard input reads as CR LF, in reads of any size; CR LF and a
// lone CR stay as they are.
TEST(dos_files, redirected_standard_input_reads_a_lone_lf_as_cr_lf) {
  struct input_case {
    std::string input;
    std::string read;
  };
  // An LF gains a CR only when the byte before it is not one. In the third row the first LF
  // follows a CR and stays, while the second follows an LF and becomes CR LF.
  const std::vector<input_case> cases = {
      {"game\n", "game\r\n"},
      {"a\r\nb\n\nc", "a\r\nb\r\n\r\nc"},
      {"\r\r\n\n\r", "\r\r\n\r\n\r"},
      {"\n\n\n", "\r\n\r\n\r\n"},
  };
  for (const input_case &c : cases) {
    // With reads of one byte, an added CR and its LF come out of separate calls, and whether the
    // last byte was a CR has to be remembered from one call to the next. Otherwise a CR LF split
    // between reads would gain a second CR.
    for (size_t size : {1u, 2u, 3u, 64u}) {
      SCOPED_TRACE(c.input + " in reads of " + std::to_string(size));
      temp_drive drive;
      drive.write_file("in", c.input);
      const int input = open(drive.host_path("in").c_str(), O_RDONLY);
      set_standard_descriptor(stdin_handle, input);
      std::string read;
      // An empty read means the end of the input and ends the loop.
      for (std::string part; !(part = read_all(stdin_handle, size)).empty();)
        read += part;
      EXPECT_EQ(c.read, read);
      close(input);
    }
  }

  // The key wait of 0Ch reads the same bytes; a file opened by name, also on handle 0, is read
  // as it is.
  temp_drive drive;
  drive.write_file("in", "k\n");
  drive.write_file("file", "a\nb");
  const int input = open(drive.host_path("in").c_str(), O_RDONLY);
  set_standard_descriptor(stdin_handle, input);
  // Two bytes in the file give three keys, because the lone LF arrives as CR and then LF.
  EXPECT_EQ('k', dos_flush_and_read(0x07).value);
  EXPECT_EQ('\r', dos_flush_and_read(0x07).value);
  EXPECT_EQ('\n', dos_flush_and_read(0x07).value);
  const dos_handle file = handle_of(dos_open("C:\\FILE", access_read));
  EXPECT_EQ("a\nb", read_all(file));
  ASSERT_TRUE(dos_seek(file, seek_from_start, 0).ok());
  // The conversion goes with the redirected input, not with the number 0: once a file opened by
  // name is put on that handle, its bytes come unchanged.
  ASSERT_TRUE(dos_force_duplicate_handle(file, stdin_handle).ok());
  EXPECT_EQ("a\nb", read_all(stdin_handle));
  close(input);
}

TEST(dos_devices, names_in_any_directory_with_any_extension) {
  temp_drive drive;
  drive.make_folder("sub");
  // The part before the dot decides: NUL.TMP is the null device, whatever the extension and
  // folder, and no such file appears in the folder.
  dos_handle null = handle_of(dos_open("C:\\SUB\\NUL.TMP", access_read_write));
  EXPECT_EQ(device_is_character | device_is_null, dos_device_info(null).value);
  EXPECT_TRUE(dos_set_device_info(null, device_is_character | device_raw_mode).ok());
  // The call set only the raw bit; the null bit was not passed, yet it must still be reported.
  EXPECT_EQ(device_is_character | device_is_null | device_raw_mode, dos_device_info(null).value);
  EXPECT_EQ("", read_all(null));
  EXPECT_EQ(3u, dos_write(null, bytes_of("abc")).value);
  EXPECT_EQ(0u, dos_seek(null, seek_from_end, 0).value);
  // The folder in front of a device name still has to exist.
  EXPECT_EQ(dos_error::path_not_found, dos_open("C:\\NODIR\\NUL", access_read).error);
  EXPECT_EQ(dos_error::access_denied, dos_delete("C:\\nul.fd").error);
  EXPECT_FALSE(drive.exists("sub/nul.tmp"));

  for (const char *name : {"C:\\AUX", "C:\\prn.fd", "C:\\COM1.TMP", "C:\\LPT3", "C:\\COM4"}) {
    // Creating on an absent device succeeds. Only a transfer reports the critical error, and a
    // read of no bytes does so too.
    dos_handle absent = handle_of(dos_create(name, 0));
    EXPECT_EQ(device_is_character, dos_device_info(absent).value) << name;
    for (dos_result result : {dos_write(absent, bytes_of("x")), dos_read(absent, {})}) {
      EXPECT_TRUE(result.critical) << name;
      EXPECT_EQ(critical_error::not_ready, result.critical_code) << name;
      EXPECT_TRUE(result.critical_on_device) << name;
    }
    EXPECT_TRUE(dos_close(absent).ok()) << name;
  }
  dos_handle file = handle_of(dos_create("C:\\COM5", 0)); // no such device: an ordinary file
  EXPECT_EQ(2u, dos_device_info(file).value);
}

TEST(dos_devices, con_is_the_console_keys_in_and_teletype_out) {
  temp_drive drive;
  set_screen_size(25, 80);
  dos_handle con = handle_of(dos_open("C:\\CON", access_read_write));
  EXPECT_TRUE(handle_is_console(con));
  EXPECT_EQ(device_is_character | device_is_console_input | device_is_console_output,
            dos_device_info(con).value);
  // Console output lands in display memory, so the letters can be read back from the first two
  // cells.
  EXPECT_EQ(2u, dos_write(con, bytes_of("Hi")).value);
  EXPECT_EQ('H', screen_cell(0, 0));
  EXPECT_EQ('i', screen_cell(0, 1));
  // Raw mode lets the read return its bytes without line editing or a wait for Enter.
  EXPECT_TRUE(dos_set_device_info(con, device_is_character | device_raw_mode).ok());
  // "a", the up arrow (0 and its scan code), and "α" typed as E0h with no scan code.
  const uint16_t keys[] = {0x1E61, 0x4800, 0x00E0};
  push_keys(keys);
  // Three keys give four bytes, as the arrow takes two. The length is passed because the text
  // holds a zero byte, which would otherwise end it after "a".
  EXPECT_EQ(std::string("a\0\x48\xE0", 4), read_all(con, 4));
}

TEST(dos_search, wildcards_match_the_eight_three_way) {
  temp_drive drive;
  // The last three names do not fit eight characters, one dot and three characters, so no search
  // below lists them. The name with a leading dot counts as hidden and is shown without that dot.
  for (const char *name : {"game.tmp", "GAME2.TMP", "readme", "ab.t", ".hidden.tmp",
                           "longer_name.tmp", "game.tmpx", "two.dots.tmp"})
    drive.write_file(name, "");
  drive.make_folder("dir.tmp");
  drive.make_folder("sub");
  drive.write_file("sub/in.tmp", "12345");
  // A "?" also matches the end of a short name, so GAME?.TMP finds GAME.TMP. "*" alone has no
  // extension and finds just README. Folders and hidden files are added to the ordinary ones when
  // their attribute is asked for. The order of the names is compared too.
  struct case_ {
    const char *pattern;
    uint16_t attributes;
    std::vector<std::string> found;
  } cases[] = {
      {"C:\\*.TMP", 0, {"GAME2.TMP", "GAME.TMP"}},
      {"C:\\GAME?.TMP", 0, {"GAME2.TMP", "GAME.TMP"}},
      {"C:\\GAME.TMP", 0, {"GAME.TMP"}},
      {"C:\\game.tmp", 0, {"GAME.TMP"}},
      {"C:\\*", 0, {"README"}},
      {"C:\\*.*", 0, {"GAME2.TMP", "AB.T", "GAME.TMP", "README"}},
      {"C:\\?B.*", 0, {"AB.T"}},
      {"C:\\*.TMP", attribute_directory, {"GAME2.TMP", "DIR.TMP", "GAME.TMP"}},
      {"C:\\*.TMP", attribute_hidden, {"HIDDEN.TMP", "GAME2.TMP", "GAME.TMP"}},
      {"C:\\SUB\\*.TMP", 0, {"IN.TMP"}},
      {"*.T", 0, {"AB.T"}},
  };
  dos_transfer_area area{};
  // The search writes its finds into this area, so it has to stay alive through every find call
  // below.
  dos_set_transfer_area(&area);
  for (const case_ &c : cases) {
    std::vector<std::string> found;
    // Each find overwrites area.name, so the name is copied out before the next call.
    for (dos_result r = dos_find_first(c.pattern, c.attributes); r.ok(); r = dos_find_next())
      found.emplace_back(area.name);
    // Any failure ends the loop; this check tells the normal end of a search from another error.
    EXPECT_EQ(dos_error::no_more_files, dos_extended_error()) << c.pattern;
    EXPECT_EQ(c.found, found) << c.pattern;
  }
  ASSERT_TRUE(dos_find_first("C:\\SUB\\IN.TMP", 0).ok());
  EXPECT_EQ(5u, area.size);
  EXPECT_EQ(attribute_archive, area.attribute);
  // Three ways to find nothing are kept apart: a folder without a match, a missing folder and a
  // missing drive.
  EXPECT_EQ(dos_error::no_more_files, dos_find_first("C:\\*.FD", 0).error);
  EXPECT_EQ(dos_error::path_not_found, dos_find_first("C:\\NODIR\\*.*", 0).error);
  EXPECT_EQ(dos_error::invalid_drive, dos_find_first("Q:\\*.*", 0).error);
}

TEST(dos_errors, host_errors_map_to_dos_results) {
  struct case_ {
    int host_error;
    // The step under way can change the meaning of one host error: EIO is a read fault when
    // reading, a write fault when writing, a general failure elsewhere, and plain access denied
    // (5) during a walk.
    host_step step;
    uint16_t error;
    // The extended code can be finer than the one returned: ETXTBSY returns 5 but leaves 20h. For
    // critical errors it is the critical code plus 13h, so a write fault, 0Ah, gives 1Dh, and the
    // returned code is 0.
    uint16_t extended;
    // Zero is itself a critical code, write protect, so "none" needs a negative value.
    int critical; // -1 for none
  } cases[] = {
      {ENOENT, host_step::other, 2, 2, -1},
      {ENOTDIR, host_step::other, 3, 3, -1},
      {EACCES, host_step::other, 5, 5, -1},
      {EPERM, host_step::other, 5, 5, -1},
      {EISDIR, host_step::other, 5, 5, -1},
      {EMFILE, host_step::other, 4, 4, -1},
      {ENFILE, host_step::other, 4, 4, -1},
      {ETXTBSY, host_step::other, 5, 0x20, -1},
      {EAGAIN, host_step::other, 5, 0x21, -1},
      {ENOSPC, host_step::create, 5, 0x52, -1},
      {EROFS, host_step::create, 0, 0x13, critical_error::write_protect},
      {EIO, host_step::read, 0, 0x1E, critical_error::read_fault},
      {EIO, host_step::write, 0, 0x1D, critical_error::write_fault},
      {EIO, host_step::other, 0, 0x1F, critical_error::general_failure},
      {ENXIO, host_step::read, 0, 0x15, critical_error::not_ready},
      {ENODEV, host_step::write, 0, 0x15, critical_error::not_ready},
      {ENOEXEC, host_step::other, 5, 5, -1},
      {ENOENT, host_step::walk, 3, 3, -1},
      {ELOOP, host_step::walk, 3, 3, -1},
      {EMFILE, host_step::walk, 4, 4, -1},
      {ENFILE, host_step::walk, 4, 4, -1},
      {EMFILE, host_step::start, 4, 4, -1},
      {EIO, host_step::walk, 5, 5, -1},
      {ENOTDIR, host_step::start, 2, 2, -1},
      {ELOOP, host_step::start, 5, 5, -1},
      {E2BIG, host_step::start, 8, 8, -1},
      {ENOEXEC, host_step::start, 0x0B, 0x0B, -1},
      {ETXTBSY, host_step::start, 5, 5, -1},
      {EROFS, host_step::start, 5, 5, -1},
  };
  for (const case_ &c : cases) {
    dos_result result = dos_failure_of_errno(c.host_error, c.step, false);
    EXPECT_EQ(c.error, result.error) << c.host_error;
    // This has to be read right after the call, before the next row replaces it.
    EXPECT_EQ(c.extended, dos_extended_error()) << c.host_error;
    EXPECT_EQ(c.critical >= 0, result.critical) << c.host_error;
    if (c.critical >= 0) {
      EXPECT_EQ(c.critical, result.critical_code) << c.host_error;
    }
  }
  // A walk's code alone is not yet a failed call: the last extended error stays.
  drop_result(dos_failure_of_errno(EBUSY, host_step::other, false)); // only its side effect matters
  // ENOTDIR in a walk maps to 3. Had this call stored its code, the last check would find 3 in
  // place of the 20h that EBUSY left.
  EXPECT_EQ(dos_error::path_not_found, dos_error_of_errno(ENOTDIR, host_step::walk));
  EXPECT_EQ(0x20, dos_extended_error());
}

TEST(test_switch, faults_come_on_the_nth_call) {
  temp_drive drive;
  drive.write_file("data", "");
  // The second open is to fail with these two codes, returned and extended. The opens before and
  // after it succeed, so a planned fault is used up once it has struck.
  plan_fault({dos_service::open, 2, dos_error::access_denied, dos_error::sharing_violation});
  EXPECT_TRUE(dos_open("C:\\DATA", access_read).ok());
  dos_result second = dos_open("C:\\DATA", access_read);
  EXPECT_EQ(dos_error::access_denied, second.error);
  EXPECT_EQ(dos_error::sharing_violation, dos_extended_error());
  EXPECT_TRUE(dos_open("C:\\DATA", access_read).ok());

  // With only the service named, the fault strikes the next read.
  planned_fault critical{dos_service::read};
  critical.critical_code = critical_error::not_ready;
  critical.critical_on_device = true;
  plan_fault(critical);
  uint8_t byte;
  // Handle 5 comes from the first open of this test, so the failure is the planned one and not a
  // bad handle.
  dos_result read = dos_read(5, {&byte, 1});
  EXPECT_TRUE(read.critical);
  EXPECT_EQ(critical_error::not_ready, read.critical_code);
  EXPECT_TRUE(read.critical_on_device);
  EXPECT_EQ(0x15, dos_extended_error());
}

TEST(test_switch, a_short_write_puts_only_that_many_bytes) {
  temp_drive drive;
  dos_handle file = handle_of(dos_create("C:\\IMAGE.FD", 0));
  planned_fault short_write{dos_service::write};
  // The write succeeds with a count of 3 out of 6, and the position moves by those 3 bytes. The
  // next write therefore joins on directly: "abc" and "gh" give "abcgh".
  short_write.short_write_bytes = 3;
  plan_fault(short_write);
  dos_result written = dos_write(file, bytes_of("abcdef"));
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(3u, written.value);
  EXPECT_EQ(2u, dos_write(file, bytes_of("gh")).value);
  EXPECT_TRUE(dos_close(file).ok());
  EXPECT_EQ("abcgh", drive.read_file("image.fd"));
}

TEST(test_switch, plans_read_from_text) {
  temp_drive drive;
  // Entries are split by semicolons, and each names a service, which call of it is meant, and the
  // outcome. Here the first create fails critically on a device, the second delete returns 5 with
  // extended code 20h, and the first write takes no bytes. The version entry has no call number.
  plan_faults_from_text("create:1:crit=0x0A:device;delete:2:5:0x20;write:1:short=0;version=3.30");
  EXPECT_EQ(3, dos_version().major);
  EXPECT_EQ(30, dos_version().minor);
  dos_result created = dos_create("C:\\X", 0);
  EXPECT_TRUE(created.critical);
  EXPECT_EQ(critical_error::write_fault, created.critical_code);
  EXPECT_TRUE(created.critical_on_device);
  // The planned failure is spent, so the same create now works.
  dos_handle file = handle_of(dos_create("C:\\X", 0));
  EXPECT_EQ(0u, dos_write(file, bytes_of("lost")).value);
  EXPECT_TRUE(dos_close(file).ok());
  EXPECT_EQ("", drive.read_file("x"));
  EXPECT_TRUE(dos_delete("C:\\X").ok()); // the first delete: not the planned one
  drive.write_file("x", "");
  EXPECT_EQ(dos_error::access_denied, dos_delete("C:\\X").error);
  EXPECT_EQ(dos_error::sharing_violation, dos_extended_error());

  // An unknown service and a call number that is not numeric are rejected with an exception.
  EXPECT_THROW(plan_faults_from_text("nosuch:1:5"), std::invalid_argument);
  EXPECT_THROW(plan_faults_from_text("open:x:5"), std::invalid_argument);
  // Besides the plans, the reset puts the reported version back to 5.0.
  reset_test_switch();
  EXPECT_EQ(5, dos_version().major);
  EXPECT_EQ(0, dos_version().minor);
}

TEST(dos_system, environment_tail_and_break_flag) {
  char argv0[] = "prog", argv1[] = "/C", argv2[] = "sapfs --dump";
  char *argv[] = {argv0, argv1, argv2, nullptr};
  const char *saved = std::getenv("COMSPEC");
  // Copied at once, because changing the environment can invalidate the pointer that getenv
  // returned.
  std::string saved_comspec = saved != nullptr ? saved : "";
  unsetenv("COMSPEC");
  dos_start_program(3, argv);
  // The arguments after the program's name are joined by single blanks.
  EXPECT_EQ("/C sapfs --dump", dos_command_tail());
  EXPECT_EQ("COMSPEC=Z:\\COMMAND.COM", dos_environment().back());
  EXPECT_FALSE(dos_break_checking());
  dos_set_break_checking(true);
  EXPECT_TRUE(dos_break_checking());

  setenv("COMSPEC", "C:\\SHELL.COM", 1);
  // Starting again rebuilds both the environment and the tail; with a count of 1 there are no
  // arguments, so the tail is empty.
  dos_start_program(1, argv);
  // Counting the entries shows that the host's value replaces the default and does not stand
  // beside it.
  int comspecs = 0;
  for (const std::string &entry : dos_environment())
    if (entry.starts_with("COMSPEC=")) {
      ++comspecs;
      EXPECT_EQ("COMSPEC=C:\\SHELL.COM", entry);
    }
  EXPECT_EQ(1, comspecs);
  EXPECT_EQ("", dos_command_tail());
  // An absent variable is removed again rather than set to an empty text, which would be a
  // different state.
  if (saved != nullptr) {
    setenv("COMSPEC", saved_comspec.c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

// The block has one PATH: a DOS-form one of the host, else PATH=Z:\ in the place of the host's;
// a host program started by exec gets the host's PATH back.
TEST(dos_system, path_of_the_environment_block) {
  // An empty optional means that the variable is unset, which is not the same as set to nothing:
  // unset gives the block PATH=Z:\, while an empty PATH stays "PATH=" and names no folders.
  struct path_case {
    std::optional<std::string> host;
    std::string block_entry;
    std::vector<std::string> folders;
    std::optional<std::string> child_entry;
  };
  // In the third row the block keeps the text to the letter, doubled and final semicolons
  // included, while the folder list drops the empty parts and has two entries.
  const std::vector<path_case> cases = {
      {std::nullopt, "PATH=Z:\\", {"Z:\\"}, std::nullopt},
      {"/usr/bin:/bin", "PATH=Z:\\", {"Z:\\"}, "PATH=/usr/bin:/bin"},
      {"C:\\TOOLS;;Z:\\;", "PATH=C:\\TOOLS;;Z:\\;", {"C:\\TOOLS", "Z:\\"}, "PATH=C:\\TOOLS;;Z:\\;"},
      {"", "PATH=", {}, "PATH="},
  };
  const char *saved = std::getenv("PATH");
  const std::string saved_path = saved != nullptr ? saved : "";
  char argv0[] = "prog";
  char *argv[] = {argv0, nullptr};
  // Gathers every PATH entry rather than the first, so that a duplicate in the block makes the
  // comparison fail.
  auto path_entries = [](const std::vector<std::string> &environment) {
    std::vector<std::string> entries;
    for (const std::string &entry : environment)
      if (entry.starts_with("PATH=")) entries.push_back(entry);
    return entries;
  };
  for (const path_case &c : cases) {
    SCOPED_TRACE(c.host.value_or("(no PATH)"));
    if (c.host) {
      setenv("PATH", c.host->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    // The block is built from the host's variables at this call, so PATH has to be set before it.
    dos_start_program(1, argv);
    EXPECT_EQ(std::vector<std::string>{c.block_entry}, path_entries(dos_environment()));
    EXPECT_EQ(c.folders, dos_path_folders(dos_environment()));
    const std::vector<std::string> child = path_entries(environment_for_host_child());
    EXPECT_EQ(c.child_entry ? std::vector<std::string>{*c.child_entry} : std::vector<std::string>{},
              child);
  }
  setenv("PATH", saved_path.c_str(), 1);
  // Builds the block once more, so that the last row's empty PATH does not stay in it for later
  // tests.
  dos_start_program(1, argv);

  // The first DOS-form entry counts, after any host one.
  EXPECT_EQ((std::vector<std::string>{"C:\\A", "B"}),
            dos_path_folders({"PATH=/usr/bin", "X=1", "PATH=C:\\A;B", "PATH=D:\\"}));
}

} // namespace
