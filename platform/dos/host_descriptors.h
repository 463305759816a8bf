#pragma once
// Host descriptors as the DOS room asks about them, and the folders behind them listed.

#include <optional>
#include <string>
#include <vector>

#include "platform/ground/held_descriptor.h"

/// The names in the host folder behind `folder`, "." and ".." left out, in the host's order;
/// nothing (errno set) when the folder cannot be listed.
std::optional<std::vector<std::string>> host_folder_entries(int folder);

/// Whether a host descriptor is a character device (a failure on it is a device's).
bool is_character_device(int descriptor);
/// Whether a host descriptor is the host's null device.
bool is_host_null_device(int descriptor);
