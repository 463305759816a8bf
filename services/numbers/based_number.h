#pragma once
// Based number texts (base 16 or 8), read after their prefix "&H", "&O" or "&".

#include <string_view>

/// The value of the based number (base 16 or 8) that starts the window; fails with
/// "Type mismatch".
double read_based_number(std::string_view window, unsigned base);
