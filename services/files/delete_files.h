#pragma once
// Deleting files by name.

#include <string_view>

/// Delete every ordinary file that matches the name (wildcards allowed).
void delete_files(std::string_view name);
/// Delete what the name holds, by the rules of `delete_files`, when there is anything: no match
/// is no error, and a folder of that name fails like a file that cannot be deleted.
void delete_leftover_files(std::string_view name);
/// Forget the last search's transfer area, as at a program's start (for a test).
void reset_delete_search();
