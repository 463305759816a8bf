// The SAP archive: its CRC, the writer and reader, the dump text and the tool.

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/dos/test_switch.h"
#include "tests/support/process_run.h"
#include "tests/support/sap_archive_maker.h"
#include "tests/support/temp_drive.h"
#include "tools/sapfs/sap_archive.h"
#include "tools/sapfs/sap_dump_text.h"
#include "tools/sapfs/sap_reader.h"
#include "tools/sapfs/sapfs_arguments.h"
#include "tools/sapfs/sapfs_run.h"

namespace {

// These tests check the SAP archive code in layers: the CRC, the archive's writer and reader, the
// dump text, the command words, then the whole tool run in this process. Sectors are generated,
// packed into archive bytes and read back, and the records are compared with the sectors they came
// from. The tool's tests put such an archive on a temporary drive, point the standard output and
// error handles at files there before the run, and compare both files afterwards. Their expected
// dumps come from append_sector_dump, so its exact text is pinned separately, line by line.
std::vector<uint8_t> file_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fills generated sectors for make_disk_sectors. The sum is cut to its low 8 bits: track 1, sector
// 2, index 0 gives 7 + 26 = 33, and track 79, sector 16, index 255 gives 1016, kept as 248. At the
// same index, neighbouring sectors differ by 13 and neighbouring tracks by 7, so a record read
// from the next place shows up as wrong data.
uint8_t byte_pattern(int track, int sector, size_t index) {
  return static_cast<uint8_t>(track * 7 + sector * 13 + static_cast<int>(index));
}

// Splits at CR LF and drops the pair. A last line without its CR LF is kept but marked, so it
// cannot equal an expected line: "a\r\nb" gives "a" and "b<no CR LF>". A final CR LF adds no empty
// line, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

} // namespace

// Real archives with the images published beside them: every stored CRC must match ours, and
// the sectors in archive order must be the image's first side byte for byte.
TEST(sap_archive, reads_real_archives_into_their_images) {
  const std::string folder = real_disks_folder();
  if (folder.empty()) GTEST_SKIP() << no_real_disks;
  for (const char *disk : {"vscroll", "goldorak"}) {
    const std::vector<uint8_t> archive = file_bytes(folder + "/" + disk + "_0.sap");
    const std::vector<uint8_t> image = file_bytes(folder + "/" + disk + ".fd");
    // A header of 66 bytes and 1,280 records of 262: 4 id bytes, 256 of data and 2 of CRC. 66 +
    // 335,360 = 335,426.
    ASSERT_EQ(335426u, archive.size()) << folder << "/" << disk << "_0.sap";
    // 1,280 sectors of 256 bytes. The image may be longer, as only its first side is compared, but
    // not shorter: std::equal below is given no end for the image and would read past it.
    ASSERT_LE(327680u, image.size()) << folder << "/" << disk << ".fd";

    const sap_contents contents = read_sap_archive(archive);
    ASSERT_TRUE(contents.valid) << disk;
    EXPECT_EQ(1, contents.format);
    ASSERT_EQ(1280u, contents.records.size());
    std::vector<uint8_t> sides;
    for (const sap_record &record : contents.records) {
      // The track is a uint8_t, which a stream prints as a character; int() makes the message show
      // its number.
      EXPECT_TRUE(record.crc_matches) << disk << " track " << int(record.sector.track);
      sides.insert(sides.end(), record.sector.data.begin(), record.sector.data.end());
    }
    EXPECT_TRUE(std::equal(sides.begin(), sides.end(), image.begin())) << disk;
  }
}

// With no bytes the starting value comes back unchanged, so the first check pins the start alone
// and the second one the order of the nibbles.
TEST(sap_archive, crc_starts_at_ffff_and_takes_low_nibble_first) {
  EXPECT_EQ(0xFFFF, sap_crc({}));
  // One zero byte, by hand: index F gives 0FFFh ^ F78Fh = F870h, then index 0 gives 0F87h.
  const uint8_t zero = 0;
  EXPECT_EQ(0x0F87, sap_crc(std::span<const uint8_t>(&zero, 1)));
}

// A record's CRC is worked out a byte at a time; it must be the nibble-wise CRC of the four
// header bytes and the data, whatever the bytes.
TEST(sap_archive, record_crc_is_the_crc_of_header_and_data) {
  // The last 17 rounds, v = 256 to 272, give data lengths 0 to 16. The id bytes are cut to 8 bits
  // and simply wrap there: v = 256 gives format 0 and protection 255 again.
  for (unsigned v = 0; v < 256 + 17; ++v) {
    sap_sector sector;
    sector.format = static_cast<uint8_t>(v);
    sector.protection = static_cast<uint8_t>(255 - v);
    sector.track = static_cast<uint8_t>(v * 3);
    sector.sector = static_cast<uint8_t>(v * 7 + 1);
    // Every byte value, and past 256 every length of 0 to 16 bytes, which the eight-byte steps
    // and the byte steps after them share out differently.
    const unsigned length = v < 256 ? 256 : v - 256;
    for (unsigned i = 0; i < length; ++i)
      sector.data.push_back(static_cast<uint8_t>(i * v + (i >> 3)));
    // This order is the order the CRC takes the bytes in: format, protection, track, sector, then
    // data. Changing two of them here would give another CRC.
    std::vector<uint8_t> bytes = {sector.format, sector.protection, sector.track, sector.sector};
    bytes.insert(bytes.end(), sector.data.begin(), sector.data.end());
    EXPECT_EQ(sap_crc(bytes), sap_sector_crc(sector)) << v;
  }
}

// Writer and reader are checked against each other, which alone would miss a mistake they share;
// the archive size and one stored byte are therefore checked directly too.
TEST(sap_archive, writer_and_reader_agree_for_both_formats) {
  for (int format : {1, 2}) {
    const std::vector<sap_sector> sectors = make_disk_sectors(format, byte_pattern);
    const std::vector<uint8_t> archive = make_sap_archive(format, sectors);
    // Format 2 has 640 records of 134 bytes, with 128 of data: 66 + 85,760 = 85,826.
    EXPECT_EQ(format == 1 ? 335426u : 85826u, archive.size());
    // Offset 66 is the first record and 4 skips its id bytes, so this is the first data byte. The
    // reader undoes the XOR, as the comparison of the data below shows.
    EXPECT_EQ(sectors[0].data[0] ^ 0xB3, archive[66 + 4]) << "data is stored XORed";

    const sap_contents contents = read_sap_archive(archive);
    ASSERT_TRUE(contents.valid);
    EXPECT_EQ(format, contents.format);
    // Must stop the test on a mismatch, since the loop indexes the records by the number of
    // sectors written.
    ASSERT_EQ(sectors.size(), contents.records.size());
    for (size_t i = 0; i < sectors.size(); ++i) {
      EXPECT_EQ(sectors[i].track, contents.records[i].sector.track);
      EXPECT_EQ(sectors[i].sector, contents.records[i].sector.sector);
      EXPECT_EQ(sectors[i].data, contents.records[i].sector.data);
      EXPECT_TRUE(contents.records[i].crc_matches);
    }
  }
}

// A right header is enough to read the whole records there are; only whole sides are whole,
// and the bytes after them, fewer than a record, are padding.
TEST(sap_archive, reads_what_there_is_and_tells_whole_sides) {
  // One side of 1,280 records, 80 tracks of 16 sectors. The cases below are copies or cuts of it.
  const std::vector<uint8_t> good = make_sap_archive(1, make_disk_sectors(1, byte_pattern));
  struct damage {
    const char *what;
    std::vector<uint8_t> bytes;
    bool valid;
    size_t records;
    size_t partial_bytes;
    bool whole_sides;
  };
  // Rows that start as a plain copy of good are changed after the table by their index, so a row
  // added or moved here means renumbering those lines. 640 records count as a whole side in format
  // 1 as well, while 641 and 1,279 do not. No records at all are valid to read but are no whole
  // side.
  std::vector<damage> cases = {
      {"whole", good, true, 1280, 0, true},
      {"two sides", good, true, 2560, 0, true},
      {"a 40-track side", {good.begin(), good.begin() + 66 + 640 * 262}, true, 640, 0, true},
      {"a 40-track side and a record",
       {good.begin(), good.begin() + 66 + 641 * 262},
       true,
       641,
       0,
       false},
      {"header only", {good.begin(), good.begin() + 66}, true, 0, 0, false},
      {"one record", {good.begin(), good.begin() + 66 + 262}, true, 1, 0, false},
      {"one byte short", {good.begin(), good.end() - 1}, true, 1279, 261, false},
      {"one byte long", good, true, 1280, 1, true},
      // 1,280 records of 262 bytes read as records of 134: 2,502 of them and 92 bytes.
      {"format 2 byte, format 1 records", good, true, 2502, 92, false},
      {"header cut", {good.begin(), good.begin() + 65}, false, 0, 0, false},
      {"empty", {}, false, 0, 0, false},
      {"format 3", good, false, 0, 0, false},
      {"format 0", good, false, 0, 0, false},
      {"signature changed", good, false, 0, 0, false},
  };
  // The second side adds records only, from offset 66 on: an archive has one header however many
  // sides it holds.
  cases[1].bytes.insert(cases[1].bytes.end(), good.begin() + 66, good.end());
  cases[7].bytes.push_back(0);
  // Only the format byte changes, and it alone sets the record length. 335,360 bytes / 134 gives
  // 2,502 records, or 335,268 bytes, and leaves 92; 2,502 is no multiple of 640, so these are not
  // whole sides.
  cases[8].bytes[0] = 2;
  cases[11].bytes[0] = 3;
  cases[12].bytes[0] = 0;
  // Offset 60 lies within the header's signature; one changed byte there refuses the archive
  // although every record is intact.
  cases[13].bytes[60] = 'x';
  for (const damage &c : cases) {
    const sap_contents contents = read_sap_archive(c.bytes);
    EXPECT_EQ(c.valid, contents.valid) << c.what;
    EXPECT_EQ(c.records, contents.records.size()) << c.what;
    EXPECT_EQ(c.partial_bytes, contents.partial_record_bytes) << c.what;
    EXPECT_EQ(c.whole_sides, holds_whole_sides(contents)) << c.what;
    // Left-over bytes are padding only behind whole sides. "One byte long" has 1 byte of padding,
    // but "one byte short" has 0: its 261 bytes are a cut record.
    EXPECT_EQ(c.whole_sides ? c.partial_bytes : 0, padding_bytes(contents)) << c.what;
  }
  // The usual side of each format: 80 tracks of 16 sectors in format 1 and 40 in format 2. A side
  // of the other track count is still accepted as whole, as the 40-track row shows.
  EXPECT_EQ(1280u, sap_side_records(1));
  EXPECT_EQ(640u, sap_side_records(2));
}

TEST(sap_archive, bad_crc_is_noticed_and_the_data_kept_as_stored) {
  std::vector<sap_sector> sectors = make_disk_sectors(2, byte_pattern);
  // Three records are far from a whole side, which does not keep the reader from calling the
  // archive valid.
  sectors.resize(3);
  std::vector<uint8_t> archive = make_sap_archive(2, sectors);
  // The second record starts at 66 + 134 = 200, and its last byte is 133 further on. The CRC is
  // stored high byte first. Only the stored CRC changes, so the data must still come back equal
  // and the records on both sides must still match.
  archive[66 + 134 + 133] ^= 0x01; // low CRC byte of the second record
  const sap_contents contents = read_sap_archive(archive);
  ASSERT_TRUE(contents.valid);
  EXPECT_TRUE(contents.records[0].crc_matches);
  EXPECT_FALSE(contents.records[1].crc_matches);
  EXPECT_TRUE(contents.records[2].crc_matches);
  EXPECT_EQ(sectors[1].data, contents.records[1].sector.data);
}

TEST(sap_dump_text, format_1_block) {
  sap_sector sector;
  sector.track = 7;
  sector.sector = 16;
  sector.format = 0;
  sector.protection = 255;
  for (int i = 0; i < 256; ++i)
    sector.data.push_back(static_cast<uint8_t>(i));
  std::string text;
  append_sector_dump(text, sector);
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(21u, lines.size());
  EXPECT_EQ("track id: 07", lines[0]);
  EXPECT_EQ("sector id: 16", lines[1]);
  EXPECT_EQ("format: 0", lines[2]);
  EXPECT_EQ("protection: 255", lines[3]);
  EXPECT_EQ("data:", lines[4]);
  EXPECT_EQ("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ................", lines[5]);
  // 20h is shown as itself, so two spaces come before the exclamation mark: the separator and the
  // character.
  EXPECT_EQ("20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F  !\"#$%&'()*+,-./", lines[7]);
  // 7Dh is the last byte shown as itself; 7Eh and 7Fh are dots.
  EXPECT_EQ("70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F pqrstuvwxyz{|}..", lines[12]);
  EXPECT_EQ("F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF ................", lines[20]);
  // sector_dump_bytes is an upper bound on the block's length, checked here with a three-digit
  // protection, which makes the block longer.
  EXPECT_LE(text.size(), sector_dump_bytes(256));
}

// Ids are padded to two digits but not cut at two, so 255 stays whole. The protection is never set
// here and must be 0 by default. 128 bytes make 8 rows, 13 lines with the headings.
TEST(sap_dump_text, format_2_block_and_wide_ids) {
  sap_sector sector;
  sector.track = 255;
  sector.sector = 1;
  sector.format = 3;
  sector.data.assign(128, 0xE5);
  std::string text;
  append_sector_dump(text, sector);
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(13u, lines.size());
  EXPECT_EQ("track id: 255", lines[0]);
  EXPECT_EQ("sector id: 01", lines[1]);
  EXPECT_EQ("format: 3", lines[2]);
  EXPECT_EQ("protection: 0", lines[3]);
  for (size_t i = 5; i < 13; ++i) {
    EXPECT_EQ("E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 E5 ................", lines[i]);
  }
}

// A track or sector must be a number in range: 256 does not fit a track byte and sectors start at
// 1. A sector can only follow a track, as the words are taken by position.
TEST(sapfs_arguments, table) {
  struct row {
    std::vector<std::string> words;
    bool ok;
    int track;  // -1: none
    int sector; // -1: none
  };
  const std::vector<row> rows = {
      {{"--dump", "GAME.sap"}, true, -1, -1},
      {{"--dump", "GAME.sap", "3"}, true, 3, -1},
      {{"--dump", "GAME.sap", "79", "16"}, true, 79, 16},
      {{}, false, -1, -1},
      {{"--help"}, false, -1, -1},
      {{"--dump"}, false, -1, -1},
      {{"--list", "GAME.sap"}, false, -1, -1},
      {{"--dump", "GAME.sap", "x"}, false, -1, -1},
      {{"--dump", "GAME.sap", "256"}, false, -1, -1},
      {{"--dump", "GAME.sap", "1", "0"}, false, -1, -1},
      {{"--dump", "GAME.sap", "1", "2", "3"}, false, -1, -1},
  };
  for (const row &r : rows) {
    const sapfs_arguments got = parse_sapfs_arguments(r.words);
    // back() on an empty list is undefined, so the row without words needs a text of its own.
    const std::string shown = r.words.empty() ? "(none)" : r.words.back();
    EXPECT_EQ(r.ok, got.ok) << shown;
    if (!r.ok || !got.ok) continue;
    EXPECT_EQ("GAME.sap", got.archive);
    EXPECT_EQ(r.track, got.track.value_or(-1)) << shown;
    EXPECT_EQ(r.sector, got.sector.value_or(-1)) << shown;
  }

  // Records count from 0, 16 to a track: track 3 is records 48 to 63, and its sector 2 is 48 + 1 =
  // 49.
  sapfs_arguments track_3 = parse_sapfs_arguments(std::vector<std::string>{"--dump", "A", "3"});
  EXPECT_FALSE(record_is_asked_for(track_3, 47));
  EXPECT_TRUE(record_is_asked_for(track_3, 48));
  EXPECT_TRUE(record_is_asked_for(track_3, 63));
  EXPECT_FALSE(record_is_asked_for(track_3, 64));
  sapfs_arguments sector_2 =
      parse_sapfs_arguments(std::vector<std::string>{"--dump", "A", "3", "2"});
  EXPECT_FALSE(record_is_asked_for(sector_2, 48));
  EXPECT_TRUE(record_is_asked_for(sector_2, 49));
}

// The tool itself, in this process: a dump that does not reach its file is an error.
TEST(sapfs_run, full_disk_is_reported) {
  temp_drive drive;
  std::vector<sap_sector> sectors = make_disk_sectors(1, byte_pattern);
  const std::vector<uint8_t> archive = make_sap_archive(1, sectors);
  drive.write_file("game.sap", std::string(archive.begin(), archive.end()));
  const int output = ::open(drive.host_path("game.tmp").c_str(), O_WRONLY | O_CREAT, 0644);
  const int errors = ::open(drive.host_path("errors.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  // The handles must be set before the run, since the tool writes its dump and its messages
  // through them.
  set_standard_descriptor(stdout_handle, output);
  set_standard_descriptor(stderr_handle, errors);

  // The second write is cut to 100 bytes. DOS reports a full disk by such a short count and not by
  // an error, so the tool has to compare the count with what it asked for.
  plan_fault({.service = dos_service::write, .nth = 2, .short_write_bytes = 100});
  const std::vector<std::string> words = {"--dump", "GAME.SAP"};
  EXPECT_EQ(1, run_sapfs(words));
  ::close(output);
  ::close(errors);
  EXPECT_EQ("Error: cannot write the dump.\r\n", drive.read_file("errors.txt"));
  // 1,118 bytes is the block of one sector with one-digit format and protection: 62 of headings
  // and 16 rows of 66. All 1,280 blocks would be the full dump, so a smaller file shows that part
  // of it is missing.
  EXPECT_LT(drive.read_file("game.tmp").size(), 1280u * 1118u);
}

// An archive that is not whole disk sides: the whole records it has are dumped, then the tool
// says what it found against what whole sides hold, and fails.
TEST(sapfs_run, short_archive_is_dumped_as_far_as_it_goes_and_fails) {
  const std::vector<sap_sector> sectors = make_disk_sectors(1, byte_pattern);
  const std::vector<uint8_t> side = make_sap_archive(1, sectors);
  std::vector<uint8_t> side_and_a_record = side;
  // Repeats the side's first record after its end, which makes 1,281 records: one whole side and
  // the start of another.
  side_and_a_record.insert(side_and_a_record.end(), side.begin() + 66, side.begin() + 66 + 262);
  struct row {
    std::vector<uint8_t> archive;
    size_t records;
    std::string found;
    size_t expected;
  };
  // The expected count is the next whole number of 1,280-record sides, and at least one: 0 and 3
  // give 1,280, and 1,281 gives 2,560. Bytes that make no record are named only when there are
  // some.
  const std::vector<row> rows = {
      {{side.begin(), side.begin() + 66 + 3 * 262}, 3, "3 sector records", 1280},
      {{side.begin(), side.begin() + 66 + 3 * 262 + 100},
       3,
       "3 sector records and 100 bytes",
       1280},
      {{side.begin(), side.begin() + 66}, 0, "0 sector records", 1280},
      {side_and_a_record, 1281, "1281 sector records", 2560},
  };
  for (const row &r : rows) {
    // A new drive for each row: the output files are opened without O_TRUNC, so the end of a
    // longer text from an earlier row would otherwise remain.
    temp_drive drive;
    drive.write_file("game.sap", std::string(r.archive.begin(), r.archive.end()));
    const int output = ::open(drive.host_path("game.tmp").c_str(), O_WRONLY | O_CREAT, 0644);
    const int errors = ::open(drive.host_path("errors.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    set_standard_descriptor(stdout_handle, output);
    set_standard_descriptor(stderr_handle, errors);
    const std::vector<std::string> words = {"--dump", "GAME.SAP"};
    EXPECT_EQ(1, run_sapfs(words)) << r.found;
    ::close(output);
    ::close(errors);
    std::string dump;
    for (size_t i = 0; i < r.records; ++i)
      append_sector_dump(dump, sectors[i % sectors.size()]);
    EXPECT_EQ(dump, drive.read_file("game.tmp")) << r.found;
    EXPECT_EQ("Error: the file GAME.SAP is not whole disk sides: " + r.found + " found, " +
                  std::to_string(r.expected) + " records expected.\r\n",
              drive.read_file("errors.txt"));
  }
}

// Bytes after the last whole side that make no record are padding: the side is dumped whole,
// the tool says how many bytes it ignored, and succeeds. A whole record more is a cut archive
// (above), never a sector taken from padding.
TEST(sapfs_run, padding_after_the_last_side_is_ignored_with_a_warning) {
  struct row {
    int format;
    std::string padding;
    std::string warning;
  };
  // A record is 262 bytes in format 1 and 134 in format 2: padding is measured against the
  // archive's own.
  const std::vector<row> rows = {
      {1, "\n", "Warning: 1 byte(s) after the last side ignored.\r\n"},
      {1, std::string(128, '\x1A'), "Warning: 128 byte(s) after the last side ignored.\r\n"},
      {1, std::string(261, 'x'), "Warning: 261 byte(s) after the last side ignored.\r\n"},
      {1, "", ""},
      {2, std::string(133, '\x1A'), "Warning: 133 byte(s) after the last side ignored.\r\n"},
  };
  for (const row &r : rows) {
    const std::vector<sap_sector> sectors = make_disk_sectors(r.format, byte_pattern);
    const std::vector<uint8_t> side = make_sap_archive(r.format, sectors);
    std::string dump;
    for (const sap_sector &sector : sectors)
      append_sector_dump(dump, sector);
    temp_drive drive;
    drive.write_file("game.sap", std::string(side.begin(), side.end()) + r.padding);
    const int output = ::open(drive.host_path("game.tmp").c_str(), O_WRONLY | O_CREAT, 0644);
    const int errors = ::open(drive.host_path("errors.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    set_standard_descriptor(stdout_handle, output);
    set_standard_descriptor(stderr_handle, errors);
    const std::vector<std::string> words = {"--dump", "GAME.SAP"};
    // Padding gives a warning but still returns 0, unlike a cut archive, which returns 1.
    EXPECT_EQ(0, run_sapfs(words)) << r.padding.size();
    ::close(output);
    ::close(errors);
    // Compared inside EXPECT_TRUE so that a failure does not print two dumps of over a million
    // bytes.
    EXPECT_TRUE(dump == drive.read_file("game.tmp")) << r.padding.size();
    EXPECT_EQ(r.warning, drive.read_file("errors.txt"));
  }
}

// Records whose ids are not those of their place are dumped where they stand, each told. The
// places follow the archive's sides: 80 tracks when its records are a multiple of 1,280, else
// 40, in either format; each side starts again at track 0.
TEST(sapfs_run, records_out_of_place_are_told_and_dumped_as_stored) {
  // The first argument is the records in a side, the second the record's index in the archive.
  // With 640 to a side, record 657 is the 17th after the start of the second side: 17 = 16 + 1,
  // track 1 sector 2. With 1,280 it is still on the first side: 657 = 41 * 16 + 1, track 41.
  EXPECT_EQ(0, place_of_record(640, 640).track);
  EXPECT_EQ(1, place_of_record(640, 657).track);
  EXPECT_EQ(2, place_of_record(640, 657).sector);
  EXPECT_EQ(41, place_of_record(1280, 657).track);
  struct row {
    int format;
    int tracks;
    int sides;
  };
  // The 40-track rows have 1 and 3 sides, 640 and 1,920 records, neither a multiple of 1,280. Two
  // such sides would be 1,280 records and be taken for one side of 80 tracks.
  const std::vector<row> rows = {{2, 40, 1}, {2, 80, 1}, {1, 40, 3}, {1, 80, 2}};
  for (const row &r : rows) {
    std::vector<sap_sector> side;
    for (int track = 0; track < r.tracks; ++track)
      for (int sector = 1; sector <= 16; ++sector)
        side.push_back({0, 0, static_cast<uint8_t>(track), static_cast<uint8_t>(sector),
                        std::vector<uint8_t>(sap_sector_bytes(r.format), 0x5A)});
    // Both changes come before the side is copied, so each side holds the same three misplaced
    // records.
    std::swap(side[1], side[8]); // ids 1, 9, ..., 2 on track 0
    side[17].track = 5;          // track 1 sector 2 says track 5
    std::vector<sap_sector> sectors;
    for (int n = 0; n < r.sides; ++n)
      sectors.insert(sectors.end(), side.begin(), side.end());
    const std::vector<uint8_t> archive = make_sap_archive(r.format, sectors);
    const sap_contents contents = read_sap_archive(archive);
    ASSERT_TRUE(holds_whole_sides(contents));
    EXPECT_EQ(static_cast<size_t>(r.tracks * 16), archive_side_records(contents));

    temp_drive drive;
    drive.write_file("game.sap", std::string(archive.begin(), archive.end()));
    const int output = ::open(drive.host_path("game.tmp").c_str(), O_WRONLY | O_CREAT, 0644);
    const int errors = ::open(drive.host_path("errors.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    set_standard_descriptor(stdout_handle, output);
    set_standard_descriptor(stderr_handle, errors);
    const std::vector<std::string> words = {"--dump", "GAME.SAP"};
    EXPECT_EQ(0, run_sapfs(words)) << r.format << " " << r.tracks;
    ::close(output);
    ::close(errors);
    std::string dump;
    for (const sap_sector &sector : sectors)
      append_sector_dump(dump, sector);
    EXPECT_TRUE(dump == drive.read_file("game.tmp")) << r.format << " " << r.tracks;
    // The warnings follow the order of the records and name the place first, then the ids found
    // there. They repeat unchanged for each side because the places start again at track 0.
    std::string warnings;
    for (int n = 0; n < r.sides; ++n)
      warnings += "Warning: track 0 sector 2 holds track 0 sector 9.\r\n"
                  "Warning: track 0 sector 9 holds track 0 sector 2.\r\n"
                  "Warning: track 1 sector 2 holds track 5 sector 2.\r\n";
    EXPECT_EQ(warnings, drive.read_file("errors.txt")) << r.format << " " << r.tracks;
  }
}
