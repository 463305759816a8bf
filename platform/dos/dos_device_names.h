#pragma once
// The character devices that DOS knows by name.

#include <string_view>

enum class device_kind { none, console, null, absent };

/// Which device a DOS name stands for: its last component, without extension, is CON, NUL,
/// AUX, PRN, COM1-COM4 or LPT1-LPT3 in any case.
device_kind device_of_name(std::string_view full_name);
