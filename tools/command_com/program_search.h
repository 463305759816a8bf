#pragma once
// Finding the program that a command word names, as the interpreter searches for it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The full name of the program file a command word names: in the word's own directory when it
/// has one, else the current directory and then each PATH directory; the word as typed when it
/// has an extension, else with .COM and then .EXE. None for a word with wildcards.
std::optional<std::string> find_program(std::string_view word,
                                        const std::vector<std::string> &environment);
