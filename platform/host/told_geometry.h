#pragma once
// How the collection form tells a dialogue child the geometry of its archive: the environment
// entry KOVELTRA_GEOMETRY, "SECTOR_BYTES/SIDE_SECTORS" ("128/640" for a 40-track format-2 disk).
// A dialogue started without it reads dumps as the DOS program does.

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view geometry_variable = "KOVELTRA_GEOMETRY";

/// The entry's text, if there is one, and the entry dropped, so that no program the dialogue
/// starts sees it. Call before the DOS world reads the environment.
std::optional<std::string> take_told_geometry();
