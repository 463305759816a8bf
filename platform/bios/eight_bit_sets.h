#pragma once
// The character sets of one byte per character that a terminal may use, as tables of their own:
// a static program reads them without the C library's character set modules, so it runs the
// same on any release of that library. Each is the C library's own charmap (the tests compare
// every byte with iconv).

#include <array>
#include <span>
#include <string_view>

// The names are arrays rather than pointers: the table then needs no relocation when a program
// starts, and its read-only pages are read only when a set is asked for.
struct eight_bit_set {
  char name[12];       // the C library's name of the set
  char aliases[3][12]; // its normalised names (see normalise_codeset), "" for none
  /// The character of each byte 80h-FFh as a Unicode code point, 0 where the set has none.
  std::array<char16_t, 128> high_half;
};

/// Every set that has a table.
std::span<const eight_bit_set> list_eight_bit_sets();
/// The set one of whose normalised names is `codeset`, nothing when no table has it.
const eight_bit_set *find_eight_bit_set(std::string_view codeset);
