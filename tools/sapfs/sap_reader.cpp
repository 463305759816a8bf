#include "tools/sapfs/sap_reader.h"

#include <algorithm>

namespace {

bool has_valid_header(std::span<const uint8_t> bytes) {
  if (bytes.size() < sap_header_bytes) return false;
  if (bytes[0] != 1 && bytes[0] != 2) return false;
  return std::equal(
      sap_signature.begin(), sap_signature.end(), bytes.begin() + 1,
      [](char expected, uint8_t got) { return static_cast<uint8_t>(expected) == got; });
}

sap_record read_record(std::span<const uint8_t> record, size_t data_bytes) {
  sap_record read;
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
  read.crc_matches = read.stored_crc == sap_sector_crc(read.sector);
  return read;
}

} // namespace

sap_contents read_sap_archive(std::span<const uint8_t> bytes) {
  sap_contents contents;
  if (!has_valid_header(bytes)) return contents;
  const int format = bytes[0];
  const size_t record_bytes = sap_record_bytes(format);
  const size_t body_bytes = bytes.size() - sap_header_bytes;
  const size_t whole_records = body_bytes / record_bytes;

  contents.valid = true;
  contents.format = format;
  contents.partial_record_bytes = body_bytes % record_bytes;
  contents.records.reserve(whole_records);
  for (size_t n = 0; n < whole_records; ++n) {
    contents.records.push_back(
        read_record(bytes.subspan(sap_header_bytes + n * record_bytes, record_bytes),
                    sap_sector_bytes(format)));
  }
  return contents;
}

size_t sap_side_records(int format) {
  return static_cast<size_t>(sap_track_count(format) * sap_sectors_per_track);
}

// Both formats come in 40 and 80 tracks (a 40-track double-density disk is a format-1 archive
// of 640 records); an 80-track side is two 40-track sides' worth of records.
bool holds_whole_sides(const sap_contents &contents) {
  return contents.valid && !contents.records.empty() &&
         contents.records.size() % sap_short_side_records == 0;
}

size_t archive_side_records(const sap_contents &contents) {
  const size_t records = contents.records.size();
  const size_t long_side = 2 * sap_short_side_records;
  if (records != 0 && records % long_side == 0) return long_side;
  if (records != 0 && records % sap_short_side_records == 0) return sap_short_side_records;
  return 0;
}

size_t padding_bytes(const sap_contents &contents) {
  return holds_whole_sides(contents) ? contents.partial_record_bytes : 0;
}

sap_place place_of_record(size_t side_records, size_t index) {
  const size_t on_side = side_records == 0 ? index : index % side_records;
  return {static_cast<int>(on_side / sap_sectors_per_track),
          static_cast<int>(on_side % sap_sectors_per_track) + 1};
}

bool record_in_place(const sap_record &record, const sap_place &place) {
  return record.sector.track == place.track && record.sector.sector == place.sector;
}
