#pragma once
// Decimal number texts.

#include <string_view>

/// The value of the decimal number that starts the window; fails with "Overflow" or
/// "Type mismatch".
double read_decimal_number(std::string_view window);
