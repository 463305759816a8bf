#include "tools/sapfs/sap_dump_text.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view line_end = "\r\n";
constexpr size_t bytes_per_line = 16;
constexpr std::string_view hex_digits = "0123456789ABCDEF";
// "track id: " + 3 digits + CR LF and the like: the fixed lines never exceed this.
constexpr size_t id_lines_bytes_max = 4 * 20 + 7;

char shown_as_character(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x7D ? static_cast<char>(byte) : '.';
}

void append_number_line(std::string &text, std::string_view label, unsigned value, int width) {
  char digits[8];
  const int count = std::snprintf(digits, sizeof digits, "%0*u", width, value);
  text.append(label);
  text.append(digits, static_cast<size_t>(count));
  text.append(line_end);
}

void append_data_line(std::string &text, std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) {
    text.push_back(hex_digits[byte >> 4]);
    text.push_back(hex_digits[byte & 0x0F]);
    text.push_back(' ');
  }
  for (uint8_t byte : bytes)
    text.push_back(shown_as_character(byte));
  text.append(line_end);
}

} // namespace

size_t sector_dump_bytes(size_t data_bytes) {
  const size_t lines = (data_bytes + bytes_per_line - 1) / bytes_per_line;
  return id_lines_bytes_max + lines * (bytes_per_line * 4 + line_end.size());
}

void append_sector_dump(std::string &text, const sap_sector &sector) {
  append_number_line(text, "track id: ", sector.track, 2);
  append_number_line(text, "sector id: ", sector.sector, 2);
  append_number_line(text, "format: ", sector.format, 1);
  append_number_line(text, "protection: ", sector.protection, 1);
  text.append("data:");
  text.append(line_end);
  const std::span<const uint8_t> data = sector.data;
  for (size_t at = 0; at < data.size(); at += bytes_per_line) {
    append_data_line(text, data.subspan(at, std::min(bytes_per_line, data.size() - at)));
  }
}
