#include "tools/sapfs/sap_archive.h"

#include <array>

namespace {

// The two nibble steps of one byte depend only on the low byte of (crc ^ c), so they fold into
// one look-up: crc' = (crc >> 8) ^ table[0][(crc ^ c) & FFh]. Table k is table 0 run on k more
// zero bytes, so eight bytes take eight independent look-ups instead of a chain of eight
// (slicing by eight): the tool takes the CRC of every record of the archive.
using crc_tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr crc_tables make_crc_tables() {
  crc_tables tables{};
  for (unsigned x = 0; x < 256; ++x)
    tables[0][x] = static_cast<uint16_t>((sap_crc_nibble_table[x & 0x0Fu] >> 4) ^
                                         sap_crc_nibble_table[(x ^ (x >> 4)) & 0x0Fu]);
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

uint16_t sap_sector_crc(const sap_sector &sector) {
  const uint8_t header[] = {sector.format, sector.protection, sector.track, sector.sector};
  return crc_of_bytes(crc_of_bytes(0xFFFF, header), sector.data);
}
