#include "tools/sapfs/sap_dump_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view line_end = "\r\n";
constexpr size_t bytes_per_line = 16;
// Each byte's "XX " in one look-up.
constexpr std::array<std::array<char, 3>, 256> make_pairs() {
  constexpr std::string_view hex_digits = "0123456789ABCDEF";
  std::array<std::array<char, 3>, 256> pairs{};
  for (size_t byte = 0; byte < 256; ++byte)
    pairs[byte] = {hex_digits[byte >> 4], hex_digits[byte & 0x0F], ' '};
  return pairs;
}
constexpr std::array<std::array<char, 3>, 256> hex_pairs = make_pairs();
// "track id: " + 3 digits + CR LF and the like: the fixed lines never exceed this.
constexpr size_t id_lines_bytes_max = 4 * 20 + 7;

char shown_as_character(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x7D ? static_cast<char>(byte) : '.';
}

// The value in decimal with at least `width` digits, as printf's "%0*u" gives it.
void append_number_line(std::string &text, std::string_view label, unsigned value, int width) {
  char digits[12];
  size_t start = sizeof digits;
  do {
    digits[--start] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (sizeof digits - start < static_cast<size_t>(width))
    digits[--start] = '0';
  text.append(label);
  text.append(digits + start, sizeof digits - start);
  text.append(line_end);
}

// Each line is laid out in a small array and appended in one go: the dump of a whole disk is
// 1.4 MB, and growing the text a byte at a time was most of the tool's run.
void append_data_line(std::string &text, std::span<const uint8_t> bytes) {
  char line[bytes_per_line * 4 + 2];
  char *at = line;
  for (uint8_t byte : bytes) {
    std::memcpy(at, hex_pairs[byte].data(), 3);
    at += 3;
  }
  for (uint8_t byte : bytes)
    *at++ = shown_as_character(byte);
  *at++ = '\r';
  *at++ = '\n';
  text.append(line, static_cast<size_t>(at - line));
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
