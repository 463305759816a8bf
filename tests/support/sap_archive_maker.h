#pragma once
// Making SAP archives for tests and benchmark inputs: the tool itself only reads them.

#include <cstdint>
#include <span>
#include <vector>

#include "tools/sapfs/sap_archive.h"

/// The CRC of a record worked out a nibble at a time, as the archive defines it: `bytes` are
/// the four header bytes and then the clear data. The tool's own is checked against it.
uint16_t sap_crc(std::span<const uint8_t> bytes);
/// A whole archive of `format` holding `sectors` in the order given, each with its right CRC;
/// data shorter than the format's sector is padded with zero bytes, longer data is cut.
std::vector<uint8_t> make_sap_archive(int format, std::span<const sap_sector> sectors);
/// Every sector of a whole disk side of `format` in track-major order, each filled by
/// `fill(track, sector, byte_index)`.
std::vector<sap_sector> make_disk_sectors(int format,
                                          uint8_t (*fill)(int track, int sector, size_t index));
