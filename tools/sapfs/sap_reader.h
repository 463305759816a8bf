#pragma once
// Reading a SAP archive from its bytes: no I/O, bytes in, records out.

#include <cstdint>
#include <span>
#include <vector>

#include "tools/sapfs/sap_archive.h"

/// One record as read: the sector in the clear and whether its stored CRC matched.
struct sap_record {
  sap_sector sector;
  uint16_t stored_crc = 0;
  bool crc_matches = true;
};

/// An archive read from its bytes. `valid` is false, with no records, unless the format byte is
/// 1 or 2 and the signature is there; then `records` holds every whole record, and
/// `partial_record_bytes` what follows the last of them.
struct sap_contents {
  bool valid = false;
  int format = 0;
  std::vector<sap_record> records;
  size_t partial_record_bytes = 0;
};

/// Read and check an archive's bytes.
sap_contents read_sap_archive(std::span<const uint8_t> bytes);
/// The records of one whole disk side of `format` as the format names it (80 tracks of format 1,
/// 40 of format 2): 1,280 or 640, else 0.
size_t sap_side_records(int format);
/// The records of the smallest side of either format, a 40-track side: 640.
inline constexpr size_t sap_short_side_records = 640;
/// Whether a valid archive holds whole disk sides: one side or more of 40 or 80 tracks, and no
/// partial record.
bool holds_whole_sides(const sap_contents &contents);
