#pragma once
// Entries of the environment block that DOS gave the program at start.

#include <optional>
#include <string_view>

/// The text after `prefix` ("COMSPEC=", "NO87=") of the first entry that begins with exactly
/// those bytes, case included; nothing when no entry does.
std::optional<std::string_view> environment_value(std::string_view prefix);
