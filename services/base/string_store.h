#pragma once
// The string store: the fixed amount of memory that holds the program's strings. A string that
// does not fit ends the run with "Out of string space"; one of 32,767 bytes or more with
// "Illegal function call".

#include <cstddef>
#include <cstdint>

inline constexpr size_t longest_string_bytes = 32767 - 1;

/// Paragraphs of the program's DOS memory block that it keeps for itself: one 64 KiB data
/// segment holding the string store beside code, stack and other data.
inline constexpr uint16_t program_paragraphs = 0x1000;

/// Set the store up at start; false when DOS cannot give the memory for it.
bool set_up_string_store();
/// Account for a string of `bytes` coming to life, or fail.
void claim_string_bytes(size_t bytes);
/// Account for a string of `bytes` going away.
void release_string_bytes(size_t bytes);
/// Bytes the store can still give.
size_t string_store_free_bytes();
/// Nothing claimed, as at a program's start (for a test).
void reset_string_store();
