/*
 * Reads a SAP archive held in memory. The header gives the format, the format gives the record
 * size, and dividing the body by that size counts the records. That layout comes first, and
 * records are then read by it, singly or all together. Side lengths and padding follow from the
 * layout's counts alone, so the variants that take whole contents first reduce them to a layout.
 */
#include "tools/sapfs/sap_reader.h"

#include <algorithm>

namespace {

bool has_valid_header(std::span<const uint8_t> bytes) {
  // Must come first: it puts the format byte and the 65 signature bytes compared from offset 1
  // inside the span.
  if (bytes.size() < sap_header_bytes) return false;
  if (bytes[0] != 1 && bytes[0] != 2) return false;
  return std::equal(
      sap_signature.begin(), sap_signature.end(), bytes.begin() + 1,
      [](char expected, uint8_t got) { return static_cast<uint8_t>(expected) == got; });
}

void read_record(std::span<const uint8_t> record, size_t data_bytes, sap_record &read) {
  read.sector.format = record[0];
  read.sector.protection = record[1];
  read.sector.track = record[2];
  read.sector.sector = record[3];
  read.sector.data.resize(data_bytes);
  for (size_t i = 0; i < data_bytes; ++i) {
    read.sector.data[i] = static_cast<uint8_t>(record[sap_record_header_bytes + i] ^ sap_data_xor);
  }
  const size_t crc_at = sap_record_header_bytes + data_bytes;
  read.stored_crc = static_cast<uint16_t>(record[crc_at] << 8 | record[crc_at + 1]);
  // Comes last because the CRC covers the header fields and the decoded data, all of which must be
  // filled in by now.
  read.crc_matches = read.stored_crc == sap_sector_crc(read.sector);
}

} // namespace

sap_layout read_sap_layout(std::span<const uint8_t> bytes) {
  sap_layout layout;
  // An unknown format has a record size of 0, by which the divisions below would divide.
  if (!has_valid_header(bytes)) return layout;
  layout.valid = true;
  layout.format = bytes[0];
  const size_t record_bytes = sap_record_bytes(layout.format);
  const size_t body_bytes = bytes.size() - sap_header_bytes;
  layout.records = body_bytes / record_bytes;
  layout.partial_record_bytes = body_bytes % record_bytes;
  return layout;
}

void read_sap_record(std::span<const uint8_t> bytes, const sap_layout &layout, size_t index,
                     sap_record &record) {
  const size_t record_bytes = sap_record_bytes(layout.format);
  // The index is not checked here, and the layout must come from these same bytes. In format 1,
  // record 2 starts at 66 + 2 * 262 = 590.
  read_record(bytes.subspan(sap_header_bytes + index * record_bytes, record_bytes),
              sap_sector_bytes(layout.format), record);
}

sap_contents read_sap_archive(std::span<const uint8_t> bytes) {
  sap_contents contents;
  const sap_layout layout = read_sap_layout(bytes);
  if (!layout.valid) return contents;
  contents.valid = true;
  contents.format = layout.format;
  contents.partial_record_bytes = layout.partial_record_bytes;
  contents.records.resize(layout.records);
  for (size_t n = 0; n < layout.records; ++n)
    read_sap_record(bytes, layout, n, contents.records[n]);
  return contents;
}

size_t sap_side_records(int format) {
  return static_cast<size_t>(sap_track_count(format) * sap_sectors_per_track);
}

// Both formats come in 40 and 80 tracks (a 40-track double-density disk is a format-1 archive
// of 640 records); an 80-track side is two 40-track sides' worth of records.
bool holds_whole_sides(const sap_layout &layout) {
  return layout.valid && layout.records != 0 && layout.records % sap_short_side_records == 0;
}

size_t archive_side_records(const sap_layout &layout) {
  const size_t records = layout.records;
  const size_t long_side = 2 * sap_short_side_records;
  // The long side is tried first, since its multiples are multiples of 640 too: 2,560 records give
  // 1,280, 1,920 give 640 and 700 give 0.
  if (records != 0 && records % long_side == 0) return long_side;
  if (records != 0 && records % sap_short_side_records == 0) return sap_short_side_records;
  return 0;
}

size_t padding_bytes(const sap_layout &layout) {
  return holds_whole_sides(layout) ? layout.partial_record_bytes : 0;
}

sap_layout layout_of(const sap_contents &contents) {
  // Filled by position, so the values must keep the order of the members of sap_layout.
  return {contents.valid, contents.format, contents.records.size(), contents.partial_record_bytes};
}

bool holds_whole_sides(const sap_contents &contents) {
  return holds_whole_sides(layout_of(contents));
}

size_t archive_side_records(const sap_contents &contents) {
  return archive_side_records(layout_of(contents));
}

size_t padding_bytes(const sap_contents &contents) { return padding_bytes(layout_of(contents)); }

sap_place place_of_record(size_t side_records, size_t index) {
  // With sides of 1,280, index 1,300 becomes 20 on the second side: track 1, sector 5. A side
  // length of 0 skips the division and lets the tracks run on.
  const size_t on_side = side_records == 0 ? index : index % side_records;
  return {static_cast<int>(on_side / sap_sectors_per_track),
          static_cast<int>(on_side % sap_sectors_per_track) + 1};
}

bool record_in_place(const sap_record &record, const sap_place &place) {
  return record.sector.track == place.track && record.sector.sector == place.sector;
}
