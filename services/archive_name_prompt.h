#pragma once
// The archive name prompt: the prompt, one edited line, one text item taken from it.

#include <string>
#include <string_view>

inline constexpr std::string_view archive_name_prompt = "Nom de l'archive SAP sans l'extension : ";

/// Show the prompt, read a line, and give the one item it holds; asks again until it holds one.
std::string read_archive_name();
