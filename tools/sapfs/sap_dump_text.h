#pragma once
// The text of the sector dump: bytes in, text out, every line ending in CR LF.
//
//   track id: 00          stored ids, decimal, at least two digits
//   sector id: 01
//   format: 0             stored bytes, decimal
//   protection: 0
//   data:
//   E5 E5 ... E5 ................     16 bytes "XX " (columns 1-48), then the same 16 bytes as
//                                     characters: 20h..7Dh as themselves, others '.'

#include <span>
#include <string>

#include "tools/sapfs/sap_archive.h"

/// Append the dump block of one sector: 5 lines, then one line per 16 data bytes.
void append_sector_dump(std::string &text, const sap_sector &sector);
/// The size in bytes of the dump block of a sector with `data_bytes` of data.
size_t sector_dump_bytes(size_t data_bytes);
