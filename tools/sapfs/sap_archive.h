#pragma once
// The SAP archive: a Thomson floppy disk side, sector by sector, behind a 66-byte header.
//
//   offset 0      format byte: 1 = 80 tracks x 16 sectors x 256 bytes, 2 = 40 x 16 x 128
//   offset 1..65  the signature text
//   offset 66     one record per sector, track-major: format, protection, track, sector,
//                 the data XORed with B3h, the CRC high byte first

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

inline constexpr std::string_view sap_signature =
    "SYSTEME D'ARCHIVAGE PUKALL S.A.P. (c) Alexandre PUKALL Avril 1998";
inline constexpr size_t sap_header_bytes = 66;
inline constexpr size_t sap_record_header_bytes = 4;
inline constexpr size_t sap_crc_bytes = 2;
inline constexpr uint8_t sap_data_xor = 0xB3;
inline constexpr int sap_sectors_per_track = 16;
/// The CRC of a record starts at FFFFh over the four header bytes and then the clear data,
/// taken four bits at a time, low nibble first, through this table.
inline constexpr std::array<uint16_t, 16> sap_crc_nibble_table = {
    0x0000, 0x1081, 0x2102, 0x3183, 0x4204, 0x5285, 0x6306, 0x7387,
    0x8408, 0x9489, 0xA50A, 0xB58B, 0xC60C, 0xD68D, 0xE70E, 0xF78F};

/// The bytes of sector data that a record of `format` (1 or 2) holds: 256 or 128, else 0.
size_t sap_sector_bytes(int format);
/// The size of a whole record of `format`: 262 or 134, else 0.
size_t sap_record_bytes(int format);
/// The number of tracks of a whole disk side of `format`: 80 or 40, else 0.
int sap_track_count(int format);

/// One sector as the archive describes it, its data in the clear.
struct sap_sector {
  uint8_t format = 0;
  uint8_t protection = 0;
  uint8_t track = 0;
  uint8_t sector = 0;
  std::vector<uint8_t> data;
};

/// The CRC that a record of this sector carries.
uint16_t sap_sector_crc(const sap_sector &sector);
