#pragma once
// The line of the fatal error report: the message, " in module NAME at address SSSS:OOOO".

#include <cstdint>
#include <string>
#include <string_view>

#include "services/base/error_codes.h"

/// What follows the message: the module's name after it, then the address after the second.
inline constexpr std::string_view report_module_label = " in module ";
inline constexpr std::string_view report_address_label = " at address ";

/// The report's line for `code` at SEGMENT:OFFSET, in upper-case hexadecimal, without line end.
std::string report_line(error_code code, std::string_view module_name, uint16_t segment,
                        uint16_t offset);
