#pragma once
// Number items: a signed 16-bit integer as the console shows it.

#include <cstdint>
#include <string>

/// The number item of a value: sign position, digits, one trailing blank.
std::string number_item(int16_t value);
/// Show a signed 16-bit integer as a number item (" 21 ", "-5 ") by the fit rule.
void show_integer(int16_t value, bool end_of_line);
