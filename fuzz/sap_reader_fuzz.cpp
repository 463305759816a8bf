// Any bytes as a SAP archive, as they are and behind a right header: the reader takes any
// archive with a right header, reads every whole record back as stored, counts the bytes of a
// cut one, tells whole disk sides of 40 or 80 tracks and the padding after them, and the dump
// text of each record has its five head lines and one line of 16 pairs and 16 characters per 16
// data bytes, which give the data back.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/sapfs/sap_archive.h"
#include "tools/sapfs/sap_dump_text.h"
#include "tools/sapfs/sap_reader.h"

namespace {

// Checks the SAP reader and the dump text against a second, plain reading of the same bytes. A
// non-empty input goes through check_archive twice, first raw and then behind a built header, and
// the records read back go on to check_dump_text. The header test here decides what the reader
// must accept: enough bytes, a first byte of 1 or 2, and the signature from the second byte on. A
// failed fuzz_check aborts, so later lines may rely on the ones before.
bool has_header(std::span<const uint8_t> bytes) {
  if (bytes.size() < sap_header_bytes || (bytes[0] != 1 && bytes[0] != 2)) return false;
  return std::string_view(reinterpret_cast<const char *>(bytes.data()) + 1, sap_signature.size()) ==
         sap_signature;
}

// Text after the last CR LF fails the check, so a block must end with one; empty text gives no
// lines.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    fuzz_check(end != std::string::npos, "a dump line without its CR LF");
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Takes upper-case digits only: 'A' gives 10, while 'a' would give 42 and make the pair check
// fail.
int hex_value(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

void check_dump_text(const sap_sector &sector) {
  std::string text;
  append_sector_dump(text, sector);
  fuzz_check(text.size() <= sector_dump_bytes(sector.data.size()), "a dump block too long");
  const std::vector<std::string> lines = lines_of(text);
  const size_t data_lines = (sector.data.size() + 15) / 16;
  // Settles the count before any line is indexed: 256 data bytes need 5 + 16 = 21 lines, 128 need
  // 13.
  fuzz_check(lines.size() == 5 + data_lines, "a dump block with the wrong number of lines");
  fuzz_check(lines[0] == "track id: " + std::string(sector.track < 10 ? "0" : "") +
                             std::to_string(sector.track),
             "a wrong track line");
  fuzz_check(lines[1] == "sector id: " + std::string(sector.sector < 10 ? "0" : "") +
                             std::to_string(sector.sector),
             "a wrong sector line");
  fuzz_check(lines[2] == "format: " + std::to_string(sector.format), "a wrong format line");
  fuzz_check(lines[3] == "protection: " + std::to_string(sector.protection),
             "a wrong protection line");
  fuzz_check(lines[4] == "data:", "a wrong data header");
  for (size_t n = 0; n < data_lines; ++n) {
    const std::string &line = lines[5 + n];
    // 16 pairs of three bytes each, blank included, fill 48 columns, and the 16 characters follow
    // from column 48 on, counted from 0.
    fuzz_check(line.size() == 64, "a data line that is not 64 bytes");
    for (size_t k = 0; k < 16; ++k) {
      const uint8_t byte = sector.data[16 * n + k];
      const char *pair = line.data() + 3 * k;
      fuzz_check(hex_value(pair[0]) * 16 + hex_value(pair[1]) == byte && pair[2] == ' ',
                 "a pair that does not give the data byte");
      const char shown = line[48 + k];
      // 0x7D is the last byte shown as itself, so '~' (0x7E) must appear as a dot.
      fuzz_check(shown == (byte >= 0x20 && byte <= 0x7D ? static_cast<char>(byte) : '.'),
                 "a character column that does not show the data byte");
    }
  }
}

void check_archive(std::span<const uint8_t> bytes) {
  const sap_contents contents = read_sap_archive(bytes);
  fuzz_check(contents.valid == has_header(bytes), "an archive taken or refused wrongly");
  if (!contents.valid) {
    fuzz_check(contents.records.empty(), "records from a refused archive");
    return;
  }
  // A valid result has just been matched with has_header, so bytes[0] exists and is 1 or 2, and
  // the subtraction below cannot wrap.
  const size_t record_bytes = sap_record_bytes(bytes[0]);
  const size_t body_bytes = bytes.size() - sap_header_bytes;
  fuzz_check(contents.format == bytes[0], "the wrong format");
  fuzz_check(contents.records.size() == body_bytes / record_bytes, "the wrong number of records");
  fuzz_check(contents.partial_record_bytes == body_bytes % record_bytes,
             "the wrong count of bytes after the last whole record");
  const size_t side = 640; // a 40-track side, of either format; an 80-track side is two
  const size_t records = body_bytes / record_bytes;
  // Without the zero test an empty body would count as whole sides, as 0 % 640 is 0.
  fuzz_check(holds_whole_sides(contents) == (records != 0 && records % side == 0),
             "whole sides told wrongly");
  fuzz_check(padding_bytes(contents) ==
                 (holds_whole_sides(contents) ? body_bytes % record_bytes : 0),
             "padding told wrongly");
  // Two sides' worth is tried first: 1280 records give 1280, while 640 or 1920 give 640, as 1920
  // leaves 640 over.
  fuzz_check(archive_side_records(contents) == (!holds_whole_sides(contents) ? 0
                                                : records % (2 * side) == 0  ? 2 * side
                                                                             : side),
             "the records of a side told wrongly");
  const size_t data_bytes = sap_sector_bytes(contents.format);
  for (size_t n = 0; n < contents.records.size(); ++n) {
    const sap_record &record = contents.records[n];
    // A record is four head bytes, the data, then two CRC bytes; whole records lie back to back
    // after the archive header.
    const uint8_t *stored = bytes.data() + sap_header_bytes + n * record_bytes;
    fuzz_check(record.sector.format == stored[0] && record.sector.protection == stored[1] &&
                   record.sector.track == stored[2] && record.sector.sector == stored[3],
               "a record head not read as stored");
    fuzz_check(record.sector.data.size() == data_bytes, "sector data of the wrong size");
    for (size_t i = 0; i < data_bytes; ++i)
      fuzz_check(record.sector.data[i] == (stored[4 + i] ^ sap_data_xor),
                 "sector data not read back in the clear");
    // High byte first: stored bytes 0x12 0x34 give 0x1234.
    const uint16_t crc =
        static_cast<uint16_t>(stored[4 + data_bytes] << 8 | stored[5 + data_bytes]);
    fuzz_check(record.stored_crc == crc, "the stored CRC not read as stored");
    fuzz_check(record.crc_matches == (crc == sap_sector_crc(record.sector)),
               "the CRC check gives the wrong answer");
    check_dump_text(record.sector);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  check_archive(bytes);
  // The same bytes behind a right header, the first byte choosing the format, so that the
  // records themselves get fuzzed.
  if (size == 0) return 0;
  std::vector<uint8_t> archive;
  // The first input byte only picks the format, even for 2 and odd for 1, and is left out of the
  // body, which starts at data + 1.
  archive.push_back(data[0] % 2 == 0 ? 2 : 1);
  archive.insert(archive.end(), sap_signature.begin(), sap_signature.end());
  archive.insert(archive.end(), data + 1, data + size);
  check_archive(archive);
  return 0;
}
