#pragma once
// Thomson disks with files on them, for tests: a face's raw image as a .fd holds it, the
// file system of the Thomson DOS on it, and the SAP archive of the face. The file system:
//   track 20 sector 2   the allocation table: byte 0 unused, then one byte a block (half a
//                       track, 8 sectors): FFh free, FEh reserved, C1h-C8h the last block of a
//                       file with 1-8 sectors used, else the number of the file's next block
//   track 20 sectors 3- the directory: 32-byte entries, name (8 bytes, blank-padded),
//                       extension (3), file type, data flag, first block, bytes used in the
//                       last sector (2, high first), comment (8); FFh starts the free entries
// Unused sectors hold E5h, as a formatted disk's do.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sapfs/sap_archive.h"

struct thomson_geometry {
  int tracks = 80;        // 80 or 40
  int sector_bytes = 256; // 256 (double density) or 128 (single density)
};

struct thomson_file {
  std::string name;      // up to 8 characters
  std::string extension; // up to 3
  std::string bytes;
};

/// The raw image of one face holding `files` in its file system; the files must fit.
std::string make_thomson_face(const thomson_geometry &geometry,
                              const std::vector<thomson_file> &files);
/// The files of a face's image, read back through its directory and allocation table.
std::vector<thomson_file> read_thomson_files(const thomson_geometry &geometry,
                                             const std::string &image);
/// The SAP archive of a face's raw image: format 1 for 256-byte sectors, 2 for 128.
std::string sap_archive_of_face(const thomson_geometry &geometry, const std::string &image);
