#include "tools/sapfs/sap_archive.h"

#include <array>

namespace {

// The nibble table of the archive's CRC, taken four bits at a time.
constexpr std::array<uint16_t, 16> crc_nibble_table = {
    0x0000, 0x1081, 0x2102, 0x3183, 0x4204, 0x5285, 0x6306, 0x7387,
    0x8408, 0x9489, 0xA50A, 0xB58B, 0xC60C, 0xD68D, 0xE70E, 0xF78F};

uint16_t crc_step(uint16_t crc, unsigned nibble_source) {
  const unsigned index = (crc ^ nibble_source) & 0x0Fu;
  return static_cast<uint16_t>(((crc >> 4) & 0x0FFFu) ^ crc_nibble_table[index]);
}

// The two nibble steps of one byte depend only on the low byte of (crc ^ c), so they fold into
// one look-up: crc' = (crc >> 8) ^ table[0][(crc ^ c) & FFh]. Table k is table 0 run on k more
// zero bytes, so eight bytes take eight independent look-ups instead of a chain of eight
// (slicing by eight): the tool takes the CRC of every record of the archive.
using crc_tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr crc_tables make_crc_tables() {
  crc_tables tables{};
  for (unsigned x = 0; x < 256; ++x)
    tables[0][x] = static_cast<uint16_t>((crc_nibble_table[x & 0x0Fu] >> 4) ^
                                         crc_nibble_table[(x ^ (x >> 4)) & 0x0Fu]);
  for (size_t k = 1; k < tables.size(); ++k)
    for (unsigned x = 0; x < 256; ++x)
      tables[k][x] =
          static_cast<uint16_t>((tables[k - 1][x] >> 8) ^ tables[0][tables[k - 1][x] & 0xFFu]);
  return tables;
}
constexpr crc_tables crc_table = make_crc_tables();

uint16_t crc_of_bytes(uint16_t crc, std::span<const uint8_t> bytes) {
  size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    const uint8_t *b = bytes.data() + at;
    crc = static_cast<uint16_t>(crc_table[7][(crc ^ b[0]) & 0xFFu] ^
                                crc_table[6][((crc >> 8) ^ b[1]) & 0xFFu] ^ crc_table[5][b[2]] ^
                                crc_table[4][b[3]] ^ crc_table[3][b[4]] ^ crc_table[2][b[5]] ^
                                crc_table[1][b[6]] ^ crc_table[0][b[7]]);
  }
  for (; at < bytes.size(); ++at)
    crc = static_cast<uint16_t>((crc >> 8) ^ crc_table[0][(crc ^ bytes[at]) & 0xFFu]);
  return crc;
}

} // namespace

size_t sap_sector_bytes(int format) { return format == 1 ? 256 : format == 2 ? 128 : 0; }

size_t sap_record_bytes(int format) {
  const size_t data = sap_sector_bytes(format);
  return data == 0 ? 0 : sap_record_header_bytes + data + sap_crc_bytes;
}

int sap_track_count(int format) { return format == 1 ? 80 : format == 2 ? 40 : 0; }

uint16_t sap_crc(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t c : bytes) {
    crc = crc_step(crc, c);
    crc = crc_step(crc, static_cast<unsigned>(c) >> 4);
  }
  return crc;
}

uint16_t sap_sector_crc(const sap_sector &sector) {
  const uint8_t header[] = {sector.format, sector.protection, sector.track, sector.sector};
  return crc_of_bytes(crc_of_bytes(0xFFFF, header), sector.data);
}

std::vector<uint8_t> make_sap_archive(int format, std::span<const sap_sector> sectors) {
  const size_t data_bytes = sap_sector_bytes(format);
  std::vector<uint8_t> archive;
  archive.reserve(sap_header_bytes + sectors.size() * sap_record_bytes(format));
  archive.push_back(static_cast<uint8_t>(format));
  archive.insert(archive.end(), sap_signature.begin(), sap_signature.end());
  for (const sap_sector &given : sectors) {
    sap_sector sector = given;
    sector.data.resize(data_bytes, 0);
    const uint16_t crc = sap_sector_crc(sector);
    archive.insert(archive.end(), {sector.format, sector.protection, sector.track, sector.sector});
    for (uint8_t byte : sector.data)
      archive.push_back(static_cast<uint8_t>(byte ^ sap_data_xor));
    archive.push_back(static_cast<uint8_t>(crc >> 8));
    archive.push_back(static_cast<uint8_t>(crc & 0xFF));
  }
  return archive;
}

std::vector<sap_sector> make_disk_sectors(int format,
                                          uint8_t (*fill)(int track, int sector, size_t index)) {
  std::vector<sap_sector> sectors;
  const size_t data_bytes = sap_sector_bytes(format);
  for (int track = 0; track < sap_track_count(format); ++track) {
    for (int sector = 1; sector <= sap_sectors_per_track; ++sector) {
      sap_sector made;
      made.track = static_cast<uint8_t>(track);
      made.sector = static_cast<uint8_t>(sector);
      made.data.resize(data_bytes);
      for (size_t i = 0; i < data_bytes; ++i)
        made.data[i] = fill(track, sector, i);
      sectors.push_back(std::move(made));
    }
  }
  return sectors;
}
