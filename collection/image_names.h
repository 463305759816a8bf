#pragma once
// Names on the host: an archive's image name, the .sap test, a path cut into folder and name.

#include <string>
#include <string_view>

/// Whether a name ends in ".sap", in any case.
bool has_sap_extension(std::string_view name);
/// The image's name for an archive's: its extension (from the last dot that does not start the
/// name) replaced by ".fd", or ".fd" added when it has none: "Goldorak (1985).SAP" gives
/// "Goldorak (1985).fd", "g.o.sap" gives "g.o.fd".
std::string image_name_of(std::string_view archive_name);
/// The last component of a path ("a/b.sap" gives "b.sap").
std::string_view name_in_path(std::string_view path);
/// The folder part of a path, with its slash ("a/b.sap" gives "a/", "b.sap" gives "").
std::string_view folder_of_path(std::string_view path);
/// A name inside a folder argument as the user would write it: "games" and "x.sap" give
/// "games/x.sap", "games/" gives the same.
std::string path_in_folder(std::string_view folder, std::string_view name);
