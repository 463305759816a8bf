// The fatal report's line, read by the error code its message names.

#include "conversion/dialogue_contract.h"

#include <array>

#include "services/base/error_messages.h"

namespace dialogue {

namespace {

struct reported_row {
  reported_error error;
  error_code code;
};

// Searched both ways: by code in `read_report_line`, by error in `report_line_of`. `other` has no
// row, so each function has its own answer for it.
constexpr std::array<reported_row, 4> reported_codes = {{
    {reported_error::disk_full, error::disk_full},
    {reported_error::input_past_end, error::input_past_end},
    {reported_error::permission_denied, error::permission_denied},
    {reported_error::path_access, error::path_file_access_error},
}};

} // namespace

std::optional<report_reading> read_report_line(std::string_view line) {
  const size_t at = line.find(report_module_label);
  if (at == std::string_view::npos) return std::nullopt;
  report_reading reading;
  // A view into `line`, not a copy: the caller must keep that text alive as long as the reading.
  reading.message = line.substr(0, at);
  // An unknown message, or one whose code has no row, leaves the error at `other`; the line still
  // counts as a report.
  if (const std::optional<error_code> code = error_code_of_message(reading.message)) {
    for (const reported_row &row : reported_codes) {
      if (row.code == *code) reading.error = row.error;
    }
  }
  return reading;
}

std::string report_line_of(reported_error error, uint16_t offset) {
  for (const reported_row &row : reported_codes) {
    if (row.error == error) return report_line(row.code, module_name, main_flow_segment, offset);
  }
  return report_line(error::illegal_function_call, module_name, main_flow_segment, offset);
}

} // namespace dialogue
