#pragma once
// The names in a host folder, as every host room lists them: "." and ".." left out, in the
// host's order.

#include <functional>
#include <string_view>

/// What a listing calls with each name; false stops the listing there.
using folder_name_taker = std::function<bool(std::string_view name)>;

/// Call `take` with each name in the folder `path` (relative to the folder open as `at`, or
/// AT_FDCWD) but "." and "..", until it returns false. False, errno set, when the folder cannot
/// be opened or listed at all; an error in the middle of the listing ends it as its end would.
bool list_folder_names(int at, const char *path, const folder_name_taker &take);
