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

/// An archive's header checked and its records counted, none of them read: what a reader that
/// takes one record at a time needs first.
struct sap_layout {
  bool valid = false;
  int format = 0;
  size_t records = 0; // whole records
  size_t partial_record_bytes = 0;
};

/// Read and check an archive's bytes.
sap_contents read_sap_archive(std::span<const uint8_t> bytes);
/// Check an archive's header and count its records.
sap_layout read_sap_layout(std::span<const uint8_t> bytes);
/// Read and check record `index` (below `layout.records`) into `record`, whose sector's buffer is
/// reused: a whole disk read this way allocates once.
void read_sap_record(std::span<const uint8_t> bytes, const sap_layout &layout, size_t index,
                     sap_record &record);
/// The records of one whole disk side of `format`: 1,280 or 640, else 0.
size_t sap_side_records(int format);
/// Whether a valid archive holds whole disk sides: one side or more, and no partial record.
bool holds_whole_sides(const sap_layout &layout);
bool holds_whole_sides(const sap_contents &contents);
