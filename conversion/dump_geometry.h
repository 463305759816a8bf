#pragma once
// The disk geometry that the dialogue reads a dump for: the bytes of a sector, which give the
// data lines of a block (16 bytes a line), and the sectors of one whole disk side, which the
// closing line's whole-sides rule counts in. The DOS program knows one geometry, 256-byte sectors
// and 1,280 a side; the collection form tells the dialogue the geometry of each archive, since
// the dump alone does not say it before the block it misreads.

#include <cstdint>
#include <optional>
#include <string_view>

struct dump_geometry {
  int16_t sector_bytes = 256; // 256 or 128: 16 or 8 data lines a block
  long side_sectors = 1280;   // 1,280 (80 tracks) or 640 (40 tracks)
};

/// The geometry of "SECTOR_BYTES/SIDE_SECTORS" ("128/640"): only 256 or 128 bytes and 1,280 or
/// 640 sectors; nothing for any other text.
std::optional<dump_geometry> parse_dump_geometry(std::string_view text);
/// The geometry this run reads for: the DOS program's unless one was set.
const dump_geometry &current_dump_geometry();
void set_dump_geometry(const dump_geometry &geometry);
/// The DOS program's geometry again (for a test).
void reset_dump_geometry();
