#pragma once
// The SAP archive: a Thomson floppy disk side, sector by sector, behind a 66-byte header.
//
//   offset 0      format byte: 1 = 80 tracks x 16 sectors x 256 bytes, 2 = 40 x 16 x 128
//   offset 1..65  the signature text
//   offset 66     one record per sector, track-major: format, protection, track, sector,
//                 the data XORed with B3h, the CRC high byte first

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

/// The CRC of a record: `bytes` are the four header bytes and then the clear data.
uint16_t sap_crc(std::span<const uint8_t> bytes);
/// The CRC that a record of this sector carries.
uint16_t sap_sector_crc(const sap_sector &sector);

/// A whole archive of `format` holding `sectors` in the order given, each with its right CRC;
/// data shorter than the format's sector is padded with zero bytes, longer data is cut.
std::vector<uint8_t> make_sap_archive(int format, std::span<const sap_sector> sectors);
/// Every sector of a whole disk side of `format` in track-major order, each filled by
/// `fill(track, sector, byte_index)`.
std::vector<sap_sector> make_disk_sectors(int format,
                                          uint8_t (*fill)(int track, int sector, size_t index));
