#pragma once
// The archive name prompt: the converter's question, answered by one item of an edited line.

#include <string>
#include <string_view>

#include "services/console/item_prompt.h"

inline constexpr std::string_view archive_name_prompt = "Nom de l'archive SAP sans l'extension : ";

/// Show the prompt, read a line, and give the one item it holds; asks again until it holds one.
inline std::string read_archive_name() { return read_one_item(archive_name_prompt); }
