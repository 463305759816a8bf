#pragma once
// The search along the DOS-form PATH, shared by the converter's presence test and the command
// interpreter, so that the tool the one finds is the program the other starts.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The full name of the first file that find first lists in the PATH folders of the environment
/// block, folder by folder and, in each, the names in the order given. Folders whose name DOS
/// refuses are passed over. None when no folder lists any of the names.
std::optional<std::string> find_in_path(std::span<const std::string> names,
                                        const std::vector<std::string> &environment);
