#pragma once
// An archive's disk geometry, read from its header and size (pure): the format byte gives the
// sector (256 bytes in format 1, 128 in format 2), the records give the tracks of a side (80 or
// 40, 16 sectors each) and the faces. The dialogue is told the geometry, never left to guess it.

#include <string>
#include <string_view>

inline constexpr size_t archive_header_bytes = 66;

struct archive_geometry {
  bool sap = false;          // format byte 1 or 2 and the signature
  int format = 0;            // the format byte, 0 when the archive is shorter than it
  int sector_bytes = 0;      // 256 or 128 for a SAP archive
  long long records = 0;     // whole sector records after the header
  long long extra_bytes = 0; // bytes after the last whole record: padding when sides are whole
  int tracks = 0;            // of a side: 80 or 40 when whole, else 0
  long long faces = 0;       // whole sides, 0 when the records are not whole sides
};

/// The geometry of an archive of `size_bytes` that starts with `header` (its first 66 bytes, or
/// all of a shorter file). A count of records that is a multiple of 1,280 is of 80-track sides,
/// one that is a multiple of 640 only of 40-track sides.
archive_geometry geometry_of_archive(std::string_view header, long long size_bytes);
/// The environment entry that tells the dialogue the geometry: "KOVELTRA_GEOMETRY=256/1280".
/// An archive that is not whole sides is told its format's own side (80 tracks in format 1, 40 in
/// format 2), so that it fails as cut; "" for one that is no SAP archive.
std::string geometry_setting(const archive_geometry &geometry);
/// The geometry in words: "format 1, 80 tracks of 16 sectors of 256 bytes", and ", 2 faces"
/// for an archive of more than one.
std::string geometry_words(const archive_geometry &geometry);
/// Whether two archives are faces of one disk: the same format and tracks, one side each.
bool same_disk_geometry(const archive_geometry &first, const archive_geometry &second);
