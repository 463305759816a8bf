// The report's lines.

#include "collection/report_lines.h"

#include <cstdio>

namespace {

constexpr size_t status_field = 9;

std::string hex_escape(unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

const char *status_word(archive_status status) {
  switch (status) {
  case archive_status::ok:
    return "ok";
  case archive_status::damaged:
    return "damaged";
  case archive_status::failed:
    return "failed";
  case archive_status::skipped:
    return "skipped";
  }
  return "";
}

} // namespace

size_t utf8_length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::string shown_name(std::string_view raw) {
  std::string shown;
  while (!raw.empty()) {
    const unsigned char byte = static_cast<unsigned char>(raw.front());
    size_t taken = 1;
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      shown += hex_escape(byte);
    } else if (byte < 0x80) {
      shown += static_cast<char>(byte);
    } else if (const size_t length = utf8_length(raw); length > 0) {
      shown += raw.substr(0, length);
      taken = length;
    } else {
      shown += hex_escape(byte);
    }
    raw.remove_prefix(taken);
  }
  return shown;
}

std::string report_line(archive_status status, std::string_view archive, std::string_view image,
                        std::string_view detail) {
  std::string line = status_word(status);
  line.resize(status_field, ' ');
  line += archive;
  if (status == archive_status::ok || status == archive_status::damaged) {
    line += " -> ";
    line += image;
  }
  if (!detail.empty()) {
    line += ": ";
    line += detail;
  }
  return line + "\n";
}

std::string summary_line(const report_counts &counts, int64_t elapsed_ms,
                         std::string_view stop_signal) {
  const long long total = counts.converted + counts.failed + counts.skipped;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(elapsed_ms) / 1000.0);
  std::string line =
      "summary  " + with_thousands(total) + (total == 1 ? " archive: " : " archives: ") +
      with_thousands(counts.converted) + " converted (" + with_thousands(counts.damaged) +
      " damaged), " + with_thousands(counts.failed) + " failed, " + with_thousands(counts.skipped) +
      " skipped in " + seconds + " s";
  if (!stop_signal.empty()) line += "; stopped by " + std::string(stop_signal);
  return line + "\n";
}
