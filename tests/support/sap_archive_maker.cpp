/*
 * Makes archives in memory: a format byte and the signature, then for each sector a record of four
 * header bytes, the data XORed with a constant, and the CRC with its high byte first.
 * make_disk_sectors supplies sectors to put in. The archive's CRCs come from sap_sector_crc, while
 * sap_crc computes one separately, nibble by nibble.
 */
#include "tests/support/sap_archive_maker.h"

namespace {

uint16_t crc_step(uint16_t crc, unsigned nibble_source) {
  // The mask keeps only the low nibble, so callers can pass a whole byte. From FFFFh, byte 41h
  // first gives index Fh ^ 1 = Eh; its high nibble 4 follows in the second step.
  const unsigned index = (crc ^ nibble_source) & 0x0Fu;
  return static_cast<uint16_t>(((crc >> 4) & 0x0FFFu) ^ sap_crc_nibble_table[index]);
}

} // namespace

uint16_t sap_crc(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t c : bytes) {
    crc = crc_step(crc, c);
    crc = crc_step(crc, static_cast<unsigned>(c) >> 4);
  }
  return crc;
}

std::vector<uint8_t> make_sap_archive(int format, std::span<const sap_sector> sectors) {
  const size_t data_bytes = sap_sector_bytes(format);
  std::vector<uint8_t> archive;
  archive.reserve(sap_header_bytes + sectors.size() * sap_record_bytes(format));
  archive.push_back(static_cast<uint8_t>(format));
  archive.insert(archive.end(), sap_signature.begin(), sap_signature.end());
  for (const sap_sector &given : sectors) {
    // Works on a copy, leaving the caller's sector alone. The resize comes before the CRC so that
    // the CRC covers the padded or cut data, still in clear form.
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
    // Tracks count from 0 but sectors from 1.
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
