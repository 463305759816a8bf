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
/// 1 or 2, the signature is there and the size is the header plus whole records.
struct sap_contents {
  bool valid = false;
  int format = 0;
  std::vector<sap_record> records;
};

/// Read and check an archive's bytes.
sap_contents read_sap_archive(std::span<const uint8_t> bytes);
