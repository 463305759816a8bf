// The fatal error report's line, and the error code read back from its message.

#include "services/run/report_line.h"

#include "services/base/error_messages.h"

namespace {
std::string hex_word(uint16_t word) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4)
    text += digits[(word >> shift) & 0xF];
  return text;
}
} // namespace

std::string report_line(error_code code, std::string_view module_name, uint16_t segment,
                        uint16_t offset) {
  std::string report = error_message(code);
  report += report_module_label;
  report += module_name;
  report += report_address_label;
  report += hex_word(segment);
  report += ":";
  report += hex_word(offset);
  return report;
}
