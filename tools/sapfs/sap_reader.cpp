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
  if (body_bytes % record_bytes != 0) return contents;

  contents.valid = true;
  contents.format = format;
  contents.records.reserve(body_bytes / record_bytes);
  for (size_t at = sap_header_bytes; at < bytes.size(); at += record_bytes) {
    contents.records.push_back(
        read_record(bytes.subspan(at, record_bytes), sap_sector_bytes(format)));
  }
  return contents;
}
