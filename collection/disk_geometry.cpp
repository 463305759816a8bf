// An archive's geometry from its header and size.

#include "collection/disk_geometry.h"

#include "platform/host/told_geometry.h"

namespace {

// Derives a disk's layout from the archive's header and size alone, then puts it in the forms
// other code needs: an environment entry, words for a report, and a test that two archives can be
// joined. The signature is checked first, and the other functions rely on that result, as they do
// on a track count of 0 meaning the records are not whole sides.
constexpr std::string_view signature =
    "SYSTEME D'ARCHIVAGE PUKALL S.A.P. (c) Alexandre PUKALL Avril 1998";
constexpr long long sectors_per_track = 16;
constexpr long long short_side_records = 40 * sectors_per_track;
constexpr long long long_side_records = 80 * sectors_per_track;
constexpr long long record_head_bytes = 6; // four header bytes and the CRC

} // namespace

archive_geometry geometry_of_archive(std::string_view header, long long size_bytes) {
  archive_geometry geometry;
  if (header.empty()) return geometry;
  geometry.format = static_cast<unsigned char>(header[0]);
  // The signature is compared from offset 1, after the format byte; a header shorter than 66 bytes
  // is refused.
  geometry.sap = (geometry.format == 1 || geometry.format == 2) &&
                 header.size() >= archive_header_bytes &&
                 header.substr(1, signature.size()) == signature;
  if (!geometry.sap) return geometry;
  geometry.sector_bytes = geometry.format == 1 ? 256 : 128;
  const long long record_bytes = geometry.sector_bytes + record_head_bytes;
  const long long body = size_bytes - static_cast<long long>(archive_header_bytes);
  // A format 1 record takes 256 + 6 = 262 bytes, so a file of 335,426 bytes, less its 66 of
  // header, holds 1,280.
  geometry.records = body / record_bytes;
  geometry.extra_bytes = body % record_bytes;
  // Bytes after whole sides that make no record are padding, which the tool ignores.
  if (geometry.records == 0) return geometry;
  // The longer side is tried first because each multiple of 1,280 is also one of 640: 2,560
  // records are two 80-track faces, 1,920 are three of 40.
  if (geometry.records % long_side_records == 0) {
    geometry.tracks = 80;
    geometry.faces = geometry.records / long_side_records;
  } else if (geometry.records % short_side_records == 0) {
    geometry.tracks = 40;
    geometry.faces = geometry.records / short_side_records;
  }
  return geometry;
}

std::string geometry_setting(const archive_geometry &geometry) {
  if (!geometry.sap) return "";
  const int tracks = geometry.tracks != 0 ? geometry.tracks : geometry.format == 1 ? 80 : 40;
  // The second number is sectors per side, not tracks: 40 tracks in format 2 give "128/640".
  return std::string(geometry_variable) + "=" + std::to_string(geometry.sector_bytes) + "/" +
         std::to_string(tracks * sectors_per_track);
}

std::string geometry_words(const archive_geometry &geometry) {
  if (!geometry.sap) return "not a SAP archive";
  const std::string sectors =
      " of 16 sectors of " + std::to_string(geometry.sector_bytes) + " bytes";
  const std::string format = "format " + std::to_string(geometry.format);
  if (geometry.tracks == 0)
    return format + " (" + std::to_string(geometry.sector_bytes) +
           "-byte sectors), not whole faces";
  const std::string faces =
      geometry.faces > 1 ? ", " + std::to_string(geometry.faces) + " faces" : std::string();
  return format + ", " + std::to_string(geometry.tracks) + " tracks" + sectors + faces;
}

bool same_disk_geometry(const archive_geometry &first, const archive_geometry &second) {
  // Requiring one face each also rules out archives that are not whole sides, whose count is 0.
  return first.sap && second.sap && first.format == second.format &&
         first.tracks == second.tracks && first.faces == 1 && second.faces == 1;
}
